/*
 * Feeds raw packed samples from memory into FastImage, writes the pixels back out and compares the
 * bytes with values worked out separately here. The layout tests take each case from allLayouts,
 * build the samples with patternSamples, run them through readAndWrite and recompute every output
 * byte from patternValue, either directly or through a palette. The remaining tests use small
 * hand-written samples to pin row padding, palette lookup, short input, resampling, refused
 * arguments and the bit expansion helpers.
 */
#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "pdf/PDFFastImage.h"

#include <cmath>
#include <string>
#include <vector>

using SDPDFNS::FastImage;
using SDPDFNS::SampleLayout;

namespace {

// Both overloads append to the same string, so the bytes keep the order in which the image wrote
// them.
class StringOutputStream : public OutputStream {
public:
    std::string bytes;
    void write(const unsigned char* b, uint64_t n) override { bytes.append(reinterpret_cast<const char*>(b), n); }
    void write(int byte) override { bytes.push_back(static_cast<char>(byte)); }
};

// An empty lookup is turned into a null pointer, which marks the samples as direct colour; entries
// may then hold a leftover count, as in the layout test. outComponents is the number of bytes
// expected per pixel, so an RGB palette takes one component in and three out.
std::string readAndWrite(const std::string& samples, int64_t w, int64_t h, const std::string& space, int components,
                         const std::string& lookup, uint32_t entries, const SampleLayout& layout, int outComponents)
{
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
    FastImage image(in, w, h, space, components,
                    lookup.empty() ? nullptr : reinterpret_cast<const uint8_t*>(lookup.data()), entries, layout);
    StringOutputStream out;
    image.writePDFImage(out, outComponents);
    return out.bytes;
}

// The sample value at (x, y, c) of the test pattern (before packing).
unsigned patternValue(int x, int y, int c, int bits)
{
    // Must give the same numbers as patternSamples, or the layout test compares unrelated data.
    // For x 1, y 2, c 1 the sum is 38: at 4 bits the mask leaves 6, and at 16 bits 38 * 2357 =
    // 89566 wraps to 24030.
    unsigned v = static_cast<unsigned>(x * 7 + y * 13 + c * 5);
    return bits == 16 ? (v * 2357u) & 0xFFFF : v & ((1u << bits) - 1);
}

uint8_t expectedDirect(unsigned v, int bits, bool inverted)
{
    // Below 8 bits the largest value must reach 255, and 1, 3 and 15 all divide 255, so the
    // division is exact: 2 at 2 bits gives 170, or 85 inverted. At 16 bits only the high byte
    // counts, and inverting after the shift gives the same byte as inverting before it.
    unsigned x = bits == 16 ? (v >> 8) : bits == 8 ? v : v * 255 / ((1u << bits) - 1);
    return static_cast<uint8_t>(inverted ? 255 - x : x);
}

struct LayoutCase {
    const char* name;
    int bits;
    const char* space; // DeviceGray, DeviceRGB, DeviceCMYK or Indexed (over RGB)
    bool inverted; // a decode array [1 0 ...] (for Indexed: [max 0])
};

class RawSampleLayouts : public ::testing::TestWithParam<LayoutCase> { };

TEST_P(RawSampleLayouts, ReadIntoEightBitPixels)
{
    const LayoutCase& c = GetParam();
    // Seven pixels of 1, 2 or 4 bit gray end in the middle of a byte, so each row has padding bits
    // that the reader must skip.
    const int w = 7, h = 5;
    bool indexed = std::string(c.space) == "Indexed";
    int components = indexed                                ? 1
                     : std::string(c.space) == "DeviceGray" ? 1
                     : std::string(c.space) == "DeviceRGB"  ? 3
                                                            : 4;
    SampleLayout layout;
    layout.bitsPerComponent = c.bits;
    unsigned max = c.bits == 16 ? 65535 : (1u << c.bits) - 1;
    // Eleven palette entries: higher indexes take the last one.
    const uint32_t entries = 11;
    std::string lookup;
    // The three bytes of an entry follow different rules, so a swapped component or a wrong entry
    // shows. Entry 10, the last one, is 200, 245, 31.
    for (uint32_t k = 0; k < entries; ++k) {
        lookup.push_back(static_cast<char>(k * 20));
        lookup.push_back(static_cast<char>(255 - k));
        lookup.push_back(static_cast<char>(k * 3 + 1));
    }
    if (c.inverted) {
        for (int k = 0; k < components; ++k) {
            // An Indexed decode maps to index numbers, not to 0..1, so its upper end is the
            // largest index: 15 at 4 bits. At 16 bits the index is the high byte alone, hence 255.
            layout.decode.push_back(indexed ? (c.bits == 16 ? 255 : max) : 1);
            layout.decode.push_back(0);
        }
    }
    std::string samples = sldctest::patternSamples(w, h, components, c.bits);
    std::string out = readAndWrite(samples, w, h, indexed ? "DeviceRGB" : c.space, components,
                                   indexed ? lookup : std::string(), entries, layout, indexed ? 3 : components);
    int outComponents = indexed ? 3 : components;
    // Checked first because the loops below index into out.
    ASSERT_EQ(out.size(), static_cast<size_t>(w * h * outComponents));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < outComponents; ++k) {
                uint8_t expected;
                if (indexed) {
                    unsigned v = patternValue(x, y, 0, c.bits);
                    if (c.bits == 16)
                        v >>= 8;
                    unsigned top = c.bits == 16 ? 255 : max;
                    // Inverting has to come before the clamp to the last entry: at 4 bits a raw 13
                    // becomes 2 and stays there, while clamping first would turn it into 10 and
                    // then 5.
                    if (c.inverted)
                        v = top - v;
                    unsigned index = v < entries ? v : entries - 1;
                    expected = static_cast<uint8_t>(lookup[index * 3 + k]);
                } else {
                    expected = expectedDirect(patternValue(x, y, k, c.bits), c.bits, c.inverted);
                }
                ASSERT_EQ(static_cast<uint8_t>(out[(y * w + x) * outComponents + k]), expected)
                    << "x " << x << " y " << y << " component " << k;
            }
}

