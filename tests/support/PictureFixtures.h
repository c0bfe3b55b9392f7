// Pictures made in the tests (PNG of photo-like or diagram-like content, and JPEG of them) and
// probes of what a written package holds: picture sizes and entry names.
#pragma once

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZipBuilder.h"
#include "base/Stream.h"
#include "base/TempFile.h"
#include "image/RasterImage.h"

namespace sldctest {

inline void putUint32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

inline std::string pngChunkOf(const std::string& type, const std::string& data)
{
    std::string chunk;
    putUint32(chunk, static_cast<uint32_t>(data.size()));
    std::string body = type + data;
    chunk += body;
    putUint32(chunk, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    return chunk;
}

// A PNG of 8-bit RGB rows, each led by its filter byte.
// 192 bytes: a 16000 x 16000 RGB TIFF directory over one strip, in a compression no
// reader knows, as a hostile document may carry it.
inline std::string tiffClaimingUnknownCompression()
{
    auto le16 = [](uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    auto le32 = [&](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    struct Tag {
        uint16_t tag, type;
        uint32_t value;
    } tags[] = {{256, 4, 16000}, {257, 4, 16000}, {258, 3, 8},     {259, 3, 34999}, {262, 3, 2},
                {273, 4, 138},   {277, 3, 3},     {278, 4, 16000}, {279, 4, 54},    {284, 3, 1}};
    std::string out = std::string("II*\0", 4) + le32(8) + le16(10);
    for (const Tag& t : tags)
        out += le16(t.tag) + le16(t.type) + le32(1) + (t.type == 3 ? le16(t.value) + le16(0) : le32(t.value));
    out += le32(0);
    return out + std::string(192 - out.size(), '\x55');
}

inline std::string pngOfRows(int width, int height, const std::string& raw)
{
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                  9) != Z_OK)
        throw std::runtime_error("deflate");
    packed.resize(size);
    std::string header;
    putUint32(header, static_cast<uint32_t>(width));
    putUint32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunkOf("IHDR", header) + pngChunkOf("IDAT", packed) +
           pngChunkOf("IEND", "");
}

// A diagram-like RGB picture: flat blocks and rings of a few colours.
inline std::string diagramPNG(int width, int height)
{
    static const unsigned char colours[][3] = {
        {250, 250, 250}, {31, 119, 180}, {255, 127, 14}, {44, 160, 44}, {214, 39, 40}};
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            int bar = x * 5 / width;
            bool inBar = y > height - (bar + 1) * height / 6;
            int dx = x - width * 3 / 4, dy = y - height / 4;
            int ring = (dx * dx + dy * dy) / (width * width / 100 + 1);
            int index = inBar ? 1 + bar % 4 : (ring < 4 && ring % 2 == 0 ? 4 : 0);
            raw.append(reinterpret_cast<const char*>(colours[index]), 3);
        }
    }
    return pngOfRows(width, height, raw);
}

// An opaque RGB picture of soft waves over gradients with a little grain, which a PNG
// holds poorly; the waves are the structure a look at the page sees.
inline std::string photoPNG(int width, int height, uint32_t seed = 1)
{
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    uint32_t state = seed * 2654435761u + 12345u;
    const double fx = 6.2831853 * (3 + seed % 4) / width, fy = 6.2831853 * (2 + seed % 3) / height;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            int grain = static_cast<int>((state >> 24) % 3) - 1;
            int wave = static_cast<int>(55 * std::sin(fx * x + seed) * std::cos(fy * y));
            int r = 40 + 150 * x / width + wave + grain, g = 60 + 130 * y / height - wave + grain,
                b = 180 - 100 * (x + y) / (width + height) + wave / 2 + grain;
            for (int c : {r, g, b})
                raw.push_back(static_cast<char>(c < 0 ? 0 : c > 255 ? 255 : c));
        }
    }
    return pngOfRows(width, height, raw);
}

// The PNG picture as the engine's own JPEG writer encodes it.
inline std::string jpegOf(const std::string& png)
{
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(png.data()), png.size());
    RasterImage image(in, RasterImage::RIF_PNG, false);
    TempFile file(true, false);
    image.write(file, RasterImage::RIF_JPEG);
    std::string bytes(static_cast<size_t>(file.size()), '\0');
    TempFileInputStream back(file);
    if (bytes.empty() || back.read(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size()) != bytes.size())
        throw std::runtime_error("the JPEG writer wrote nothing");
    return bytes;
}

struct PictureSize {
    int width = 0;
    int height = 0;
    std::string kind;
};

// Width and height from a PNG header or a JPEG frame header.
inline PictureSize pictureSize(const std::string& bytes)
{
    auto be16 = [&](size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
    };
    PictureSize size;
    if (bytes.size() > 24 && bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) == 0) {
        size.kind = "png";
        size.width = (be16(16) << 16) | be16(18);
        size.height = (be16(20) << 16) | be16(22);
        return size;
    }
    if (bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8) {
        size.kind = "jpeg";
        size_t at = 2;
        while (at + 9 < bytes.size()) {
            if (static_cast<unsigned char>(bytes[at]) != 0xFF) {
                ++at;
                continue;
            }
            int marker = static_cast<unsigned char>(bytes[at + 1]);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                size.height = be16(at + 5);
                size.width = be16(at + 7);
                return size;
            }
            at += 2 + be16(at + 2);
        }
    }
    return size;
}

// Every entry name of a written package.
inline std::vector<std::string> entryNames(const std::string& path)
{
    std::vector<std::string> names;
    for (const ZipDirectoryRecord& record : readZipDirectory(path))
        names.push_back(record.name);
    return names;
}

inline bool hasEntry(const std::string& path, const std::string& name)
{
    for (const std::string& entry : entryNames(path))
        if (entry == name)
            return true;
    return false;
}

} // namespace sldctest
