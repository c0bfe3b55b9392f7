// Sizes as the tagging and the reduction test measure them.
#pragma once

#include <cstdint>

#include "base/sdstring.h"

class FileTag {
public:
    // Size in bytes; 0 when the file cannot be opened.
    static uint64_t fileSize(const sdstring& path);
};
