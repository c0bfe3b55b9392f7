/*
 * Allocates 8-bit image buffers and copies, compares, inverts, reorders and shrinks the pixels in
 * them, with each row found by its byte step. Buffers come from sdMalloc, which asks SpareBlocks
 * for a kept block before it goes to the heap, and they go back through sdFree, which offers the
 * block to SpareBlocks first. The pixel operations check their arguments before they touch a pixel
 * and answer with a status code. The resize functions share one path: splits works out where
 * source columns and rows fall, inBands deals out the destination rows, accumulateLine adds up
 * weighted samples, and the sums are scaled and rounded into bytes.
 */
#include "image/PixelPrimitives.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "image/PictureQueue.h"
#include "image/SpareBlocks.h"

// A request for 0 bytes still yields a real block, because the size is raised to 1 and then
// rounded up to 32. A request for 33 bytes becomes 64.
void* sdMalloc(size_t bytes)
{
    if (bytes < 2)
        bytes = 1;
    // Without this guard the rounding below would wrap around for sizes near SIZE_MAX and hand out
    // a tiny block as if it were a huge one.
    if (bytes > SIZE_MAX - 31)
        return nullptr;
    // aligned_alloc wants a multiple of the alignment.
    bytes = (bytes + 31) & ~size_t(31);
    if (void* spare = SpareBlocks::take(bytes, 32))
        return spare;
    return std::aligned_alloc(32, bytes);
}

// Takes blocks from sdMalloc and also the plain malloc block that resize uses for its sums, since
// std::free accepts both. When SpareBlocks keeps the block, it must not be freed here as well.
void sdFree(void* memory)
{
    if (!SpareBlocks::keep(memory))
        std::free(memory);
}

void sdiFree(void* memory)
{
    sdFree(memory);
}

namespace {

// Common base of the image allocators. On failure it returns null and leaves *step unwritten, so
// callers must test the pointer before they use the step.
uint8_t* allocImage(int width, int height, int channels, int* step, bool fill = true)
{
    if (width <= 0 || height <= 0 || !step)
        return nullptr;
    // Rounds the row up to a multiple of 4 in 64 bits, so that a large width cannot overflow: 5
    // pixels of 3 channels take 15 bytes and get a step of 16. The step is handed out as an int,
    // hence the INT_MAX limit that follows.
    int64_t rowBytes = (int64_t(width) * channels + 3) & ~int64_t(3);
    if (rowBytes > INT_MAX)
        return nullptr;
    // Both factors are at most INT_MAX, so the product fits in 64 signed bits. The check after it
    // matters where size_t is narrower than that.
    int64_t total = rowBytes * height;
    if (uint64_t(total) > SIZE_MAX / 2)
        return nullptr;
    uint8_t* memory = static_cast<uint8_t*>(sdMalloc(size_t(total)));
    if (!memory)
        return nullptr;
    if (fill)
        std::memset(memory, 0, size_t(total));
    *step = int(rowBytes);
    return memory;
}

SdStatus copyPlain(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size, int bytes)
{
    if (size.width <= 0 || size.height <= 0)
        return sdStsSizeErr;
    if (!src || !dst)
        return sdStsNullPtrErr;
    size_t n = size_t(size.width) * size_t(bytes);
    // Only the pixel bytes of a row are copied, not its padding, so the two steps may differ.
    // memmove keeps a row right even where its source and destination overlap. Offsets are formed
    // in ptrdiff_t because y times the step can exceed an int in a large image.
    for (int y = 0; y < size.height; ++y)
        std::memmove(dst + ptrdiff_t(y) * dstStep, src + ptrdiff_t(y) * srcStep, n);
    return sdStsNoErr;
}

// Checks the two images, then hands each source pixel (srcPixel bytes apart) and its
// destination pixel (dstPixel bytes apart) to `op`.
template <typename PixelOp>
SdStatus eachPixel(const uint8_t* src, int srcStep, int srcPixel, uint8_t* dst, int dstStep, int dstPixel, SdiSize size,
                   PixelOp op)
{
    if (!src || !dst)
        return sdStsNullPtrErr;
    if (size.width <= 0 || size.height <= 0)
        return sdStsSizeErr;
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * srcStep;
        uint8_t* d = dst + ptrdiff_t(y) * dstStep;
        for (int x = 0; x < size.width; ++x, s += srcPixel, d += dstPixel)
            op(s, d);
    }
    return sdStsNoErr;
}

