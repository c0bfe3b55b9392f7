// Runs one storage operation so that no exception leaves it: any failure answers the failure status.
#pragma once

#include <cstdint>

#include "office97/StorageTypes.h"

template <class F>
uint32_t guarded(F f)
{
    try {
        return f();
    } catch (...) {
        return StorageStatusFailure;
    }
}
