#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/Stream.h"
#include "image/RasterImage.h"
#include "ImageTestSupport.h"
#include "OptimiserTestSupport.h"

namespace {

// An opaque RGB picture with varied samples.
std::string rgbPNG(int width, int height, const std::vector<imgtest::Chunk>& before = {},
                   const std::vector<imgtest::Chunk>& after = {})
{
    std::vector<uint16_t> samples;
    for (int i = 0; i < width * height * 3; ++i)
        samples.push_back(static_cast<uint16_t>((i * 37) % 251));
    return imgtest::makePNG(width, height, 8, 2, samples, false, before, after);
}

RasterImage load(const std::string& bytes, RasterImage::ImageFormat format = RasterImage::RIF_PNG)
{
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return RasterImage(in, format, false);
}

std::wstring failureText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RasterImageException& e) {
        return e.description();
    }
    return L"";
}

TEST(RasterImage, AnimationChunkCountsOnlyBeforeTheEnd)
{
    struct Case {
        const char* name;
        std::string png;
        bool animated;
    } cases[] = {
        {"Plain", rgbPNG(8, 8), false},
        {"BeforeImageData", rgbPNG(8, 8, {{"msOG", "frames"}}), true},
        {"AfterImageData", rgbPNG(8, 8, {}, {{"msOG", "frames"}}), true},
        {"AfterTheEnd", rgbPNG(8, 8) + imgtest::pngChunk("msOG", "frames"), false},
    };
    for (const Case& c : cases) {
        RasterImage image = load(c.png);
        EXPECT_EQ(c.animated, image.isAnimated()) << c.name;
        EXPECT_EQ(8, image.width()) << c.name;
    }
    // The walk needs the end chunk: a PNG cut short fails on the way.
    std::string cut = rgbPNG(8, 8);
    cut.resize(cut.size() - 12);
    EXPECT_THROW(load(cut), UnexpectedEOFException);
}

TEST(RasterImage, DecodingFailuresAndLimits)
{
    EXPECT_NE(std::wstring::npos, failureText([] { load("not a picture, no"); }).find(L"Not a PNG file"));
    std::string png = rgbPNG(16, 16);
    std::string twice = png + png;
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(twice.data()), twice.size());
    // Only the first picture's bytes are read.
    RasterImage first(in, png.size(), RasterImage::RIF_PNG, false);
    EXPECT_EQ(16, first.width());
    EXPECT_EQ(static_cast<int64_t>(png.size()), in.tell());
    MemoryInputStream again(reinterpret_cast<const unsigned char*>(png.data()), png.size());
    EXPECT_THROW(RasterImage(again, 40, RasterImage::RIF_PNG, false), Exception);
}

// A picture's own file is decoded where it is, unless it holds more than the limit; either
// way only the limit's bytes count, and the file stays as it was.
TEST(RasterImage, FromAFileAtMostTheLimitIsRead)
{
    const std::string png = rgbPNG(16, 16);
    const std::string animated = rgbPNG(16, 16, {{"msOG", "frames"}});
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t limit;
        bool fails;
        bool animated;
    } cases[] = {
        {"WholeFile", png, png.size(), false, false},
        {"LimitBeyondTheFile", png, png.size() + 100, false, false},
        {"AnimatedInPlace", animated, animated.size(), false, true},
        {"SecondPictureBeyondTheLimit", png + animated, png.size(), false, false},
        {"CutByTheLimit", png, 40, true, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TempFile> file = opttest::tempFileWith(c.bytes);
        if (c.fails) {
            EXPECT_THROW(RasterImage(*file, c.limit, RasterImage::RIF_PNG, false), Exception) << c.name;
        } else {
            RasterImage image(*file, c.limit, RasterImage::RIF_PNG, false);
            EXPECT_EQ(16, image.width()) << c.name;
            EXPECT_EQ(c.animated, image.isAnimated()) << c.name;
        }
        EXPECT_TRUE(opttest::contents(*file) == c.bytes) << c.name;
    }
}