// Copies `count` bytes of each pixel from a source of srcPixel bytes into a
// destination of dstPixel bytes.
SdStatus copyChannels(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size, int srcPixel,
                      int dstPixel, int count)
{
    return eachPixel(src, srcStep, srcPixel, dst, dstStep, dstPixel, size, [count](const uint8_t* s, uint8_t* d) {
        for (int c = 0; c < count; ++c)
            d[c] = s[c];
    });
}

// An op outside the enum clears *valid and leaves it to the caller to decide; the compare
// functions then write 0 for that pixel. *valid is not set to true here, so the caller must do so
// first.
bool compare(uint8_t value, uint8_t constant, SdCmpOp op, bool* valid)
{
    switch (op) {
    case sdCmpLess:
        return value < constant;
    case sdCmpLessEq:
        return value <= constant;
    case sdCmpEq:
        return value == constant;
    case sdCmpGreaterEq:
        return value >= constant;
    case sdCmpGreater:
        return value > constant;
    }
    *valid = false;
    return false;
}

// Where each source line (column or row) of the region falls: the first destination
// line it overlaps and its share there; the rest of it goes to the next line.
struct Split {
    int index;
    double share;
};

std::vector<Split> splits(int sourceCount, int destCount, double factor)
{
    std::vector<Split> result;
    for (int l = 0; l < sourceCount; ++l) {
        int k = int(std::floor(l * factor));
        if (k >= destCount)
            break;
        double share = (k + 1) / factor - l;
        // The distance to the end of destination line k is often more than one source line, but a
        // line can give no more than all of itself. The lower clamp catches a rounding error just
        // below zero.
        if (share > 1)
            share = 1;
        if (share < 0)
            share = 0;
        result.push_back({k, share});
    }
    return result;
}

// Adds one source line, at its vertical share, into the sums of one destination line.
// Every sum takes its terms in source order, each as (vertical x horizontal share) x
// sample, so unrolling the channels changes no result.
template <int Channels>
void accumulateLine(const uint8_t* line, const std::vector<Split>& cols, double vShare, double* sumRow, int64_t w)
{
    const size_t count = cols.size();
    for (size_t c = 0; c < count; ++c) {
        const uint8_t* px = line + c * Channels;
        double sample[Channels];
#pragma GCC unroll 4
        for (int ch = 0; ch < Channels; ++ch)
            sample[ch] = px[ch];
        const int j = cols[c].index;
        const double share = cols[c].share;
        const double rest = 1 - share;
        if (share > 0 && j < w) {
            const double weight = vShare * share;
            double* sum = sumRow + size_t(j) * Channels;
#pragma GCC unroll 4
            for (int ch = 0; ch < Channels; ++ch)
                sum[ch] += weight * sample[ch];
        }
        // The rest belongs to the next destination pixel. At the right edge there is none, so that
        // part is dropped instead of being written past the row of sums.
        if (rest > 0 && j + 1 < w) {
            const double weight = vShare * rest;
            double* sum = sumRow + size_t(j + 1) * Channels;
#pragma GCC unroll 4
            for (int ch = 0; ch < Channels; ++ch)
                sum[ch] += weight * sample[ch];
        }
    }
}

// Source pixels from which a resize is split into bands of destination rows, one a thread.
const int64_t kBandedPixels = int64_t(1) << 20;
// Upper limit on the bands of one resize, and so on the sum windows held at once, however many
// threads PictureQueue::threads() allows.
const unsigned kMostBands = 4;
// The sums one band holds at a time.
const int64_t kSumBytes = int64_t(16) << 20;

// Runs band(first, end) over consecutive parts of rows 0 to count - 1, side by side where
// a thread can be had; a band that gets none runs on the calling thread.
template <typename Band>
void inBands(int64_t count, unsigned parts, const Band& band)
{
    // Each band ends where the next begins, so the rows are covered once without gaps: 10 rows in
    // 4 parts give 0-2, 2-5, 5-7 and 7-10, the end excluded. parts must be at least 1, because
    // band 0 is used unconditionally.
    std::vector<std::pair<int64_t, int64_t>> bands;
    for (unsigned i = 0; i < parts; ++i)
        bands.emplace_back(count * i / parts, count * (i + 1) / parts);
    std::vector<std::thread> helpers;
    helpers.reserve(bands.size());
    // Index of the last band that got a thread. When a thread cannot be started, the loop stops
    // there and the bands after it run below on the calling thread.
    size_t given = 0;
    try {
        for (size_t i = 1; i < bands.size(); ++i) {
            helpers.emplace_back(band, bands[i].first, bands[i].second);
            given = i;
        }
    } catch (const std::system_error&) {
    }
    band(bands[0].first, bands[0].second);
    for (size_t i = given + 1; i < bands.size(); ++i)
        band(bands[i].first, bands[i].second);
    // The threads hold copies of band, but what band captures by reference lives in the caller's
    // frame, so all must end before this returns.
    for (std::thread& helper : helpers)
        helper.join();
}

