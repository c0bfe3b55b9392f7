// How much memory optimising one picture may hold at once, told from its header alone, so
// that pictures optimised side by side stay within one budget together.
#pragma once

#include <cstdint>

#include "image/OPTImageFormat.h"

class InputStream;

struct PictureFootprint {
    // Everything the pictures in flight may hold together. A picture that needs more
    // than this on its own is optimised alone.
    static const uint64_t kBudgetBytes = uint64_t(1) << 30;

    // The pixel count the header of a picture of that format promises; 0 when the
    // header cannot be read (the picture is then optimised alone) or when the format
    // keeps no raster of its own.
    static uint64_t pixels(OPTImageFormat format, InputStream& in);
    // The bytes optimising the picture may hold at its peak: the decoded pixels, their
    // cropped and resized copy and the quantised one. kBudgetBytes when unknown or more,
    // 0 for kinds of picture the optimiser leaves alone.
    static uint64_t bytes(OPTImageFormat format, InputStream& in, uint64_t fileSize);
};
