/*
 * Checks how JPEG files are decoded into FastImage and written again. Most input starts with
 * sourcePNG, whose picture is decoded and then written by the engine as JPEG; the tests cut or
 * damage those bytes, or insert markers, and decode the result. The written side is checked by
 * listing the file's markers and looking at segments, quantiser values and sampling factors.
 * failureOf turns an exception into a text, with an empty text for success. Tests that need
 * ImageMagick as a reference skip themselves, or their last part, when it is not installed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "JpegFixtures.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "image/FastImage.h"
#include "image/JPEGCodec.h"

using imgtest::Marker;

namespace {

// A little-endian Exif segment body with the given IFD0 entries (tag, type, count, 4 value bytes).
struct ExifEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::string value; // exactly 4 bytes
};

std::string exifSegment(const std::vector<ExifEntry>& entries)
{
    // Six bytes of Exif signature, then the TIFF header: II for little-endian, the mark, and
    // offset 8 to the directory, counted from the II. The length is given because the text
    // contains zero bytes and would otherwise end at the first.
    std::string s("Exif\0\0II*\0\x08\0\0\0", 14);
    // Low byte first, so the tag 0x0112 is written as 12 01. le32 builds on this with the low half
    // first.
    auto le16 = [&](uint16_t v) { s += std::string{char(v), char(v >> 8)}; };
    auto le32 = [&](uint32_t v) {
        le16(uint16_t(v));
        le16(uint16_t(v >> 16));
    };
    le16(uint16_t(entries.size()));
    for (const ExifEntry& e : entries) {
        le16(e.tag);
        le16(e.type);
        le32(e.count);
        // A directory entry is 12 bytes, the last 4 of them the value. A value of another length
        // would shift all that follows.
        s += e.value;
    }
    // The offset of the next directory; 0 ends the chain.
    le32(0);
    return s;
}

std::string orientationExif(uint16_t orientation)
{
    // Tag 0x0110 is the camera model, here Cam with its closing zero, and 0x0112 is the
    // orientation as one 16-bit number at the start of its value field. Only the low byte of the
    // orientation is written, so it must stay below 256. The model is there to show whether the
    // original segment survives.
    return exifSegment(
        {{0x0110, 2, 4, std::string("Cam", 4)}, {0x0112, 3, 1, std::string{char(orientation), 0, 0, 0}}});
}

// A small RGB picture with detail, as JPEG, made by the engine's own writer from a PNG.
std::string sourcePNG(int w, int h, int colourType)
{
    // Channels for the PNG colour types: 3 for RGB, 4 for RGBA, 2 for grey with alpha, and 1 for
    // the rest.
    int n = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
    std::vector<uint16_t> s(size_t(w) * h * n);
    // The values rise along both axes and differ between channels: x = 2, y = 1 in channel 1 gives
    // 14 + 3 + 50 = 67.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                s[(size_t(y) * w + x) * n + c] = uint16_t((x * 7 + y * 3 + c * 50) % 256);
    return imgtest::makePNG(w, h, 8, colourType, s, false);
}

std::string writeJPEG(FastImage& image)
{
    return imgtest::encode(image, RasterImageFormat::RIF_JPEG);
}

// The result carries the SLDC marker that the engine's writer adds, so tests that want an untagged
// file have to disable it first.
std::string ownJPEG(int w = 16, int h = 12, int colourType = 2)
{
    std::unique_ptr<FastImage> png = imgtest::decode(sourcePNG(w, h, colourType), RasterImageFormat::RIF_PNG);
    return writeJPEG(*png);
}

// Returns the first match as a pointer into the given vector, valid only as long as that vector
// lives unchanged. Two results from the same vector can be compared to see which marker comes
// first in the file. An empty prefix matches any data.
const Marker* find(const std::vector<Marker>& markers, int code, const std::string& prefix = "")
{
    for (const Marker& m : markers)
        if (m.code == code && m.data.compare(0, prefix.size(), prefix) == 0)
            return &m;
    return nullptr;
}

int dqtFirst(const std::string& jpeg)
{
    std::vector<Marker> markers = imgtest::jpegMarkers(jpeg);
    const Marker* dqt = find(markers, 0xDB);
    // Byte 0 of the segment holds the precision and table number, so byte 1 is the first quantiser
    // value of the first table. A file without such a segment gives -1, which no case expects.
    return dqt ? static_cast<unsigned char>(dqt->data[1]) : -1;
}

std::vector<int> samplingOf(const std::string& jpeg)
{
    std::vector<int> factors;
    for (const Marker& m : imgtest::jpegMarkers(jpeg))
        if (m.code == 0xC0 || m.code == 0xC1 || m.code == 0xC2) {
            // The frame header has one byte of precision, two each of height and width, then the
            // number of components. Three bytes follow for each component, with the sampling
            // factors in the second: 0x21 means 2 across and 1 down.
            int n = static_cast<unsigned char>(m.data[5]);
            for (int i = 0; i < n; ++i)
                factors.push_back(static_cast<unsigned char>(m.data[6 + 3 * i + 1]));
        }
    return factors;
}

// Both overloads throw, so writing fails at the first output whichever of them the encoder uses.
class ThrowingStream : public OutputStream {
public:
    void write(const unsigned char*, uint64_t) override { throw IOException(); }
    void write(int) override { throw IOException(); }
};

} // namespace

TEST(FastImageJPEG, DecodesGreyColourCMYKAndProgressive)
{
    if (!imgtest::haveTool("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    sldctest::ScratchDir dir;
    struct Case {
        const char* name;
        const char* options;
        ColourType::e type;
        bool comparePixels;
    } cases[] = {
        {"grey.jpg", "-colorspace Gray", ColourType::CT_GREY, true},
        {"rgb.jpg", "", ColourType::CT_RGB, true},
        {"rgb444.jpg", "-sampling-factor 1x1", ColourType::CT_RGB, true},
        {"progressive.jpg", "-interlace JPEG", ColourType::CT_RGB, true},
        {"grey-progressive.jpg", "-colorspace Gray -interlace JPEG", ColourType::CT_GREY, true},
        {"cmyk.jpg", "-colorspace CMYK", ColourType::CT_CMYK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name);
        ASSERT_TRUE(imgtest::magick("-size 40x24 plasma:fractal -seed 7 " + std::string(c.options) + " -quality 90 " +
                                    sldctest::shellQuote(path)));
        std::unique_ptr<FastImage> image;
        // ASSERT, because the image stays null after a failure and is used right below.
        ASSERT_EQ(imgtest::failureOf([&] { image = imgtest::decodeFile(path, RasterImageFormat::RIF_JPEG); }), "");
        EXPECT_EQ(image->width(), 40);
        EXPECT_EQ(image->height(), 24);
        EXPECT_EQ(image->colourType(), c.type);
        EXPECT_EQ(image->bitDepth(), 8);
        EXPECT_NE(image->jpegMetadata(), nullptr);
        EXPECT_EQ(image->orientation(), 1);
        if (c.comparePixels) {
            // Two decoders may round differently, so a difference of up to 3 in a channel is
            // accepted.
            EXPECT_LE(imgtest::maxDifference(imgtest::toRGBA(*image), imgtest::magickRGBA(path)), 3);
        }
        // Cut in its entropy data (a sequential file) or before its last scan (a
        // progressive one), each has lost rows or detail: no picture.
        std::string whole = sldctest::readFile(path);
        size_t lastScan = whole.rfind("\xFF\xDA");
        // If the first and last scan headers are at different places, the file has several scans
        // and the cut drops the last one. With a single scan the cut falls at three quarters of
        // the file.
        size_t at = lastScan != whole.find("\xFF\xDA") ? lastScan : whole.size() * 3 / 4;
        EXPECT_EQ(imgtest::failureOf([&] { imgtest::decode(whole.substr(0, at), RasterImageFormat::RIF_JPEG); }),
                  "JPEG read error");
    }
}

TEST(FastImageJPEG, TruncatedAndDamagedStreams)
{
    std::string jpeg = ownJPEG(64, 48);
    size_t headerEnd = jpeg.find("\xFF\xDA");
    ASSERT_NE(headerEnd, std::string::npos);
    // The scan header of a three-component picture is 14 bytes including its marker, so headerEnd
    // + 14 keeps all the headers and no coded data. Cutting 20 bytes before the scan marker ends
    // the file before any scan starts.
    struct Case {
        const char* what;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"whole", jpeg, true},
        // Every row arrived: only the end-of-image marker is missing.
        {"without its end marker", jpeg.substr(0, jpeg.size() - 2), true},
        {"cut in the scan", jpeg.substr(0, headerEnd + (jpeg.size() - headerEnd) / 2), false},
        {"cut right after the scan header", jpeg.substr(0, headerEnd + 14), false},
        {"cut in the headers", jpeg.substr(0, headerEnd - 20), false},
        {"signature only", jpeg.substr(0, 2), false},
        {"empty", "", false},
        {"not a JPEG", std::string(300, 'x'), false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FastImage> image;
        std::string failure =
            imgtest::failureOf([&] { image = imgtest::decode(c.bytes, RasterImageFormat::RIF_JPEG); });
        if (c.decodes) {
            EXPECT_EQ(failure, "") << c.what;
            // The EXPECT above does not end the test, so a failed decode can arrive here with a
            // null image.
            if (image) {
                EXPECT_EQ(image->width(), 64) << c.what;
                EXPECT_EQ(image->height(), 48) << c.what;
            }
        } else {
            EXPECT_NE(failure, "") << c.what;
        }
    }
}

namespace {

// Where a JPEG's data may end or go wrong, and whether what libjpeg makes of it is the picture.
struct DataLossCase {
    const char* name;
    sldctest::JpegCoding coding;
    // From the whole file to the one decoded.
    std::function<std::string(const std::string&)> damage;
    bool decodesAsTheWhole; // else: refused as damage
};

// gtest finds this by its name and the argument's type, and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const DataLossCase& c, std::ostream* os)
{
    *os << c.name;
}

sldctest::JpegCoding coded(bool progressive, bool arithmetic = false, int restartRows = 0)
{
    sldctest::JpegCoding coding;
    coding.progressive = progressive;
    coding.arithmetic = arithmetic;
    coding.restartRows = restartRows;
    return coding;
}

std::string cutAt(const std::string& jpeg, double share)
{
    // The length is rounded down: a share of 0.43 keeps 430 of 1000 bytes.
    return jpeg.substr(0, size_t(double(jpeg.size()) * share));
}

// The bytes from the second to the third restart marker dropped: a restart interval is missing.
std::string withoutARestartInterval(const std::string& jpeg)
{
    // Restart markers count up from D0, so D1 is the second and D2 the third. In coded data an FF
    // byte is followed by 00, so the search cannot hit coded data by chance. After the cut the
    // marker numbers jump from D0 to D2.
    size_t second = jpeg.find("\xFF\xD1");
    size_t third = jpeg.find("\xFF\xD2");
    // An empty result makes the test's own check on the damaged bytes fail, instead of passing an
    // undamaged file on.
    if (second == std::string::npos || third == std::string::npos)
        return "";
    return jpeg.substr(0, second) + jpeg.substr(third);
}

// Forty-eight one bits in the middle of the coded data, which no Huffman table codes.
std::string withUncodableBits(const std::string& jpeg)
{
    // Halfway between the last scan header and the end of the file. Each FF is followed by 00, the
    // way a data byte of FF is written, so the decoder reads six bytes of ones and not a marker.
    size_t middle = jpeg.rfind("\xFF\xDA") + (jpeg.size() - jpeg.rfind("\xFF\xDA")) / 2;
    return jpeg.substr(0, middle) + std::string("\xFF\x00\xFF\x00\xFF\x00\xFF\x00\xFF\x00\xFF\x00", 12) +
           jpeg.substr(middle);
}

class JpegDataLoss : public ::testing::TestWithParam<DataLossCase> { };

} // namespace

// A picture whose data ends early or cannot be decoded is damage, not a picture with rows made
// up; one whose every row arrived (only its end marker missing, stray bytes before a marker)
// is the picture.
TEST_P(JpegDataLoss, RefusesMadeUpRowsAndKeepsWholePictures)
{
    const DataLossCase& c = GetParam();
    const std::string whole = sldctest::makeJPEG(320, 240, c.coding);
    const std::string damaged = c.damage(whole);
    ASSERT_FALSE(damaged.empty());
    // Damage that changes nothing would make the case pass or fail for the wrong reason.
    ASSERT_NE(damaged, whole);
    std::unique_ptr<FastImage> image;
    const std::string failure =
        imgtest::failureOf([&] { image = imgtest::decode(damaged, RasterImageFormat::RIF_JPEG); });
    if (!c.decodesAsTheWhole) {
        EXPECT_EQ(failure, "JPEG read error");
        return;
    }
    ASSERT_EQ(failure, "");
    // Both pictures come from the same decoder, so they have to agree exactly, without a
    // tolerance.
    std::unique_ptr<FastImage> reference = imgtest::decode(whole, RasterImageFormat::RIF_JPEG);
    EXPECT_EQ(imgtest::maxDifference(imgtest::toRGBA(*image), imgtest::toRGBA(*reference)), 0);
}

// The first six cases lose or spoil coded data and must be refused. The last three change only
// what surrounds the two-byte end marker, so all the rows are still there.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegDataLoss,
    ::testing::Values(
        DataLossCase{"SequentialCutInItsScan", coded(false), [](const std::string& j) { return cutAt(j, 0.43); },
                     false},
        DataLossCase{"ProgressiveCutInAScan", coded(true), [](const std::string& j) { return cutAt(j, 0.6); }, false},
        DataLossCase{"ProgressiveCutBeforeItsLastScan", coded(true),
                     [](const std::string& j) { return j.substr(0, j.rfind("\xFF\xDA")); }, false},
        DataLossCase{"ArithmeticCutInItsScan", coded(false, true), [](const std::string& j) { return cutAt(j, 0.5); },
                     false},
        DataLossCase{"RestartIntervalMissing", coded(false, false, 2), withoutARestartInterval, false},
        DataLossCase{"UncodableBits", coded(false), withUncodableBits, false},
        DataLossCase{"SequentialWithoutItsEndMarker", coded(false),
                     [](const std::string& j) { return j.substr(0, j.size() - 2); }, true},
        DataLossCase{"ProgressiveWithoutItsEndMarker", coded(true),
                     [](const std::string& j) { return j.substr(0, j.size() - 2); }, true},
        DataLossCase{"StrayBytesBeforeItsEndMarker", coded(false),
                     [](const std::string& j) { return j.substr(0, j.size() - 2) + "junk" + j.substr(j.size() - 2); },
                     true}),
    [](const ::testing::TestParamInfo<DataLossCase>& info) { return std::string(info.param.name); });

TEST(FastImageJPEG, TagMarkersAreRead)
{
    std::string jpeg = ownJPEG();
    // Drop the tag our writer put in, so each case starts untagged.
    std::unique_ptr<FastImage> plain = imgtest::decode(jpeg, RasterImageFormat::RIF_JPEG);
    // The engine's own tag is one byte here, which shows that there is a tag to disable below.
    ASSERT_EQ(plain->tag()->size(), 1u);
    struct Case {
        const char* what;
        // The payloads of the APP0 markers in the order they are to have in the file; tag is what
        // must remain once the five signature bytes are taken off.
        std::vector<std::string> app0;
        std::string tag;
    } cases[] = {
        {"one tag", {std::string("SLDC\0\x71", 6)}, "\x71"},
        {"last wins", {std::string("SLDC\0\x71", 6), std::string("SLDC\0\x23\x01", 7)}, "\x23\x01"},
        {"five bytes only", {std::string("SLDC\0", 5)}, ""},
        {"other APP0", {std::string("JFXX\0\x10", 6)}, ""},
        {"wrong fifth byte", {std::string("SLDC\x01\x33", 6)}, ""},
    };
    for (const Case& c : cases) {
        // Our own tag comes first in the file, so inserted markers after SOI come before it:
        // strip it by rewriting the bytes of its signature.
        std::string bytes = jpeg;
        size_t own = bytes.find(std::string("SLDC\0", 5));
        ASSERT_NE(own, std::string::npos);
        // Changing one letter breaks the signature but keeps the segment's length, so the rest of
        // the file still parses.
        bytes[own] = 'X';
        // Each marker is inserted at the front, before the earlier ones, so going backwards gives
        // the listed order. The last wins case depends on that order.
        for (auto it = c.app0.rbegin(); it != c.app0.rend(); ++it)
            bytes = imgtest::insertJpegMarker(bytes, 0xE0, *it);
        std::unique_ptr<FastImage> image = imgtest::decode(bytes, RasterImageFormat::RIF_JPEG);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->tag()->data()), image->tag()->size()), c.tag)
            << c.what;
    }
}

TEST(FastImageJPEG, WriterMapsLevelsTablesAndSampling)
{
    std::unique_ptr<FastImage> rgb = imgtest::decode(sourcePNG(32, 16, 2), RasterImageFormat::RIF_PNG);
    // Used for both tables, so the first quantiser value must be 3 whatever the level says.
    std::vector<uint32_t> flat(64, 3);
    // libjpeg's first luminance value is 16. Quality 75 scales it by 50 percent to 8, quality 95
    // by 10 percent to 2, and quality 60 by 80 percent to 13. A quality of 0 is raised to 1, which
    // scales by 5000 percent to 800, and that is held at 255. With linear set the number is the
    // percentage itself, so 50 gives 8. The libjpeg value matters only in the rows where the level
    // is 0.
    struct Case {
        const char* what;
        int level;
        int libjpeg;
        bool linear;
        JPEGQuantTables tables;
        SubSamplingType::e ratio;
        int firstQuant;
        std::vector<int> sampling;
    } cases[] = {
        {"level 7 is quality 75", 7, 0, false, {}, SubSamplingType::SST_DEFAULT, 8, {0x22, 0x11, 0x11}},
        {"level 9 is quality 95", 9, 0, false, {}, SubSamplingType::SST_DEFAULT, 2, {0x22, 0x11, 0x11}},
        {"level 0 defers to 60", 0, 60, false, {}, SubSamplingType::SST_DEFAULT, 13, {0x22, 0x11, 0x11}},
        {"negative counts as 0", 0, -5, false, {}, SubSamplingType::SST_DEFAULT, 255, {0x22, 0x11, 0x11}},
        {"linear 50 percent", 0, 50, true, {}, SubSamplingType::SST_DEFAULT, 8, {0x22, 0x11, 0x11}},
        {"own tables", 5, 0, false, {flat, flat}, SubSamplingType::SST_DEFAULT, 3, {0x22, 0x11, 0x11}},
        {"1x1", 7, 0, false, {}, SubSamplingType::SST_1x1, 8, {0x11, 0x11, 0x11}},
        {"2x1", 7, 0, false, {}, SubSamplingType::SST_2x1, 8, {0x21, 0x11, 0x11}},
        {"2x2", 7, 0, false, {}, SubSamplingType::SST_2x2, 8, {0x22, 0x11, 0x11}},
    };
    for (const Case& c : cases) {
        imgtest::StringOutputStream out;
        // The codec is called directly, so the level, tables and ratio of the row reach it without
        // passing through a picture's own settings.
        JPEGCompressData data(rgb->image(), rgb->width(), rgb->height(), ColourType::CT_RGB, c.level, c.libjpeg,
                              nullptr, 0, rgb->rowStride(), c.tables, false, c.ratio, true, c.linear, &out);
        JPEGCodec codec;
        ASSERT_EQ(imgtest::failureOf([&] { codec.compress(&data); }), "") << c.what;
        EXPECT_EQ(dqtFirst(out.bytes), c.firstQuant) << c.what;
        EXPECT_EQ(samplingOf(out.bytes), c.sampling) << c.what;
        std::vector<Marker> markers = imgtest::jpegMarkers(out.bytes);
        EXPECT_EQ(find(markers, 0xE0, std::string("SLDC", 4)), nullptr) << "no tag without a tag pointer";
    }
    JPEGCodec codec;
    // Without data there is nothing to do, and the call must return without throwing.
    EXPECT_EQ(imgtest::failureOf([&] { codec.compress(nullptr); }), "");

    // Grey pictures are written with one component; a failing stream ends in the wide text.
    std::unique_ptr<FastImage> grey = imgtest::decode(sourcePNG(8, 8, 0), RasterImageFormat::RIF_PNG);
    EXPECT_EQ(samplingOf(writeJPEG(*grey)), (std::vector<int>{0x11}));
    ThrowingStream broken;
    EXPECT_EQ(imgtest::failureOf([&] { grey->write(broken, RasterImageFormat::RIF_JPEG); }), "JPEG write error");
}

TEST(FastImageJPEG, WrittenMarkersAndTag)
{
    std::unique_ptr<FastImage> rgb = imgtest::decode(sourcePNG(16, 8, 2), RasterImageFormat::RIF_PNG);
    rgb->setJpegQuality(7);
    std::string jpeg = writeJPEG(*rgb);
    std::vector<Marker> markers = imgtest::jpegMarkers(jpeg);
    const Marker* tag = find(markers, 0xE0, std::string("SLDC\0", 5));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->data, std::string("SLDC\0\x71", 6));
    EXPECT_EQ(rgb->tag()->jpegQuality(), 7) << "the encoder records its level in the picture's tag";
    // The tag is the last application marker, right before the frame tables.
    size_t at = size_t(tag - markers.data());
    ASSERT_LT(at + 1, markers.size());
    EXPECT_EQ(markers[at + 1].code, 0xDB);
    std::unique_ptr<FastImage> again = imgtest::decode(jpeg, RasterImageFormat::RIF_JPEG);
    EXPECT_TRUE(again->tag()->isMarkedAlreadyOptimized());
    EXPECT_EQ(again->tag()->jpegQuality(), 7);

    // A profile goes out as ICC markers before the tag and comes back whole.
    std::string icc = imgtest::minimalICC("RGB ");
    // The 12-byte ICC signature with its closing zero is followed by the chunk number and the
    // number of chunks, here 1 of 1. These 14 bytes are not part of the profile, so the size below
    // must equal that of icc alone.
    std::unique_ptr<FastImage> profiled =
        imgtest::decode(imgtest::insertJpegMarker(jpeg, 0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + icc),
                        RasterImageFormat::RIF_JPEG);
    ASSERT_EQ(profiled->iICCProfile(), icc.size());
    std::string rewritten = writeJPEG(*profiled);
    std::vector<Marker> m2 = imgtest::jpegMarkers(rewritten);
    const Marker* iccMarker = find(m2, 0xE2, "ICC_PROFILE");
    const Marker* tag2 = find(m2, 0xE0, std::string("SLDC\0", 5));
    ASSERT_NE(iccMarker, nullptr);
    ASSERT_NE(tag2, nullptr);
    // Both pointers are into m2, so the smaller one is the earlier marker.
    EXPECT_LT(iccMarker, tag2);
    std::unique_ptr<FastImage> back = imgtest::decode(rewritten, RasterImageFormat::RIF_JPEG);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->pICCProfile()), back->iICCProfile()), icc);
}

TEST(FastImageJPEG, SegmentsFollowColourAndPreserveFlag)
{
    std::string jpeg = ownJPEG();
    // The Photoshop signature of 14 bytes, then one resource block with the id 0x0404, an empty
    // name and a length of 0.
    std::string app13 = std::string("Photoshop 3.0\0"
                                    "8BIM\x04\x04\0\0\0\0\0\0",
                                    26);
    std::string fpxr = std::string("FPXR\0\0\x01", 7);
    std::string exif = orientationExif(1);
    // The innermost insertion happens first and the later ones go in front of it, so the file has
    // Exif, then FPXR, then APP13.
    std::string withSegments = imgtest::insertJpegMarker(
        imgtest::insertJpegMarker(imgtest::insertJpegMarker(jpeg, 0xED, app13), 0xE2, fpxr), 0xE1, exif);

    struct Case {
        const char* what;
        bool preserve;
        bool hasExif;
        bool hasFpxr;
    } cases[] = {
        {"stripped", false, false, false},
        {"preserved", true, true, true},
    };
    for (const Case& c : cases) {
        // The flag is given when decoding, yet it shows in what the picture writes later.
        std::unique_ptr<FastImage> image = imgtest::decode(withSegments, RasterImageFormat::RIF_JPEG, c.preserve);
        std::vector<Marker> out = imgtest::jpegMarkers(writeJPEG(*image));
        EXPECT_EQ(find(out, 0xE1, std::string("Exif\0\0", 6)) != nullptr, c.hasExif) << c.what;
        EXPECT_EQ(find(out, 0xE2, std::string("FPXR\0", 5)) != nullptr, c.hasFpxr) << c.what;
        EXPECT_EQ(find(out, 0xED), nullptr) << c.what << ": an RGB picture drops APP13";
    }

    if (!imgtest::haveTool("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    sldctest::ScratchDir dir;
    std::string path = dir.file("cmyk.jpg");
    ASSERT_TRUE(imgtest::magick("-size 16x8 plasma:fractal -colorspace CMYK " + sldctest::shellQuote(path)));
    // The same APP13 segment that the RGB picture lost must come through here, although no
    // preserving was asked for: its fate depends on the colour type.
    std::string cmyk = imgtest::insertJpegMarker(sldctest::readFile(path), 0xED, app13);
    std::unique_ptr<FastImage> image = imgtest::decode(cmyk, RasterImageFormat::RIF_JPEG);
    ASSERT_EQ(image->colourType(), ColourType::CT_CMYK);
    std::string written = writeJPEG(*image);
    std::vector<Marker> out = imgtest::jpegMarkers(written);
    const Marker* kept = find(out, 0xED);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->data, app13);
    const Marker* adobe = find(out, 0xEE, "Adobe");
    ASSERT_NE(adobe, nullptr);
    // After Adobe come a version and two flag fields of 2 bytes each, so byte 11 is the colour
    // transform, where 2 means YCCK.
    EXPECT_EQ(adobe->data[11], 2) << "CMYK is written as YCCK";
    EXPECT_LT(kept, find(out, 0xE0, std::string("SLDC\0", 5)));
    // CMYK has no PNG form, so the attempt must end in an exception.
    EXPECT_EQ(imgtest::failureOf([&] { imgtest::encode(*image, RasterImageFormat::RIF_PNG); }),
              "<CMYKJpegNotSupportedException>");
}

TEST(FastImageJPEG, OrientationSurvivesStripping)
{
    std::string jpeg = ownJPEG(16, 8);
    // Orientations outside 1 to 8 are reported as 1, and 1 needs no Exif in the output. When
    // stripping, 6 and 8 still bring an Exif segment but without the camera model, so it is not
    // the original one. Only the preserving row keeps the model.
    struct Case {
        uint16_t orientation;
        bool preserve;
        int reported;
        bool exifWritten;
        bool modelWritten;
    } cases[] = {
        {6, false, 6, true, false},  {1, false, 1, false, false}, {0, false, 1, false, false},
        {9, false, 1, false, false}, {8, false, 8, true, false},  {6, true, 6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        std::unique_ptr<FastImage> image =
            imgtest::decode(imgtest::insertJpegMarker(jpeg, 0xE1, orientationExif(c.orientation)),
                            RasterImageFormat::RIF_JPEG, c.preserve);
        EXPECT_EQ(image->orientation(), c.reported);
        std::unique_ptr<FastImage> copy = image->clone();
        EXPECT_EQ(copy->jpegMetadata(), image->jpegMetadata()) << "clones share the metadata";
        EXPECT_EQ(copy->orientation(), c.reported);
        // Written from the clone and not from the decoded picture, so a clone that lost its
        // orientation would fail here.
        std::string written = writeJPEG(*copy);
        std::vector<Marker> markers = imgtest::jpegMarkers(written);
        EXPECT_EQ(find(markers, 0xE1, std::string("Exif\0\0", 6)) != nullptr, c.exifWritten);
        EXPECT_EQ(written.find("Cam") != std::string::npos, c.modelWritten);
        std::unique_ptr<FastImage> reread = imgtest::decode(written, RasterImageFormat::RIF_JPEG);
        EXPECT_EQ(reread->orientation(), c.reported);
    }
}

TEST(FastImageJPEG, TransparencyIsRefusedAndPalettesAreExpanded)
{
    std::unique_ptr<FastImage> rgba = imgtest::decode(sourcePNG(4, 4, 6), RasterImageFormat::RIF_PNG);
    std::unique_ptr<FastImage> greyAlpha = imgtest::decode(sourcePNG(4, 4, 4), RasterImageFormat::RIF_PNG);
    // The transparent colour is given as three 16-bit numbers 1, 2, 3, the same as the first
    // pixel. There is no alpha channel, yet the picture counts as transparent.
    std::unique_ptr<FastImage> keyed = imgtest::decode(
        imgtest::makePNG(2, 1, 8, 2, {1, 2, 3, 4, 5, 6}, false, {{"tRNS", std::string("\0\1\0\2\0\3", 6)}}),
        RasterImageFormat::RIF_PNG);
    // The palette has two entries, and the single tRNS byte gives the first one an alpha of 0x10.
    // The palette picture after it differs only in having no tRNS.
    std::unique_ptr<FastImage> paletteAlpha = imgtest::decode(
        imgtest::makePNG(2, 1, 8, 3, {0, 1}, false, {{"PLTE", "abcdef"}, {"tRNS", std::string("\x10", 1)}}),
        RasterImageFormat::RIF_PNG);
    std::unique_ptr<FastImage> palette =
        imgtest::decode(imgtest::makePNG(2, 1, 8, 3, {0, 1}, false, {{"PLTE", "abcdef"}}), RasterImageFormat::RIF_PNG);
    const std::string refused = "Can't write JPEGs with transparency information";
    EXPECT_EQ(imgtest::failureOf([&] { writeJPEG(*rgba); }), refused);
    EXPECT_EQ(imgtest::failureOf([&] { writeJPEG(*greyAlpha); }), refused);
    EXPECT_EQ(imgtest::failureOf([&] { writeJPEG(*keyed); }), refused);
    EXPECT_EQ(imgtest::failureOf([&] { writeJPEG(*paletteAlpha); }), refused);
    std::string written;
    EXPECT_EQ(imgtest::failureOf([&] { written = writeJPEG(*palette); }), "");
    // Writing a palette picture as JPEG changes the picture itself: it is RGB from then on.
    EXPECT_EQ(palette->colourType(), ColourType::CT_RGB);
    EXPECT_EQ(imgtest::decode(written, RasterImageFormat::RIF_JPEG)->width(), 2);
    imgtest::StringOutputStream none;
    palette->write(none, RasterImageFormat::RIF_TIFF);
    EXPECT_TRUE(none.bytes.empty()) << "only PNG and JPEG are written";
}