// Shrinks the region by area averaging and writes only the top left w x h pixels of the
// destination; pixels beyond them keep their old values.
SdStatus resize(const uint8_t* src, SdiSize srcSize, int srcStep, SdiRect roi, uint8_t* dst, int dstStep,
                SdiSize dstSize, double xFactor, double yFactor, int interpolation, int channels)
{
    if (!src || !dst)
        return sdStsNullPtrErr;
    if (interpolation != SDI_INTER_SUPER)
        return sdStsInterpolationErr;
    if (srcSize.width <= 0 || srcSize.height <= 0)
        return sdStsSizeErr;
    if (roi.width <= 0 || roi.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0)
        return sdStsSizeErr;
    if (srcStep < channels || dstStep < channels)
        return sdStsStepErr;
    // Written as a negated condition so that a NaN factor is refused too. Factors above 0 and up
    // to 1 also ensure that a source line touches at most two destination lines, which Split
    // relies on.
    if (!(xFactor > 0 && xFactor <= 1 && yFactor > 0 && yFactor <= 1))
        return sdStsResizeFactorErr;
    // A region that starts left of the image loses the part outside: x = -3 with width 10 becomes
    // x = 0 with width 7. This has to come before the intersection test, since the width may drop
    // to 0 or less here.
    if (roi.x < 0) {
        roi.width += roi.x;
        roi.x = 0;
    }
    if (roi.y < 0) {
        roi.height += roi.y;
        roi.y = 0;
    }
    if (roi.width <= 0 || roi.height <= 0 || roi.x >= srcSize.width || roi.y >= srcSize.height)
        return sdStsWrongIntersectROI;
    if (int64_t(roi.x) + roi.width > srcSize.width)
        roi.width = srcSize.width - roi.x;
    if (int64_t(roi.y) + roi.height > srcSize.height)
        roi.height = srcSize.height - roi.y;

    // The size follows from the clipped region and the factor, rounded to nearest: 5 columns at
    // 0.5 give 3. A smaller destination crops the result rather than shrinking it further, because
    // the factors stay as given.
    int64_t w = int64_t(xFactor * roi.width + 0.5);
    int64_t h = int64_t(yFactor * roi.height + 0.5);
    if (w > dstSize.width)
        w = dstSize.width;
    if (h > dstSize.height)
        h = dstSize.height;
    if (w <= 0 || h <= 0)
        return sdStsSizeErr;

    const size_t rowSums = size_t(w) * size_t(channels);
    std::vector<Split> cols = splits(roi.width, int(w), xFactor);
    std::vector<Split> rows = splits(roi.height, int(h), yFactor);
    double scale = xFactor * yFactor;
    unsigned parts = 1;
    if (int64_t(roi.width) * roi.height >= kBandedPixels) {
        // threads() is at least 1, so parts is too. With SLDC_PICTURE_THREADS set to 1 the whole
        // resize stays on the calling thread. Limiting parts to h leaves no band empty.
        parts = std::min(PictureQueue::threads(), kMostBands);
        if (int64_t(parts) > h)
            parts = unsigned(h);
    }
    // The sums of a few destination rows at a time for each band, not of the whole
    // destination: a reduction to near the source size holds no buffer of eight times it.
    const int64_t windowRows =
        std::max<int64_t>(1, std::min<int64_t>(h, kSumBytes / int64_t(sizeof(double) * rowSums)));
    // Plain malloc: a double's alignment is all the sums need, and an aligned block would
    // cost the heap a split of its own.
    const size_t windowBytes = sizeof(double) * size_t(parts) * size_t(windowRows) * rowSums;
    // One block holds a window of sums for each band. It comes uninitialised, so each window is
    // cleared before use.
    void* spare = SpareBlocks::take(windowBytes, alignof(double));
    double* windows = static_cast<double*>(spare ? spare : std::malloc(windowBytes));
    if (!windows)
        return sdStsNoMemErr;

    // Each destination row sums its source rows in source order, whichever band and window
    // it is in, so the bands give the bytes that one pass would.
    auto band = [&](int64_t first, int64_t end) {
        // Finds the band's number from its first row, and must use the same division as inBands.
        // With 10 rows in 4 parts, first = 5 passes the starts 2 and 5 but not 7, which gives slot
        // 2. Distinct slots let the bands add without a lock.
        unsigned slot = 0;
        while (slot + 1 < parts && h * int64_t(slot + 1) / parts <= first)
            ++slot;
        double* sums = windows + size_t(slot) * size_t(windowRows) * rowSums;
        // Works through the band one window at a time. At 1000 pixels of 3 channels a row of sums
        // takes 24000 bytes, so a window holds up to 699 rows.
        for (int64_t from = first; from < end; from += windowRows) {
            const int64_t to = std::min(end, from + windowRows);
            std::memset(sums, 0, sizeof(double) * rowSums * size_t(to - from));
            for (size_t r = 0; r < rows.size(); ++r) {
                int k = rows[r].index;
                // Source row r feeds only rows k and k + 1. A row that straddles two windows or
                // bands is read in both, and each takes just the share that falls within it.
                if (k + 1 < from || k >= to)
                    continue;
                const uint8_t* line = src + ptrdiff_t(roi.y + int(r)) * srcStep + ptrdiff_t(roi.x) * channels;
                double vShare[2] = {rows[r].share, 1 - rows[r].share};
                for (int dy = 0; dy < 2; ++dy) {
                    if (vShare[dy] <= 0 || k + dy >= h || k + dy < from || k + dy >= to)
                        continue;
                    double* sumRow = sums + size_t(k + dy - from) * rowSums;
                    if (channels == 1)
                        accumulateLine<1>(line, cols, vShare[dy], sumRow, w);
                    else if (channels == 3)
                        accumulateLine<3>(line, cols, vShare[dy], sumRow, w);
                    else if (channels == 4)
                        accumulateLine<4>(line, cols, vShare[dy], sumRow, w);
                }
            }
            for (int64_t y = from; y < to; ++y) {
                uint8_t* out = dst + ptrdiff_t(y) * dstStep;
                const double* sum = sums + size_t(y - from) * rowSums;
                for (size_t i = 0; i < rowSums; ++i) {
                    // A destination pixel gathers about 1 / (xFactor * yFactor) source pixels, so
                    // scale turns the sum into an average, and 0.5 rounds it. At 0.5 by 0.5, the
                    // samples 10, 11, 12 and 14 sum to 47, and 11.75 + 0.5 is cut to 12. The
                    // clamps keep the cast within a byte.
                    double v = scale * sum[i] + 0.5;
                    out[i] = v <= 0 ? 0 : v >= 255 ? 255 : uint8_t(v);
                }
            }
        }
    };
    inBands(h, parts, band);
    sdFree(windows);
    return sdStsNoErr;
}

} // namespace

