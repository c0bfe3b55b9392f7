// Plain functions over 8-bit interleaved pixel buffers with a row step; they never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct SdiSize {
    int32_t width;
    int32_t height;
};

struct SdiRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

enum SdCmpOp { sdCmpLess = 0, sdCmpLessEq = 1, sdCmpEq = 2, sdCmpGreaterEq = 3, sdCmpGreater = 4 };

typedef int32_t SdStatus;
enum : SdStatus {
    sdStsNoErr = 0,
    sdStsNullPtrErr = -1,
    sdStsSizeErr = -2,
    sdStsStepErr = -3,
    sdStsResizeFactorErr = -4,
    sdStsInterpolationErr = -5,
    sdStsWrongIntersectROI = -6,
    sdStsChannelOrderErr = -7,
    sdStsNoMemErr = -8
};

// The only interpolation the resize functions know: area averaging (reduction only).
enum { SDI_INTER_SUPER = 8 };

// Memory aligned to 32 bytes; null on failure.
void* sdMalloc(size_t bytes);
void sdFree(void* memory);

// Zero-filled image buffers; the step (width x channels rounded up to a multiple of 4)
// is written to *step. Null for an empty size, a null step or a failed allocation.
uint8_t* sdiMalloc_8u_C1(int width, int height, int* step);
uint8_t* sdiMalloc_8u_C3(int width, int height, int* step);
uint8_t* sdiMalloc_8u_C4(int width, int height, int* step);
uint8_t* sdiMalloc_8u_AC4(int width, int height, int* step);
// The same of 1, 3 or 4 channels left as the system gives it, not filled: for a decoder that
// writes every row and its padding, so that memory is taken up only as rows are written.
uint8_t* sdiMallocUnfilled_8u(int width, int height, int channels, int* step);
void sdiFree(void* memory);

// Owner of a buffer from the allocators above.
struct SdiFreeDeleter {
    void operator()(uint8_t* p) const { sdiFree(p); }
};
typedef std::unique_ptr<uint8_t, SdiFreeDeleter> SdiBuffer;

SdStatus sdiCopy_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size);
SdStatus sdiCopy_8u_C3R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size);
SdStatus sdiCopy_8u_C4R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size);
// First 3 of 4 source bytes into 3 destination bytes.
SdStatus sdiCopy_8u_AC4C3R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size);
// 3 source bytes into the first 3 of 4 destination bytes; the fourth is left alone.
SdStatus sdiCopy_8u_C3AC4R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size);
// 1 source byte into the first byte of each 4-byte destination pixel (offset dst to pick the channel).
SdStatus sdiCopy_8u_C1C4R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size);
// The first byte of each 4-byte source pixel (offset src to pick the channel) into 1 byte.
SdStatus sdiCopy_8u_C4C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, SdiSize size);

// 255 where the comparison of the source with the constant holds, else 0.
SdStatus sdiCompareC_8u_C1R(const uint8_t* src, int srcStep, uint8_t value, uint8_t* dst, int dstStep, SdiSize size,
                            SdCmpOp op);
// 255 where the comparison holds for all three channels.
SdStatus sdiCompareC_8u_C3R(const uint8_t* src, int srcStep, const uint8_t value[3], uint8_t* dst, int dstStep,
                            SdiSize size, SdCmpOp op);
SdStatus sdiNot_8u_C1IR(uint8_t* buffer, int step, SdiSize size);
// New channel k = old channel order[k].
SdStatus sdiSwapChannels_8u_C3IR(uint8_t* buffer, int step, SdiSize size, const int order[3]);

// Area-averaging reduction of the source region into the destination.
SdStatus sdiResize_8u_C1R(const uint8_t* src, SdiSize srcSize, int srcStep, SdiRect srcRoi, uint8_t* dst, int dstStep,
                          SdiSize dstSize, double xFactor, double yFactor, int interpolation);
SdStatus sdiResize_8u_C3R(const uint8_t* src, SdiSize srcSize, int srcStep, SdiRect srcRoi, uint8_t* dst, int dstStep,
                          SdiSize dstSize, double xFactor, double yFactor, int interpolation);
SdStatus sdiResize_8u_C4R(const uint8_t* src, SdiSize srcSize, int srcStep, SdiRect srcRoi, uint8_t* dst, int dstStep,
                          SdiSize dstSize, double xFactor, double yFactor, int interpolation);