TEST(RasterImage, CopiesSharePixelsUntilOneChanges)
{
    RasterImage a = load(rgbPNG(40, 30));
    RasterImage b(a);
    EXPECT_TRUE(a.sharesBodyWith(b));
    // The tag is the body's: a mark set through one copy shows in the other.
    b.tag()->setNoResize(true);
    EXPECT_TRUE(a.tag()->isMarkedNoResize());

    b.crop(5, 5, 10, 20);
    EXPECT_FALSE(a.sharesBodyWith(b));
    EXPECT_EQ(10, b.width());
    EXPECT_EQ(20, b.height());
    EXPECT_EQ(40, a.width());
    EXPECT_EQ(30, a.height());
    EXPECT_TRUE(b.tag()->isMarkedNoResize());

    RasterImage c(a);
    c.resample(20, 15);
    EXPECT_EQ(40, a.width());
    EXPECT_EQ(20, c.width());
    EXPECT_EQ(15, c.height());
    EXPECT_EQ(uint64_t(40 * 30 * 3), a.rawSize());
}

// A picture of the colour type, with a sample pattern that does not repeat much.
std::string patternPNG(int width, int height, int depth, int colourType, const std::vector<imgtest::Chunk>& before = {})
{
    static const int samplesPerPixel[7] = {1, 0, 3, 1, 2, 0, 4};
    int maximum = colourType == 3 ? 3 : (1 << depth) - 1;
    std::vector<uint16_t> samples;
    for (int i = 0; i < width * height * samplesPerPixel[colourType]; ++i)
        samples.push_back(static_cast<uint16_t>((i * 37 + i / 7) % (maximum + 1)));
    return imgtest::makePNG(width, height, depth, colourType, samples, false, before);
}

std::string written(RasterImage& image, RasterImage::ImageFormat format = RasterImage::RIF_PNG)
{
    imgtest::StringOutputStream out;
    image.write(out, format);
    return out.bytes;
}

// A copy sharing its pixels is cropped, resampled or quantised into a picture of its own,
// the shared pixels left as they were; the result is that of a copy with pixels of its own.
TEST(RasterImage, ChangingASharedCopyLeavesThePixelsAsTheyWere)
{
    struct Picture {
        const char* name;
        std::string png;
    } pictures[] = {
        {"RGB", patternPNG(40, 30, 8, 2)},
        {"RGBA", patternPNG(40, 30, 8, 6)},
        {"Grey", patternPNG(40, 30, 8, 0)},
        {"Grey4", patternPNG(40, 30, 4, 0)},
        {"Palette", patternPNG(40, 30, 8, 3, {{"PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0\x80\x40\x20", 9)}})},
    };
    struct Change {
        const char* name;
        std::function<bool(RasterImage&)> apply;
    } changes[] = {
        {"crop",
         [](RasterImage& image) {
             image.crop(3, 4, 20, 10);
             return true;
         }},
        {"resample",
         [](RasterImage& image) {
             image.resample(17, 11);
             return true;
         }},
        {"crop then resample",
         [](RasterImage& image) {
             image.crop(1, 2, 30, 20);
             image.resample(15, 10);
             return true;
         }},
        {"quantise", [](RasterImage& image) { return image.quantise(); }},
    };
    for (const Picture& p : pictures)
        for (const Change& c : changes) {
            RasterImage original = load(p.png);
            const std::string before = written(original);
            RasterImage shared(original);
            RasterImage alone = load(p.png);
            const bool changed = c.apply(shared);
            EXPECT_EQ(c.apply(alone), changed) << p.name << ", " << c.name;
            EXPECT_FALSE(shared.sharesBodyWith(original) && changed) << p.name << ", " << c.name;
            EXPECT_TRUE(written(original) == before) << p.name << ", " << c.name;
            EXPECT_EQ(alone.width(), shared.width()) << p.name << ", " << c.name;
            EXPECT_TRUE(written(shared) == written(alone)) << p.name << ", " << c.name;
        }
}

