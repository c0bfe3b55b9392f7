// Bilevel bitmaps made in the tests (noise, lines of letter-like marks) and their CCITT
// Group 4 coding, for the JBIG2 encoder and the fax route of the PDF image pass.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sldctest {

// Whether the pixel at (x, y) is black.
using PixelRule = std::function<bool(uint32_t x, uint32_t y)>;

inline uint32_t pixelHash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + seed) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Noise with `density` / 256 of the pixels black.
inline PixelRule noisePixels(uint32_t density, uint32_t seed)
{
    return [=](uint32_t x, uint32_t y) { return (pixelHash(x, y, seed) & 0xFF) < density; };
}

// Lines of letter-like marks (stems, boxes, hooks, diagonals, word gaps) on a white page,
// with white gaps between the lines, as a scanned page of text has them. `scale` widens
// the marks for higher resolutions.
inline PixelRule textPixels(uint32_t seed, uint32_t scale = 1)
{
    return [=](uint32_t x, uint32_t y) {
        x /= scale;
        y /= scale;
        uint32_t line = y / 24, dy = y % 24;
        if (dy < 6 || dy > 19 || x < 3)
            return false;
        uint32_t glyph = x / 11, dx = x % 11;
        uint32_t shape = pixelHash(glyph, line, seed) % 5;
        if (dx > 8 || shape == 4)
            return false;
        switch (shape) {
        case 0:
            return dx < 2;
        case 1:
            return dy == 6 || dy == 19 || dx < 2 || dx > 6;
        case 2:
            return dy > 11 && (dx < 2 || dy > 17);
        default:
            return (dx + dy) % 7 < 2;
        }
    };
}

// Packed rows of (width + 7) / 8 bytes, most significant bit first; `setBit` is the value
// of a pixel the rule calls black. Padding bits are 0.
std::string packedRows(uint32_t width, uint32_t height, const PixelRule& black, bool setBit);

// The rows with the bits past the width cleared: decoders leave them as they come.
std::string clearPadding(std::string rows, uint32_t width);

// CCITT Group 4 data of packed rows in which 1 bits are coded as black runs.
std::string ccittGroup4(const std::string& rows, uint32_t width, uint32_t height);

} // namespace sldctest
