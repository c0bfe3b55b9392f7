#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Exception.h"
#include "base/Stream.h"
#include "image/Metafile.h"
#include "MetafileBytes.h"

using namespace mftest;

namespace {

const uint32_t SRCCOPY = 0xCC0020;

std::unique_ptr<RasterImage> bitmapOf(const Bytes& bytes, bool isEMF)
{
    MemoryInputStream in(bytes.data(), bytes.size());
    Metafile metafile(in, isEMF, bytes.size());
    return std::unique_ptr<RasterImage>(metafile.rasterImage());
}

TEST(Metafile, SourceSlightlyWiderThanTheBitmapIsClampedToIt)
{
    struct Case {
        int16_t sourceWidth;
        bool usable;
    } cases[] = {{8, true}, {9, true}, {11, true}, {12, false}};
    for (const Case& c : cases) {
        Wmf w;
        w.windowExt(100, 50);
        w.stretchDib(SRCCOPY, 0, 0, c.sourceWidth, 4, 0, 0, 100, 50, dib24(8, 4));
        std::unique_ptr<RasterImage> raster = bitmapOf(w.bytes(), false);
        ASSERT_EQ(c.usable, raster != nullptr) << c.sourceWidth;
        if (raster) {
            EXPECT_EQ(8, raster->width());
            EXPECT_EQ(4, raster->height());
        }
    }
}

TEST(Metafile, BitmapIsCroppedToTheDrawnPart)
{
    struct Case {
        const char* name;
        int32_t storedHeight;
        int64_t width, height;
    } cases[] = {{"BottomUp", 6, 12, 4}, {"TopDown", -6, 12, 4}};
    for (const Case& c : cases) {
        // Rows 1..5 of the source; drawn 20 % past the frame on both axes.
        Emf e;
        e.bounds[2] = 100;
        e.bounds[3] = 50;
        e.stretchDIBits(SRCCOPY, 0, 1, 12, 5, 0, 0, 120, 60, dib24(12, c.storedHeight));
        std::unique_ptr<RasterImage> raster = bitmapOf(e.bytes(), true);
        ASSERT_TRUE(raster != nullptr) << c.name;
        EXPECT_EQ(10, raster->width()) << c.name;
        EXPECT_EQ(c.height, raster->height()) << c.name;
    }
}

TEST(Metafile, UnusableOrBrokenMetafilesGiveNoBitmap)
{
    Wmf drawn;
    drawn.windowExt(4, 2);
    drawn.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib24(4, 2));
    drawn.record(0x041B, {0, 0, 1, 1});
    EXPECT_EQ(nullptr, bitmapOf(drawn.bytes(), false));

    // A source rectangle outside the bitmap fails the crop, not the caller.
    Wmf outside;
    outside.windowExt(4, 2);
    outside.stretchDib(SRCCOPY, 2, 0, 4, 2, 0, 0, 4, 2, dib24(4, 2));
    EXPECT_EQ(nullptr, bitmapOf(outside.bytes(), false));

    // A bitmap the BMP reader refuses (16 bits per pixel).
    Bytes dib = dib24(4, 2);
    dib[14] = 16;
    Wmf refused;
    refused.windowExt(4, 2);
    refused.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib);
    EXPECT_EQ(nullptr, bitmapOf(refused.bytes(), false));

    // A header whose row length times height passes 64 bits, with no image size given.
    for (uint16_t bitCount : {24, 32}) {
        Bytes huge = dib24(1, 1);
        for (int i = 0; i < 4; ++i) {
            huge[4 + i] = i == 3 ? 0x7F : 0xFF; // width
            huge[8 + i] = i == 3 ? 0x7F : 0xFF; // height
        }
        huge[14] = static_cast<unsigned char>(bitCount);
        Wmf wmf;
        wmf.windowExt(4, 2);
        wmf.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, huge);
        EXPECT_EQ(nullptr, bitmapOf(wmf.bytes(), false)) << bitCount;
        Emf emf;
        emf.bounds[2] = 4;
        emf.bounds[3] = 2;
        emf.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, huge);
        EXPECT_EQ(nullptr, bitmapOf(emf.bytes(), true)) << bitCount;
    }

    // Reading a truncated metafile fails while it is constructed.
    Bytes cut = drawn.bytes();
    cut.resize(40);
    MemoryInputStream in(cut.data(), cut.size());
    EXPECT_THROW(Metafile(in, false, cut.size()), UnexpectedEOFException);
}

} // namespace

namespace {

// Damaged copies of good metafiles: every one ends in a bitmap or none, or in an
// engine failure while it is read, never in a crash or an endless walk.
TEST(Metafile, DamagedCopiesEndInAResult)
{
    Wmf w;
    w.windowOrg(0, 0);
    w.windowExt(8, 4);
    w.stretchDib(SRCCOPY, 0, 0, 8, 4, 0, 0, 8, 4, dib24(8, 4));
    Emf e;
    e.bounds[2] = 7;
    e.bounds[3] = 3;
    e.record(17, {8});
    e.record(9, {80, 40});
    e.record(11, {8, 4});
    e.stretchDIBits(SRCCOPY, 0, 0, 8, 4, 0, 0, 80, 40, dib24(8, 4));
    const Bytes originals[2] = {w.bytes(), e.bytes()};
    uint32_t seed = 2024;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int bitmaps = 0, failures = 0;
    for (int kind = 0; kind < 2; ++kind) {
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = originals[kind];
            int changes = 1 + next() % 4;
            for (int i = 0; i < changes; ++i)
                damaged[next() % damaged.size()] = static_cast<unsigned char>(next());
            if (round % 5 == 0)
                damaged.resize(next() % damaged.size());
            try {
                MemoryInputStream in(damaged.data(), damaged.size());
                Metafile metafile(in, kind == 1, damaged.size());
                std::unique_ptr<RasterImage> raster(metafile.rasterImage());
                if (raster) {
                    ++bitmaps;
                    EXPECT_GT(raster->width(), 0);
                    EXPECT_GT(raster->height(), 0);
                }
            } catch (const Exception&) {
                ++failures;
            }
        }
    }
    // Some copies keep their bitmap, some fail to read: both paths ran.
    EXPECT_GT(bitmaps, 0);
    EXPECT_GT(failures, 0);
}

} // namespace
