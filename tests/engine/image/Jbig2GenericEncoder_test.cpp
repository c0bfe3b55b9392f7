/*
 * Checks that the JBIG2 generic encoder loses nothing. makeBitmap() paints a rule into packed
 * rows, the encoder codes them, decodeJbig2() reads the result back, and tightRows() gives the
 * bytes it should equal. Named cases pick awkward widths and patterns, a loop adds mixed sizes,
 * and the last tests look at the coded size of a blank page and at arguments that must be refused.
 */
#include "BilevelFixtures.h"
#include "Jbig2Decoding.h"

#include "image/Jbig2GenericEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Packed rows, 1 for black, with `stride` bytes a row; bits past the width are set, so
// that an encoder reading them would show.
struct Bitmap {
    uint32_t width;
    uint32_t height;
    size_t stride;
    std::string rows;
};

using sldctest::PixelRule;

Bitmap makeBitmap(uint32_t width, uint32_t height, const PixelRule& black, size_t extraStride = 0)
{
    // Whole bytes for the width, rounded up, plus unused bytes: width 9 with an extra stride of 1
    // gives 2 + 1 = 3 bytes a row.
    Bitmap b{width, height, (width + 7) / 8 + extraStride, std::string()};
    b.rows.assign(b.stride * height, '\0');
    for (uint32_t y = 0; y < height; ++y)
        for (size_t i = 0; i < b.stride * 8; ++i) {
            // Past the width the bit is set without asking the rule, which is thus called for real
            // pixels alone. At width 9 and stride 3, bits 9 to 23 are set.
            bool on = i >= width || black(static_cast<uint32_t>(i), y);
            if (on)
                b.rows[y * b.stride + i / 8] |= static_cast<char>(0x80 >> (i % 8));
        }
    return b;
}

// The same bitmap as the decoder gives it: tight rows, padding bits clear.
std::string tightRows(const Bitmap& b)
{
    size_t rowBytes = (b.width + 7) / 8;
    // Keeps the used bits of a row's last byte. Width 9 shifts by 7 and leaves 0x80; width 16
    // shifts by 0, thanks to the outer % 8, and keeps 0xFF.
    unsigned char lastMask = static_cast<unsigned char>(0xFF << ((8 - b.width % 8) % 8));
    std::string out;
    for (uint32_t y = 0; y < b.height; ++y) {
        // Steps by the stride but copies rowBytes, which drops the extra bytes. The width must not
        // be 0, or row.back() would have no byte to work on.
        std::string row = b.rows.substr(y * b.stride, rowBytes);
        row.back() = static_cast<char>(static_cast<unsigned char>(row.back()) & lastMask);
        out += row;
    }
    return out;
}

struct RoundTripCase {
    std::string name;
    uint32_t width;
    uint32_t height;
    PixelRule black;
    size_t extraStride;
};

std::string caseName(const testing::TestParamInfo<RoundTripCase>& info)
{
    return info.param.name;
}

class Jbig2RoundTrip : public testing::TestWithParam<RoundTripCase> { };

TEST_P(Jbig2RoundTrip, DecodesBitForBit)
{
    const RoundTripCase& c = GetParam();
    Bitmap b = makeBitmap(c.width, c.height, c.black, c.extraStride);
    std::string coded = Jbig2GenericEncoder::encode(reinterpret_cast<const unsigned char*>(b.rows.data()),
                                                    b.rows.size(), b.width, b.height, b.stride);
    // Nothing coded means a refusal, so this has to hold before the bytes are looked at. The 11
    // bytes asked for next are the size of a short segment header.
    ASSERT_FALSE(coded.empty());
    // Embedded form: the first segment header starts at once, with segment number 0.
    ASSERT_GE(coded.size(), 11u);
    // The length 5 is given because the literal starts with zero bytes, which would otherwise end
    // the string at once. 0x30 is segment type 48, page information.
    EXPECT_EQ(coded.substr(0, 5), std::string("\0\0\0\0\x30", 5));
    sldctest::Jbig2Page page = sldctest::decodeJbig2(coded);
    ASSERT_TRUE(page.ok) << page.warnings;
    // A decoder can deliver a page and still complain about the stream, so ok alone is not enough.
    EXPECT_EQ(page.warnings, "");
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    std::string expected = tightRows(b);
    // Sizes must match before the loop, which indexes both strings with the same i.
    ASSERT_EQ(page.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        if (page.rows[i] != expected[i]) {
            size_t rowBytes = (c.width + 7) / 8;
            // Turns the flat index into a place in the picture: at width 9 a row has 2 bytes, so
            // index 5 is row 2, byte 1.
            FAIL() << "first difference at row " << i / rowBytes << ", byte " << i % rowBytes;
        }
}

const PixelRule kWhite = [](uint32_t, uint32_t) { return false; };
const PixelRule kBlack = [](uint32_t, uint32_t) { return true; };

// The widths fall on both sides of byte borders, such as 7, 9, 31 and 33, and some cases add
// stride bytes that the encoder has to step over.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, Jbig2RoundTrip,
    testing::Values(RoundTripCase{"OnePixelWhite", 1, 1, kWhite, 0}, RoundTripCase{"OnePixelBlack", 1, 1, kBlack, 0},
                    RoundTripCase{"OneColumnNoise", 1, 300, sldctest::noisePixels(128, 1), 0},
                    RoundTripCase{"OneRowNoise", 1003, 1, sldctest::noisePixels(128, 2), 0},
                    RoundTripCase{"Width7Noise", 7, 64, sldctest::noisePixels(128, 3), 0},
                    RoundTripCase{"Width9SparseNoise", 9, 80, sldctest::noisePixels(20, 4), 1},
                    RoundTripCase{"Width31Noise", 31, 50, sldctest::noisePixels(128, 5), 0},
                    RoundTripCase{"Width33DenseNoise", 33, 50, sldctest::noisePixels(230, 6), 3},
                    RoundTripCase{"Width1000Noise", 1000, 40, sldctest::noisePixels(128, 7), 0},
                    RoundTripCase{"Width1001Text", 1001, 200, sldctest::textPixels(8), 0},
                    RoundTripCase{"Width1237Text", 1237, 333, sldctest::textPixels(9), 2},
                    RoundTripCase{"Width33Text", 33, 97, sldctest::textPixels(10), 0},
                    RoundTripCase{"AllBlack", 129, 40, kBlack, 0}, RoundTripCase{"AllWhite", 2550, 33, kWhite, 0},
                    // Rows that repeat in runs, then change: typical prediction switches on and off.
                    RoundTripCase{"RepeatedRowRuns", 257, 120,
                                  [](uint32_t x, uint32_t y) {
                                      // y / 7 gives seven rows the same hash input, so rows 7 to
                                      // 12 are alike. Row 13 is in that group too but is all
                                      // black, as a multiple of 13, and breaks the run.
                                      return (sldctest::pixelHash(x, y / 7, 11) & 3) == 0 || y % 13 == 0;
                                  },
                                  0},
                    // Ruled lines and stripes hit the template's far reaches.
                    RoundTripCase{"VerticalStripes", 95, 60, [](uint32_t x, uint32_t) { return x % 3 == 0; }, 0},
                    RoundTripCase{"Checkerboard", 64, 64, [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; }, 0}),
    caseName);

