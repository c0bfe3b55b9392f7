/*
 * Makes picture files byte by byte, runs FastImage over them and brings results into a form that
 * tests can compare. The PNG, BMP, JPEG marker and ICC builders write fields directly, so a test
 * can ask for unusual or broken input. Decoded pictures go through toRGBA() and can then be held
 * against magickRGBA() with maxDifference(). The functions share no state; the two that call
 * ImageMagick need its convert program at a fixed path.
 */
#include "ImageTestSupport.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "TestSupport.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"

namespace imgtest {

std::unique_ptr<FastImage> decode(const std::string& bytes, RasterImageFormat::ImageFormat format, bool preserve)
{
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return std::unique_ptr<FastImage>(new FastImage(in, format, preserve));
}

std::unique_ptr<FastImage> decodeFile(const std::string& path, RasterImageFormat::ImageFormat format, bool preserve)
{
    FileInputStream in(toUTF32(path));
    return std::unique_ptr<FastImage>(new FastImage(in, format, preserve));
}

std::string encode(FastImage& image, RasterImageFormat::ImageFormat format)
{
    StringOutputStream out;
    image.write(out, format);
    return out.bytes;
}

std::string failureOf(const std::function<void()>& call)
{
    // Handlers are tried from top to bottom and the first match wins, so a derived type has to
    // stand above its base. Moving a general handler up would hide the more telling names below
    // it.
    try {
        call();
    } catch (const CMYKJpegNotSupportedException&) {
        return "<CMYKJpegNotSupportedException>";
    } catch (const RasterImageException& e) {
        // A codec failure: its text.
        return e.detail() ? toUTF8(e.detail()->description()) : "<RasterImageException>";
    } catch (const FatalImageException&) {
        return "<FatalImageException>";
    } catch (const Exception&) {
        return "<Exception>";
    } catch (const std::exception&) {
        return "<std::exception>";
    } catch (...) {
        return "<unknown>";
    }
    return "";
}

std::vector<uint8_t> toRGBA(const FastImage& image)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(image.width() * image.height() * 4));
    for (int64_t y = 0; y < image.height(); ++y) {
        for (int64_t x = 0; x < image.width(); ++x) {
            // Opaque black is the starting value, and it stays for a palette index past the end
            // and for a layout that the switch doesn't know.
            uint8_t p[4] = {0, 0, 0, 255};
            if (image.colourType() == ColourType::CT_PALETTE) {
                uint8_t index = image.indices()[y * image.rowStride() + x];
                if (index < image.paletteCount())
                    std::memcpy(p, reinterpret_cast<const uint8_t*>(&image.palette()[index]), 4);
            } else {
                const uint8_t* s = image.image() + y * image.rowStride();
                switch (image.colourType()) {
                case ColourType::CT_GREY:
                    p[0] = p[1] = p[2] = s[x];
                    break;
                case ColourType::CT_RGB:
                    std::memcpy(p, s + 3 * x, 3);
                    break;
                // Grey with alpha is read as four bytes a pixel, just like RGBA, not as a two-byte
                // pair.
                case ColourType::CT_GREYA:
                case ColourType::CT_RGBA:
                    std::memcpy(p, s + 4 * x, 4);
                    break;
                default:
                    break;
                }
                // The key colour turns a matching pixel fully transparent. Grey pictures compare
                // their sample with key[3]; the others compare red, green and blue with key[0] to
                // key[2]. Palette pictures skip this, since their alpha comes from the palette
                // entry.
                if (image.hasTransparentColour()) {
                    const uint8_t* key = image.transparentColour();
                    bool match = image.colourType() == ColourType::CT_GREY
                                     ? s[x] == key[3]
                                     : (p[0] == key[0] && p[1] == key[1] && p[2] == key[2]);
                    if (match)
                        p[3] = 0;
                }
            }
            out.insert(out.end(), p, p + 4);
        }
    }
    return out;
}

// Gives the largest difference between bytes at the same place. Unequal sizes give 1000, above the
// 255 that two bytes can differ by, so they fail any sensible tolerance. Two empty vectors give 0.
int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (d > worst)
            worst = d;
    }
    return worst;
}

