/*
 * Builds small PNGs in memory, decodes them to FastImage and checks what the transforms leave
 * behind. The png() helper supplies most pictures, with ramp() and distinctColours() for generated
 * samples. Results are mostly read through imgtest::toRGBA(), which gives four bytes a pixel
 * whatever the colour type, and compared with literal values or with a copy saved earlier. That
 * copy has to be taken first, because crop, resample, makeAlphaChannel, makeDirectColour and
 * quantise change the object they are called on. The last test checks the buffer helpers and the
 * size limits directly, without a picture.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "base/Exception.h"
#include "image/FastImage.h"
#include "image/FastImageUtils.h"

using imgtest::makePNG;

namespace {

// Samples are one number per channel, row by row, so an RGB 5 x 3 picture takes 45 of them; for
// colour type 3 they are palette indices, and the palette itself comes in through `chunks`.
std::unique_ptr<FastImage> png(int w, int h, int depth, int colourType, const std::vector<uint16_t>& samples,
                               const std::vector<imgtest::Chunk>& chunks = {})
{
    return imgtest::decode(makePNG(w, h, depth, colourType, samples, false, chunks), RasterImageFormat::RIF_PNG);
}

// Values wrap at 256 to stay within 8 bits: with step 50 the seventh sample is 300 % 256 = 44.
std::vector<uint16_t> ramp(size_t n, int step = 1)
{
    std::vector<uint16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = uint16_t((i * size_t(step)) % 256);
    return s;
}

// An RGB picture with exactly `colours` distinct colours, in blocks.
std::unique_ptr<FastImage> distinctColours(int colours)
{
    // A pair of rows holds 16 cells, each one pixel wide and two high, and the division rounds up
    // so that no colour is left out. For 200 colours that is 13 pairs, h = 26 and 208 cells; the
    // last 8 cells start again at colour 0.
    int w = 16, h = (colours + 15) / 16 * 2;
    std::vector<uint16_t> s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int c = ((y / 2) * w + x) % colours;
            // 37 is odd, so c * 37 % 256 differs for every c below 256 and red alone keeps the
            // colours apart. Beyond 256 colours that no longer follows from red.
            s.insert(s.end(), {uint16_t((c * 37) % 256), uint16_t((c * 91) % 256), uint16_t((c * 13 + c / 7) % 256)});
        }
    return png(w, h, 8, 2, s);
}

} // namespace

TEST(FastImageTransforms, RawSizeAndTransparency)
{
    struct Case {
        const char* what;
        std::unique_ptr<FastImage> image;
        uint64_t rawSize;
        bool transparent;
    };
    // Raw size counts packed rows, each rounded up to whole bytes: nine 2-bit pixels are 18 bits,
    // so 3 bytes a row and 6 in all. Grey alpha counts two bytes a pixel. A tRNS chunk makes a
    // picture transparent both as palette alpha and as a key colour; its strings that contain zero
    // bytes need the explicit length, or they would end at the first one.
    Case cases[] = {
        {"grey 2-bit 9x2", png(9, 2, 2, 0, std::vector<uint16_t>(18, 1)), 2 * 3, false},
        {"rgb 5x3", png(5, 3, 8, 2, ramp(45)), 45, false},
        {"rgba 2x2", png(2, 2, 8, 6, ramp(16, 50)), 16, true},
        {"grey alpha 3x1", png(3, 1, 8, 4, {1, 0, 2, 9, 3, 255}), 6, true},
        {"palette 4-bit 3x2", png(3, 2, 4, 3, {0, 1, 2, 0, 1, 2}, {{"PLTE", "abcdefghi"}}), 4, false},
        {"palette with alpha", png(3, 1, 8, 3, {0, 1, 2}, {{"PLTE", "abcdefghi"}, {"tRNS", "\x80"}}), 3, true},
        {"keyed rgb", png(2, 1, 8, 2, {1, 2, 3, 4, 5, 6}, {{"tRNS", std::string("\0\1\0\2\0\3", 6)}}), 6, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.image->rawSize(), c.rawSize) << c.what;
        EXPECT_EQ(c.image->isTransparent(), c.transparent) << c.what;
    }
}

TEST(FastImageTransforms, CropKeepsTheRightPixels)
{
    std::vector<uint16_t> rgb = ramp(6 * 4 * 3);
    struct Case {
        const char* what;
        std::unique_ptr<FastImage> image;
    };
    Case cases[] = {
        {"grey", png(6, 4, 8, 0, ramp(24, 7))},
        {"rgb", png(6, 4, 8, 2, rgb)},
        {"rgba", png(6, 4, 8, 6, ramp(96, 3))},
        {"grey alpha", png(6, 4, 8, 4, ramp(48, 5))},
        {"palette", png(6, 4, 8, 3, ramp(24), {{"PLTE", std::string(24 * 3, 'x')}})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> before = imgtest::toRGBA(*c.image);
        // The arguments are left, top, width and height, as the index arithmetic below shows.
        c.image->crop(2, 1, 3, 2);
        // The size checks must stop the test, since the loops below index `after` as a 3 x 2
        // picture.
        ASSERT_EQ(c.image->width(), 3) << c.what;
        ASSERT_EQ(c.image->height(), 2) << c.what;
        std::vector<uint8_t> after = imgtest::toRGBA(*c.image);
        // Pixel (x, y) of the result has to be pixel (x + 2, y + 1) of the old six-wide picture.
        // The first one is compared with old pixel 1 * 6 + 2 = 8, which starts at byte 32.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(after[size_t((y * 3 + x) * 4 + k)], before[size_t(((y + 1) * 6 + x + 2) * 4 + k)])
                        << c.what << " at " << x << "," << y;
    }
}

TEST(FastImageTransforms, ScaleFactorSearchAndResample)
{
    struct Factor {
        int64_t target, current;
    } factors[] = {{1, 2}, {3, 10}, {7, 9}, {100, 333}, {1, 1}, {999, 1000}, {1, 65535}, {12345, 54321}};
    for (const Factor& f : factors) {
        double factor = FastImage::scaleFactor(f.target, f.current);
        // The product is truncated, so a factor that is a hair too small loses a whole pixel:
        // 2.9999 would become 2 instead of 3. The next check bounds it from the other side, as
        // dividing the target by the factor must not give more than the current size.
        EXPECT_EQ(int32_t(factor * double(f.current)), f.target) << f.target << "/" << f.current;
        EXPECT_LE(double(f.target) / factor, double(f.current));
    }

    // Halving a 2x2 grey picture averages it; depth becomes 8.
    std::unique_ptr<FastImage> grey = png(2, 2, 8, 0, {0, 100, 200, 255});
    grey->resample(1, 1);
    // (0 + 100 + 200 + 255) / 4 = 138.75, rounded to the nearest value.
    EXPECT_EQ(grey->image()[0], 139);

    // Samples are widened from 2 bits before they are averaged: 3 becomes 255, and a block with
    // two zeros and two 3s gives 127.5, rounded up to 128.
    std::unique_ptr<FastImage> low = png(4, 2, 2, 0, {0, 3, 0, 3, 3, 0, 3, 0});
    low->resample(2, 1);
    EXPECT_EQ(low->bitDepth(), 8);
    EXPECT_EQ(low->image()[0], 128);

    // The same size keeps every value.
    std::unique_ptr<FastImage> rgb = png(5, 3, 8, 2, ramp(45, 11));
    std::vector<uint8_t> before = imgtest::toRGBA(*rgb);
    rgb->resample(5, 3);
    EXPECT_EQ(imgtest::toRGBA(*rgb), before);

    // Palette pictures become direct colour first; keyed ones get an alpha channel.
    std::unique_ptr<FastImage> palette =
        png(4, 2, 8, 3, {0, 1, 0, 1, 1, 0, 1, 0}, {{"PLTE", std::string("\x00\x00\x00\xC8\x64\x32", 6)}});
    // Averaging has to work on colours, as a mean of indices 0 and 1 says nothing about the
    // result. Each 2 x 2 block holds black twice and (200, 100, 50) twice, which gives (100, 50,
    // 25).
    palette->resample(2, 1);
    EXPECT_EQ(palette->colourType(), ColourType::CT_RGB);
    EXPECT_EQ(imgtest::toRGBA(*palette), (std::vector<uint8_t>{100, 50, 25, 255, 100, 50, 25, 255}));
    std::unique_ptr<FastImage> keyed =
        png(2, 1, 8, 2, {1, 2, 3, 200, 200, 200}, {{"tRNS", std::string("\0\1\0\2\0\3", 6)}});
    // A blended pixel no longer equals the key colour, so transparency can survive only as alpha:
    // one clear and one opaque pixel give 255 / 2, rounded to 128.
    keyed->resample(1, 1);
    EXPECT_EQ(keyed->colourType(), ColourType::CT_RGBA);
    EXPECT_FALSE(keyed->hasTransparentColour());
    EXPECT_EQ(imgtest::toRGBA(*keyed)[3], 128);

    // Growing is not something the area average can do: refused, never a blank picture.
    std::unique_ptr<FastImage> small = png(2, 2, 8, 0, {1, 2, 3, 4});
    EXPECT_EQ(imgtest::failureOf([&] { small->resample(4, 4); }), "Resample failed");
}

TEST(FastImageTransforms, AlphaFromKeyAndDirectColourFromPalette)
{
    // The middle pixel differs from the key in blue only and must stay opaque: a match needs all
    // three channels.
    std::unique_ptr<FastImage> rgb =
        png(3, 1, 8, 2, {1, 2, 3, 1, 2, 4, 1, 2, 3}, {{"tRNS", std::string("\0\1\0\2\0\3", 6)}});
    rgb->makeAlphaChannel();
    EXPECT_EQ(rgb->colourType(), ColourType::CT_RGBA);
    EXPECT_FALSE(rgb->hasTransparentColour());
    EXPECT_EQ(imgtest::toRGBA(*rgb), (std::vector<uint8_t>{1, 2, 3, 0, 1, 2, 4, 255, 1, 2, 3, 0}));

    // For grey the key is a single 16-bit big-endian number, hence two bytes.
    std::unique_ptr<FastImage> grey = png(3, 1, 8, 0, {7, 8, 7}, {{"tRNS", std::string("\0\x07", 2)}});
    grey->makeAlphaChannel();
    EXPECT_EQ(grey->colourType(), ColourType::CT_GREYA);
    EXPECT_EQ(imgtest::toRGBA(*grey), (std::vector<uint8_t>{7, 7, 7, 0, 8, 8, 8, 255, 7, 7, 7, 0}));

    // Index 1 comes first, so the output starts with the second palette entry and its alpha 0x40.
    std::unique_ptr<FastImage> palette =
        png(2, 1, 1, 3, {1, 0}, {{"PLTE", std::string("\x0A\x0B\x0C\x14\x15\x16", 6)}, {"tRNS", "\xFF\x40"}});
    palette->makeDirectColour();
    EXPECT_EQ(palette->colourType(), ColourType::CT_RGBA);
    EXPECT_EQ(palette->bitDepth(), 8);
    // The pixels have moved out of the index buffer, and alpha now sits in the pixels instead of
    // the palette.
    EXPECT_EQ(palette->indices(), nullptr);
    EXPECT_FALSE(palette->paletteHasAlpha());
    EXPECT_EQ(imgtest::toRGBA(*palette), (std::vector<uint8_t>{0x14, 0x15, 0x16, 0x40, 0x0A, 0x0B, 0x0C, 0xFF}));

    // Grey alpha goes to PNG as two bytes per pixel.
    std::unique_ptr<FastImage> ga = png(2, 1, 8, 4, {10, 20, 30, 40});
    int32_t stride = 0;
    // The stride is an output. Two pixels need 2 x 2 = 4 bytes, and a larger value is accepted
    // because rows may be padded.
    SdiBuffer pairs = ga->convertRGBAtoGA(stride);
    EXPECT_GE(stride, 4);
    EXPECT_EQ(std::vector<uint8_t>(pairs.get(), pairs.get() + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
}

TEST(FastImageTransforms, QuantiseChoosesPaletteDepth)
{
    // The expected depth is the smallest of 1, 2, 4 and 8 whose 2^depth entries hold the colours:
    // 4 colours still fit 2 bits, while 6 need 4.
    struct Case {
        int colours;
        int depth;
    } cases[] = {{2, 1}, {3, 2}, {4, 2}, {6, 4}, {16, 4}, {200, 8}};
    for (const Case& c : cases) {
        std::unique_ptr<FastImage> image = distinctColours(c.colours);
        std::vector<uint8_t> before = imgtest::toRGBA(*image);
        ASSERT_TRUE(image->quantise()) << c.colours;
        EXPECT_EQ(image->colourType(), ColourType::CT_PALETTE);
        EXPECT_EQ(image->paletteCount(), uint32_t(c.colours)) << c.colours;
        EXPECT_EQ(image->bitDepth(), c.depth) << c.colours;
        // In memory an index takes a whole byte at any depth, without row padding; image() is null
        // because the pixels are now indices.
        EXPECT_EQ(image->rowStride(), image->width());
        EXPECT_EQ(image->image(), nullptr);
        EXPECT_LE(imgtest::maxDifference(imgtest::toRGBA(*image), before), 2) << c.colours;
        // And it is written as such.
        std::vector<imgtest::Chunk> chunks = imgtest::pngChunks(imgtest::encode(*image, RasterImageFormat::RIF_PNG));
        // The first chunk is IHDR. Width and height fill bytes 0 to 7, byte 8 is the bit depth and
        // byte 9 the colour type, where 3 means palette.
        EXPECT_EQ(int(chunks[0].data[8]), c.depth);
        EXPECT_EQ(int(chunks[0].data[9]), 3);
    }

    // A keyed RGB picture gives a palette with alpha where the key was.
    std::unique_ptr<FastImage> keyed =
        png(4, 1, 8, 2, {1, 2, 3, 90, 90, 90, 1, 2, 3, 200, 10, 10}, {{"tRNS", std::string("\0\1\0\2\0\3", 6)}});
    ASSERT_TRUE(keyed->quantise());
    EXPECT_TRUE(keyed->paletteHasAlpha());
    EXPECT_FALSE(keyed->hasTransparentColour());
    std::vector<uint8_t> rgba = imgtest::toRGBA(*keyed);
    // Bytes 3, 7 and 11 are the alphas of the first three pixels; the first and third have the key
    // colour.
    EXPECT_EQ(rgba[3], 0);
    EXPECT_EQ(rgba[7], 255);
    EXPECT_EQ(rgba[11], 0);

    std::unique_ptr<FastImage> rgbaPicture = png(2, 1, 8, 6, {255, 0, 0, 128, 0, 0, 255, 255});
    ASSERT_TRUE(rgbaPicture->quantise());
    EXPECT_TRUE(rgbaPicture->paletteHasAlpha());
    EXPECT_LE(imgtest::maxDifference(imgtest::toRGBA(*rgbaPicture), {255, 0, 0, 128, 0, 0, 255, 255}), 1);

    // Pictures with a profile and those not in direct colour are left as they are.
    std::unique_ptr<FastImage> profiled =
        png(2, 1, 8, 2, {1, 2, 3, 4, 5, 6}, {{"iCCP", imgtest::iccpChunk("p", imgtest::minimalICC("RGB "))}});
    // Without a profile actually attached, the refusal below would prove nothing.
    ASSERT_NE(profiled->pICCProfile(), nullptr);
    EXPECT_FALSE(profiled->quantise());
    EXPECT_EQ(profiled->colourType(), ColourType::CT_RGB);
    std::unique_ptr<FastImage> grey = png(2, 1, 8, 0, {1, 2});
    std::unique_ptr<FastImage> palette = png(2, 1, 8, 3, {0, 1}, {{"PLTE", "abcdef"}});
    EXPECT_FALSE(grey->quantise());
    EXPECT_EQ(grey->colourType(), ColourType::CT_GREY);
    EXPECT_FALSE(palette->quantise());
}

TEST(FastImageTransforms, CloneIsIndependent)
{
    // The slDc chunk is what makes the tag read as marked no-resize further down, so the clone has
    // to carry over the tag as well as pixels, key and quality.
    std::unique_ptr<FastImage> original =
        png(4, 2, 8, 2, ramp(24, 9), {{"slDc", "\x04"}, {"tRNS", std::string("\0\1\0\2\0\3", 6)}});
    original->setJpegQuality(5);
    std::unique_ptr<FastImage> copy = original->clone();
    EXPECT_EQ(imgtest::toRGBA(*copy), imgtest::toRGBA(*original));
    EXPECT_EQ(copy->jpegQuality(), 5);
    EXPECT_TRUE(copy->hasTransparentColour());
    EXPECT_TRUE(copy->tag()->isMarkedNoResize());
    EXPECT_NE(copy->image(), original->image());
    // Changing the copy must not reach the original, neither in its pixels and size nor in its
    // tag.
    copy->crop(0, 0, 1, 1);
    copy->tag()->setNoJPEG(true);
    EXPECT_EQ(original->width(), 4);
    EXPECT_FALSE(original->tag()->isMarkedNoJPEG());

    std::unique_ptr<FastImage> palette = png(2, 1, 8, 3, {0, 1}, {{"PLTE", "abcdef"}, {"tRNS", "\x20"}});
    std::unique_ptr<FastImage> paletteCopy = palette->clone();
    EXPECT_TRUE(paletteCopy->paletteHasAlpha());
    EXPECT_EQ(imgtest::toRGBA(*paletteCopy), imgtest::toRGBA(*palette));

    // Pins the state of a default-constructed picture, including the default quality of 8.
    FastImage empty;
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.jpegQuality(), 8);
    EXPECT_EQ(empty.colourType(), ColourType::CT_NONE);
    EXPECT_EQ(empty.image(), nullptr);
    EXPECT_EQ(empty.indices(), nullptr);
    EXPECT_TRUE(empty.optimizeHufftables());
    EXPECT_TRUE(empty.qtables().empty());
    std::string nothing;
    // RIF_NONE gives an empty picture, not an error.
    std::unique_ptr<FastImage> none = imgtest::decode(nothing, RasterImageFormat::RIF_NONE);
    EXPECT_EQ(none->width(), 0);
    EXPECT_EQ(none->image(), nullptr);
}

TEST(FastImageTransforms, UtilsCreateAndDropAlpha)
{
    // Strides are rounded up to a multiple of 4: five RGB pixels are 15 bytes, so 16. Grey alpha
    // takes four bytes a pixel in memory, the same as RGBA.
    struct Case {
        ColourType::e type;
        int64_t width;
        int32_t stride;
    } cases[] = {{ColourType::CT_GREY, 5, 8},
                 {ColourType::CT_RGB, 5, 16},
                 {ColourType::CT_GREYA, 5, 20},
                 {ColourType::CT_RGBA, 5, 20},
                 {ColourType::CT_CMYK, 5, 20}};
    for (const Case& c : cases) {
        int32_t stride = 0;
        SdiBuffer buffer = FastImage_Utils::createIPP(c.type, c.width, 2, stride);
        EXPECT_NE(buffer, nullptr);
        EXPECT_EQ(stride, c.stride);
    }
    int32_t stride = 0;
    // An unsupported type, an excessive size and a zero width are all reported with the same text.
    EXPECT_EQ(imgtest::failureOf([&] { FastImage_Utils::createIPP(ColourType::CT_PALETTE, 2, 2, stride); }),
              "Out of memory");
    EXPECT_EQ(imgtest::failureOf([&] { FastImage_Utils::createIPP(ColourType::CT_RGB, 1 << 20, 1 << 20, stride); }),
              "Out of memory");
    EXPECT_EQ(imgtest::failureOf([&] { FastImage_Utils::createIPP(ColourType::CT_RGB, 0, 5, stride); }),
              "Out of memory");

    SdiBuffer rgba = FastImage_Utils::createIPP(ColourType::CT_RGBA, 2, 1, stride);
    uint8_t pixels[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    std::copy(pixels, pixels + 8, rgba.get());
    EXPECT_TRUE(FastImage_Utils::isOpaqueAlphaChannel(ColourType::CT_RGBA, rgba.get(), 2, 1, stride));
    EXPECT_FALSE(FastImage_Utils::isOpaqueAlphaChannel(ColourType::CT_RGB, rgba.get(), 2, 1, stride));
    // The remaining channels are packed together within the row, and the returned type is the one
    // that describes the buffer from here on.
    EXPECT_EQ(FastImage_Utils::dropAlphaChannel(ColourType::CT_RGBA, rgba, 2, 1, stride), ColourType::CT_RGB);
    EXPECT_EQ(std::vector<uint8_t>(rgba.get(), rgba.get() + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(stride, 8);

    // Both edges lie at 2^28 pixels: 16384 x 16384 and 2^28 x 1 just fit. In the last row the
    // plain product would be 2^80, which wraps to 0 in 64 bits and would look small, so the check
    // must not rely on it.
    struct Limit {
        int64_t w, h;
        int bpp;
        bool fits;
    } limits[] = {{1, 1, 4, true},
                  {16384, 16384, 4, true},
                  {16385, 16384, 4, false},
                  {int64_t(1) << 28, 1, 1, true},
                  {(int64_t(1) << 28) + 1, 1, 1, false},
                  {-1, 5, 1, false},
                  {5, 0, 1, false},
                  {int64_t(1) << 40, int64_t(1) << 40, 4, false}};
    for (const Limit& l : limits)
        EXPECT_EQ(PictureLimits::fits(l.w, l.h, l.bpp), l.fits) << l.w << "x" << l.h;
}