TEST(Jbig2GenericEncoder, RandomSizesDecodeBitForBit)
{
    // Property: any size and content comes back as it was.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // The 1 + keeps both sides above zero: widths run from 1 to 1100 and heights from 1 to 60.
        // Odd seeds paint noise and even ones text, with 0 to 2 extra stride bytes. The messages
        // name the seed so that a failing picture can be made again.
        uint32_t width = 1 + sldctest::pixelHash(seed, 0, 77) % 1100;
        uint32_t height = 1 + sldctest::pixelHash(seed, 1, 77) % 60;
        PixelRule rule =
            seed % 2 ? sldctest::noisePixels(sldctest::pixelHash(seed, 2, 77) % 256, seed) : sldctest::textPixels(seed);
        Bitmap b = makeBitmap(width, height, rule, seed % 3);
        std::string coded = Jbig2GenericEncoder::encode(reinterpret_cast<const unsigned char*>(b.rows.data()),
                                                        b.rows.size(), width, height, b.stride);
        sldctest::Jbig2Page page = sldctest::decodeJbig2(coded);
        ASSERT_TRUE(page.ok) << "seed " << seed << ": " << page.warnings;
        EXPECT_EQ(page.warnings, "") << "seed " << seed;
        ASSERT_EQ(page.width, width) << "seed " << seed;
        ASSERT_EQ(page.height, height) << "seed " << seed;
        EXPECT_TRUE(page.rows == tightRows(b)) << "seed " << seed << ", " << width << " x " << height;
    }
}

TEST(Jbig2GenericEncoder, ABlankPageCostsAFewBytes)
{
    // A letter page at 300 ppi: typical prediction codes every white row as one bit.
    Bitmap b = makeBitmap(2550, 3300, kWhite);
    std::string coded = Jbig2GenericEncoder::encode(reinterpret_cast<const unsigned char*>(b.rows.data()),
                                                    b.rows.size(), b.width, b.height, b.stride);
    // The packed rows take 319 * 3300 = 1052700 bytes, so coding the white rows one pixel at a
    // time would be likely to miss this bound.
    EXPECT_LT(coded.size(), 100u);
    EXPECT_TRUE(sldctest::decodeJbig2(coded).ok);
}

TEST(Jbig2GenericEncoder, RefusesWhatIsNoBitmap)
{
    // One buffer of 64 bytes serves the cases. Width 17 needs 3 bytes a row but gets a stride of
    // 2, and 65 rows of 1 byte run one past the end.
    std::string rows(64, '\0');
    const unsigned char* p = reinterpret_cast<const unsigned char*>(rows.data());
    struct Row {
        const char* name;
        const unsigned char* rows;
        size_t size;
        uint32_t width, height;
        size_t stride;
    } cases[] = {
        {"no rows", nullptr, 64, 8, 8, 1},
        {"zero width", p, 64, 0, 8, 1},
        {"zero height", p, 64, 8, 0, 1},
        {"stride shorter than a row", p, 64, 17, 8, 2},
        {"buffer shorter than the rows", p, 64, 8, 65, 1},
        {"side beyond 2^31 - 1", p, 64, 8, 0x80000000u, 0},
    };
    // A refusal shows as an empty string, not as an exception, so the loop goes on and reports
    // each case by name.
    for (const Row& c : cases)
        EXPECT_EQ(Jbig2GenericEncoder::encode(c.rows, c.size, c.width, c.height, c.stride), "") << c.name;
}

} // namespace
