// A presentation placeholder as a slide names it: its type and idx texts.
#pragma once

#include "sldcengine/sdstring.h"

// Both texts are empty when the attribute is absent; matching compares them exactly.
struct PlaceHolderInfo {
    sdstring m_type;
    sdstring m_idx;
};
