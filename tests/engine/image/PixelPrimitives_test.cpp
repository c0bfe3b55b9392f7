/*
 * Checks the low-level pixel routines: allocation, copying between channel layouts, comparing,
 * inverting, swapping channels and shrinking by averaging. Pictures are plain byte buffers
 * described by a pointer, a step (the bytes from one row to the next) and a size in pixels, and
 * the small ones are worked out by hand. The routines answer 0 for success and a negative number
 * for a refusal, and the tests pin down which number comes first when several arguments are bad.
 * The last test compares resizing on several threads with the result of one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ScopedEnvironment.h"
#include "image/PixelPrimitives.h"

TEST(PixelPrimitives, AllocatorsRoundStepAndZeroFill)
{
    // The allocators share one signature, so a table can drive them. The expected step is width
    // times channels, rounded up to a multiple of 4: 5 pixels of 3 bytes are 15 and become 16,
    // while 4 pixels are 12 and stay 12.
    struct Case {
        uint8_t* (*alloc)(int, int, int*);
        int width;
        int expectedStep;
    } cases[] = {
        {sdiMalloc_8u_C1, 5, 8},   {sdiMalloc_8u_C3, 5, 16}, {sdiMalloc_8u_C4, 5, 20},
        {sdiMalloc_8u_AC4, 3, 12}, {sdiMalloc_8u_C3, 4, 12}, {sdiMalloc_8u_C1, 1, 4},
    };
    for (const Case& c : cases) {
        int step = 0;
        uint8_t* p = c.alloc(c.width, 3, &step);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(step, c.expectedStep) << c.width;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        // Runs over step * 3 bytes and not width * channels * 3, so the padding at the end of each
        // row must be zero as well.
        for (int i = 0; i < step * 3; ++i)
            ASSERT_EQ(p[i], 0);
        sdiFree(p);
    }
    int step = 0;
    // A zero width, a negative height and a missing place for the step each give null instead of a
    // block.
    EXPECT_EQ(sdiMalloc_8u_C3(0, 3, &step), nullptr);
    EXPECT_EQ(sdiMalloc_8u_C3(3, -1, &step), nullptr);
    EXPECT_EQ(sdiMalloc_8u_C3(3, 3, nullptr), nullptr);
    // A request for no bytes still gives a pointer, which has to be released like any other.
    void* tiny = sdMalloc(0);
    EXPECT_NE(tiny, nullptr);
    sdFree(tiny);
}

TEST(PixelPrimitives, CopiesMoveTheRightBytesAndCheckInOrder)
{
    // 2 x 2 pixels of 4 bytes, step 8.
    std::vector<uint8_t> c4 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    SdiSize size = {2, 2};

    std::vector<uint8_t> c3(12, 0xEE);
    // Drops the fourth byte of each pixel, so a row shrinks from 8 bytes to 6 and the two steps
    // differ.
    ASSERT_EQ(sdiCopy_8u_AC4C3R(c4.data(), 8, c3.data(), 6, size), 0);
    EXPECT_EQ(c3, (std::vector<uint8_t>{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}));

    // The filler 0xAA shows which bytes the copy leaves alone: the fourth of each pixel keeps its
    // old value.
    std::vector<uint8_t> back(16, 0xAA);
    ASSERT_EQ(sdiCopy_8u_C3AC4R(c3.data(), 6, back.data(), 8, size), 0);
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 0xAA, 5, 6, 7, 0xAA, 9, 10, 11, 0xAA, 13, 14, 15, 0xAA}));

    std::vector<uint8_t> alpha(4);
    // The one-channel copies take or set one byte in every four from the pointer given. Starting
    // at + 3 therefore selects the fourth channel, 4, 8, 12 and 16; starting at + 0 would select
    // the first.
    ASSERT_EQ(sdiCopy_8u_C4C1R(c4.data() + 3, 8, alpha.data(), 2, size), 0);
    EXPECT_EQ(alpha, (std::vector<uint8_t>{4, 8, 12, 16}));
    ASSERT_EQ(sdiCopy_8u_C1C4R(alpha.data(), 2, back.data() + 3, 8, size), 0);
    EXPECT_EQ(back[3], 4);
    EXPECT_EQ(back[15], 16);

    std::vector<uint8_t> plain(16, 0);
    ASSERT_EQ(sdiCopy_8u_C4R(c4.data(), 8, plain.data(), 8, size), 0);
    EXPECT_EQ(plain, c4);

    // Plain copies check the size before the pointers; channel copies the other way round.
    SdiSize empty = {0, 2};
    // Here both the pointers and the size are bad, so the answer tells which check comes first: -2
    // is the size, -1 a null pointer. The channel copy two lines down gets the same bad arguments
    // and answers -1.
    EXPECT_EQ(sdiCopy_8u_C1R(nullptr, 1, nullptr, 1, empty), -2);
    EXPECT_EQ(sdiCopy_8u_C3R(nullptr, 1, plain.data(), 1, size), -1);
    EXPECT_EQ(sdiCopy_8u_AC4C3R(nullptr, 1, nullptr, 1, empty), -1);
    EXPECT_EQ(sdiCopy_8u_C1C4R(alpha.data(), 2, back.data(), 8, empty), -2);
    SdiSize noRows = {2, 0};
    EXPECT_EQ(sdiCopy_8u_C4C1R(c4.data(), 8, alpha.data(), 2, noRows), -2);
}

TEST(PixelPrimitives, CompareNotAndSwap)
{
    std::vector<uint8_t> grey = {10, 20, 30, 40};
    SdiSize size = {4, 1};
    // Each pixel is compared with 20, and the mask gets 255 where the comparison holds and 0
    // elsewhere. An operator outside the known ones, 7 here, still succeeds and gives a mask of
    // zeros.
    struct Case {
        SdCmpOp op;
        std::vector<uint8_t> expected;
    } cases[] = {
        {sdCmpLess, {255, 0, 0, 0}},          {sdCmpLessEq, {255, 255, 0, 0}},  {sdCmpEq, {0, 255, 0, 0}},
        {sdCmpGreaterEq, {0, 255, 255, 255}}, {sdCmpGreater, {0, 0, 255, 255}}, {SdCmpOp(7), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // 0x55 is neither of the two mask values, so a byte that was not written would show.
        std::vector<uint8_t> mask(4, 0x55);
        ASSERT_EQ(sdiCompareC_8u_C1R(grey.data(), 4, 20, mask.data(), 4, size, c.op), 0);
        EXPECT_EQ(mask, c.expected) << int(c.op);
    }

    std::vector<uint8_t> rgb = {1, 2, 3, 1, 2, 4, 1, 2, 3};
    const uint8_t key[3] = {1, 2, 3};
    std::vector<uint8_t> mask(3);
    SdiSize three = {3, 1};
    // A pixel matches only if all three channels do: the middle one, 1 2 4, differs from the key
    // in its last channel and gets 0.
    ASSERT_EQ(sdiCompareC_8u_C3R(rgb.data(), 9, key, mask.data(), 3, three, sdCmpEq), 0);
    EXPECT_EQ(mask, (std::vector<uint8_t>{255, 0, 255}));
    ASSERT_EQ(sdiNot_8u_C1IR(mask.data(), 3, three), 0);
    EXPECT_EQ(mask, (std::vector<uint8_t>{0, 255, 0}));

    std::vector<uint8_t> bgr = {10, 20, 30, 40, 50, 60};
    SdiSize two = {2, 1};
    // The order lists which channel goes to each place, so 2, 1, 0 turns 10 20 30 into 30 20 10 in
    // place.
    const int reverse[3] = {2, 1, 0};
    ASSERT_EQ(sdiSwapChannels_8u_C3IR(bgr.data(), 6, two, reverse), 0);
    EXPECT_EQ(bgr, (std::vector<uint8_t>{30, 20, 10, 60, 50, 40}));
    const int identity[3] = {0, 1, 2};
    // The identity order is accepted and leaves the already reversed bytes alone, hence 30 at the
    // front.
    EXPECT_EQ(sdiSwapChannels_8u_C3IR(bgr.data(), 6, two, identity), 0);
    EXPECT_EQ(bgr[0], 30);
    // An order must name each of the channels 0 to 2 once; a repeated or larger index is refused
    // with -7.
    const int repeated[3] = {0, 0, 1};
    const int outOfRange[3] = {0, 1, 3};
    EXPECT_EQ(sdiSwapChannels_8u_C3IR(bgr.data(), 6, two, repeated), -7);
    EXPECT_EQ(sdiSwapChannels_8u_C3IR(bgr.data(), 6, two, outOfRange), -7);
}

TEST(PixelPrimitives, ResizeAveragesAreas)
{
    // Halving 0, 100, 200, 255: 555 / 4 = 138.75, rounded down after + 0.5.
    std::vector<uint8_t> src = {0, 100, 200, 255};
    uint8_t out = 0;
    // The arguments are the source with its size and step, the region as x, y, width and height,
    // the destination with its step and size, the two factors and the interpolation. The last is 8
    // throughout this test.
    ASSERT_EQ(sdiResize_8u_C1R(src.data(), {2, 2}, 2, {0, 0, 2, 2}, &out, 4, {1, 1}, 0.5, 0.5, 8), 0);
    EXPECT_EQ(out, 139);

    // Factor 1 reproduces the source exactly, also with three channels.
    std::vector<uint8_t> rgb(3 * 3 * 2);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 13);
    std::vector<uint8_t> same(rgb.size());
    ASSERT_EQ(sdiResize_8u_C3R(rgb.data(), {3, 2}, 9, {0, 0, 3, 2}, same.data(), 9, {3, 2}, 1, 1, 8), 0);
    EXPECT_EQ(same, rgb);

    // A third of a row of 3 x 1: one pixel, the mean of the row.
    std::vector<uint8_t> row = {30, 60, 90};
    ASSERT_EQ(sdiResize_8u_C1R(row.data(), {3, 1}, 3, {0, 0, 3, 1}, &out, 4, {1, 1}, 1.0 / 3, 1, 8), 0);
    EXPECT_EQ(out, 60);

    // Three columns to two (factor 2/3): the middle column is split evenly.
    std::vector<uint8_t> three = {0, 90, 180};
    std::vector<uint8_t> two(2);
    // Each destination pixel covers 1.5 source columns: (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180)
    // / 1.5 = 150.
    ASSERT_EQ(sdiResize_8u_C1R(three.data(), {3, 1}, 3, {0, 0, 3, 1}, two.data(), 2, {2, 1}, 2.0 / 3, 1, 8), 0);
    EXPECT_EQ(two, (std::vector<uint8_t>{30, 150}));
}

TEST(PixelPrimitives, ResizeRefusesBadArgumentsInOrder)
{
    std::vector<uint8_t> src(16, 7);
    std::vector<uint8_t> dst(16, 0);
    // The first row has two faults, a null source and a refused interpolation, and must answer -1
    // for the pointer. The region at x = 4 starts just past a source 4 wide, and the one at -3
    // with width 2 ends before column 0, so neither overlaps it. The factor 0.01 leaves 0.04 of a
    // column and is answered like an empty size. The last region is cut to columns 0 to 3 and rows
    // 2 to 3, and succeeds.
    struct Case {
        const char* what;
        const uint8_t* src;
        SdiSize srcSize;
        int srcStep;
        SdiRect roi;
        int dstStep;
        SdiSize dstSize;
        double xf, yf;
        int interpolation;
        int expected;
    } cases[] = {
        {"null source", nullptr, {4, 4}, 4, {0, 0, 4, 4}, 4, {2, 2}, 0.5, 0.5, 1, -1},
        {"interpolation 1", src.data(), {4, 4}, 4, {0, 0, 4, 4}, 4, {2, 2}, 0.5, 0.5, 1, -5},
        {"empty source", src.data(), {0, 4}, 4, {0, 0, 4, 4}, 4, {2, 2}, 0.5, 0.5, 8, -2},
        {"empty region", src.data(), {4, 4}, 4, {0, 0, 0, 4}, 4, {2, 2}, 0.5, 0.5, 8, -2},
        {"empty destination", src.data(), {4, 4}, 4, {0, 0, 4, 4}, 4, {0, 2}, 0.5, 0.5, 8, -2},
        {"short step", src.data(), {4, 4}, 0, {0, 0, 4, 4}, 4, {2, 2}, 0.5, 0.5, 8, -3},
        {"factor 1.5", src.data(), {4, 4}, 4, {0, 0, 4, 4}, 4, {2, 2}, 1.5, 0.5, 8, -4},
        {"factor 0", src.data(), {4, 4}, 4, {0, 0, 4, 4}, 4, {2, 2}, 0.5, 0, 8, -4},
        {"region outside", src.data(), {4, 4}, 4, {4, 0, 2, 2}, 4, {2, 2}, 0.5, 0.5, 8, -6},
        {"region left of source", src.data(), {4, 4}, 4, {-3, 0, 2, 2}, 4, {2, 2}, 0.5, 0.5, 8, -6},
        {"tiny factor", src.data(), {4, 4}, 4, {0, 0, 4, 4}, 4, {2, 2}, 0.01, 0.5, 8, -2},
        {"region partly outside is cut", src.data(), {4, 4}, 4, {-2, 2, 8, 8}, 4, {2, 2}, 0.5, 0.5, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdiResize_8u_C1R(c.src, c.srcSize, c.srcStep, c.roi, dst.data(), c.dstStep, c.dstSize, c.xf, c.yf,
                                   c.interpolation),
                  c.expected)
            << c.what;
    // The source is 7 throughout and the destination began at 0, so a 7 shows that the accepted
    // case really wrote its average.
    EXPECT_EQ(dst[0], 7);
}

// Large pictures are resized in bands of rows side by side, each summing a window of rows at
// a time; every band count gives the bytes of one pass, whatever the factors, the region and
// the channels.
TEST(PixelPrimitives, BandedResizeGivesTheBytesOfOnePass)
{
    // The routines for one, three and four channels share this signature, so one table covers them
    // all.
    typedef SdStatus (*Resize)(const uint8_t*, SdiSize, int, SdiRect, uint8_t*, int, SdiSize, double, double, int);
    struct Case {
        Resize resize;
        int channels;
        SdiSize size;
        SdiRect region;
        double xFactor;
        double yFactor;
    } cases[] = {
        {sdiResize_8u_C3R, 3, {1300, 1000}, {0, 0, 1300, 1000}, 0.37, 0.41},
        {sdiResize_8u_C1R, 1, {1100, 1100}, {10, 7, 1050, 1090}, 0.5, 0.5},
        {sdiResize_8u_C4R, 4, {1024, 1024}, {0, 0, 1024, 1024}, 1, 0.013},
        {sdiResize_8u_C3R, 3, {1200, 900}, {0, 0, 1200, 900}, 0.9, 0.0011},
        // Destination rows beyond what one band sums at a time.
        {sdiResize_8u_C3R, 3, {3000, 2600}, {0, 0, 3000, 2600}, 0.9, 0.85},
    };
    for (const Case& c : cases) {
        const int step = c.size.width * c.channels;
        std::vector<uint8_t> source(size_t(step) * size_t(c.size.height));
        // A fixed seed gives the same varied source on every run. Bits 16 to 23 are used because
        // the lowest bits of such a generator repeat quickly; the first byte is 83.
        uint32_t seed = 3;
        for (uint8_t& byte : source) {
            seed = seed * 1103515245 + 12345;
            byte = uint8_t(seed >> 16);
        }
        // Rounded to the nearest pixel: 0.37 x 1300 and 0.41 x 1000 give 481 x 410. The small
        // factors are there for their few rows: 0.013 x 1024 gives 13, fewer than 16 threads, and
        // 0.0011 x 900 gives a single row that cannot be shared out.
        const SdiSize target = {int(c.xFactor * c.region.width + 0.5), int(c.yFactor * c.region.height + 0.5)};
        const int targetStep = target.width * c.channels;
        std::vector<uint8_t> onePass(size_t(targetStep) * size_t(target.height));
        {
            // One thread makes the reference result. The inner braces end this setting before the
            // loop makes its own.
            sldctest::ScopedEnvironment threads("SLDC_PICTURE_THREADS", "1");
            ASSERT_EQ(c.resize(source.data(), c.size, step, c.region, onePass.data(), targetStep, target, c.xFactor,
                               c.yFactor, SDI_INTER_SUPER),
                      sdStsNoErr);
        }
        for (const char* count : {"2", "3", "4", "16"}) {
            sldctest::ScopedEnvironment threads("SLDC_PICTURE_THREADS", count);
            // Filled with 0xAA instead of zeros, so that a row no band wrote is unlikely to pass
            // for a finished one.
            std::vector<uint8_t> banded(onePass.size(), 0xAA);
            ASSERT_EQ(c.resize(source.data(), c.size, step, c.region, banded.data(), targetStep, target, c.xFactor,
                               c.yFactor, SDI_INTER_SUPER),
                      sdStsNoErr);
            // Compared as a plain truth value, because EXPECT_EQ would try to print the contents
            // of both large buffers on a mismatch.
            EXPECT_TRUE(banded == onePass) << c.channels << " channels, " << count << " threads";
        }
    }
}