uint8_t* sdiMalloc_8u_C1(int width, int height, int* step)
{
    return allocImage(width, height, 1, step);
}
uint8_t* sdiMallocUnfilled_8u(int width, int height, int channels, int* step)
{
    // These are the channel counts the other functions here work on; others get null, and *step
    // stays unwritten.
    if (channels != 1 && channels != 3 && channels != 4)
        return nullptr;
    return allocImage(width, height, channels, step, false);
}
uint8_t* sdiMalloc_8u_C3(int width, int height, int* step)
{
    return allocImage(width, height, 3, step);
}
uint8_t* sdiMalloc_8u_C4(int width, int height, int* step)
{
    return allocImage(width, height, 4, step);
}
uint8_t* sdiMalloc_8u_AC4(int width, int height, int* step)
{
    return allocImage(width, height, 4, step);
}

SdStatus sdiCopy_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size)
{
    return copyPlain(src, srcStep, dst, dstStep, size, 1);
}

SdStatus sdiCopy_8u_C3R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size)
{
    return copyPlain(src, srcStep, dst, dstStep, size, 3);
}

SdStatus sdiCopy_8u_C4R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size)
{
    return copyPlain(src, srcStep, dst, dstStep, size, 4);
}

SdStatus sdiCopy_8u_AC4C3R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size)
{
    return copyChannels(src, srcStep, dst, dstStep, size, 4, 3, 3);
}

SdStatus sdiCopy_8u_C3AC4R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size)
{
    return copyChannels(src, srcStep, dst, dstStep, size, 3, 4, 3);
}

// Touches one byte in every four of the destination, so the other channels keep what they held.
// Four calls with dst moved on by 0 to 3 bytes fill a whole pixel.
SdStatus sdiCopy_8u_C1C4R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size)
{
    return copyChannels(src, srcStep, dst, dstStep, size, 1, 4, 1);
}

SdStatus sdiCopy_8u_C4C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size)
{
    return copyChannels(src, srcStep, dst, dstStep, size, 4, 1, 1);
}