bool haveTool(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

bool magick(const std::string& arguments)
{
    return sldctest::runCommand("/usr/bin/convert " + arguments + " 2>/dev/null") == 0;
}

// The [0] after the path picks the first frame, so a file with several doesn't yield several
// pictures in a row. A failed run gives an empty vector.
std::vector<uint8_t> magickRGBA(const std::string& path)
{
    std::string out;
    if (sldctest::runCommand("/usr/bin/convert " + sldctest::shellQuote(path) + "[0] -depth 8 rgba:- 2>/dev/null",
                             &out) != 0)
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

namespace {

// High byte first, as PNG wants its numbers; the le16() and le32() helpers below serve BMP, which
// stores the low byte first.
void put32(std::string& s, uint32_t v)
{
    s.push_back(char(v >> 24));
    s.push_back(char(v >> 16));
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}

void le16(std::string& s, uint16_t v)
{
    s.push_back(char(v));
    s.push_back(char(v >> 8));
}

void le32(std::string& s, uint32_t v)
{
    le16(s, uint16_t(v));
    le16(s, uint16_t(v >> 16));
}

// Samples per pixel for the PNG colour types: grey, RGB, palette index, grey with alpha, RGBA.
// Another number counts as one channel, so a test can still write a header with an invalid type.
int channelsOf(int colourType)
{
    switch (colourType) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    case 6:
        return 4;
    }
    return 1;
}

// One filtered (filter 0) row of the given pixels.
void appendRow(std::string& raw, const std::vector<uint16_t>& samples, int width, int channels, int depth, int y,
               int x0, int dx)
{
    // A PNG row starts with its filter byte; 0 means that the samples follow unchanged.
    raw.push_back(0);
    int bits = 0;
    unsigned acc = 0;
    for (int x = x0; x < width; x += dx) {
        for (int c = 0; c < channels; ++c) {
            uint16_t v = samples[(size_t(y) * width + x) * channels + c];
            if (depth == 16) {
                raw.push_back(char(v >> 8));
                raw.push_back(char(v));
            } else if (depth == 8) {
                raw.push_back(char(v));
            } else {
                // Depths 1, 2 and 4 pack samples from the high bit down. At depth 2 the samples 1,
                // 2, 3, 0 become 01 10 11 00, or 0x6C. These depths divide 8, so bits reaches 8
                // exactly and no sample straddles two bytes.
                acc = (acc << depth) | (v & ((1u << depth) - 1));
                bits += depth;
                if (bits == 8) {
                    raw.push_back(char(acc));
                    acc = 0;
                    bits = 0;
                }
            }
        }
    }
    // A part-filled last byte is moved up to the high bits: three 1-bit samples 1, 0, 1 give 0xA0.
    // The next row then starts on a whole byte.
    if (bits > 0)
        raw.push_back(char(acc << (8 - bits)));
}

} // namespace

std::string pngChunk(const std::string& type, const std::string& data)
{
    std::string s;
    // The length counts the data alone, while the CRC at the end covers the type and the data.
    put32(s, uint32_t(data.size()));
    std::string body = type + data;
    s += body;
    put32(s, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    return s;
}

std::string makePNG(int width, int height, int depth, int colourType, const std::vector<uint16_t>& samples,
                    bool interlace, const std::vector<Chunk>& before, const std::vector<Chunk>& after)
{
    int channels = channelsOf(colourType);
    // appendRow() indexes the samples without a check, so the count has to be right before it
    // runs.
    if (samples.size() != size_t(width) * height * channels)
        throw std::runtime_error("makePNG: wrong sample count");
    std::string raw;
    if (!interlace) {
        for (int y = 0; y < height; ++y)
            appendRow(raw, samples, width, channels, depth, y, 0, 1);
    } else {
        // The seven Adam7 passes as first column, first row, column step and row step.
        const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : pass) {
            // A pass without columns must add nothing, not even filter bytes. In a picture 4 wide
            // the second pass starts at column 4 and is left out. A pass without rows needs no
            // test, as its loop doesn't run.
            if (p[0] >= width)
                continue;
            for (int y = p[1]; y < height; y += p[3])
                appendRow(raw, samples, width, channels, depth, y, p[0], p[2]);
        }
    }
    // compressBound() gives room for the worst case; compress2() then sets size to the bytes used,
    // and the string is cut to that.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    packed.resize(size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(ihdr, uint32_t(width));
    put32(ihdr, uint32_t(height));
    ihdr.push_back(char(depth));
    ihdr.push_back(char(colourType));
    // Compression method and filter method, both 0, come before the interlace byte.
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(interlace ? 1 : 0);
    png += pngChunk("IHDR", ihdr);
    for (const Chunk& c : before)
        png += pngChunk(c.type, c.data);
    png += pngChunk("IDAT", packed);
    for (const Chunk& c : after)
        png += pngChunk(c.type, c.data);
    png += pngChunk("IEND", "");
    return png;
}

std::string iccpChunk(const std::string& name, const std::string& profile)
{
    uLongf size = compressBound(uLong(profile.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(profile.data()),
              uLong(profile.size()), 9);
    packed.resize(size);
    // The first zero ends the name and the second is the compression method, so the name itself
    // must hold no zero byte.
    return name + std::string(1, '\0') + std::string(1, '\0') + packed;
}

std::vector<Chunk> pngChunks(const std::string& png)
{
    std::vector<Chunk> chunks;
    // Starts after the 8-byte signature. A chunk takes 12 bytes besides its data: length, type and
    // CRC. The CRC is not checked, and a chunk that runs past the end stops the list.
    size_t p = 8;
    while (p + 12 <= png.size()) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(png.data()) + p;
        uint32_t length = (uint32_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        if (p + 12 + length > png.size())
            break;
        chunks.push_back({png.substr(p + 4, 4), png.substr(p + 8, length)});
        p += 12 + length;
    }
    return chunks;
}

std::vector<Marker> jpegMarkers(const std::string& jpeg)
{
    std::vector<Marker> markers;
    // Starts after the two-byte start-of-image marker, which has no length field.
    size_t p = 2;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(jpeg.data());
    while (p + 4 <= jpeg.size() && b[p] == 0xFF) {
        int code = b[p + 1];
        // The length includes its own two bytes, so a value of 6 means 4 bytes of data and
        // anything under 2 is malformed.
        size_t length = (size_t(b[p + 2]) << 8) | b[p + 3];
        if (length < 2 || p + 2 + length > jpeg.size())
            break;
        markers.push_back({code, jpeg.substr(p + 4, length - 2)});
        // The scan header is kept as the last entry. Coded picture data follows it, which can't be
        // walked as markers.
        if (code == 0xDA)
            break;
        p += 2 + length;
    }
    return markers;
}

std::string insertJpegMarker(const std::string& jpeg, int code, const std::string& data)
{
    std::string marker;
    marker.push_back(char(0xFF));
    marker.push_back(char(code));
    // Two bytes hold this length, so data can be at most 65533 bytes. The new marker goes right
    // after start-of-image, ahead of the existing ones.
    size_t length = data.size() + 2;
    marker.push_back(char(length >> 8));
    marker.push_back(char(length));
    marker += data;
    return jpeg.substr(0, 2) + marker + jpeg.substr(2);
}

std::string minimalICC(const std::string& colourSpace)
{
    // Header, a tag table of one white point tag, its data and filler: 256 bytes.
    // (libpng refuses profiles whose compressed form is very short.)
    std::string h(256, '\0');
    // A fixed seed gives the same filler on each run. It starts at 164, where the white point data
    // ends (144 + 20), and is noisy so that it hardly compresses.
    uint32_t seed = 12345;
    for (size_t i = 164; i < h.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        h[i] = char(seed >> 24);
    }
    auto set32 = [&](size_t at, uint32_t v) {
        h[at] = char(v >> 24);
        h[at + 1] = char(v >> 16);
        h[at + 2] = char(v >> 8);
        h[at + 3] = char(v);
    };
    set32(0, 256);
    set32(8, 0x02100000);
    h.replace(12, 4, "mntr");
    // colourSpace must be four characters long; another length would shift all the fields after
    // it.
    h.replace(16, 4, colourSpace);
    h.replace(20, 4, "XYZ ");
    h.replace(36, 4, "acsp");
    set32(68, 0x0000F6D6); // D50
    set32(72, 0x00010000);
    set32(76, 0x0000D32D);
    set32(128, 1);
    h.replace(132, 4, "wtpt");
    // The tag's data lies at offset 144 and takes 20 bytes: type, four zero bytes and three 16.16
    // fixed-point numbers. 0x00010000 is 1.0 and 0x0000F6D6 about 0.964.
    set32(136, 144);
    set32(140, 20);
    h.replace(144, 4, "XYZ ");
    set32(152, 0x0000F6D6);
    set32(156, 0x00010000);
    set32(160, 0x0000D32D);
    return h;
}

std::string makeBMP(const BmpSpec& spec)
{
    std::string info;
    le32(info, spec.headerSize);
    // The 12-byte header has 16-bit sides and ends after the bit count. The longer form has 40
    // bytes of fields and is filled with zeros up to headerSize.
    if (spec.headerSize == 12) {
        le16(info, uint16_t(spec.width));
        le16(info, uint16_t(spec.height));
        le16(info, 1);
        le16(info, spec.bitCount);
    } else {
        le32(info, uint32_t(spec.width));
        le32(info, uint32_t(spec.height));
        le16(info, 1);
        le16(info, spec.bitCount);
        le32(info, spec.compression);
        le32(info, spec.sizeImage);
        le32(info, 2835);
        le32(info, 2835);
        le32(info, spec.clrUsed);
        le32(info, 0);
        while (info.size() < spec.headerSize)
            info.push_back(0);
    }
    std::string table;
    for (uint32_t entry : spec.palette) {
        table.push_back(char(entry));
        table.push_back(char(entry >> 8));
        table.push_back(char(entry >> 16));
        // Palette entries take three bytes with the 12-byte header and four with the others.
        if (spec.headerSize != 12)
            table.push_back(char(entry >> 24));
    }
    std::string pixels;
    for (const std::string& row : spec.rows) {
        pixels += row;
        // pixels starts empty and is a multiple of 4 after each row, so testing the total pads the
        // row just added: 5 bytes become 8.
        while (pixels.size() % 4)
            pixels.push_back(0);
    }
    // The file header takes 14 bytes. With a 40-byte info header and two 4-byte palette entries
    // the pixels start at 62.
    uint32_t offset = uint32_t(14 + info.size() + table.size());
    std::string file = "BM";
    le32(file, uint32_t(offset + pixels.size()));
    le32(file, 0);
    // The sum is made in 64 bits with a sign, so the delta may be negative. The file size above
    // keeps the true offset.
    le32(file, uint32_t(int64_t(offset) + spec.pixelOffsetDelta));
    return file + info + table + pixels;
}

} // namespace imgtest
