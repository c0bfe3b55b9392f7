/*
 * Checks that JPEG samples come out in the colour form the caller asks for. flatJpeg() makes a
 * picture of one colour with cjpeg or the engine's encoder, the table pairs it with a transform
 * and the pixel expected, and further tests cover a transform that doesn't fit the data and input
 * that must be refused. Three-component and grey cases need cjpeg on the path.
 */
#include "TestSupport.h"

#include "base/Stream.h"
#include "image/JPEGCodec.h"
#include "image/JPEGSampleDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using Transform = JPEGSampleDecoder::ColourTransform;

// A flat picture of one colour, as JPEG: cjpeg's YCbCr or RGB coding, or the engine's
// own encoder for CMYK.
std::string flatJpeg(const sldctest::ScratchDir& dir, const std::string& colour, int components,
                     const std::string& cjpegOptions)
{
    // The PGM and PPM headers below spell out 32 and 16, so these sizes must change together with
    // that text. A flat colour loses little in JPEG coding, which allows a tight tolerance later.
    const int w = 32, h = 16;
    std::string pixels;
    for (int i = 0; i < w * h; ++i)
        pixels += colour;
    std::string out = dir.file("flat.jpg");
    if (components == 4) {
        {
            // The path is widened one char at a time, which holds for plain ASCII names.
            FileOutputStream file(std::wstring(out.begin(), out.end()), false);
            JPEGCompressData data(reinterpret_cast<const unsigned char*>(pixels.data()), w, h, ColourType::CT_CMYK, 9,
                                  0, nullptr, 0, w * 4, JPEGQuantTables(), false, SubSamplingType::SST_DEFAULT, true,
                                  false, &file);
            JPEGCodec().compress(&data);
            // Closed before readFile() opens the same path, so that the whole JPEG is on disk by
            // then.
            file.close();
        }
        return sldctest::readFile(out);
    }
    std::string in = dir.file(components == 1 ? "flat.pgm" : "flat.ppm");
    sldctest::writeFile(in, std::string(components == 1 ? "P5" : "P6") + "\n32 16\n255\n" + pixels);
    int rc = sldctest::runCommand("cjpeg -quality 95 " + cjpegOptions + " " + sldctest::shellQuote(in) + " > " +
                                  sldctest::shellQuote(out));
    // An empty string tells the caller that cjpeg failed; the table test reports that as a fixture
    // error, not as a decoder one.
    return rc == 0 ? sldctest::readFile(out) : std::string();
}

struct DecodeRow {
    const char* name;
    // Built from a string literal, which ends at the first zero byte, so a colour with a component
    // of 0 would be cut short. The same goes for expected.
    std::string colour; // the picture's one pixel
    int components;
    const char* cjpegOptions;
    Transform transform;
    std::string expected; // the first decoded pixel
};

// GoogleTest calls this to describe a parameter; without it a failure would print the struct's raw
// bytes.
void PrintTo(const DecodeRow& r, std::ostream* out)
{
    *out << r.name;
}

class JPEGSampleDecoderRows : public testing::TestWithParam<DecodeRow> { };

TEST_P(JPEGSampleDecoderRows, DecodesWithTheTransformAsked)
{
    const DecodeRow& r = GetParam();
    sldctest::ScratchDir dir;
    std::string jpeg = flatJpeg(dir, r.colour, r.components, r.cjpegOptions);
    ASSERT_FALSE(jpeg.empty()) << "fixture";
    JPEGSamples out;
    // The limit of 1 << 20 bytes is far above the largest case, 32 * 16 * 4 = 2048, so it plays no
    // part here.
    ASSERT_TRUE(JPEGSampleDecoder::decode(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), r.transform,
                                          1 << 20, out));
    EXPECT_EQ(out.width, 32);
    EXPECT_EQ(out.height, 16);
    EXPECT_EQ(out.components, r.components);
    ASSERT_EQ(out.samples.size(), 32u * 16u * static_cast<size_t>(r.components));
    // Compares the first pixel alone, which is enough as the picture is flat. The casts to uint8_t
    // matter: a plain char may be signed, and 0xC8 would then read as -56.
    for (int c = 0; c < r.components; ++c)
        EXPECT_NEAR(static_cast<uint8_t>(out.samples[static_cast<size_t>(c)]), static_cast<uint8_t>(r.expected[c]), 3)
            << "component " << c;
}

