// The memory a picture may hold while it is optimised, told from its header.
#include <gtest/gtest.h>

#include <string>

#include "base/Stream.h"
#include "image/PictureFootprint.h"

namespace {

// Builds image headers by hand and checks the pixel count and memory footprint that
// PictureFootprint derives from them. The header builders join integers written by be and le,
// which emit the low bytes of a value in big-endian or little-endian order and drop any higher
// ones. The finished string goes through pixelsOf or bytesOf, which wrap it in a memory stream,
// and two tables of cases compare the answers. No image data follows the headers, so only header
// fields and, for metafiles, the input length can decide a result.
std::string be(uint32_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

std::string le(uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

std::string pngHeader(uint32_t width, uint32_t height)
{
    // The chunk type sits at offset 12, the width at 16 and the height at 20, and the tests cut
    // and patch the string at these offsets. The explicit length 5 keeps the zero bytes, at which
    // a plain literal would end.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(width, 4) + be(height, 4) +
           std::string("\x08\x02\x00\x00\x00", 5);
}

// Start of image, an application segment of the given length, a frame header.
std::string jpegHeader(uint8_t frame, uint32_t width, uint32_t height, uint32_t appBytes = 16)
{
    // A segment length counts its own two bytes, hence appBytes + 2, which must fit 16 bits. The
    // extra 0xFF bytes are padding before a marker, and the 0xC4 segment is a Huffman table, not a
    // frame, though its code lies near the frame codes. Height comes before width.
    return std::string("\xFF\xD8\xFF\xE1", 4) + be(appBytes + 2, 2) + std::string(appBytes, 'x') +
           std::string("\xFF\xFF", 2) + std::string("\xFF\xC4", 2) + be(4, 2) + "hh" + "\xFF" + char(frame) +
           be(17, 2) + "\x08" + be(height, 2) + be(width, 2) + std::string(12, '\0');
}

std::string bmpInfoHeader(int32_t width, int32_t height)
{
    // A negative height, which marks rows stored top down, is written as two's complement: -100
    // becomes 0xFFFFFF9C.
    return "BM" + le(0, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(uint32_t(width), 4) + le(uint32_t(height), 4) +
           std::string(28, '\0');
}

std::string bmpCoreHeader(uint16_t width, uint16_t height)
{
    // Pixel data would start at 26, the 14-byte file header plus this 12-byte one, whose
    // dimensions have only 16 bits.
    return "BM" + le(0, 4) + le(0, 4) + le(26, 4) + le(12, 4) + le(width, 2) + le(height, 2) + le(1, 2) + le(24, 2);
}

std::string tiffHeader(bool little, uint32_t width, uint32_t height, bool longWidth)
{
    auto u16 = [little](uint32_t v) { return little ? le(v, 2) : be(v, 2); };
    auto u32 = [little](uint32_t v) { return little ? le(v, 4) : be(v, 4); };
    std::string out = std::string(little ? "II" : "MM") + u16(42) + u32(8) + u16(3);
    out += u16(254) + u16(4) + u32(1) + u32(0);
    // A short value fills the first two bytes of the four-byte field in either byte order, so the
    // padding follows it. A width of 70000 needs the long form.
    out += u16(256) + u16(longWidth ? 4 : 3) + u32(1) + (longWidth ? u32(width) : u16(width) + u16(0));
    out += u16(257) + u16(3) + u32(1) + u16(height) + u16(0);
    return out + u32(0);
}

uint64_t pixelsOf(OPTImageFormat format, const std::string& bytes)
{
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return PictureFootprint::pixels(format, in);
}

uint64_t bytesOf(OPTImageFormat format, const std::string& bytes)
{
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return PictureFootprint::bytes(format, in, bytes.size());
}

} // namespace

TEST(PictureFootprint, PixelsFromTheHeader)
{
    struct Case {
        const char* what;
        OPTImageFormat format;
        std::string bytes;
        uint64_t pixels;
    } cases[] = {
        {"PNG", optfmt_PNG, pngHeader(640, 480), 640u * 480},
        {"PNG cut short", optfmt_PNG, pngHeader(640, 480).substr(0, 20), 0},
        {"PNG without its header chunk", optfmt_PNG, pngHeader(640, 480).replace(12, 4, "IDAT"), 0},
        {"baseline JPEG after other segments", optfmt_JPG, jpegHeader(0xC0, 1024, 768), 1024u * 768},
        {"progressive JPEG", optfmt_JPG, jpegHeader(0xC2, 300, 200), 300u * 200},
        {"JPEG behind a large segment", optfmt_JPG, jpegHeader(0xC0, 64, 48, 60000), 64u * 48},
        {"JPEG without a frame", optfmt_JPG, std::string("\xFF\xD8\xFF\xD9", 4), 0},
        {"not a JPEG", optfmt_JPG, pngHeader(10, 10), 0},
        {"BMP", optfmt_BMP, bmpInfoHeader(200, 100), 200u * 100},
        {"BMP stored top down", optfmt_BMP, bmpInfoHeader(200, -100), 200u * 100},
        {"BMP with the old header", optfmt_BMPA, bmpCoreHeader(30, 20), 600},
        {"TIFF little-endian", optfmt_TIF, tiffHeader(true, 70000, 10, true), 700000},
        {"TIFF big-endian", optfmt_TIF, tiffHeader(false, 500, 400, false), 200000},
        {"TIFF cut in its directory", optfmt_TIF, tiffHeader(true, 500, 400, false).substr(0, 24), 0},
        {"metafile", optfmt_EMF, std::string(100, '\0'), 0},
    };
    // Zero stands for a size that could not be told. The TIFF cut at 24 bytes, for example, ends
    // just after the tag of its width entry.
    for (const Case& c : cases)
        EXPECT_EQ(pixelsOf(c.format, c.bytes), c.pixels) << c.what;
}

TEST(PictureFootprint, BytesWithinTheBudget)
{
    const uint64_t kBudget = PictureFootprint::kBudgetBytes;
    struct Case {
        const char* what;
        OPTImageFormat format;
        std::string bytes;
        uint64_t footprint;
    } cases[] = {
        {"small PNG", optfmt_PNG, pngHeader(100, 50), 100u * 50 * 12},
        {"PNG promising more than the budget", optfmt_PNG, pngHeader(60000, 60000), kBudget},
        {"PNG that cannot be read runs alone", optfmt_PNG, "garbage", kBudget},
        {"metafile by its size", optfmt_WMF, std::string(1000, '\0'), 1000u * 8 * 12},
        {"kind left alone", optfmt_UNKNOWN, "GIF89a", 0},
        {"no format", optfmt_NONE, "", 0},
    };
    // A readable picture counts 12 bytes a pixel, so 100 by 50 gives 60000, capped at the budget.
    // An unreadable PNG takes the whole budget, while an unknown format takes nothing.
    for (const Case& c : cases)
        EXPECT_EQ(bytesOf(c.format, c.bytes), c.footprint) << c.what;
}
