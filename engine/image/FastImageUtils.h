// Small functions over decoded pixel buffers and their alpha channels.
#pragma once

#include <cstdint>

#include "image/ColourType.h"
#include "image/PixelPrimitives.h"

class InputStream;

struct FastImage_Utils {
    // A zeroed buffer: 1 channel for CT_GREY, 3 for CT_RGB, 4 for CT_GREYA, CT_RGBA and
    // CT_CMYK. Throws RasterImageException "Out of memory" for any other type, a size
    // beyond the picture budget or a failed allocation.
    static SdiBuffer createIPP(ColourType::e colourType, int64_t width, int64_t height, int32_t& rowStride);
    // The same buffer not zeroed, for a decoder that writes every row and the padding after
    // it: memory is taken up as rows arrive, so a decode that stops early used little of it.
    static SdiBuffer createRows(ColourType::e colourType, int64_t width, int64_t height, int32_t& rowStride);
    // Bytes per pixel of a pixel buffer of the type (0 for CT_PALETTE and CT_NONE).
    static int channels(ColourType::e colourType);
    // The row step of such a buffer: width x channels rounded up to a multiple of 4.
    static int64_t rowStride(ColourType::e colourType, int64_t width);
    // Gives back what lies past the first bytes of a buffer whose pixels were moved to its
    // start; the buffer stays as it is where the system cannot.
    static void shrink(SdiBuffer& pixels, uint64_t bytes);
    // True for CT_GREYA / CT_RGBA when every fourth byte is 255.
    static bool isOpaqueAlphaChannel(ColourType::e colourType, const uint8_t* pixels, int64_t width, int64_t height,
                                     int32_t rowStride);
    // CT_GREYA -> CT_GREY, CT_RGBA -> CT_RGB within the same buffer, whose unused end is
    // given back: changes buffer and stride, returns the new type.
    static ColourType::e dropAlphaChannel(ColourType::e colourType, SdiBuffer& pixels, int64_t width, int64_t height,
                                          int32_t& rowStride);
    // Area-averaging reduction of the whole source into the target by the type's channel
    // count (1, 3, or 4 for any other); the library's status.
    static SdStatus resize(ColourType::e colourType, const uint8_t* source, SdiSize sourceSize, int32_t sourceStride,
                           uint8_t* target, int32_t targetStride, SdiSize targetSize, double xFactor, double yFactor);
    static void tryAllocation(uint64_t) { }
    static void tryAllocation(int64_t, int64_t) { }
};

// Limits every decoder checks before allocating, in overflow-safe 64-bit arithmetic.
struct PictureLimits {
    static const int64_t kMaxPixels = int64_t(1) << 28; // 268 million pixels
    static const int64_t kMaxBufferBytes = int64_t(1) << 30; // one buffer of 1 GiB
    // A picture file larger than the largest buffer it may decode into is no picture:
    // the optimiser leaves such an entry alone rather than inflating it.
    static const int64_t kMaxFileBytes = kMaxBufferBytes;
    // Width and height positive, within the pixel budget, and width x height x
    // bytesPerPixel (rows padded to 4) within the byte budget and a 32-bit row step.
    static bool fits(int64_t width, int64_t height, int bytesPerPixel);

    // No zlib stream inflates more than about 1032 times its own size.
    static const int64_t kMaxDeflateRatio = 1032;
    // Bytes from the stream's position to its end; -1 when the stream cannot tell.
    static int64_t bytesLeft(InputStream& in);
    // False only when the stream can tell that fewer than bytes remain: a header that
    // promises more data than its file holds is refused before anything is allocated.
    static bool inputHolds(InputStream& in, uint64_t bytes);
};