// A JPEG level is no reason to copy shared pixels: the copy writes at its level what a copy
// with pixels of its own writes, and the picture it shares with, tag and level, stays as it was.
TEST(RasterImage, AJpegLevelOnASharedCopyLeavesThePixelsShared)
{
    struct Picture {
        const char* name;
        std::string png;
        bool staysShared;
    } pictures[] = {
        {"RGB", patternPNG(40, 30, 8, 2), true},
        {"Grey", patternPNG(40, 30, 8, 0), true},
        // Written as JPEG, palette pixels become direct colour: that copy gets pixels of its own.
        {"Palette", patternPNG(40, 30, 8, 3, {{"PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0\x80\x40\x20", 9)}}),
         false},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        RasterImage original = load(p.png);
        const std::string before = written(original);
        const int32_t level = original.jpegQuality();
        RasterImage shared(original);
        RasterImage alone = load(p.png);
        shared.jpegQuality(3);
        alone.jpegQuality(3);
        EXPECT_EQ(shared.sharesBodyWith(original), p.staysShared);
        EXPECT_EQ(3, shared.jpegQuality());
        EXPECT_TRUE(written(shared, RasterImage::RIF_JPEG) == written(alone, RasterImage::RIF_JPEG));
        EXPECT_EQ(level, original.jpegQuality());
        EXPECT_TRUE(written(original) == before);
        // The level goes with the copy into the pixels it gets of its own.
        shared.resample(17, 11);
        alone.resample(17, 11);
        EXPECT_TRUE(written(shared, RasterImage::RIF_JPEG) == written(alone, RasterImage::RIF_JPEG));
        EXPECT_TRUE(written(original) == before);
    }
}