std::vector<LayoutCase> allLayouts()
{
    static const char* spaces[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Indexed"};
    static const int bits[] = {1, 2, 4, 8, 16};
    static std::vector<std::string> names;
    std::vector<LayoutCase> cases;
    // The cases hold pointers into names, so the vector is static and gets room for 4 * 5 * 2 = 40
    // names up front; a reallocation would move the strings and could leave earlier pointers
    // dangling.
    names.reserve(40);
    for (const char* s : spaces)
        for (int b : bits)
            for (bool inv : {false, true}) {
                names.push_back(std::string(s) + std::to_string(b) + (inv ? "Decode" : ""));
                cases.push_back(LayoutCase{names.back().c_str(), b, s, inv});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(All, RawSampleLayouts, ::testing::ValuesIn(allLayouts()),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

TEST(PDFFastImage, RowsAreWrittenWithoutTheBufferPadding)
{
    // Each row is 3 * 3 = 9 bytes, which the image may pad in memory, so the stride is only
    // checked as a lower bound. The bytes 1 to 18 all differ, so a shifted row would be seen.
    std::string samples;
    for (int i = 0; i < 18; ++i)
        samples.push_back(static_cast<char>(i + 1));
    EXPECT_EQ(readAndWrite(samples, 3, 2, "DeviceRGB", 3, "", 0, SampleLayout(), 3), samples);
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
    FastImage image(in, 3, 2, "DeviceRGB", 3, nullptr, 0);
    EXPECT_GE(image.rowStride(), 9);
    EXPECT_EQ(image.bitsPerComponent(), 8);
    EXPECT_TRUE(image.complete());
}

TEST(PDFFastImage, IndexedLookupsBecomeDirectColour)
{
    // The length is given because the first index is a zero byte, which would otherwise end the
    // literal.
    std::string rgb =
        readAndWrite(std::string("\0\1", 2), 2, 1, "DeviceRGB", 1, "\x10\x20\x30\x40\x50\x60", 2, SampleLayout(), 3);
    EXPECT_EQ(rgb, "\x10\x20\x30\x40\x50\x60");
    // Entries are four bytes wide here, and the indexes come in reverse order, so the second entry
    // must be written first.
    std::string cmyk = readAndWrite(std::string("\1\0", 2), 2, 1, "DeviceCMYK", 1, "\x01\x02\x03\x04\x05\x06\x07\x08",
                                    2, SampleLayout(), 4);
    EXPECT_EQ(cmyk, "\x05\x06\x07\x08\x01\x02\x03\x04");
    // An index past the table takes its last entry.
    EXPECT_EQ(readAndWrite("\xff", 1, 1, "DeviceRGB", 1, "\x10\x20\x30\x40\x50\x60", 2, SampleLayout(), 3),
              "\x40\x50\x60");
}

TEST(PDFFastImage, ShortInputKeepsTheRestEmpty)
{
    // Five bytes fill two rows of two and half of the third. The partial row is dropped whole, so
    // its one sample comes out as zero as well.
    std::string samples(5, '\x7f');
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
    FastImage image(in, 2, 3, "DeviceGray", 1, nullptr, 0);
    EXPECT_FALSE(image.complete());
    StringOutputStream out;
    image.writePDFImage(out, 1);
    EXPECT_EQ(out.bytes, std::string("\x7f\x7f\x7f\x7f\0\0", 6));
}

TEST(PDFFastImage, ResamplingKeepsTheSizeOrShrinks)
{
    // A flat image stays flat when neighbouring samples are averaged, so the reduced pixels can be
    // compared exactly.
    std::string samples(16, '\x40');
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
    FastImage image(in, 4, 4, "DeviceGray", 1, nullptr, 0);
    EXPECT_DOUBLE_EQ(FastImage::calculateScaleFactor(4, 4), 1.0);
    image.resample(4, 4);
    EXPECT_EQ(image.width(), 4);
    image.resample(2, 2);
    EXPECT_EQ(image.width(), 2);
    EXPECT_EQ(image.height(), 2);
    StringOutputStream out;
    image.writePDFImage(out, 1);
    EXPECT_EQ(out.bytes, std::string(4, '\x40'));
    // The limit is the current size, not the size first read: after the step to 2 x 2, a request
    // for 3 x 3 would enlarge the image.
    EXPECT_THROW(image.resample(3, 3), Exception);
}

TEST(PDFFastImage, HeightZeroWritesNothingAndBadLayoutsAreRefused)
{
    MemoryInputStream empty(nullptr, 0);
    FastImage nothing;
    StringOutputStream out;
    nothing.writePDFImage(out, 3);
    EXPECT_TRUE(out.bytes.empty());
    SampleLayout three;
    three.bitsPerComponent = 3;
    EXPECT_THROW(FastImage(empty, 1, 1, "DeviceGray", 1, nullptr, 0, three), Exception);
    EXPECT_THROW(FastImage(empty, 1, 1, "DeviceN", 2, nullptr, 0), Exception);
    EXPECT_THROW(FastImage(empty, 1, 1, "Lab", 3, nullptr, 0), Exception);
    // The pixels would take 3 * 2^40 bytes; the constructor has to answer with an Exception, not
    // with a failed allocation.
    EXPECT_THROW(FastImage(empty, 1 << 20, 1 << 20, "DeviceRGB", 3, nullptr, 0), Exception);
    EXPECT_THROW(FastImage(empty, -5, 2, "DeviceRGB", 3, nullptr, 0), Exception);
    // A palette without entries has no last entry to fall back on for high indexes.
    EXPECT_THROW(FastImage(empty, 1, 1, "DeviceRGB", 1, reinterpret_cast<const uint8_t*>("abc"), 0), Exception);
}

TEST(PDFFastImage, SubByteExpansion)
{
    uint8_t out[8];
    // 0xA5 is 10100101, read from the highest bit down. The last argument counts samples, not
    // bytes, and the values are unpacked without scaling to 255, as palette indexes need.
    const uint8_t one = 0xA5;
    SDPDFNS::expand1To8Bit(&one, out, 8);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1}));
    SDPDFNS::expand4To8Bit(&one, out, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{0xA, 0x5}));
}

} // namespace
