/*
 * Checks written PNG and JPEG files with independent command-line programs, so that a mistake
 * shared by encoder and decoder still shows. Pictures come from generated PNG samples or from
 * ImageMagick, are encoded to memory, saved in a scratch directory and passed to the tool, whose
 * exit status or printed text is compared. A test is skipped when the program it depends on is not
 * installed. The last test needs a tool only to make a progressive JPEG, which it then takes apart
 * and lengthens to see the decoder refuse it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "image/FastImage.h"
#include "image/JPEGCodec.h"

using sldctest::shellQuote;

namespace {

// Gives the same scattered values on every run, which keeps expectations stable. The product is
// shifted first and then reduced to the depth's range: at 8 bits sample 1 is 5184444 % 256 = 188,
// and at 1 bit the results are 0 or 1.
std::vector<uint16_t> pattern(int w, int h, int n, int depth)
{
    std::vector<uint16_t> s(size_t(w) * h * n);
    uint32_t max = depth == 16 ? 65535u : (1u << depth) - 1;
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = uint16_t((i * 2654435761u >> 9) % (max + 1));
    return s;
}

// `n` is the number of samples per pixel and has to agree with `type`: 1 for grey, 2 for grey
// alpha, 3 for RGB and 4 for RGBA.
std::unique_ptr<FastImage> fromPNG(int w, int h, int depth, int type, int n,
                                   const std::vector<imgtest::Chunk>& chunks = {})
{
    return imgtest::decode(imgtest::makePNG(w, h, depth, type, pattern(w, h, n, depth), false, chunks),
                           RasterImageFormat::RIF_PNG);
}

// Error output is merged into the returned text, so callers that expect an empty or exact string
// also fail on a warning.
std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    int rc = sldctest::runCommand(command + " 2>&1", &out);
    if (status)
        *status = rc;
    return out;
}

} // namespace

TEST(ImageCodecTools, PngcheckAcceptsEveryWrittenPNG)
{
    if (!imgtest::haveTool("/usr/bin/pngcheck"))
        GTEST_SKIP() << "pngcheck is not installed";
    sldctest::ScratchDir dir;
    std::string icc = imgtest::minimalICC("RGB ");
    std::string palette16;
    // Sixteen entries of three bytes, the most a 4-bit index can reach; entry 15 is (240, 15, 15).
    for (int i = 0; i < 16; ++i)
        palette16 += std::string{char(i * 16), char(255 - i * 16), char(i)};
    struct Case {
        const char* what;
        std::unique_ptr<FastImage> image;
    };
    Case cases[] = {
        {"grey 1", fromPNG(13, 5, 1, 0, 1)},
        {"grey 2", fromPNG(13, 5, 2, 0, 1)},
        {"grey 4", fromPNG(13, 5, 4, 0, 1)},
        {"grey 8 keyed", fromPNG(13, 5, 8, 0, 1, {{"tRNS", std::string("\0\x10", 2)}})},
        {"grey 16", fromPNG(13, 5, 16, 0, 1)},
        {"grey alpha", fromPNG(13, 5, 8, 4, 2)},
        {"rgb", fromPNG(13, 5, 8, 2, 3)},
        {"rgb keyed", fromPNG(13, 5, 8, 2, 3, {{"tRNS", std::string("\0\1\0\2\0\3", 6)}})},
        {"rgb profile", fromPNG(13, 5, 8, 2, 3, {{"iCCP", imgtest::iccpChunk("Studio", icc)}})},
        {"rgba 16", fromPNG(13, 5, 16, 6, 4)},
        {"palette 4 alpha", imgtest::decode(imgtest::makePNG(13, 5, 4, 3, std::vector<uint16_t>(65, 3), false,
                                                             {{"PLTE", palette16}, {"tRNS", "\x10\x20\x30\x40"}}),
                                            RasterImageFormat::RIF_PNG)},
        {"tagged", fromPNG(13, 5, 8, 2, 3, {{"slDc", "\x04\x01\x02"}})},
        {"quantised", fromPNG(32, 16, 8, 6, 4)},
        {"resampled", fromPNG(32, 16, 8, 2, 3)},
    };
    // These numbers are positions in the table above, the rows "quantised" and "resampled". A row
    // inserted before them shifts the positions, and the wrong pictures would be changed.
    cases[12].image->quantise();
    cases[13].image->resample(11, 5);
    for (Case& c : cases) {
        std::string path = dir.file("out.png");
        sldctest::writeFile(path, imgtest::encode(*c.image, RasterImageFormat::RIF_PNG));
        int status = -1;
        std::string out = run("/usr/bin/pngcheck -v " + shellQuote(path), &status);
        EXPECT_EQ(status, 0) << c.what << "\n" << out;
        // Only one row brings an slDc chunk along, yet the listing must show one for every
        // picture.
        EXPECT_NE(out.find("chunk slDc"), std::string::npos) << c.what << ": the tag chunk is written";
    }
}

TEST(ImageCodecTools, DjpegDecodesEveryWrittenJPEGCleanly)
{
    if (!imgtest::haveTool("/usr/bin/djpeg"))
        GTEST_SKIP() << "djpeg is not installed";
    sldctest::ScratchDir dir;
    std::vector<std::pair<std::string, std::string>> jpegs;
    std::unique_ptr<FastImage> grey = fromPNG(31, 17, 8, 0, 1);
    jpegs.push_back({"grey", imgtest::encode(*grey, RasterImageFormat::RIF_JPEG)});
    std::unique_ptr<FastImage> rgb = fromPNG(31, 17, 8, 2, 3);
    jpegs.push_back({"rgb", imgtest::encode(*rgb, RasterImageFormat::RIF_JPEG)});
    // Despite its name this is a 4-bit grey picture. JPEG samples here have 8 bits, so the encoder
    // has to widen them.
    std::unique_ptr<FastImage> palette = fromPNG(31, 17, 4, 0, 1);
    jpegs.push_back({"low-depth grey", imgtest::encode(*palette, RasterImageFormat::RIF_JPEG)});
    // Puts an APP2 marker with a profile into the "rgb" file, which is entry 1 of the list, so the
    // order of the calls above matters. The 14 bytes are the ICC_PROFILE name with its zero and
    // then "part 1 of 1"; the explicit length keeps that zero.
    std::unique_ptr<FastImage> profiled = imgtest::decode(
        imgtest::insertJpegMarker(jpegs[1].second, 0xE2,
                                  std::string("ICC_PROFILE\0\x01\x01", 14) + imgtest::minimalICC("RGB ")),
        RasterImageFormat::RIF_JPEG, true);
    jpegs.push_back({"profile", imgtest::encode(*profiled, RasterImageFormat::RIF_JPEG)});
    // Calls the codec directly to reach the sampling types 0 to 3, and alternates the flag after
    // them so that both its values occur.
    for (int ratio = 0; ratio <= 3; ++ratio) {
        imgtest::StringOutputStream out;
        JPEGCompressData data(rgb->image(), rgb->width(), rgb->height(), ColourType::CT_RGB, 6, 0, nullptr, 0,
                              rgb->rowStride(), {}, false, SubSamplingType::e(ratio), ratio % 2 == 0, false, &out);
        JPEGCodec().compress(&data);
        jpegs.push_back({"sampling " + std::to_string(ratio), out.bytes});
    }
    // CMYK is an extra: without ImageMagick only this picture is left out, not the whole test.
    if (imgtest::haveTool("/usr/bin/convert")) {
        std::string cmykPath = dir.file("cmyk.jpg");
        ASSERT_TRUE(imgtest::magick("-size 20x20 plasma:fractal -colorspace CMYK " + shellQuote(cmykPath)));
        std::unique_ptr<FastImage> cmyk = imgtest::decodeFile(cmykPath, RasterImageFormat::RIF_JPEG);
        jpegs.push_back({"cmyk", imgtest::encode(*cmyk, RasterImageFormat::RIF_JPEG)});
    }
    for (const auto& j : jpegs) {
        std::string path = dir.file("out.jpg");
        sldctest::writeFile(path, j.second);
        int status = -1;
        std::string out = run("/usr/bin/djpeg -outfile /dev/null " + shellQuote(path), &status);
        EXPECT_EQ(status, 0) << j.first;
        // Stricter than the exit status, since any message from djpeg, even about data it could
        // repair, counts as a failure.
        EXPECT_EQ(out, "") << j.first << ": djpeg warned";
    }
}

TEST(ImageCodecTools, IdentifyShowsQualityOfTheLevelAndSampling)
{
    if (!imgtest::haveTool("/usr/bin/identify"))
        GTEST_SKIP() << "ImageMagick identify is not installed";
    sldctest::ScratchDir dir;
    std::unique_ptr<FastImage> rgb = fromPNG(64, 32, 8, 2, 3);
    // Level n is expected to appear as quality 10 * n + 5, so 7 gives 75 and 1 gives 15.
    // SST_DEFAULT must come out the same as 2x2, with colour halved in both directions.
    struct Case {
        int level;
        SubSamplingType::e ratio;
        std::string expected;
    } cases[] = {
        {7, SubSamplingType::SST_DEFAULT, "75 2x2,1x1,1x1"}, {9, SubSamplingType::SST_1x1, "95 1x1,1x1,1x1"},
        {5, SubSamplingType::SST_2x1, "55 2x1,1x1,1x1"},     {1, SubSamplingType::SST_2x2, "15 2x2,1x1,1x1"},
        {3, SubSamplingType::SST_DEFAULT, "35 2x2,1x1,1x1"},
    };
    for (const Case& c : cases) {
        imgtest::StringOutputStream out;
        JPEGCompressData data(rgb->image(), rgb->width(), rgb->height(), ColourType::CT_RGB, c.level, 0, nullptr, 0,
                              rgb->rowStride(), {}, false, c.ratio, true, false, &out);
        JPEGCodec().compress(&data);
        std::string path = dir.file("q.jpg");
        sldctest::writeFile(path, out.bytes);
        EXPECT_EQ(run("/usr/bin/identify -format '%Q %[jpeg:sampling-factor]' " + shellQuote(path)), c.expected)
            << "level " << c.level;
    }
    // The picture's own level is used by the writer.
    rgb->setJpegQuality(7);
    std::string path = dir.file("own.jpg");
    sldctest::writeFile(path, imgtest::encode(*rgb, RasterImageFormat::RIF_JPEG));
    EXPECT_EQ(run("/usr/bin/identify -format '%Q' " + shellQuote(path)), "75");
}

TEST(ImageCodecTools, ExiftoolSeesOnlyTheOrientationWhenStripped)
{
    if (!imgtest::haveTool("/usr/bin/exiftool") || !imgtest::haveTool("/usr/bin/convert"))
        GTEST_SKIP() << "exiftool or ImageMagick is not installed";
    sldctest::ScratchDir dir;
    std::string source = dir.file("source.jpg");
    ASSERT_TRUE(imgtest::magick("-size 24x16 plasma:fractal -seed 2 " + shellQuote(source)));
    int status = -1;
    // The # makes exiftool take 6 as the raw number, not as a description. The source gets one tag
    // or more from each metadata kind: Exif, IPTC, XMP and a plain comment.
    run("/usr/bin/exiftool -q -overwrite_original -Orientation#=6 -Model=Probe -Artist=Someone "
        "-IPTC:Keywords=harbour -XMP-dc:Title=Lighthouse -Comment=remark " +
            shellQuote(source),
        &status);
    // If the tags were not written, the checks for absent ones would pass for nothing.
    ASSERT_EQ(status, 0);
    // Doubling -s prints plain "Tag: value" lines and -G1 puts the exact group in front, which is
    // the form the expected strings have.
    const std::string listing = "/usr/bin/exiftool -s -s -G1 -EXIF:all -IPTC:all -XMP:all -File:Comment ";

    struct Case {
        bool preserve;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {false, {"[IFD0] Orientation: Rotate 90 CW"}, {"Model", "Artist", "Keywords", "Title", "Comment"}},
        {true,
         {"[IFD0] Orientation: Rotate 90 CW", "[IFD0] Model: Probe", "[IFD0] Artist: Someone",
          "[IPTC] Keywords: harbour", "[XMP-dc] Title: Lighthouse", "Comment: remark"},
         {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FastImage> image = imgtest::decodeFile(source, RasterImageFormat::RIF_JPEG, c.preserve);
        // Orientation must be known in both modes, as stripping the metadata without it would turn
        // the picture.
        EXPECT_EQ(image->orientation(), 6);
        std::string out = dir.file(c.preserve ? "kept.jpg" : "stripped.jpg");
        sldctest::writeFile(out, imgtest::encode(*image, RasterImageFormat::RIF_JPEG));
        std::string tags = run(listing + shellQuote(out));
        for (const std::string& p : c.present)
            EXPECT_NE(tags.find(p), std::string::npos) << p << "\n" << tags;
        for (const std::string& a : c.absent)
            EXPECT_EQ(tags.find(a), std::string::npos) << a << "\n" << tags;
        if (!c.preserve) {
            // Only the orientation (and the IFD's own bookkeeping) is left in the Exif data.
            size_t lines = 0;
            // Counts line ends; ++p steps past the one just found, or the search would stay on it
            // for ever.
            for (size_t p = 0; (p = tags.find('\n', p)) != std::string::npos; ++p)
                ++lines;
            EXPECT_EQ(lines, 1u) << tags;
        }
        int djpegStatus = -1;
        // djpeg is optional here: the metadata checks hold without it, so its absence skips just
        // this part.
        if (imgtest::haveTool("/usr/bin/djpeg")) {
            EXPECT_EQ(run("/usr/bin/djpeg -outfile /dev/null " + shellQuote(out), &djpegStatus), "");
            EXPECT_EQ(djpegStatus, 0);
        }
    }

    // Orientation 1 leaves no Exif at all.
    run("/usr/bin/exiftool -q -overwrite_original -Orientation#=1 " + shellQuote(source));
    std::unique_ptr<FastImage> upright = imgtest::decodeFile(source, RasterImageFormat::RIF_JPEG, false);
    std::string out = dir.file("upright.jpg");
    sldctest::writeFile(out, imgtest::encode(*upright, RasterImageFormat::RIF_JPEG));
    EXPECT_EQ(run(listing + shellQuote(out)), "");
}

namespace {

// The byte ranges of the scans (from their SOS marker to the next marker) of a JPEG.
std::vector<std::pair<size_t, size_t>> scansOf(const std::string& jpeg)
{
    std::vector<std::pair<size_t, size_t>> scans;
    // Skips the two-byte start marker, which has no length field.
    size_t i = 2;
    // The bytes are cast because char may be signed, and 0xFF would then compare as -1. The walk
    // ends at the end marker D9, at anything that is not a marker, or when no full length field is
    // left.
    while (i + 3 < jpeg.size() && uint8_t(jpeg[i]) == 0xFF && uint8_t(jpeg[i + 1]) != 0xD9) {
        // The length counts its own two bytes but not the marker, hence the 2 added when stepping
        // over a segment.
        size_t length = (size_t(uint8_t(jpeg[i + 2])) << 8) | uint8_t(jpeg[i + 3]);
        if (uint8_t(jpeg[i + 1]) != 0xDA) {
            i += 2 + length;
            continue;
        }
        size_t end = i + 2 + length;
        // Scan data follows the header with no length of its own, so its end has to be searched
        // for. FF 00 is a data byte FF with a stuffed zero, and D0 to D7 are restart markers
        // inside the scan; any other marker after FF ends it.
        while (end + 1 < jpeg.size() && !(uint8_t(jpeg[end]) == 0xFF && jpeg[end + 1] != 0 &&
                                          (uint8_t(jpeg[end + 1]) < 0xD0 || uint8_t(jpeg[end + 1]) > 0xD7)))
            ++end;
        scans.push_back({i, end});
        i = end;
    }
    return scans;
}

} // namespace

// A progressive picture decodes; the same picture with its last scan repeated hundreds of
// times is refused instead of being decoded pass after pass.
TEST(ImageCodecTools, JpegWithHundredsOfScansIsRefused)
{
    if (!imgtest::haveTool("/usr/bin/convert"))
        GTEST_SKIP() << "/usr/bin/convert is not installed";
    sldctest::ScratchDir dir;
    const std::string path = dir.file("progressive.jpg");
    ASSERT_TRUE(imgtest::magick("-size 64x48 plasma:fractal -seed 5 -interlace JPEG -quality 80 " + shellQuote(path)));
    const std::string jpeg = sldctest::readFile(path);
    const std::vector<std::pair<size_t, size_t>> scans = scansOf(jpeg);
    // A baseline file may have a single scan, and repeating that would not test progressive
    // decoding.
    ASSERT_GT(scans.size(), 2u) << "a progressive picture";
    // The untouched file has to decode first, so that the refusal below can be put down to the
    // repeated scans.
    EXPECT_EQ("", imgtest::failureOf([&] { imgtest::decode(jpeg, RasterImageFormat::RIF_JPEG); }));

    const std::pair<size_t, size_t> last = scans.back();
    // The copies go in directly after the last scan and before whatever follows it, so the file
    // keeps its end marker. With 600 copies the scan count is above 600, while the picture size
    // stays at 64 x 48.
    std::string repeated = jpeg.substr(0, last.second);
    for (int i = 0; i < 600; ++i)
        repeated += jpeg.substr(last.first, last.second - last.first);
    repeated += jpeg.substr(last.second);
    EXPECT_EQ("JPEG read error", imgtest::failureOf([&] { imgtest::decode(repeated, RasterImageFormat::RIF_JPEG); }));
}