// A resample to the picture's own size keeps the pixels shared where the averaging
// would give every field and pixel back as it was, and does the real work elsewhere.
TEST(RasterImage, ResampleToTheSameSizeChangesOnlyWhatAResampleChanges)
{
    const std::string palette("\x10\x20\x30\xF0\xE0\xD0\x00\x80\xFF\x44\x55\x66", 12);
    struct Case {
        const char* name;
        std::string png;
        bool keptShared;
    } cases[] = {
        {"Rgb", patternPNG(9, 7, 8, 2), true},
        {"RgbWithAlpha", patternPNG(9, 7, 8, 6), true},
        {"GreyWithAlpha", patternPNG(9, 7, 8, 4), true},
        {"Grey", patternPNG(9, 7, 8, 0), true},
        {"GreyOfFourBits", patternPNG(9, 7, 4, 0), false},
        {"Palette", patternPNG(9, 7, 8, 3, {{"PLTE", palette}}), false},
        {"RgbWithATransparentColour", patternPNG(9, 7, 8, 2, {{"tRNS", std::string("\0\x25\0\x4A\0\x6F", 6)}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage image = load(c.png);
        RasterImage same(image);
        same.resample(9, 7);
        EXPECT_EQ(c.keptShared, same.sharesBodyWith(image));
        EXPECT_EQ(9, same.width());
        EXPECT_EQ(7, same.height());
        // Whichever way it went, the result is what the averaging itself makes of it.
        std::unique_ptr<FastImage> averaged = imgtest::decode(c.png, RasterImageFormat::RIF_PNG);
        averaged->resample(9, 7);
        EXPECT_EQ(imgtest::encode(*averaged, RasterImageFormat::RIF_PNG), written(same));
        if (c.keptShared) {
            EXPECT_EQ(written(image), written(same));
        }
    }
}

// A write with a limit stops once the file is larger than the limit: the file then holds
// the start of the encoding and more than limit bytes; within the limit it is the whole.
TEST(RasterImage, WriteWithALimitStopsOncePastIt)
{
    RasterImage image = load(patternPNG(120, 90, 8, 2));
    const std::string whole = written(image);
    const uint64_t size = whole.size();
    struct Case {
        const char* name;
        uint64_t limit;
        bool fits;
    } cases[] = {
        {"ExactlyTheSize", size, true}, {"Unlimited", UINT64_MAX, true}, {"OneByteShort", size - 1, false},
        {"AboutHalf", size / 2, false}, {"Nothing", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file;
        EXPECT_EQ(c.fits, image.write(file, RasterImage::RIF_PNG, c.limit));
        std::string bytes;
        {
            TempFileInputStream in(file);
            imgtest::StringOutputStream out;
            copyBytes(in, out);
            bytes = out.bytes;
        }
        if (c.fits) {
            EXPECT_EQ(whole, bytes);
        } else {
            EXPECT_GT(bytes.size(), c.limit);
            EXPECT_LE(bytes.size(), size);
            EXPECT_EQ(whole.substr(0, bytes.size()), bytes);
        }
    }
    // Failures of the encoder itself are still failures, within the limit or not.
    RasterImage transparent = load(patternPNG(20, 10, 8, 6));
    TempFile file;
    EXPECT_THROW(transparent.write(file, RasterImage::RIF_JPEG, 0), RasterImageException);
    EXPECT_THROW(transparent.write(file, RasterImage::RIF_JPEG, UINT64_MAX), RasterImageException);
}

TEST(RasterImage, CropAndResampleChecks)
{
    RasterImage image = load(rgbPNG(20, 10));
    struct Case {
        int64_t x, y, w, h;
        const wchar_t* text;
    } crops[] = {
        {-1, 0, 5, 5, L"Out-of-bounds crop attempted"},
        {0, 0, 0, 5, L"Crop attempted with width or height <= 0"},
        {0, 0, 5, -2, L"Crop attempted with width or height <= 0"},
        {16, 0, 5, 5, L"Out-of-bounds crop attempted"},
        {0, 6, 5, 5, L"Out-of-bounds crop attempted"},
    };
    for (const Case& c : crops) {
        std::wstring text = failureText([&] { image.crop(c.x, c.y, c.w, c.h); });
        EXPECT_NE(std::wstring::npos, text.find(c.text)) << c.x << " " << c.w;
        EXPECT_NE(std::wstring::npos, text.find(L"Raster image processing exception"));
    }
    EXPECT_NE(std::wstring::npos, failureText([&] { image.resample(0, 4); }).find(L"Resample attempted"));
    EXPECT_EQ(20, image.width());
    image.crop(15, 5, 5, 5);
    EXPECT_EQ(5, image.width());
}

TEST(RasterImageWrapper, MeasureNeverTouchesThePicture)
{
    RasterImage image = load(rgbPNG(30, 20));
    RasterImageWrapper measure(image, RasterImageWrapper::MODE_MEASURE);
    measure.crop(0, 0, -4, 7);
    measure.resample(3, 2);
    EXPECT_EQ(3, measure.width());
    EXPECT_EQ(2, measure.height());
    EXPECT_EQ(30, image.width());
    // The measure's tag is a copy taken at construction.
    measure.tag()->setNoJPEG(true);
    EXPECT_FALSE(image.tag()->isMarkedNoJPEG());

    RasterImageWrapper apply(image, RasterImageWrapper::MODE_APPLY);
    apply.crop(10, 0, 20, 20);
    apply.resample(10, 10);
    EXPECT_EQ(10, image.width());
    EXPECT_EQ(10, image.height());
    apply.tag()->setNoJPEG(true);
    EXPECT_TRUE(image.tag()->isMarkedNoJPEG());
}

TEST(RasterImage, WritesOnlyPngAndJpeg)
{
    RasterImage image = load(rgbPNG(12, 12));
    imgtest::StringOutputStream png, jpeg, tiff;
    image.write(png, RasterImage::RIF_PNG);
    image.jpegQuality(6);
    EXPECT_EQ(6, image.jpegQuality());
    image.write(jpeg, RasterImage::RIF_JPEG);
    image.write(tiff, RasterImage::RIF_TIFF);
    EXPECT_EQ(std::string("\x89PNG", 4), png.bytes.substr(0, 4));
    EXPECT_EQ(std::string("\xFF\xD8", 2), jpeg.bytes.substr(0, 2));
    EXPECT_TRUE(tiff.bytes.empty());
    RasterImage back = load(png.bytes);
    EXPECT_TRUE(back.tag()->isMarkedAlreadyOptimized());
}

} // namespace
