/*
 * Sets the memory rules for decoded pictures: which sizes are accepted, how many bytes a pixel
 * takes and how rows are padded. The buffer functions go through one allocator that tests the size
 * first and throws on refusal, and hands the row stride back to the caller. Pixels have one, three
 * or four bytes, so grey with alpha takes as much room as RGBA. An alpha channel can be tested for
 * opacity and then removed in place, after which the buffer is cut to its new length. Input
 * streams can be asked whether they hold enough bytes before a read.
 */
#include "image/FastImageUtils.h"

#include <cstdio>
#include <cstdlib>

#include "base/Exception.h"
#include "base/Stream.h"
#include "sldcengine/sdstring.h"

// Refuses empty and negative sizes as well as large ones, so callers need no test of their own for
// zero.
bool PictureLimits::fits(int64_t width, int64_t height, int bytesPerPixel)
{
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0 || bytesPerPixel > 16)
        return false;
    // Each side is bounded before the product is formed, which keeps huge sides out of the
    // multiplication.
    if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
        return false;
    // Rows are rounded up to a multiple of 4: 5 pixels of 3 bytes give 15, so 16. The stride has
    // to fit 32 bits because it is passed on as int32_t.
    int64_t rowBytes = (width * bytesPerPixel + 3) & ~int64_t(3);
    if (rowBytes > INT32_MAX)
        return false;
    return rowBytes * height <= kMaxBufferBytes;
}

// Measures by seeking to the end and back to the current position; -1 means that the length is
// unknown.
int64_t PictureLimits::bytesLeft(InputStream& in)
{
    int64_t left = -1;
    try {
        int64_t here = in.tell();
        if (here >= 0) {
            in.seek(0, SEEK_END);
            int64_t end = in.tell();
            in.seek(here, SEEK_SET);
            if (end >= here)
                left = end - here;
        }
    } catch (const Exception&) {
        // Streams that cannot seek are read as they come.
        left = -1;
    }
    // A limited stream seeks in the stream below it but ends at its limit.
    if (LimitedInputStream* limited = dynamic_cast<LimitedInputStream*>(&in)) {
        uint64_t cap = limited->remaining();
        // The smaller value wins: with 500 bytes left below and a limit of 100, the answer is 100.
        // An unknown length is replaced by the limit.
        if (left < 0 || uint64_t(left) > cap)
            left = cap > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(cap);
    }
    return left;
}

// An unknown length counts as enough, so true is no promise and the reader must still cope with a
// short stream.
bool PictureLimits::inputHolds(InputStream& in, uint64_t bytes)
{
    int64_t left = bytesLeft(in);
    return left < 0 || uint64_t(left) >= bytes;
}

// Always reads the whole source. Palette pictures must be expanded first, as their channel count
// of 0 would take the four-channel branch.
SdStatus FastImage_Utils::resize(ColourType::e colourType, const uint8_t* source, SdiSize sourceSize,
                                 int32_t sourceStride, uint8_t* target, int32_t targetStride, SdiSize targetSize,
                                 double xFactor, double yFactor)
{
    SdiRect region = {0, 0, sourceSize.width, sourceSize.height};
    switch (channels(colourType)) {
    case 1:
        return sdiResize_8u_C1R(source, sourceSize, sourceStride, region, target, targetStride, targetSize, xFactor,
                                yFactor, SDI_INTER_SUPER);
    case 3:
        return sdiResize_8u_C3R(source, sourceSize, sourceStride, region, target, targetStride, targetSize, xFactor,
                                yFactor, SDI_INTER_SUPER);
    default:
        return sdiResize_8u_C4R(source, sourceSize, sourceStride, region, target, targetStride, targetSize, xFactor,
                                yFactor, SDI_INTER_SUPER);
    }
}

// Bytes per pixel in memory, not the number of logical channels. Palette pictures give 0, which
// makes pixelBuffer() throw.
int FastImage_Utils::channels(ColourType::e colourType)
{
    switch (colourType) {
    case ColourType::CT_GREY:
        return 1;
    case ColourType::CT_RGB:
        return 3;
    case ColourType::CT_GREYA:
    case ColourType::CT_RGBA:
    case ColourType::CT_CMYK:
        return 4;
    default:
        return 0;
    }
}