// Grey 100 is Y 100, Cb 128, Cr 128; red-ish (200, 50, 50) is Y 95, Cb 103, Cr 203. The
// engine's encoder stores CMYK (16, 128, 192, 32) as YCCK: Y 153, Cb 77, Cr 189, K 32.
const DecodeRow kDecodeRows[] = {
    {"YccAsMarked", "\x64\x64\x64", 3, "", Transform::AsMarked, "\x64\x64\x64"},
    {"YccTransformed", "\x64\x64\x64", 3, "", Transform::YCC, "\x64\x64\x64"},
    {"YccKeptAsStored", "\x64\x64\x64", 3, "", Transform::None, "\x64\x80\x80"},
    {"RgbAsMarked", "\xC8\x32\x32", 3, "-rgb", Transform::AsMarked, "\xC8\x32\x32"},
    {"RgbKeptAsStored", "\xC8\x32\x32", 3, "-rgb", Transform::None, "\xC8\x32\x32"},
    {"YccRedKeptAsStored", "\xC8\x32\x32", 3, "", Transform::None, "\x5F\x67\xCB"},
    {"GreyWhateverTheTransform", "\x40", 1, "-grayscale", Transform::YCC, "\x40"},
    {"CmykAsMarked", "\x10\x80\xC0\x20", 4, "", Transform::AsMarked, "\x10\x80\xC0\x20"},
    {"CmykTransformed", "\x10\x80\xC0\x20", 4, "", Transform::YCC, "\x10\x80\xC0\x20"},
    {"YcckKeptAsStored", "\x10\x80\xC0\x20", 4, "", Transform::None, "\x99\x4D\xBD\x20"},
};

INSTANTIATE_TEST_SUITE_P(Rows, JPEGSampleDecoderRows, testing::ValuesIn(kDecodeRows),
                         [](const testing::TestParamInfo<DecodeRow>& info) { return std::string(info.param.name); });

TEST(JPEGSampleDecoder, TheTransformChangesRgbCodedData)
{
    // Transformed as if it were YCbCr, RGB-coded red is no longer red.
    sldctest::ScratchDir dir;
    std::string jpeg = flatJpeg(dir, "\xC8\x32\x32", 3, "-rgb");
    JPEGSamples plain, transformed;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(jpeg.data());
    ASSERT_TRUE(JPEGSampleDecoder::decode(p, jpeg.size(), Transform::None, 1 << 20, plain));
    ASSERT_TRUE(JPEGSampleDecoder::decode(p, jpeg.size(), Transform::YCC, 1 << 20, transformed));
    // Sample 1 is the first pixel's green. Plain it is near 50; read as Y 200, Cb 50, Cr 50 it
    // comes to about 282 and is clamped to 255, so the gap is far above 30.
    EXPECT_GT(std::abs(static_cast<uint8_t>(plain.samples[1]) - static_cast<uint8_t>(transformed.samples[1])), 30);
}

TEST(JPEGSampleDecoder, RefusesWhatItCannotDecode)
{
    sldctest::ScratchDir dir;
    std::string jpeg = flatJpeg(dir, "\x64\x64\x64", 3, "");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(jpeg.data());
    // The last row allows 1535 bytes where the picture needs 32 * 16 * 3 = 1536, so it tests the
    // limit at its edge with a valid JPEG.
    struct Row {
        const char* name;
        const unsigned char* data;
        size_t size;
        uint64_t maxBytes;
    } rows[] = {
        {"no data", nullptr, 0, 1 << 20},
        {"not a JPEG", reinterpret_cast<const unsigned char*>("GIF89a...."), 10, 1 << 20},
        {"header cut short", p, 20, 1 << 20},
        {"more samples than allowed", p, jpeg.size(), 32 * 16 * 3 - 1},
    };
    for (const Row& r : rows) {
        JPEGSamples out;
        EXPECT_FALSE(JPEGSampleDecoder::decode(r.data, r.size, Transform::AsMarked, r.maxBytes, out)) << r.name;
        // A refusal must also leave no partial samples behind for a caller to use.
        EXPECT_TRUE(out.samples.empty()) << r.name;
    }
}

} // namespace
