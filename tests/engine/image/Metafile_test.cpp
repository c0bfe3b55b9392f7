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

    // Reading a truncated metafile fails while it is constructed.
    Bytes cut = drawn.bytes();
    cut.resize(40);
    MemoryInputStream in(cut.data(), cut.size());
    EXPECT_THROW(Metafile(in, false, cut.size()), UnexpectedEOFException);
}

} // namespace