namespace {

SdiBuffer pixelBuffer(ColourType::e colourType, int64_t width, int64_t height, int32_t& rowStride, bool zeroed)
{
    int n = FastImage_Utils::channels(colourType);
    if (n == 0 || !PictureLimits::fits(width, height, n))
        throw RasterImageException(new StringErrorDetail(L"Out of memory"));
    int step = 0;
    uint8_t* memory = nullptr;
    if (!zeroed)
        memory = sdiMallocUnfilled_8u(int(width), int(height), n, &step);
    else if (n == 1)
        memory = sdiMalloc_8u_C1(int(width), int(height), &step);
    else if (n == 3)
        memory = sdiMalloc_8u_C3(int(width), int(height), &step);
    else
        memory = sdiMalloc_8u_C4(int(width), int(height), &step);
    if (!memory)
        throw RasterImageException(new StringErrorDetail(L"Out of memory"));
    // The allocator chooses the stride, so callers must step by this value and not by width * n.
    rowStride = step;
    return SdiBuffer(memory);
}

} // namespace

SdiBuffer FastImage_Utils::createIPP(ColourType::e colourType, int64_t width, int64_t height, int32_t& rowStride)
{
    return pixelBuffer(colourType, width, height, rowStride, true);
}

// Uses the unfilled allocation, so the caller has to write the rows before reading them.
SdiBuffer FastImage_Utils::createRows(ColourType::e colourType, int64_t width, int64_t height, int32_t& rowStride)
{
    return pixelBuffer(colourType, width, height, rowStride, false);
}

// False also covers null pixels and types without alpha, so it does not prove that something is
// transparent. The scan stops at the first alpha below 255.
bool FastImage_Utils::isOpaqueAlphaChannel(ColourType::e colourType, const uint8_t* pixels, int64_t width,
                                           int64_t height, int32_t rowStride)
{
    if (colourType != ColourType::CT_GREYA && colourType != ColourType::CT_RGBA)
        return false;
    if (!pixels)
        return false;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* px = pixels + y * rowStride;
        for (int64_t x = 0; x < width; ++x)
            if (px[4 * x + 3] != 255)
                return false;
    }
    return true;
}

ColourType::e FastImage_Utils::dropAlphaChannel(ColourType::e colourType, SdiBuffer& pixels, int64_t width,
                                                int64_t height, int32_t& rowStride)
{
    ColourType::e result = colourType == ColourType::CT_GREYA ? ColourType::CT_GREY : ColourType::CT_RGB;
    const int kept = channels(result);
    // Never more than the old stride, as at most 3 of 4 bytes are kept and the old rows hold at
    // least 4 per pixel. The in-place copy depends on that.
    const int64_t newStride = FastImage_Utils::rowStride(result, width);
    // In place, from the first byte on: every byte is written at or before where it was
    // read, so no second buffer of the picture's size is needed.
    uint8_t* base = pixels.get();
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* from = base + y * rowStride;
        uint8_t* to = base + y * newStride;
        // For RGB, pixel 2 moves from bytes 8 to 10 down to 6 to 8; byte 8 has been read by the
        // time it is overwritten.
        for (int64_t x = 0; x < width; ++x)
            for (int c = 0; c < kept; ++c)
                to[x * kept + c] = from[x * 4 + c];
        for (int64_t pad = width * kept; pad < newStride; ++pad)
            to[pad] = 0;
    }
    // The rows now end a quarter or three quarters into the buffer: the rest goes back.
    shrink(pixels, uint64_t(newStride * height));
    // Updated last, since the loop reads the old rows through it.
    rowStride = int32_t(newStride);
    return result;
}

int64_t FastImage_Utils::rowStride(ColourType::e colourType, int64_t width)
{
    return (width * channels(colourType) + 3) & ~int64_t(3);
}

void FastImage_Utils::shrink(SdiBuffer& pixels, uint64_t bytes)
{
    // A failed realloc leaves the old block valid, and pixels simply keeps it. At least one byte
    // is asked for because a size of 0 may free the block and return null.
    if (void* smaller = std::realloc(pixels.get(), size_t(bytes < 1 ? 1 : bytes))) {
        // realloc has already dealt with the old block, so it is released first; reset() alone
        // would free it a second time.
        pixels.release();
        pixels.reset(static_cast<uint8_t*>(smaller));
    }
}
