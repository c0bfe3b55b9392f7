#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "image/OptimizableImage.h"
#include "image/OptimizableImageFactory.h"
#include "image/RasterImage.h"
#include "ImageTestSupport.h"
#include "OptimiserTestSupport.h"
#include "ScopedEnvironment.h"

namespace {

std::string noisePNG(int width, int height)
{
    std::vector<uint16_t> samples;
    uint32_t seed = 12345;
    for (int i = 0; i < width * height * 3; ++i) {
        seed = seed * 1103515245 + 12345;
        samples.push_back(static_cast<uint16_t>((seed >> 16) & 0xFF));
    }
    return imgtest::makePNG(width, height, 8, 2, samples, false);
}

TEST(OptimizableImage, UsesAreNumberedAndKeptExactly)
{
    std::unique_ptr<TempFile> original = opttest::tempFileWith(noisePNG(40, 40));
    std::unique_ptr<IOptimizableImage> picture(
        OptimizableImageFactory().CreateOptimizableImage(optfmt_PNG, original.get(), false));
    EXPECT_EQ(original.get(), picture->GetTempFile());
    EXPECT_EQ(original->size(), picture->OriginalSize());
    EXPECT_EQ(0, picture->CropTarget({0.1, 0.2, 0.3, 0.4}, {0, 0, 1, 1}));
    EXPECT_EQ(1, picture->CropTarget({-0.25, 0.125, 0.5, 0.0625}, {1, 1, 2, 3}));
    SDRectangle<double> second = picture->Crop(1);
    EXPECT_EQ(-0.25, second.left);
    EXPECT_EQ(0.125, second.top);
    EXPECT_EQ(0.5, second.right);
    EXPECT_EQ(0.0625, second.bottom);
    EXPECT_FALSE(picture->CropChanged(0));
    EXPECT_THROW(picture->Crop(2), std::out_of_range);
    EXPECT_THROW(picture->CropChanged(-1), std::out_of_range);
    EXPECT_FALSE(picture->Optimized());
    EXPECT_EQ(optfmt_PNG, picture->OptimizedFormat());
    EXPECT_FALSE(picture->FormatChanged());
}

TEST(OptimizableImage, PairingAddsTheOtherPicturesUses)
{
    std::unique_ptr<TempFile> a = opttest::tempFileWith(noisePNG(40, 40));
    std::unique_ptr<TempFile> b = opttest::tempFileWith(noisePNG(40, 40));
    OptimizableImage drawing(optfmt_PNG, a.get(), false, false);
    OptimizableImage cell(optfmt_PNG, b.get(), false, false);
    drawing.CropTarget({0, 0, 0, 0}, {0, 0, 1, 1});
    cell.CropTarget({0.5, 0, 0, 0}, {0, 0, 2, 2});
    drawing.PairCellWithRef(nullptr);
    EXPECT_THROW(drawing.Crop(1), std::out_of_range);
    drawing.PairCellWithRef(&cell);
    EXPECT_EQ(0.5, drawing.Crop(1).left);
    EXPECT_THROW(cell.Crop(1), std::out_of_range);
    cell.PairCellWithRef(&cell);
    EXPECT_EQ(0.5, cell.Crop(1).left);
    EXPECT_THROW(cell.Crop(2), std::out_of_range);
}

TEST(OptimizableImage, PicturesThatCannotBeHandledStillReportProgress)
{
    struct Case {
        const char* name;
        OPTImageFormat format;
        std::string bytes;
        bool withUse;
    } cases[] = {
        {"UnknownFormat", optfmt_UNKNOWN, noisePNG(40, 40), true},
        {"NotDetermined", optfmt_NONE, noisePNG(40, 40), true},
        {"AlphaBitmapCode", optfmt_BMPA, noisePNG(40, 40), true},
        // Markers the metadata library accepts, but no frame to decode.
        {"Undecodable", optfmt_JPG, std::string("\xFF\xD8\xFF\xD9", 4), true},
        {"EmptyFile", optfmt_PNG, "", true},
        {"TruncatedMetafile", optfmt_EMF, std::string("\x01\0\0\0\x58\0\0\0", 8), true},
        {"NoUses", optfmt_PNG, noisePNG(40, 40), false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TempFile> original = opttest::tempFileWith(c.bytes);
        OptimizableImage picture(c.format, original.get(), false, false);
        if (c.withUse)
            picture.CropTarget({0, 0, 0, 0}, {0, 0, 0.1, 0.1});
        sldctest::TestSettings settings = opttest::pictureSettings();
        sldctest::RecordingProgress progress;
        IOptimizableImage::STATUS status = IOptimizableImage::STATUS_TOO_SMALL;
        EXPECT_TRUE(picture.Optimize(&settings, &progress, &status)) << c.name;
        EXPECT_FALSE(picture.Optimized()) << c.name;
        EXPECT_EQ(1, progress.updates) << c.name;
        EXPECT_EQ(c.bytes.size(), progress.done) << c.name;
        EXPECT_EQ(c.format, picture.OptimizedFormat()) << c.name;
    }
}

// A smooth picture with a little noise: JPEG suits it, and its size follows the level.
std::string photoPNG(int width, int height)
{
    std::vector<uint16_t> samples;
    uint32_t seed = 99;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245 + 12345;
                samples.push_back(static_cast<uint16_t>((x * 3 + y * 2 + c * 40 + ((seed >> 16) & 7)) & 0xFF));
            }
    return imgtest::makePNG(width, height, 8, 2, samples, false);
}

// A JPEG at the level, without the picture tag the engine's writer adds (a tagged
// picture counts as already optimised).
std::string jpegAtLevel(const std::string& png, int level)
{
    std::unique_ptr<FastImage> image = imgtest::decode(png, RasterImageFormat::RIF_PNG);
    image->setJpegQuality(level);
    std::string jpeg = imgtest::encode(*image, RasterImageFormat::RIF_JPEG);
    size_t at = jpeg.find("\xFF\xE0");
    while (at != std::string::npos && at + 9 < jpeg.size()) {
        size_t length = (size_t(uint8_t(jpeg[at + 2])) << 8) | uint8_t(jpeg[at + 3]);
        if (jpeg.compare(at + 4, 5, std::string("SLDC\0", 5)) == 0)
            return jpeg.erase(at, length + 2);
        at = jpeg.find("\xFF\xE0", at + 2);
    }
    return jpeg;
}

// Two colours in a palette: nothing the optimiser writes (its candidates carry the
// picture tag) can be smaller.
std::string tinyPalettePNG()
{
    std::vector<uint16_t> indices;
    for (int i = 0; i < 48 * 40; ++i)
        indices.push_back(static_cast<uint16_t>((i / 48 / 8) % 2));
    return imgtest::makePNG(48, 40, 8, 3, indices, false, {{"PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6)}});
}

// The picture as the engine's PNG writer puts it (with the picture tag): given back to
// the optimiser with nothing to crop or resample, the candidate comes out byte for byte
// as large as the original.
std::string optimisersOwnPNG()
{
    std::unique_ptr<FastImage> image = imgtest::decode(tinyPalettePNG(), RasterImageFormat::RIF_PNG);
    return imgtest::encode(*image, RasterImageFormat::RIF_PNG);
}

enum class Candidate { Larger, Equal, Smaller };

struct SizeRuleCase {
    const char* name;
    OPTImageFormat format;
    std::string (*original)();
    int jpegQuality;
    bool allowJpeg;
    Candidate candidate;
    bool kept;
};

void PrintTo(const SizeRuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class SizeRule : public ::testing::TestWithParam<SizeRuleCase> { };

// A candidate replaces the original only when it is strictly smaller.
TEST_P(SizeRule, CandidateIsKeptOnlyWhenSmaller)
{
    const SizeRuleCase& c = GetParam();
    const std::string bytes = c.original();
    std::unique_ptr<TempFile> original = opttest::tempFileWith(bytes);
    OptimizableImage picture(c.format, original.get(), false, false);
    // Shown nowhere in particular: neither cropped nor resampled, only re-encoded.
    picture.CropTarget({0, 0, 0, 0}, {0, 0, 0, 0});
    sldctest::TestSettings settings = opttest::pictureSettings();
    opttest::setJpegQuality(settings, c.jpegQuality);
    settings.values().allowJpeg = c.allowJpeg;
    sldctest::RecordingProgress progress;
    ASSERT_TRUE(picture.Optimize(&settings, &progress, nullptr));

    const uint64_t candidate = picture.OptimizedImage()->size();
    ASSERT_GT(candidate, 0u) << "a candidate was written";
    switch (c.candidate) {
    case Candidate::Larger:
        EXPECT_GT(candidate, bytes.size());
        break;
    case Candidate::Equal:
        EXPECT_EQ(candidate, bytes.size());
        break;
    case Candidate::Smaller:
        EXPECT_LT(candidate, bytes.size());
        break;
    }
    EXPECT_EQ(c.kept, picture.Optimized());
    EXPECT_EQ(bytes.size(), picture.OriginalSize());
    if (!c.kept) {
        EXPECT_FALSE(picture.FormatChanged());
        EXPECT_EQ(c.format, picture.OptimizedFormat());
        EXPECT_EQ(bytes, opttest::contents(*original)) << "the original is left as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SizeRule,
    ::testing::Values(SizeRuleCase{"LowQualityJpegAtAHigherLevel", optfmt_JPG,
                                   [] { return jpegAtLevel(photoPNG(96, 80), 1); }, 9, true, Candidate::Larger, false},
                      SizeRuleCase{"TinyPalettePng", optfmt_PNG, tinyPalettePNG, 7, true, Candidate::Larger, false},
                      SizeRuleCase{"CandidateExactlyAsLargeAsTheOriginal", optfmt_PNG, optimisersOwnPNG, 7, false,
                                   Candidate::Equal, false},
                      SizeRuleCase{"HighQualityJpegAtALowerLevel", optfmt_JPG,
                                   [] { return jpegAtLevel(photoPNG(96, 80), 9); }, 2, true, Candidate::Smaller, true}),
    [](const ::testing::TestParamInfo<SizeRuleCase>& info) { return std::string(info.param.name); });

// Few colours in blocks, with a little noise: quantising suits it.
std::string blocksPNG(int width, int height, bool alpha)
{
    static const uint8_t colours[4][4] = {
        {200, 30, 40, 255}, {20, 180, 60, 200}, {30, 40, 220, 255}, {240, 240, 0, 90}};
    std::vector<uint16_t> samples;
    uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = colours[(x / 16 + y / 16) % 4];
            seed = seed * 1103515245 + 12345;
            int noise = int((seed >> 16) & 3);
            for (int i = 0; i < 3; ++i)
                samples.push_back(static_cast<uint16_t>(std::min(255, c[i] + noise)));
            if (alpha)
                samples.push_back(c[3]);
        }
    return imgtest::makePNG(width, height, 8, alpha ? 6 : 2, samples, false);
}

// Three colours in a palette; padding puts a text chunk of that many bytes in front.
std::string palettePNG(int width, int height, size_t padding = 0)
{
    std::vector<uint16_t> indices;
    for (int i = 0; i < width * height; ++i)
        indices.push_back(static_cast<uint16_t>((i / 5 + i / width) % 3));
    std::vector<imgtest::Chunk> chunks = {{"PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0\x80\x40\x20", 9)}};
    if (padding > 0)
        chunks.push_back({"tEXt", "Comment" + std::string(1, '\0') + std::string(padding, 'x')});
    return imgtest::makePNG(width, height, 8, 3, indices, false, chunks);
}

// A smooth ramp without noise, behind a long comment: filtered PNG suits it better
// than a dithered palette.
std::string rampPNG(int width, int height)
{
    std::vector<uint16_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            samples.push_back(static_cast<uint16_t>(x * 2));
            samples.push_back(static_cast<uint16_t>(y * 2));
            samples.push_back(static_cast<uint16_t>((x + y) & 0xFF));
        }
    std::vector<imgtest::Chunk> chunks = {{"tEXt", "Comment" + std::string(1, '\0') + std::string(3000, 'x')}};
    return imgtest::makePNG(width, height, 8, 2, samples, false, chunks);
}

std::string pngOf(RasterImage& image)
{
    imgtest::StringOutputStream out;
    image.write(out, RasterImage::RIF_PNG);
    return out.bytes;
}

struct ChoiceCase {
    const char* name;
    OPTImageFormat format;
    std::string (*original)();
    bool allowJpeg;
    bool quantise;
    bool halfSize; // shown at half the pixel size, else shown nowhere in particular
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class CandidateChoice : public ::testing::TestWithParam<ChoiceCase> { };

// Candidates stop being encoded once they cannot win; what is kept must still be what
// encoding every PNG candidate in full and comparing their sizes would keep.
TEST_P(CandidateChoice, KeepsWhatWholeEncodingsWouldKeep)
{
    const ChoiceCase& c = GetParam();
    const std::string bytes = c.original();
    const uint64_t originalSize = bytes.size();
    sldctest::TestSettings settings = opttest::pictureSettings();
    settings.values().dotsPerInch = 64;
    settings.values().allowJpeg = c.allowJpeg;
    // The profiles' threshold: a picture that compresses well as PNG does not become a JPEG.
    settings.values().jpegThreshold = 0.1;
    settings.values().allowQuantisation = c.quantise;
    // 128 x 96 pixels, shown 1 x 0.75 inches at 64 dots per inch: 64 x 48.
    const SDRectangle<double> shown = c.halfSize ? SDRectangle<double>(0, 0, 1, 0.75) : SDRectangle<double>(0, 0, 0, 0);

    // Every candidate in full, chosen by their sizes.
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    RasterImage whole(in, c.format == optfmt_JPG ? RasterImage::RIF_JPEG : RasterImage::RIF_PNG, false);
    ASSERT_EQ(128, whole.width());
    const bool transparent = whole.isTransparent();
    // Where JPEG is allowed, the picture is transparent or compresses too well for it.
    const bool jpegRuledOut = transparent || static_cast<double>(originalSize) / static_cast<double>(whole.rawSize()) <
                                                 settings.jpegThreshold();
    ASSERT_TRUE(!c.allowJpeg || jpegRuledOut) << "the rows are about PNG candidates";
    RasterImage resized(whole);
    if (c.halfSize && !transparent)
        resized.resample(64, 48);
    const std::string wholePng = pngOf(whole);
    const std::string resizedPng = pngOf(resized);
    const bool fromJpeg = c.format == optfmt_JPG;
    const bool wholeIsBase = !c.allowJpeg;
    const uint64_t base = wholeIsBase ? wholePng.size() : originalSize;
    const bool wholeWins = !fromJpeg && base < resizedPng.size();
    std::string kept = wholeWins ? wholePng : resizedPng;
    RasterImage& source = wholeWins ? whole : resized;
    if (c.quantise && source.quantise()) {
        const std::string quantised = pngOf(source);
        if (quantised.size() < kept.size())
            kept = quantised;
    }
    const bool expectKept = kept.size() < originalSize;

    std::unique_ptr<TempFile> original = opttest::tempFileWith(bytes);
    OptimizableImage picture(c.format, original.get(), false, false);
    picture.CropTarget({0, 0, 0, 0}, shown);
    sldctest::RecordingProgress progress;
    ASSERT_TRUE(picture.Optimize(&settings, &progress, nullptr));
    ASSERT_EQ(expectKept, picture.Optimized())
        << "sizes: whole " << wholePng.size() << ", resized " << resizedPng.size() << ", kept " << kept.size()
        << ", original " << originalSize;
    if (expectKept) {
        EXPECT_EQ(optfmt_PNG, picture.OptimizedFormat());
        EXPECT_TRUE(kept == opttest::contents(*picture.OptimizedImage())) << "the kept bytes differ";
    }
    EXPECT_EQ(bytes, opttest::contents(*original));
}

// What a caller can see of a picture's result, the file it points at included.
struct Outcome {
    bool optimized;
    OPTImageFormat format;
    bool cropChanged;
    std::string bytes;
};

Outcome outcomeWith(const ChoiceCase& c, const std::string& bytes, const char* threads)
{
    sldctest::ScopedEnvironment variable("SLDC_PICTURE_THREADS", threads);
    sldctest::TestSettings settings = opttest::pictureSettings();
    settings.values().dotsPerInch = 64;
    settings.values().allowJpeg = c.allowJpeg;
    // The profiles' threshold: a picture that compresses well as PNG does not become a JPEG.
    settings.values().jpegThreshold = 0.1;
    settings.values().allowQuantisation = c.quantise;
    std::unique_ptr<TempFile> original = opttest::tempFileWith(bytes);
    OptimizableImage picture(c.format, original.get(), false, false);
    picture.CropTarget({0, 0, 0, 0}, c.halfSize ? SDRectangle<double>(0, 0, 1, 0.75) : SDRectangle<double>(0, 0, 0, 0));
    sldctest::RecordingProgress progress;
    EXPECT_TRUE(picture.Optimize(&settings, &progress, nullptr));
    return Outcome{picture.Optimized(), picture.OptimizedFormat(), picture.CropChanged(0),
                   opttest::contents(*picture.OptimizedImage())};
}

// Candidates made side by side end as those made in turn: the same choice, flags and bytes,
// down to the file of a candidate that stopped early.
TEST_P(CandidateChoice, SideBySideEndsAsInTurn)
{
    const ChoiceCase& c = GetParam();
    const std::string bytes = c.original();
    Outcome inTurn = outcomeWith(c, bytes, "1");
    Outcome sideBySide = outcomeWith(c, bytes, "4");
    EXPECT_EQ(inTurn.optimized, sideBySide.optimized);
    EXPECT_EQ(inTurn.format, sideBySide.format);
    EXPECT_EQ(inTurn.cropChanged, sideBySide.cropChanged);
    EXPECT_EQ(inTurn.bytes.size(), sideBySide.bytes.size());
    EXPECT_TRUE(inTurn.bytes == sideBySide.bytes) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CandidateChoice,
    ::testing::Values(
        ChoiceCase{"NoisyPhotoHalved", optfmt_PNG, [] { return noisePNG(128, 96); }, false, true, true},
        ChoiceCase{"NoisyPhotoAsItIs", optfmt_PNG, [] { return noisePNG(128, 96); }, false, true, false},
        ChoiceCase{"BlocksHalved", optfmt_PNG, [] { return blocksPNG(128, 96, false); }, false, true, true},
        ChoiceCase{"BlocksAsTheyAre", optfmt_PNG, [] { return blocksPNG(128, 96, false); }, false, true, false},
        ChoiceCase{"BlocksAsTheyAreUnquantised", optfmt_PNG, [] { return blocksPNG(128, 96, false); }, false, false,
                   false},
        ChoiceCase{"TransparentBlocksWithJpegAllowed", optfmt_PNG, [] { return blocksPNG(128, 96, true); }, true, true,
                   true},
        ChoiceCase{"TransparentBlocksUnquantised", optfmt_PNG, [] { return blocksPNG(128, 96, true); }, true, false,
                   false},
        ChoiceCase{"PaletteHalvedBecomesLarger", optfmt_PNG, [] { return palettePNG(128, 96); }, false, true, true},
        ChoiceCase{"PaletteAsItIs", optfmt_PNG, [] { return palettePNG(128, 96); }, false, true, false},
        ChoiceCase{"PaletteHalvedBecomesLargerWithJpegAllowed", optfmt_PNG, [] { return palettePNG(128, 96); }, true,
                   true, true},
        ChoiceCase{"PaddedPaletteHalvedKeepsTheWhole", optfmt_PNG, [] { return palettePNG(128, 96, 2000); }, false,
                   true, true},
        ChoiceCase{"PaddedPaletteAsItIs", optfmt_PNG, [] { return palettePNG(128, 96, 2000); }, false, true, false},
        ChoiceCase{"RampHalved", optfmt_PNG, [] { return rampPNG(128, 96); }, false, true, true},
        ChoiceCase{"RampAsItIs", optfmt_PNG, [] { return rampPNG(128, 96); }, false, true, false},
        ChoiceCase{"JpegHalvedAsPng", optfmt_JPG, [] { return jpegAtLevel(photoPNG(128, 96), 9); }, false, true, true},
        ChoiceCase{"JpegAsItIsAsPng", optfmt_JPG, [] { return jpegAtLevel(photoPNG(128, 96), 3); }, false, true,
                   false}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// A JPEG whose metadata the metadata library cannot read: that error is not the
// picture's own failure, and it reaches the caller instead of skipping the picture.
TEST(OptimizableImage, MetadataLibraryErrorsPassToTheCaller)
{
    std::string jpeg = jpegAtLevel(photoPNG(64, 48), 7);
    // An Exif segment whose length runs past the end of the file.
    std::string broken = jpeg.substr(0, 2) +
                         std::string("\xFF\xE1\xFF\xF0"
                                     "Exif\0\0II*\0",
                                     14) +
                         std::string(20, '\0');
    std::unique_ptr<TempFile> original = opttest::tempFileWith(broken);
    OptimizableImage picture(optfmt_JPG, original.get(), true, false);
    picture.CropTarget({0, 0, 0, 0}, {0, 0, 1, 1});
    sldctest::TestSettings settings = opttest::pictureSettings();
    sldctest::RecordingProgress progress;
    IOptimizableImage::STATUS status = IOptimizableImage::STATUS_NONE;
    bool engineFailure = false, otherFailure = false;
    try {
        picture.Optimize(&settings, &progress, &status);
    } catch (const Exception&) {
        engineFailure = true;
    } catch (const std::exception&) {
        otherFailure = true;
    }
    EXPECT_FALSE(engineFailure);
    EXPECT_TRUE(otherFailure);
    EXPECT_FALSE(picture.Optimized());

    // The decoder lets it through as it is, not as a codec text.
    EXPECT_EQ("<std::exception>", imgtest::failureOf([&] { imgtest::decode(broken, RasterImageFormat::RIF_JPEG); }));
}

} // namespace

namespace {

// A 128 x 96 bitmap, top-down: noisy is photo-like, otherwise flat blocks of colour.
std::string bitmap(bool noisy)
{
    imgtest::BmpSpec spec;
    spec.width = 128;
    spec.height = -96;
    uint32_t seed = 11;
    for (int y = 0; y < 96; ++y) {
        std::string row;
        for (int x = 0; x < 128; ++x)
            for (int i = 0; i < 3; ++i) {
                seed = seed * 1103515245 + 12345;
                int value = noisy ? (x + y * 2 + i * 40 + int((seed >> 16) % 64)) & 0xFF : ((x / 32 + y / 24) % 3) * 90;
                row.push_back(static_cast<char>(value));
            }
        spec.rows.push_back(row);
    }
    return imgtest::makeBMP(spec);
}

std::string jpegOf(RasterImage image, int32_t quality)
{
    image.jpegQuality(quality);
    imgtest::StringOutputStream out;
    image.write(out, RasterImage::RIF_JPEG);
    return out.bytes;
}

struct BaseCase {
    const char* name;
    bool noisy;
    double threshold;
    int quality;
    bool halfSize;
};

void PrintTo(const BaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class BitmapBase : public ::testing::TestWithParam<BaseCase> { };

} // namespace

// A bitmap's whole PNG, the base that chooses between JPEG and PNG, is encoded only as far
// as the choice needs; what is kept must be what the whole base would have chosen.
TEST_P(BitmapBase, ChoosesAsTheWholeBaseWould)
{
    const BaseCase& c = GetParam();
    const std::string bytes = bitmap(c.noisy);
    sldctest::TestSettings settings = opttest::pictureSettings();
    settings.values().dotsPerInch = 64;
    settings.values().jpegThreshold = c.threshold;
    opttest::setJpegQuality(settings, c.quality);
    const SDRectangle<double> shown = c.halfSize ? SDRectangle<double>(0, 0, 1, 0.75) : SDRectangle<double>(0, 0, 0, 0);

    MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    RasterImage whole(in, RasterImage::RIF_BMP, false);
    RasterImage resized(whole);
    if (c.halfSize)
        resized.resample(64, 48);
    const std::string base = pngOf(whole);
    const bool asJpeg = static_cast<double>(base.size()) / static_cast<double>(whole.rawSize()) >= c.threshold;
    const std::string candidate = asJpeg ? jpegOf(resized, settings.jpegQuality()) : pngOf(resized);
    const bool wholeWins = base.size() < candidate.size();
    const std::string& kept = wholeWins ? base : candidate;
    const bool expectKept = kept.size() < bytes.size();

    std::unique_ptr<TempFile> original = opttest::tempFileWith(bytes);
    OptimizableImage picture(optfmt_BMP, original.get(), false, false);
    picture.CropTarget({0, 0, 0, 0}, shown);
    sldctest::RecordingProgress progress;
    ASSERT_TRUE(picture.Optimize(&settings, &progress, nullptr));
    ASSERT_EQ(expectKept, picture.Optimized()) << "base " << base.size() << ", candidate " << candidate.size();
    ASSERT_TRUE(expectKept) << "the rows are about kept pictures";
    EXPECT_EQ(asJpeg && !wholeWins ? optfmt_JPG : optfmt_PNG, picture.OptimizedFormat());
    EXPECT_TRUE(kept == opttest::contents(*picture.OptimizedImage())) << "the kept bytes differ";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BitmapBase,
    ::testing::Values(
        // The base passes the threshold early; the halved JPEG is smaller than the cut.
        BaseCase{"PhotoHalvedAsJpeg", true, 0.1, 5, true},
        // JPEGs larger than the cut: the base is then needed whole to compare with them.
        BaseCase{"PhotoAsItIsAsJpeg", true, 0.1, 5, false},
        BaseCase{"PhotoWithAJpegLargerThanTheCut", true, 0.01, 10, false},
        // Under a high threshold the base ends below the cut, whole at once, for the PNG candidates.
        BaseCase{"PhotoUnderAHighThreshold", true, 0.99, 5, true},
        // Flat blocks stay under the cut: their whole base is known at once.
        BaseCase{"BlocksHalved", false, 0.1, 5, true}, BaseCase{"BlocksAsTheyAre", false, 0.1, 5, false}),
    [](const ::testing::TestParamInfo<BaseCase>& info) { return std::string(info.param.name); });
