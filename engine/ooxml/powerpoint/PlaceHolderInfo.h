// A presentation placeholder as a shape names it: its type and idx texts.
#pragma once

#include "base/sdstring.h"

struct PlaceHolderInfo {
    // Empty when the attribute is absent; absent matches only absent.
    sdstring m_type;
    sdstring m_idx;
};
