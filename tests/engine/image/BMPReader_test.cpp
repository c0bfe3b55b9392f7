/*
 * Checks BMP decoding at two levels: the row reader alone, then whole pictures decoded into
 * FastImage. spec describes a bitmap, makeBMP turns it into file bytes, and the tests feed these
 * to a BMPReader through a memory stream or to imgtest::decode. With the reader, readHeader comes
 * first and must succeed; geometry, colour table and rows are asked for after it. The reader hands
 * out rows in file order with blue first, while the decoded picture is compared as RGBA from the
 * top row down. The last test takes files written by ImageMagick as an independent reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "base/Stream.h"
#include "image/BMPReader.h"

using imgtest::BmpSpec;
using imgtest::makeBMP;

namespace {

std::vector<std::string> rows(int count, const std::string& row)
{
    return std::vector<std::string>(count, row);
}

// Entry i has the value i in all three channels, so entry 2 is 0x020202 and entry 255 is 0xFFFFFF.
// More than 256 entries would carry from one channel into the next.
std::vector<uint32_t> greyTable(int n)
{
    std::vector<uint32_t> t;
    for (int i = 0; i < n; ++i)
        t.push_back(uint32_t(i) * 0x010101u);
    return t;
}

// The rows are pixel bytes without padding, in file order, and a negative height asks for a
// top-down file. Fields not set here keep the defaults of BmpSpec, and tests change them on the
// result.
BmpSpec spec(int32_t w, int32_t h, uint16_t bits, std::vector<std::string> r, std::vector<uint32_t> palette = {})
{
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bitCount = bits;
    s.rows = std::move(r);
    s.palette = std::move(palette);
    return s;
}

} // namespace

TEST(BMPReader, HeaderGeometryAndRowLayout)
{
    // The height here is the one reported, without the sign that bmp.height may carry. rowBytes is
    // the size of a row as handed out, without padding: width 10 at 1 bit needs 2 bytes, width 3
    // at 4 bits also 2, and width 2 at 32 bits gives 8 with alpha but 6 without.
    struct Case {
        const char* what;
        BmpSpec bmp;
        bool keepAlpha;
        int32_t height;
        bool topDown;
        int bpp;
        int32_t rowBytes;
        uint32_t colours;
    } cases[] = {
        {"24-bit width 3", spec(3, 2, 24, rows(2, std::string(9, 'x'))), false, 2, false, 24, 9, 0},
        {"1-bit width 10", spec(10, 1, 1, rows(1, "ab"), {0, 0xFFFFFF}), false, 1, false, 1, 2, 2},
        {"top-down", spec(2, -3, 24, rows(3, std::string(6, 'x'))), false, 3, true, 24, 6, 0},
        {"32-bit as colour", spec(2, 1, 32, rows(1, std::string(8, 'x'))), false, 1, false, 24, 6, 0},
        {"32-bit with alpha", spec(2, 1, 32, rows(1, std::string(8, 'x'))), true, 1, false, 32, 8, 0},
        {"4-bit", spec(3, 1, 4, rows(1, "ab"), greyTable(16)), false, 1, false, 4, 2, 16},
        {"8-bit", spec(3, 1, 8, rows(1, "abc"), greyTable(256)), false, 1, false, 8, 3, 256},
    };
    for (const Case& c : cases) {
        std::string bytes = makeBMP(c.bmp);
        MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        BMPReader reader(in, c.keepAlpha);
        // ASSERT, because the values and rows below have no meaning after a refused header.
        ASSERT_TRUE(reader.readHeader()) << c.what;
        EXPECT_EQ(reader.width(), c.bmp.width) << c.what;
        EXPECT_EQ(reader.height(), c.height) << c.what;
        EXPECT_EQ(reader.isTopDown(), c.topDown) << c.what;
        EXPECT_EQ(reader.bpp(), c.bpp) << c.what;
        EXPECT_EQ(reader.rowBytes(), c.rowBytes) << c.what;
        EXPECT_EQ(reader.paletteColours(), c.colours) << c.what;
        // The caller supplies the buffer, and rowBytes is all the room that a row may need.
        std::vector<uint8_t> row(size_t(c.rowBytes));
        for (int32_t y = 0; y < c.height; ++y)
            EXPECT_TRUE(reader.readRow(row.data())) << c.what << " row " << y;
        EXPECT_FALSE(reader.readRow(row.data())) << c.what << ": no row after the last";
    }
}

TEST(BMPReader, RowsSkipPaddingAndDropTheFourthByte)
{
    // Width 3 at 24 bits: 9 bytes of pixels and 3 of padding per stored row.
    BmpSpec s = spec(3, 2, 24, {"\x01\x02\x03\x04\x05\x06\x07\x08\x09", "\x11\x12\x13\x14\x15\x16\x17\x18\x19"});
    std::string bytes = makeBMP(s);
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    BMPReader reader(in, false);
    ASSERT_TRUE(reader.readHeader());
    std::vector<uint8_t> row(9);
    ASSERT_TRUE(reader.readRow(row.data()));
    // The second row overwrites the first in the buffer. It starts with 0x11 only if the 3 padding
    // bytes after the first row were skipped.
    ASSERT_TRUE(reader.readRow(row.data()));
    EXPECT_EQ(row[0], 0x11);
    EXPECT_EQ(row[8], 0x19);

    BmpSpec s32 = spec(2, 1, 32, {std::string("\x01\x02\x03\x80\x04\x05\x06\x90", 8)});
    std::string b32 = makeBMP(s32);
    MemoryInputStream in32(reinterpret_cast<const unsigned char*>(b32.data()), b32.size());
    BMPReader r32(in32, false);
    ASSERT_TRUE(r32.readHeader());
    std::vector<uint8_t> px(6);
    ASSERT_TRUE(r32.readRow(px.data()));
    // The 8 stored bytes become 6: 0x80 and 0x90 are left out, and the order blue, green, red
    // stays as stored.
    EXPECT_EQ(px, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(BMPReader, ColourTable)
{
    // Stored blue, green, red: 10 20 30 comes back as red 30, green 20, blue 10.
    BmpSpec s = spec(1, 1, 1, rows(1, "\x80"), {0x302010, 0x0000FF});
    std::string bytes = makeBMP(s);
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    BMPReader reader(in, false);
    ASSERT_TRUE(reader.readHeader());
    // getPalette is given no size, so the caller must have room for paletteColours entries, which
    // is 2 at 1 bit.
    BMP::CompQUAD table[2];
    reader.getPalette(table);
    EXPECT_EQ(table[0].red, 0x30);
    EXPECT_EQ(table[0].green, 0x20);
    EXPECT_EQ(table[0].blue, 0x10);
    EXPECT_EQ(table[1].blue, 0xFF);

    // A core header has 3-byte entries, 256 of them for 8 bits.
    BmpSpec core = spec(2, 1, 8, rows(1, "\x01\xFF"), greyTable(256));
    // 12 bytes is the size of the core header, which has no field for the number of colours, so
    // the count of 256 has to come from the bit depth.
    core.headerSize = 12;
    std::string coreBytes = makeBMP(core);
    MemoryInputStream coreIn(reinterpret_cast<const unsigned char*>(coreBytes.data()), coreBytes.size());
    BMPReader coreReader(coreIn, false);
    ASSERT_TRUE(coreReader.readHeader());
    EXPECT_EQ(coreReader.paletteColours(), 256u);
    std::vector<BMP::CompQUAD> coreTable(256);
    coreReader.getPalette(coreTable.data());
    EXPECT_EQ(coreTable[255].red, 255);
    std::vector<uint8_t> row(2);
    ASSERT_TRUE(coreReader.readRow(row.data()));
    EXPECT_EQ(row[1], 0xFF);

    // A count beyond what the indices can reach reads only the reachable entries.
    BmpSpec huge = spec(1, 1, 1, rows(1, "\x80"), greyTable(2));
    // One bit can only reach entries 0 and 1, so the count of a million must come out as 2. The
    // file holds no more entries than that either.
    huge.clrUsed = 1000000;
    std::string hugeBytes = makeBMP(huge);
    MemoryInputStream hugeIn(reinterpret_cast<const unsigned char*>(hugeBytes.data()), hugeBytes.size());
    BMPReader hugeReader(hugeIn, false);
    ASSERT_TRUE(hugeReader.readHeader());
    EXPECT_EQ(hugeReader.paletteColours(), 2u);
}

TEST(BMPReader, RefusedHeaders)
{
    // The spec is taken by value, so the caller's copy keeps its own compression.
    auto withCompression = [](BmpSpec s, uint32_t compression) {
        s.compression = compression;
        return s;
    };
    BmpSpec v5 = spec(2, 2, 24, rows(2, std::string(6, 'x')));
    // The image size is left unset here, which the long header does not allow. The same bitmap
    // with the size filled in is accepted further down.
    v5.headerSize = 124;
    BmpSpec v5TopDown = v5;
    v5TopDown.height = -2;
    // 16 is the right size for these two rows, so what is refused is the top-down order and not
    // the size.
    v5TopDown.sizeImage = 16;
    BmpSpec earlyPixels = spec(1, 1, 8, rows(1, "\x01"), greyTable(256));
    // The 256 entries of 4 bytes follow 54 bytes of headers and end at 1078. Moving the pixel
    // offset back by 512 gives 566, in the middle of the table.
    earlyPixels.pixelOffsetDelta = -512;
    BmpSpec zeroWidth = spec(0, 1, 24, rows(1, ""));
    BmpSpec negativeWidth = spec(-4, 1, 24, rows(1, std::string(12, 'x')));
    BmpSpec zeroHeight = spec(4, 0, 24, {});
    // 134,217,727 pixels of 24 bits make a row of 3,221,225,448 bits, more than a signed 32-bit
    // number can hold.
    BmpSpec wide = spec(0x7FFFFFF, 1, 24, rows(1, "x"));
    BmpSpec oddHeader = spec(1, 1, 24, rows(1, "xyz"));
    oddHeader.headerSize = 20;
    // Sizes whose products overflow 64 bits: refused before any arithmetic on them.
    BmpSpec hugeLongHeader = spec(0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF, rows(1, "x"));
    hugeLongHeader.headerSize = 124;
    BmpSpec hugeNoImageSize = spec(0x7FFFFFFF, -0x7FFFFFFF, 0xFFFF, rows(1, "x"));
    // The two bit-field rows hold 12 bytes more than their one pixel needs, room for three 4-byte
    // masks. The last two rows cut a good file: 30 bytes end inside the 40-byte info header that
    // starts at 14, and 100 bytes end inside the colour table that starts at 54.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"RLE8", makeBMP(withCompression(spec(1, 1, 8, rows(1, "\x01\x00"), greyTable(256)), 1))},
        {"RLE4", makeBMP(withCompression(spec(1, 1, 4, rows(1, "\x01\x00"), greyTable(16)), 2))},
        {"16-bit", makeBMP(spec(1, 1, 16, rows(1, "xx")))},
        {"16-bit bit fields", makeBMP(withCompression(spec(1, 1, 16, rows(1, std::string(14, 'x'))), 3))},
        {"32-bit bit fields", makeBMP(withCompression(spec(1, 1, 32, rows(1, std::string(16, 'x'))), 3))},
        {"24-bit compressed", makeBMP(withCompression(spec(1, 1, 24, rows(1, "xyz")), 1))},
        {"2-bit", makeBMP(spec(4, 1, 2, rows(1, "x"), greyTable(4)))},
        {"version 5 without image size", makeBMP(v5)},
        {"version 5 top-down", makeBMP(v5TopDown)},
        {"pixel data inside the colour table", makeBMP(earlyPixels)},
        {"width 0", makeBMP(zeroWidth)},
        {"negative width", makeBMP(negativeWidth)},
        {"height 0", makeBMP(zeroHeight)},
        {"row size beyond 32 bits", makeBMP(wide)},
        {"unknown header size", makeBMP(oddHeader)},
        {"overflowing size, long header", makeBMP(hugeLongHeader)},
        {"overflowing size, image size to be computed", makeBMP(hugeNoImageSize)},
        {"not BM", "XY" + makeBMP(spec(1, 1, 24, rows(1, "xyz"))).substr(2)},
        {"short file header", "BM\x10"},
        {"short info header", makeBMP(spec(1, 1, 24, rows(1, "xyz"))).substr(0, 30)},
        {"short colour table", makeBMP(spec(1, 1, 8, rows(1, "\x01"), greyTable(256))).substr(0, 100)},
    };
    for (const Case& c : cases) {
        MemoryInputStream in(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        BMPReader reader(in, false);
        EXPECT_FALSE(reader.readHeader()) << c.what;
    }

    BmpSpec exact = v5;
    // A row of 2 pixels is 6 bytes, padded to 8.
    exact.sizeImage = 16; // 2 rows of 8 stored bytes
    std::string bytes = makeBMP(exact);
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    BMPReader reader(in, false);
    EXPECT_TRUE(reader.readHeader()) << "version 5 with exact image size";

    BmpSpec os2 = spec(2, 1, 24, rows(1, std::string(6, 'x')));
    os2.headerSize = 64;
    std::string os2Bytes = makeBMP(os2);
    MemoryInputStream os2In(reinterpret_cast<const unsigned char*>(os2Bytes.data()), os2Bytes.size());
    BMPReader os2Reader(os2In, false);
    ASSERT_TRUE(os2Reader.readHeader()) << "64-byte header";
    EXPECT_EQ(os2Reader.width(), 2);
}

// Decoding into the picture: palette expansion, channel order and row order.
TEST(FastImageBMP, DecodesEveryDepthInBothRowOrders)
{
    // A 5 x 3 picture of palette indices; index i has colour (i*16, 255 - i*16, i*7).
    const int w = 5, h = 3;
    const int indices[h][w] = {{0, 1, 2, 3, 0}, {1, 1, 0, 2, 3}, {3, 2, 1, 0, 1}};
    // Index 3, for example, is red 48, green 207, blue 21, so the three channels differ and a swap
    // of any two would show.
    auto colour = [](int i) { return std::vector<uint8_t>{uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7)}; };
    std::vector<uint32_t> table;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> c = colour(i);
        // Blue goes in the lowest byte and red in the third, the layout that spec's palettes use.
        table.push_back(uint32_t(c[2]) | (uint32_t(c[1]) << 8) | (uint32_t(c[0]) << 16));
    }
    std::vector<uint8_t> expected;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::vector<uint8_t> c = colour(indices[y][x]);
            expected.insert(expected.end(), {c[0], c[1], c[2], 255});
        }

    for (int bits : {1, 4, 8, 24, 32}) {
        for (bool topDown : {false, true}) {
            std::vector<std::string> stored;
            for (int i = 0; i < h; ++i) {
                // i counts rows as stored and y rows as seen. In a bottom-up file the first stored
                // row is y = 2, the lowest of the picture.
                int y = topDown ? i : h - 1 - i;
                std::string row;
                if (bits == 24 || bits == 32) {
                    for (int x = 0; x < w; ++x) {
                        std::vector<uint8_t> c = colour(bits == 1 ? indices[y][x] % 2 : indices[y][x]);
                        row += char(c[2]);
                        row += char(c[1]);
                        row += char(c[0]);
                        if (bits == 32)
                            row += char(255);
                    }
                } else {
                    int perByte = 8 / bits;
                    // Rounded up to whole bytes: 5 pixels take 1 byte at 1 bit, 3 bytes at 4 bits
                    // and 5 bytes at 8 bits.
                    std::string packed((w + perByte - 1) / perByte, '\0');
                    for (int x = 0; x < w; ++x) {
                        int index = bits == 1 ? indices[y][x] % 2 : indices[y][x];
                        // The leftmost pixel takes the highest bits of its byte. At 4 bits pixel 0
                        // is shifted by 4 and pixel 1 by 0, so indices 2 and 3 side by side pack
                        // to 0x23.
                        packed[x / perByte] =
                            char(packed[x / perByte] | (index << ((perByte - 1 - x % perByte) * bits)));
                    }
                    row = packed;
                }
                stored.push_back(row);
            }
            BmpSpec s = spec(w, topDown ? -h : h, uint16_t(bits), stored);
            if (bits <= 8)
                s.palette = std::vector<uint32_t>(table.begin(), table.begin() + (bits == 1 ? 2 : 4));
            // A count of 0 would stand for a full table of 16 or 256 entries at 4 or 8 bits, but
            // the file holds only 4.
            if (bits <= 8)
                s.clrUsed = bits == 1 ? 2 : 4;
            std::unique_ptr<FastImage> image = imgtest::decode(makeBMP(s), RasterImageFormat::RIF_BMP);
            SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
            ASSERT_EQ(image->width(), w);
            ASSERT_EQ(image->height(), h);
            std::vector<uint8_t> want = expected;
            // One bit has no room for indices 2 and 3, so the stored pictures used the index
            // modulo 2 and the expectation must do the same: the top row 0 1 2 3 0 becomes 0 1 0 1
            // 0. Only three bytes per pixel are copied, which leaves alpha at 255.
            if (bits == 1)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        std::vector<uint8_t> c = colour(indices[y][x] % 2);
                        std::copy(c.begin(), c.end(), want.begin() + (y * w + x) * 4);
                    }
            EXPECT_EQ(imgtest::toRGBA(*image), want);
            if (bits <= 8) {
                EXPECT_EQ(image->colourType(), ColourType::CT_PALETTE);
                EXPECT_EQ(image->bitDepth(), bits);
                // The picture keeps one byte for each index whatever the bit depth says, so a row
                // of 5 pixels at 1 bit has a stride of 5 and not 1.
                EXPECT_EQ(image->rowStride(), w);
            } else {
                EXPECT_EQ(image->colourType(), ColourType::CT_RGB);
                EXPECT_EQ(image->bitDepth(), 8);
            }
        }
    }
}

TEST(FastImageBMP, AlphaIsKeptOnlyWhenAsked)
{
    BmpSpec s = spec(2, 1, 32, {std::string("\x01\x02\x03\x80\x04\x05\x06\x90", 8)});
    std::string bytes = makeBMP(s);
    // The same bytes are decoded under both formats, and only the format asked for decides whether
    // the fourth byte becomes alpha or is replaced by 255.
    std::unique_ptr<FastImage> alpha = imgtest::decode(bytes, RasterImageFormat::RIF_BMP_ALPHA);
    EXPECT_EQ(alpha->colourType(), ColourType::CT_RGBA);
    EXPECT_EQ(imgtest::toRGBA(*alpha), (std::vector<uint8_t>{3, 2, 1, 0x80, 6, 5, 4, 0x90}));
    std::unique_ptr<FastImage> plain = imgtest::decode(bytes, RasterImageFormat::RIF_BMP);
    EXPECT_EQ(plain->colourType(), ColourType::CT_RGB);
    EXPECT_EQ(imgtest::toRGBA(*plain), (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(FastImageBMP, FailuresAreWideTexts)
{
    std::string good = makeBMP(spec(3, 4, 24, rows(4, std::string(9, 'x'))));
    // The pixels use indices 0 and 5, but the table has only two entries, so 5 points past its
    // end.
    BmpSpec shortTable = spec(2, 1, 8, rows(1, std::string("\x00\x05", 2)), greyTable(2));
    shortTable.clrUsed = 2;
    // An empty failure means that decoding succeeds. A stored row of the good file is 9 pixel
    // bytes and 3 of padding, so cutting 4 bytes costs one pixel byte. In the palette row 62 bytes
    // are headers and table, so 66 bytes leave the first of two rows.
    struct Case {
        const char* what;
        std::string bytes;
        std::string failure;
    } cases[] = {
        {"complete", good, ""},
        {"last row cut", good.substr(0, good.size() - 4), "BMP read error"},
        {"no pixel data", good.substr(0, 54), "BMP read error"},
        {"palette rows cut", makeBMP(spec(8, 2, 1, rows(2, "\xAA"), greyTable(2))).substr(0, 66), "BMP read error"},
        {"not a bitmap", "GIF89a", "Not a BMP file"},
        {"empty", "", "Not a BMP file"},
        {"index beyond the table", makeBMP(shortTable), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imgtest::failureOf([&] { imgtest::decode(c.bytes, RasterImageFormat::RIF_BMP); }), c.failure)
            << c.what;

    // An index with no entry shows as opaque black.
    std::unique_ptr<FastImage> image = imgtest::decode(makeBMP(shortTable), RasterImageFormat::RIF_BMP);
    // Index 0 is black in the table itself, so the second pixel is the one that shows the rule.
    EXPECT_EQ(imgtest::toRGBA(*image), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(FastImageBMP, MatchesImageMagickOnItsOwnFiles)
{
    if (!imgtest::haveTool("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    sldctest::ScratchDir dir;
    // The options end with the format prefix that ImageMagick expects directly before the file
    // name.
    struct Case {
        const char* name;
        const char* options;
        ColourType::e type;
    } cases[] = {
        {"b1.bmp", "-colors 2 -type Palette BMP3:", ColourType::CT_PALETTE},
        {"b4.bmp", "-colors 16 -type Palette BMP3:", ColourType::CT_PALETTE},
        {"b8.bmp", "-type Palette BMP3:", ColourType::CT_PALETTE},
        {"b24.bmp", "-type TrueColor BMP3:", ColourType::CT_RGB},
        {"v5.bmp", "-type TrueColor BMP:", ColourType::CT_RGB},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.name);
        std::string options = c.options;
        // The variable holds the position of the last space, which separates the options from the
        // prefix. The prefix is then joined to the quoted path without a space.
        size_t colon = options.rfind(' ');
        std::string prefix = options.substr(colon + 1);
        // At 24 bits a width of 23 gives 69 pixel bytes, padded to 72, so padding is tested on
        // files that makeBMP did not write.
        ASSERT_TRUE(imgtest::magick("-size 23x9 plasma:fractal -seed 4 -depth 8 -compress None " +
                                    options.substr(0, colon) + " " + prefix + sldctest::shellQuote(path)))
            << c.name;
        std::unique_ptr<FastImage> image = imgtest::decodeFile(path, RasterImageFormat::RIF_BMP);
        EXPECT_EQ(image->colourType(), c.type) << c.name;
        // BMP loses nothing, so no difference at all is allowed.
        EXPECT_EQ(imgtest::maxDifference(imgtest::toRGBA(*image), imgtest::magickRGBA(path)), 0) << c.name;
    }
}
