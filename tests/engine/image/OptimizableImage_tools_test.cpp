// The picture optimiser end to end on pictures made by the system's image tools.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "image/OptimizableImage.h"
#include "image/OptimizableImageFactory.h"
#include "OptimiserTestSupport.h"
#include "MetafileBytes.h"

using namespace opttest;
using sldctest::runCommand;
using sldctest::shellQuote;

namespace {

// Fixed absolute paths, so a tool installed elsewhere counts as missing even when it is on the
// PATH.
const char* const kConvert = "/usr/bin/convert";
const char* const kCompare = "/usr/bin/compare";
const char* const kIdentify = "/usr/bin/identify";
const char* const kDjpeg = "/usr/bin/djpeg";
const char* const kExiftool = "/usr/bin/exiftool";
const char* const kPngcheck = "/usr/bin/pngcheck";

// A failing stat of whatever cause reads as absent.
bool exists(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0;
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would run on. exiftool and pngcheck are not checked here;
// the tests and helpers that use them check for themselves.
#define REQUIRE_TOOLS()                                                                                                \
    do {                                                                                                               \
        if (!exists(kConvert) || !exists(kCompare) || !exists(kIdentify) || !exists(kDjpeg))                           \
            GTEST_SKIP() << "ImageMagick or djpeg missing";                                                            \
    } while (0)

// One place where a document shows the picture. The crop holds fractions cut from the left, top,
// right and bottom sides, and a negative fraction pads instead; the target is the displayed
// rectangle in inches. A crop of {0.25, 0, 0.25, 0} on 400 pixels leaves the middle 200.
struct Use {
    SDRectangle<double> crop;
    SDRectangle<double> target;
};

// An uncropped use. The inches become pixels through the resolution in force: wholeAt(2, 1) at 150
// dots per inch asks for 300 x 150.
Use wholeAt(double inchesWide, double inchesHigh)
{
    return Use{{0, 0, 0, 0}, {0, 0, inchesWide, inchesHigh}};
}

// Everything is copied out of the picture, because run() destroys both the picture and its
// temporary file on return.
struct Result {
    bool returned = false;
    bool optimized = false;
    bool formatChanged = false;
    OPTImageFormat format = optfmt_NONE;
    // Keeps STATUS_NONE unless Options::withStatus is set, so a test that checks the status must
    // set that option too.
    IOptimizableImage::STATUS status = IOptimizableImage::STATUS_NONE;
    // Same index as the uses given to run(), and so is the vector of change marks below.
    std::vector<SDRectangle<double>> crops;
    std::vector<bool> changed;
    std::string output; // path of the chosen picture, copied out
    int progressUpdates = 0;
};

// The defaults take the path of pictures in documents: built by the factory, JPEG permitted, no
// status asked for, no cancellation.
struct Options {
    bool keepAspect = false;
    bool noJpeg = false;
    bool withStatus = false;
    bool cancel = false;
    // Called with the finished picture after its uses are added and before Optimize, for settings
    // that belong to one picture.
    std::function<void(IOptimizableImage&)> flags;
};

class Optimiser : public ::testing::Test {
protected:
    sldctest::ScratchDir dir;

    // prefix: an output format such as "BMP3:" when the name's suffix is not enough.
    std::string make(const std::string& name, const std::string& args, const std::string& prefix = "")
    {
        std::string path = dir.file(name);
        // The arguments go to the shell unquoted so that they can carry their own quoting, as the
        // -draw commands do. Just the output name is quoted here.
        std::string command = std::string(kConvert) + " " + args + " " + shellQuote(prefix + path);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. After a failed convert the path is still returned, and the test goes on with a
        // failure recorded.
        EXPECT_EQ(0, runCommand(command + " 2>/dev/null")) << command;
        return path;
    }

    std::pair<int, int> dims(const std::string& path)
    {
        std::string out;
        // The trailing space in the format keeps the numbers apart if a file holds several frames;
        // the first pair is the one read. Width and height are those stored, without applying an
        // orientation tag.
        runCommand(std::string(kIdentify) + " -format '%w %h' " + shellQuote(path) + " 2>/dev/null", &out);
        std::istringstream s(out);
        // With no output from identify the stream is already at its end, both reads leave these
        // values alone, and the caller sees -1 x -1, which no expected size matches.
        int w = -1, h = -1;
        s >> w >> h;
        return {w, h};
    }

    // Count of differing pixels; -1 when the tool could not compare.
    long differingPixels(const std::string& a, const std::string& b)
    {
        std::string out;
        // compare writes its metric to the error stream, hence the redirection into the captured
        // output.
        runCommand(std::string(kCompare) + " -metric AE " + shellQuote(a) + " " + shellQuote(b) + " null: 2>&1", &out);
        std::istringstream s(out);
        // Read as a double because a large count may be printed with an exponent; an integer read
        // of 1.2e+06 would stop at 1. An error message does not parse and gives -1, so a check for
        // 0 differences fails as it should.
        double n = -1;
        if (!(s >> n))
            return -1;
        return static_cast<long>(n);
    }

    // Runs one picture through the optimiser and gathers what the tests check. The order matters:
    // build, add uses, apply flags, optimise, then read the results while the picture still
    // exists.
    Result run(const std::string& path, OPTImageFormat format, const sldctest::TestSettings& settings,
               const std::vector<Use>& uses, const Options& options = Options())
    {
        // Works on a temporary copy of the file. The picture gets a bare pointer to it, so it is
        // declared first and therefore destroyed after the picture.
        std::unique_ptr<TempFile> original = tempFileWith(sldctest::readFile(path));
        std::unique_ptr<IOptimizableImage> picture;
        // Keeping the aspect means constructing the picture directly with its third argument true;
        // other tests go through the factory.
        if (options.keepAspect)
            picture.reset(new OptimizableImage(format, original.get(), true, options.noJpeg));
        else
            picture.reset(OptimizableImageFactory().CreateOptimizableImage(format, original.get(), options.noJpeg));
        // The order of these calls fixes the index under which Crop and CropChanged are asked for
        // below.
        for (const Use& u : uses)
            picture->CropTarget(u.crop, u.target);
        if (options.flags)
            options.flags(*picture);
        sldctest::RecordingProgress progress;
        progress.cancelled = options.cancel;
        Result r;
        // Without withStatus a null pointer is passed, which exercises the call for a caller that
        // wants no status.
        r.returned = picture->Optimize(&settings, &progress, options.withStatus ? &r.status : nullptr);
        r.progressUpdates = progress.updates;
        r.optimized = picture->Optimized();
        r.format = picture->OptimizedFormat();
        r.formatChanged = picture->FormatChanged();
        for (size_t i = 0; i < uses.size(); ++i) {
            r.crops.push_back(picture->Crop(static_cast<int32_t>(i)));
            r.changed.push_back(picture->CropChanged(static_cast<int32_t>(i)));
        }
        if (r.optimized) {
            // The counter keeps the outputs of several runs in one test apart, so an earlier
            // result can serve as the next input or be compared later.
            r.output = dir.file("out-" + std::to_string(++m_outputs) + (r.format == optfmt_JPG ? ".jpg" : ".png"));
            sldctest::writeFile(r.output, contents(*picture->OptimizedImage()));
        }
        // Checked after each run, optimised or not: the result must be in a file of its own, with
        // the input bytes unchanged.
        EXPECT_EQ(sldctest::readFile(path), contents(*original)) << "the original must stay as it was";
        return r;
    }

    static uint64_t fileSize(const std::string& path) { return sldctest::readFile(path).size(); }

    // pngcheck's verdict on a written PNG; true when the tool is missing.
    static bool pngIsValid(const std::string& path)
    {
        if (!exists(kPngcheck))
            return true;
        return runCommand(std::string(kPngcheck) + " -q " + shellQuote(path) + " > /dev/null 2>&1") == 0;
    }

private:
    // Incremented before use, so the first output is out-1. The fixture is built anew for each
    // test, and the count starts over with it.
    int m_outputs = 0;
};

// The picture tag: an APP0 segment "SLDC\0" followed by the tag bytes.
int jpegTagByte(const std::string& bytes)
{
    // The explicit length of 5 keeps the zero byte in the search text; built from the literal
    // alone, the string would end before it.
    size_t at = bytes.find(std::string("SLDC\0", 5));
    if (at == std::string::npos || at + 5 >= bytes.size())
        return -1;
    // Converted to unsigned so that values above 127 stay positive: level 8 is stored as 129,
    // which a signed char would turn into -127. A missing tag gives -1, outside the range of a
    // byte.
    return static_cast<unsigned char>(bytes[at + 5]);
}

// Each level is run twice on the same settings, the second time on the first result, to show that
// the tag stops repeated lossy encoding.
TEST_F(Optimiser, StandAloneJpegAtSeveralLevels)
{
    REQUIRE_TOOLS();
    std::string photo = make("photo.jpg", "-size 900x700 -seed 3 plasma:fractal -blur 0x1 -quality 97");
    for (int level : {3, 5, 8}) {
        SCOPED_TRACE(level);
        sldctest::TestSettings settings = pictureSettings();
        setJpegQuality(settings, level);
        // One inch at 600 dots gives a 600 pixel square. The 900 x 700 photo is scaled by 600/900,
        // so its height becomes 466.67 and is cut to 466.
        settings.values().dotsPerInch = 600;
        Options options;
        options.keepAspect = true;
        options.withStatus = true;
        Result r = run(photo, optfmt_JPG, settings, {wholeAt(1, 1)}, options);
        ASSERT_TRUE(r.returned);
        ASSERT_TRUE(r.optimized);
        EXPECT_EQ(IOptimizableImage::STATUS_NONE, r.status);
        EXPECT_EQ(optfmt_JPG, r.format);
        EXPECT_FALSE(r.formatChanged);
        EXPECT_LT(fileSize(r.output), fileSize(photo));
        EXPECT_EQ(0, runCommand(std::string(kDjpeg) + " " + shellQuote(r.output) + " > /dev/null 2>&1"));
        // Fitted into a square of 600 pixels, keeping the aspect.
        EXPECT_EQ(std::make_pair(600, 466), dims(r.output));
        // The level sits in the upper four bits above a set lowest bit: level 3 gives 49, level 5
        // gives 81 and level 8 gives 129.
        int tag = jpegTagByte(sldctest::readFile(r.output));
        EXPECT_EQ(1 | (level << 4), tag);

        // The next run recognises its own work.
        Result again = run(r.output, optfmt_JPG, settings, {wholeAt(1, 1)}, options);
        // A true return does not mean that anything was gained. It is also true when the picture
        // is left alone, so the tests check returned and optimized separately.
        EXPECT_TRUE(again.returned);
        EXPECT_FALSE(again.optimized);
        EXPECT_EQ(IOptimizableImage::STATUS_ALREADY_OPTIMIZED, again.status);

        // A lower level than the tagged one makes it worth another pass.
        if (level > 3) {
            // From 5 the new level is 3, from 8 it is 6. The first level is left out because it
            // would drop to 1.
            sldctest::TestSettings lower = settings;
            setJpegQuality(lower, level - 2);
            Result third = run(r.output, optfmt_JPG, lower, {wholeAt(1, 1)}, options);
            EXPECT_EQ(IOptimizableImage::STATUS_NONE, third.status);
            EXPECT_TRUE(third.optimized);
        }
    }
}

TEST_F(Optimiser, StatusTooSmallAndSkippedSizes)
{
    REQUIRE_TOOLS();
    sldctest::TestSettings settings = pictureSettings();
    // The picture made below has 100 x 100 = 10000 pixels, half of this minimum.
    settings.values().jpegFileMinPixelSize = 20000;
    Options options;
    options.keepAspect = true;
    options.withStatus = true;
    std::string small = make("small.jpg", "-size 100x100 -seed 1 plasma:fractal -quality 98");
    Result r = run(small, optfmt_JPG, settings, {wholeAt(1, 1)}, options);
    EXPECT_TRUE(r.returned);
    EXPECT_FALSE(r.optimized);
    EXPECT_EQ(IOptimizableImage::STATUS_TOO_SMALL, r.status);
    // A picture that is turned away still counts as one step of progress.
    EXPECT_EQ(1, r.progressUpdates);

    // 32 x 32 is left alone, while 33 x 10 is taken, so one side above 32 is enough. A side of a
    // single pixel rules the picture out however long the other is.
    struct Case {
        const char* size;
        bool touched;
    } cases[] = {{"32x32", false}, {"33x10", true}, {"1x500", false}, {"500x1", false}};
    // Fresh settings, so the raised minimum from above plays no part in these cases.
    sldctest::TestSettings plain = pictureSettings();
    plain.values().dotsPerInch = 10;
    for (const Case& c : cases) {
        // Noise compresses badly as PNG: anything touched comes out smaller as JPEG.
        std::string path =
            make(std::string("s") + c.size + ".png", std::string("-size ") + c.size + " xc: +noise Random");
        Result s = run(path, optfmt_PNG, plain, {wholeAt(1, 1)});
        EXPECT_EQ(c.touched, s.optimized) << c.size;
    }
}

TEST_F(Optimiser, CropsToTheUnionOfTheVisibleParts)
{
    REQUIRE_TOOLS();
    std::string picture = make("wide.jpg", "-size 400x300 -seed 5 plasma:fractal -quality 95");
    sldctest::TestSettings settings = pictureSettings();
    // With resizing off, the output size shows the effect of cropping alone.
    settings.values().allowResizing = false;
    // The picture is cut to the area that the uses together show, and each crop is restated
    // against what is left. In TwoOverlappingCrops the uses show columns 100 to 300 and 200 to
    // 400, so 100 to 400 stays, 300 wide; the first use then cuts 100/300 on the right, the second
    // 100/300 on the left. In the padded case -0.1 of 400 is 40 pixels, which is -0.2 of the
    // remaining 200.
    struct Case {
        const char* name;
        std::vector<Use> uses;
        std::pair<int, int> size;
        bool cropped;
        std::vector<SDRectangle<double>> crops; // expected afterwards
    } cases[] = {
        {"CentreHalf", {{{0.25, 0, 0.25, 0}, {0, 0, 1, 1}}}, {200, 300}, true, {{0, 0, 0, 0}}},
        {"LeftAndRightHalves",
         {{{0, 0, 0.5, 0}, {0, 0, 1, 1}}, {{0.5, 0, 0, 0}, {0, 0, 1, 1}}},
         {400, 300},
         false,
         {{0, 0, 0.5, 0}, {0.5, 0, 0, 0}}},
        {"TwoOverlappingCrops",
         {{{0.25, 0.5, 0.25, 0}, {0, 0, 1, 1}}, {{0.5, 0.5, 0, 0}, {0, 0, 1, 1}}},
         {300, 150},
         true,
         {{0, 0, 1.0 / 3, 0}, {1.0 / 3, 0, 0, 0}}},
        {"PaddedUseKeepsNegativeFraction", {{{-0.1, 0, 0.5, 0}, {0, 0, 1, 1}}}, {200, 300}, true, {{-0.2, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run(picture, optfmt_JPG, settings, c.uses);
        // Holds for the uncropped case as well, where the gain has to come from re-encoding.
        ASSERT_TRUE(r.optimized);
        EXPECT_EQ(c.size, dims(r.output));
        for (size_t i = 0; i < c.uses.size(); ++i) {
            EXPECT_EQ(c.cropped, r.changed[i]) << i;
            // A tolerance is needed because fractions such as 1/3 have no exact double value.
            EXPECT_NEAR(c.crops[i].left, r.crops[i].left, 1e-9) << i;
            EXPECT_NEAR(c.crops[i].top, r.crops[i].top, 1e-9) << i;
            EXPECT_NEAR(c.crops[i].right, r.crops[i].right, 1e-9) << i;
            EXPECT_NEAR(c.crops[i].bottom, r.crops[i].bottom, 1e-9) << i;
        }
    }

    // With cropping off, the uses stay as they are.
    settings.values().allowCropping = false;
    Result r = run(picture, optfmt_JPG, settings, {{{0.25, 0, 0.25, 0}, {0, 0, 1, 1}}});
    ASSERT_TRUE(r.optimized);
    EXPECT_EQ(std::make_pair(400, 300), dims(r.output));
    EXPECT_FALSE(r.changed[0]);
}

TEST_F(Optimiser, ResamplesToTheLargestDisplayedSize)
{
    REQUIRE_TOOLS();
    std::string picture = make("big.jpg", "-size 1000x500 -seed 7 plasma:fractal -quality 95");
    // The target is the largest displayed width and height over the uses, in pixels. Two inches at
    // 150 give 300, and four inches give 600. With cropping off, the visible half must still reach
    // 300 pixels, so the whole becomes 600 wide. At 1000 dots per inch the target of 2000 x 1000
    // exceeds the source, which then keeps its 1000 x 500.
    struct Case {
        const char* name;
        int dpi;
        bool cropping;
        // Resolution set on the picture itself; 0 leaves the one from the settings in force. With
        // 100 against 150, two inches become 200 pixels.
        int perPicture;
        std::vector<Use> uses;
        std::pair<int, int> size;
    } cases[] = {
        {"OneUse", 150, true, 0, {wholeAt(2, 1)}, {300, 150}},
        {"LargestOfTwo", 150, true, 0, {wholeAt(2, 1), wholeAt(4, 1)}, {600, 150}},
        {"PictureResolutionWins", 150, true, 100, {wholeAt(2, 1)}, {200, 100}},
        {"CroppedFirst", 150, true, 0, {{{0.5, 0, 0, 0}, {0, 0, 2, 1}}}, {300, 150}},
        {"CropOffScalesTheVisiblePart", 150, false, 0, {{{0.5, 0, 0, 0}, {0, 0, 2, 1}}}, {600, 150}},
        {"NeverLarger", 1000, true, 0, {wholeAt(2, 1)}, {1000, 500}},
        // Pictures of documents take the shape they are shown in.
        {"ShownSquare", 150, true, 0, {wholeAt(2, 2)}, {300, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sldctest::TestSettings settings = pictureSettings();
        settings.values().dotsPerInch = c.dpi;
        settings.values().allowCropping = c.cropping;
        setJpegQuality(settings, 5);
        Options options;
        int perPicture = c.perPicture;
        options.flags = [perPicture](IOptimizableImage& p) { p.DotsPerInch(perPicture); };
        Result r = run(picture, optfmt_JPG, settings, c.uses, options);
        ASSERT_TRUE(r.optimized);
        EXPECT_EQ(c.size, dims(r.output));
    }

    // Neither cropped nor resampled when a use has no displayed size, or when resizing is off.
    sldctest::TestSettings settings = pictureSettings();
    setJpegQuality(settings, 3);
    // The empty target makes the needed pixel count unknown, and it blocks the crop too, although
    // half of the picture is hidden.
    Result unsized = run(picture, optfmt_JPG, settings, {{{0.5, 0, 0, 0}, {0, 0, 0, 0}}});
    ASSERT_TRUE(unsized.optimized);
    EXPECT_EQ(std::make_pair(1000, 500), dims(unsized.output));
    EXPECT_FALSE(unsized.changed[0]);
    Options noResize;
    // Turns resizing off for this one picture, with the settings object unchanged.
    noResize.flags = [](IOptimizableImage& p) { p.SetNoResize(); };
    Result kept = run(picture, optfmt_JPG, settings, {wholeAt(2, 1)}, noResize);
    ASSERT_TRUE(kept.optimized);
    EXPECT_EQ(std::make_pair(1000, 500), dims(kept.output));
}

TEST_F(Optimiser, MaxAspectCoversTheTargetAtThePicturesAspect)
{
    REQUIRE_TOOLS();
    std::string picture = make("square.jpg", "-size 800x800 -seed 9 plasma:fractal -quality 95");
    sldctest::TestSettings settings = pictureSettings();
    // The use asks for 400 x 200. The square picture must cover that, so the larger side decides
    // and gives 400 x 400; fitting it inside would give 200 x 200.
    settings.values().dotsPerInch = 100;
    Options options;
    options.flags = [](IOptimizableImage& p) { p.SetMaxAspect(); };
    Result r = run(picture, optfmt_JPG, settings, {wholeAt(4, 2)}, options);
    ASSERT_TRUE(r.optimized);
    EXPECT_EQ(std::make_pair(400, 400), dims(r.output));
}

TEST_F(Optimiser, ChoosesJpegOrPngByThreshold)
{
    REQUIRE_TOOLS();
    // A photo-like PNG: its compressed size is a large share of its raw size.
    std::string photo = make("photo.png", "-size 300x200 -seed 11 plasma:fractal");
    // Flat areas: tiny as PNG.
    std::string drawing = make("drawing.png", "-size 300x200 xc:white -fill blue -draw 'rectangle 20,20 120,120'");
    // JPEG is considered when the PNG's share of its raw size is above the threshold: 0.1 lets the
    // photo through, while 5.0 would need a PNG five times its raw size. The setting and the
    // constructor flag each rule JPEG out on their own.
    struct Case {
        const char* name;
        std::string path;
        double threshold;
        bool allowJpeg;
        bool noJpeg;
        OPTImageFormat expected;
    } cases[] = {
        {"PhotoBelowThreshold", photo, 0.1, true, false, optfmt_JPG},
        {"PhotoThresholdTooHigh", photo, 5.0, true, false, optfmt_PNG},
        {"PhotoJpegNotAllowed", photo, 0.1, false, false, optfmt_PNG},
        {"PhotoNoJpegFlag", photo, 0.1, true, true, optfmt_PNG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sldctest::TestSettings settings = pictureSettings();
        settings.values().jpegThreshold = c.threshold;
        settings.values().allowJpeg = c.allowJpeg;
        // Four by three inches at 50 dots make 200 x 150 from 300 x 200, so the cases that stay
        // PNG also have fewer pixels to store.
        settings.values().dotsPerInch = 50;
        Options options;
        options.noJpeg = c.noJpeg;
        Result r = run(c.path, optfmt_PNG, settings, {wholeAt(4, 3)}, options);
        ASSERT_TRUE(r.optimized);
        EXPECT_EQ(c.expected, r.format);
        EXPECT_EQ(c.expected != optfmt_PNG, r.formatChanged);
        EXPECT_LT(fileSize(r.output), fileSize(c.path));
    }

    // A drawing that is already small as PNG is never replaced by a larger JPEG.
    sldctest::TestSettings settings = pictureSettings();
    settings.values().allowResizing = false;
    Result r = run(drawing, optfmt_PNG, settings, {{{0.1, 0, 0, 0}, {0, 0, 1, 1}}});
    // Both outcomes are accepted: the drawing may stay as it is, but if it is replaced, the result
    // must be a smaller PNG.
    if (r.optimized) {
        EXPECT_EQ(optfmt_PNG, r.format);
        EXPECT_LT(fileSize(r.output), fileSize(drawing));
    }
}

TEST_F(Optimiser, QuantisesToAPalettePng)
{
    REQUIRE_TOOLS();
    // Few colours stored as 16-bit RGB: a palette picture is far smaller.
    std::string picture =
        make("few.png", "-size 200x200 xc:white -fill red -draw 'circle 100,100 100,20' "
                        "-fill green -draw 'rectangle 0,0 50,50' -depth 8 -define png:compression-level=0 "
                        "-define png:color-type=2");
    sldctest::TestSettings settings = pictureSettings();
    // With JPEG and resizing both off, quantisation is the one setting that differs between the
    // two runs below.
    settings.values().allowJpeg = false;
    settings.values().allowResizing = false;
    settings.values().allowQuantisation = true;
    Result r = run(picture, optfmt_PNG, settings, {wholeAt(1, 1)});
    ASSERT_TRUE(r.optimized);
    EXPECT_EQ(optfmt_PNG, r.format);
    std::string bytes = sldctest::readFile(r.output);
    // The colour type is at offset 25 in a PNG: 8 signature bytes, 8 for the chunk length and
    // name, 8 for width and height, 1 for the bit depth. Type 3 means a palette.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(3, bytes[25]) << "colour type of the written PNG";
    EXPECT_TRUE(pngIsValid(r.output));

    settings.values().allowQuantisation = false;
    Result plain = run(picture, optfmt_PNG, settings, {wholeAt(1, 1)});
    ASSERT_TRUE(plain.optimized);
    EXPECT_NE(3, sldctest::readFile(plain.output)[25]);
    // Without quantisation the PNG path is lossless.
    EXPECT_EQ(0, differingPixels(picture, plain.output));
}

TEST_F(Optimiser, LosslessPathsAreExact)
{
    REQUIRE_TOOLS();
    // Each input has room to shrink without losing a pixel value, being stored uncompressed or as
    // a plain bitmap. The BMP3: prefix chooses the BMP variant, which the suffix alone would not.
    struct Case {
        const char* name;
        const char* file;
        const char* args;
        const char* prefix;
        OPTImageFormat format;
    } cases[] = {
        {"BmpToPng", "in.bmp", "-size 120x90 -seed 2 plasma:fractal -type TrueColor", "BMP3:", optfmt_BMP},
        {"TiffToPng", "in.tif", "-size 120x90 -seed 2 plasma:fractal -depth 8 -compress None", "", optfmt_TIF},
        {"UncompressedPng", "in.png", "-size 120x90 -seed 2 plasma:fractal -depth 8 -define png:compression-level=0",
         "", optfmt_PNG},
        {"GreyPng", "grey.png", "-size 120x90 gradient: -colorspace Gray -depth 8 -define png:compression-level=0", "",
         optfmt_PNG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make(c.file, c.args, c.prefix);
        sldctest::TestSettings settings = pictureSettings();
        settings.values().allowJpeg = false;
        // The displayed size is 120 x 90 pixels at 150 dots per inch, so at that resolution no
        // resampling is called for and the pixels can be compared one to one.
        Result r = run(path, c.format, settings, {wholeAt(120.0 / 150, 90.0 / 150)});
        ASSERT_TRUE(r.optimized);
        EXPECT_EQ(optfmt_PNG, r.format);
        EXPECT_EQ(std::make_pair(120, 90), dims(r.output));
        EXPECT_EQ(0, differingPixels(path, r.output));
        EXPECT_TRUE(pngIsValid(r.output));
    }
}

TEST_F(Optimiser, TransparentPngIsCroppedButKeepsItsScale)
{
    REQUIRE_TOOLS();
    std::string picture =
        make("alpha.png", "-size 400x200 -seed 4 plasma:fractal -alpha set -channel A -evaluate set 50% +channel "
                          "-define png:compression-level=0");
    sldctest::TestSettings settings = pictureSettings();
    // At this resolution one inch would ask for 10 x 10 pixels. The result of 200 x 200 shows that
    // the crop to the right half was made and the scaling was not.
    settings.values().dotsPerInch = 10;
    Result r = run(picture, optfmt_PNG, settings, {{{0.5, 0, 0, 0}, {0, 0, 1, 1}}});
    ASSERT_TRUE(r.optimized);
    EXPECT_EQ(optfmt_PNG, r.format);
    EXPECT_EQ(std::make_pair(200, 200), dims(r.output));
    EXPECT_TRUE(r.changed[0]);

    // The document's own transparency or tiling flags leave the picture alone.
    for (int flag = 0; flag < 2; ++flag) {
        Options options;
        // Flag 0 marks the picture transparent and flag 1 marks it tiled. Being skipped for either
        // is a normal outcome, so the call still returns true.
        options.flags = [flag](IOptimizableImage& p) { flag ? p.SetTiled() : p.SetTransparent(); };
        Result skipped = run(picture, optfmt_PNG, settings, {wholeAt(1, 1)}, options);
        EXPECT_FALSE(skipped.optimized) << flag;
        EXPECT_TRUE(skipped.returned);
    }
}

TEST_F(Optimiser, WholeOriginalWinsOverALargerCroppedJpeg)
{
    REQUIRE_TOOLS();
    // A one-pixel checkerboard is tiny as PNG and huge as JPEG; the long comment is dropped
    // by re-encoding, so the whole original re-encoded is the smallest candidate.
    std::string comment;
    // A fixed formula makes the text the same on every run. The i / 3 term stretches the repeat
    // from 16 to 48 characters. Hexadecimal digits alone need no shell quoting, which matters
    // because make() passes them on unquoted.
    for (int i = 0; i < 1500; ++i)
        comment += "0123456789abcdef"[(i * 7919 + i / 3) % 16];
    std::string picture = make("flat.png", "-size 300x300 pattern:gray50 -set comment " + comment);
    sldctest::TestSettings settings = pictureSettings();
    // A threshold of zero lets JPEG be tried however well the PNG compresses.
    settings.values().jpegThreshold = 0.0;
    settings.values().allowResizing = false;
    // Cropping a tenth off the left and top would leave 270 x 270, so the 300 x 300 found below
    // proves that the uncropped candidate was chosen.
    Result r = run(picture, optfmt_PNG, settings, {{{0.1, 0.1, 0, 0}, {0, 0, 1, 1}}});
    ASSERT_TRUE(r.optimized);
    EXPECT_EQ(optfmt_PNG, r.format);
    EXPECT_FALSE(r.changed[0]) << "the whole original is chosen, so its crop stays";
    EXPECT_EQ(std::make_pair(300, 300), dims(r.output));
    EXPECT_EQ(0, differingPixels(picture, r.output));
}

TEST_F(Optimiser, CancellationIsReportedAfterThePicture)
{
    REQUIRE_TOOLS();
    std::string picture = make("c.jpg", "-size 300x300 -seed 8 plasma:fractal -quality 95");
    sldctest::TestSettings settings = pictureSettings();
    Options options;
    // Set before Optimize starts. The single progress update is still made, and the cancellation
    // shows as a false return value.
    options.cancel = true;
    Result r = run(picture, optfmt_JPG, settings, {wholeAt(1, 1)}, options);
    EXPECT_FALSE(r.returned);
    EXPECT_EQ(1, r.progressUpdates);

    // Also for a picture that could not be decoded at all.
    std::string junk = dir.file("junk.png");
    // Text under a .png name, passed as PNG, so decoding fails. The cancellation must still be
    // reported on that path.
    sldctest::writeFile(junk, "not a picture at all");
    Result j = run(junk, optfmt_PNG, settings, {wholeAt(1, 1)}, options);
    EXPECT_FALSE(j.returned);
    EXPECT_FALSE(j.optimized);
}

TEST_F(Optimiser, TurnedPhotoIsNotSquashed)
{
    REQUIRE_TOOLS();
    if (!exists(kExiftool))
        GTEST_SKIP() << "exiftool missing";
    // Stored landscape 1200 x 900, shown upright (portrait 900 x 1200).
    std::string photo = make("phone.jpg", "-size 1200x900 -seed 6 plasma:fractal -quality 95");
    // With -n the orientation is given as a number, and -overwrite_original keeps exiftool from
    // leaving a backup copy in the scratch directory.
    ASSERT_EQ(0, runCommand(std::string(kExiftool) + " -q -overwrite_original -n -Orientation=6 " + shellQuote(photo)));
    sldctest::TestSettings settings = pictureSettings();
    settings.values().dotsPerInch = 100;
    // Displayed sizes and crops follow the shown picture, while the output is measured as stored,
    // with its axes swapped. In the second case the shown left half is 450 x 1200, and 4.5 x 12
    // inches at 100 dots ask for just that, so the picture is cropped but not scaled: 1200 x 450
    // stored.
    struct Case {
        const char* name;
        Use use;
        std::pair<int, int> storedSize;
        SDRectangle<double> crop;
    } cases[] = {
        // 3 x 4 inches displayed: 300 x 400 shown, so 400 x 300 stored.
        {"Upright", wholeAt(3, 4), {400, 300}, {0, 0, 0, 0}},
        // The right half of the shown picture is the top half of the stored one.
        {"RightHalfCutAway", {{0, 0, 0.5, 0}, {0, 0, 4.5, 12}}, {1200, 450}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run(photo, optfmt_JPG, settings, {c.use});
        ASSERT_TRUE(r.optimized);
        EXPECT_EQ(optfmt_JPG, r.format);
        EXPECT_EQ(c.storedSize, dims(r.output));
        std::string orientation;
        runCommand(std::string(kExiftool) + " -s3 -n -Orientation " + shellQuote(r.output), &orientation);
        // The tag must survive re-encoding, as the pixels are still stored turned. With -s3
        // exiftool prints the bare value and a line end.
        EXPECT_EQ("6\n", orientation);
        EXPECT_NEAR(c.crop.left, r.crops[0].left, 1e-9);
        EXPECT_NEAR(c.crop.right, r.crops[0].right, 1e-9);
    }

    // Without JPEG the orientation could not be kept: the photo stays as it is.
    settings.values().allowJpeg = false;
    // A PNG would be the remaining choice here, so the run ends with no replacement.
    Result png = run(photo, optfmt_JPG, settings, {wholeAt(3, 4)});
    EXPECT_FALSE(png.optimized);
}

TEST_F(Optimiser, CropsOfTurnedPhotosFollowEveryOrientation)
{
    REQUIRE_TOOLS();
    if (!exists(kExiftool))
        GTEST_SKIP() << "exiftool missing";
    // Stored quadrants: red top left, lime top right, blue bottom left, white bottom right.
    std::string stored = make("quadrants.jpg", "-size 1200x900 xc:white -fill red -draw 'rectangle 0,0 599,449' "
                                               "-fill lime -draw 'rectangle 600,0 1199,449' "
                                               "-fill blue -draw 'rectangle 0,450 599,899' -quality 95");
    // Written as the convert call below prints them: red, green and blue, each 1 when above half.
    const std::string red = "1 0 0", lime = "0 1 0", blue = "0 0 1", white = "1 1 1";
    // The stored quadrant that shows at the top left for each orientation.
    const std::string shownTopLeft[9] = {"", red, lime, white, blue, red, blue, white, lime};
    sldctest::TestSettings settings = pictureSettings();
    setJpegQuality(settings, 9);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        std::string path = dir.file("turned" + std::to_string(orientation) + ".jpg");
        // A new copy for each orientation, because exiftool rewrites the file in place.
        sldctest::writeFile(path, sldctest::readFile(stored));
        ASSERT_EQ(0, runCommand(std::string(kExiftool) + " -q -overwrite_original -n -Orientation=" +
                                std::to_string(orientation) + " " + shellQuote(path)));
        // Keep the shown top-left quarter; displayed large enough not to be resampled.
        Result r = run(path, optfmt_JPG, settings, {{{0, 0, 0.5, 0.5}, {0, 0, 100, 100}}});
        ASSERT_TRUE(r.optimized);
        // The same size for all eight orientations: a quarter halves both axes, whichever way they
        // are turned.
        EXPECT_EQ(std::make_pair(600, 450), dims(r.output));
        std::string colour;
        // Shrinking to one pixel averages the kept quadrant, and the 0.5 limits absorb small JPEG
        // colour errors. A crop taken from the wrong corner would give another of the four
        // colours.
        runCommand(std::string(kConvert) + " " + shellQuote(r.output) +
                       " -resize '1x1!' -format '%[fx:r>0.5] %[fx:g>0.5] %[fx:b>0.5]' info:",
                   &colour);
        EXPECT_EQ(shownTopLeft[orientation], colour);
        EXPECT_TRUE(r.changed[0]);
        // What was kept is exactly what the use shows, so no cut remains on any side.
        EXPECT_NEAR(0, r.crops[0].left, 1e-9);
        EXPECT_NEAR(0, r.crops[0].top, 1e-9);
        EXPECT_NEAR(0, r.crops[0].right, 1e-9);
        EXPECT_NEAR(0, r.crops[0].bottom, 1e-9);
    }

    // A TIFF's orientation cannot survive in a PNG or JPEG result: the picture stays.
    std::string tiff =
        make("turned.tif", "-size 300x200 -seed 6 plasma:fractal -depth 8 -compress None -orient RightTop");
    Result t = run(tiff, optfmt_TIF, settings, {wholeAt(1, 1)});
    EXPECT_FALSE(t.optimized);
    EXPECT_TRUE(t.returned);
}

TEST_F(Optimiser, PairedCellPictureIsNotCroppedAndKeepsItsAspect)
{
    REQUIRE_TOOLS();
    std::string picture = make("cell.jpg", "-size 800x400 -seed 12 plasma:fractal -quality 95");
    // Two separate files with the same content, one for each picture object. They are declared
    // before the pictures, which hold bare pointers to them.
    std::unique_ptr<TempFile> a = tempFileWith(sldctest::readFile(picture));
    std::unique_ptr<TempFile> b = tempFileWith(sldctest::readFile(picture));
    OptimizableImage drawing(optfmt_JPG, a.get(), false, false);
    OptimizableImage cell(optfmt_JPG, b.get(), false, false);
    drawing.CropTarget({0.5, 0, 0, 0}, {0, 0, 1, 1});
    cell.CropTarget({0, 0, 0, 0}, {0, 0, 2, 2});
    // Pairing brings the cell's use into the sizing of the drawing. Optimize is called on the
    // drawing alone, yet its result is governed by the cell's two inches.
    drawing.PairCellWithRef(&cell);
    sldctest::TestSettings settings = pictureSettings();
    settings.values().dotsPerInch = 100;
    sldctest::RecordingProgress progress;
    ASSERT_TRUE(drawing.Optimize(&settings, &progress));
    ASSERT_TRUE(drawing.Optimized());
    std::string out = dir.file("paired.jpg");
    sldctest::writeFile(out, contents(*drawing.OptimizedImage()));
    // The largest use asks for 200 x 200; the picture's 2 : 1 shape covers it as 400 x 200.
    EXPECT_EQ(std::make_pair(400, 200), dims(out));
    EXPECT_FALSE(drawing.CropChanged(0));
    // Compared exactly: 0.5 has an exact double value, and an untouched crop must come back
    // unchanged.
    EXPECT_EQ(0.5, drawing.Crop(0).left);
}

TEST_F(Optimiser, MetafileBitmapBecomesAPicture)
{
    REQUIRE_TOOLS();
    // A 64 x 48 smooth bitmap inside a WMF that draws nothing else.
    const int w = 64, h = 48;
    mftest::Bytes dib;
    // A 40 byte bitmap header: its size, width, height, one plane, 24 bits per pixel, then six
    // zero fields of four bytes.
    mftest::u32(dib, 40);
    mftest::u32(dib, w);
    mftest::u32(dib, h);
    mftest::u16(dib, 1);
    mftest::u16(dib, 24);
    for (int i = 0; i < 6; ++i)
        mftest::u32(dib, 0);
    // A row takes 64 x 3 = 192 bytes, a multiple of four, so no row padding is needed; another
    // width could need it. The values stay within a byte: 63 x 4 = 252 and 47 x 5 = 235.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            dib.push_back(static_cast<unsigned char>(x * 4));
            dib.push_back(static_cast<unsigned char>(y * 5));
            dib.push_back(128);
        }
    mftest::Wmf wmf;
    wmf.windowOrg(0, 0);
    wmf.windowExt(640, 480);
    // The whole bitmap is stretched over the whole 640 x 480 window, ten times its size, so it
    // makes up the entire drawing.
    wmf.stretchDib(0xCC0020, 0, 0, w, h, 0, 0, 640, 480, dib);
    mftest::Bytes bytes = wmf.bytes();
    std::string path = dir.file("pic.wmf");
    sldctest::writeFile(path, std::string(bytes.begin(), bytes.end()));

    // The same bitmap as a BMP file, to compare pixels with.
    mftest::Bytes bmp = {'B', 'M'};
    mftest::u32(bmp, static_cast<uint32_t>(14 + dib.size()));
    mftest::u32(bmp, 0);
    // The pixels start after the 14 byte file header and the 40 byte bitmap header, at offset 54.
    mftest::u32(bmp, 54);
    mftest::append(bmp, dib);
    std::string reference = dir.file("reference.bmp");
    sldctest::writeFile(reference, std::string(bmp.begin(), bmp.end()));

    sldctest::TestSettings settings = pictureSettings();
    // Keeps the result lossless, as the comparison with the reference allows no differing pixel.
    settings.values().allowJpeg = false;
    Result r = run(path, optfmt_WMF, settings, {wholeAt(2, 1.5)});
    ASSERT_TRUE(r.optimized);
    EXPECT_TRUE(r.formatChanged);
    EXPECT_EQ(optfmt_PNG, r.format);
    EXPECT_EQ(0, differingPixels(reference, r.output));

    // A drawing after the bitmap keeps the metafile as it is.
    wmf.record(0x041B, {0, 0, 10, 10});
    // Taken again after the extra record, so the metafile differs from the first one by that
    // record alone.
    bytes = wmf.bytes();
    sldctest::writeFile(path, std::string(bytes.begin(), bytes.end()));
    Result kept = run(path, optfmt_WMF, settings, {wholeAt(2, 1.5)});
    EXPECT_FALSE(kept.optimized);
    EXPECT_TRUE(kept.returned);
}

} // namespace