SdStatus sdiCompareC_8u_C1R(const uint8_t* src, int srcStep, uint8_t value, uint8_t* dst, int dstStep, SdiSize size,
                            SdCmpOp op)
{
    return eachPixel(src, srcStep, 1, dst, dstStep, 1, size, [&](const uint8_t* s, uint8_t* d) {
        bool valid = true;
        bool holds = compare(s[0], value, op, &valid);
        *d = valid && holds ? 255 : 0;
    });
}

// Turns three channels into a one-channel mask. For the pixel (10, 20, 30) against (10, 25, 30),
// sdCmpLessEq gives 255, but sdCmpEq gives 0 because the middle channel differs.
SdStatus sdiCompareC_8u_C3R(const uint8_t* src, int srcStep, const uint8_t value[3], uint8_t* dst, int dstStep,
                            SdiSize size, SdCmpOp op)
{
    if (!value)
        return sdStsNullPtrErr;
    return eachPixel(src, srcStep, 3, dst, dstStep, 1, size, [&](const uint8_t* s, uint8_t* d) {
        bool valid = true;
        bool holds = compare(s[0], value[0], op, &valid) && compare(s[1], value[1], op, &valid) &&
                     compare(s[2], value[2], op, &valid);
        *d = valid && holds ? 255 : 0;
    });
}

// Works in place on the first width bytes of each row and leaves the padding alone. It turns a
// mask of 0 and 255 into its opposite.
SdStatus sdiNot_8u_C1IR(uint8_t* buffer, int step, SdiSize size)
{
    if (!buffer)
        return sdStsNullPtrErr;
    if (size.width <= 0 || size.height <= 0)
        return sdStsSizeErr;
    for (int y = 0; y < size.height; ++y) {
        uint8_t* row = buffer + ptrdiff_t(y) * step;
        for (int x = 0; x < size.width; ++x)
            row[x] = uint8_t(~row[x]);
    }
    return sdStsNoErr;
}

SdStatus sdiSwapChannels_8u_C3IR(uint8_t* buffer, int step, SdiSize size, const int order[3])
{
    if (!buffer || !order)
        return sdStsNullPtrErr;
    if (size.width <= 0 || size.height <= 0)
        return sdStsSizeErr;
    // The order must be a permutation of 0, 1 and 2. The range test keeps the reads from old
    // within bounds, and the next test refuses an order that would duplicate one channel and lose
    // another.
    for (int k = 0; k < 3; ++k)
        if (order[k] < 0 || order[k] > 2)
            return sdStsChannelOrderErr;
    if (order[0] == order[1] || order[0] == order[2] || order[1] == order[2])
        return sdStsChannelOrderErr;
    if (order[0] == 0 && order[1] == 1 && order[2] == 2)
        return sdStsNoErr;
    for (int y = 0; y < size.height; ++y) {
        uint8_t* px = buffer + ptrdiff_t(y) * step;
        for (int x = 0; x < size.width; ++x, px += 3) {
            // The pixel is rewritten in place, so its old values are saved first. With the order
            // {1, 2, 0}, (10, 20, 30) becomes (20, 30, 10); without the copy, the last channel
            // would read the 20 just written.
            uint8_t old[3] = {px[0], px[1], px[2]};
            px[0] = old[order[0]];
            px[1] = old[order[1]];
            px[2] = old[order[2]];
        }
    }
    return sdStsNoErr;
}

SdStatus sdiResize_8u_C1R(const uint8_t* src, SdiSize srcSize, int srcStep, SdiRect srcRoi, uint8_t* dst, int dstStep,
                          SdiSize dstSize, double xFactor, double yFactor, int interpolation)
{
    return resize(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, xFactor, yFactor, interpolation, 1);
}

SdStatus sdiResize_8u_C3R(const uint8_t* src, SdiSize srcSize, int srcStep, SdiRect srcRoi, uint8_t* dst, int dstStep,
                          SdiSize dstSize, double xFactor, double yFactor, int interpolation)
{
    return resize(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, xFactor, yFactor, interpolation, 3);
}

// All four channels are averaged alike and independently; the fourth does not weight the other
// three.
SdStatus sdiResize_8u_C4R(const uint8_t* src, SdiSize srcSize, int srcStep, SdiRect srcRoi, uint8_t* dst, int dstStep,
                          SdiSize dstSize, double xFactor, double yFactor, int interpolation)
{
    return resize(src, srcSize, srcStep, srcRoi, dst, dstStep, dstSize, xFactor, yFactor, interpolation, 4);
}
