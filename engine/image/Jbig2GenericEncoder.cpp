#include "image/Jbig2GenericEncoder.h"

#include "image/MQArithmeticEncoder.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kPageInformation = 48;
constexpr uint8_t kImmediateLosslessGenericRegion = 39;
constexpr uint8_t kPageIsLossless = 0x01;
constexpr uint8_t kTypicalPrediction = 0x08; // template 0, arithmetic coding
// The pseudo-pixel that says a row repeats the one above has this context of template 0.
constexpr uint32_t kRepeatedRowContext = 0x9B25;
// Nominal adaptive pixels of template 0, as (x, y) offsets.
const int8_t kAdaptivePixels[8] = {3, -1, -3, -1, 2, -2, -2, -2};
// Unpacked rows carry this many empty pixels on either side, so the template never leaves them.
constexpr size_t kMargin = 4;
constexpr uint32_t kMaxSide = 0x7FFFFFFF;

void put32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void segment(std::string& out, uint32_t number, uint8_t type, const std::string& data)
{
    put32(out, number);
    out.push_back(static_cast<char>(type)); // one-byte page association
    out.push_back(0); // no referred-to segments
    out.push_back(1); // page 1
    put32(out, static_cast<uint32_t>(data.size()));
    out += data;
}

void unpack(const unsigned char* row, uint32_t width, std::vector<uint8_t>& line)
{
    uint8_t* p = line.data() + kMargin;
    for (uint32_t x = 0; x < width; ++x)
        p[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
}

} // namespace

std::string Jbig2GenericEncoder::encode(const unsigned char* rows, size_t size, uint32_t width, uint32_t height,
                                        size_t stride)
{
    if (!rows || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || stride < (width + 7ull) / 8 ||
        size / stride < height)
        return std::string();

    MQArithmeticEncoder coder(1u << 16);
    std::vector<uint8_t> above2(width + 2 * kMargin, 0), above1(width + 2 * kMargin, 0),
        current(width + 2 * kMargin, 0);
    bool repeating = false;
    for (uint32_t y = 0; y < height; ++y) {
        unpack(rows + static_cast<size_t>(y) * stride, width, current);
        // Typical prediction: a row equal to the one above (white above the first) is one bit.
        bool repeats = std::memcmp(current.data(), above1.data(), current.size()) == 0;
        coder.encode(kRepeatedRowContext, repeats != repeating);
        repeating = repeats;
        if (!repeats) {
            const uint8_t* p2 = above2.data() + kMargin;
            const uint8_t* p1 = above1.data() + kMargin;
            const uint8_t* p0 = current.data() + kMargin;
            // Windows of the template, leftmost pixel in the highest bit: x-2..x+2 two rows
            // up, x-3..x+3 one row up, x-4..x-1 on this row.
            uint32_t w2 = 0, w1 = 0, w0 = 0;
            for (int dx = -2; dx <= 2; ++dx)
                w2 = (w2 << 1) | p2[dx];
            for (int dx = -3; dx <= 3; ++dx)
                w1 = (w1 << 1) | p1[dx];
            for (uint32_t x = 0; x < width; ++x) {
                coder.encode((w2 << 11) | (w1 << 4) | w0, p0[x]);
                w0 = ((w0 << 1) | p0[x]) & 0xF;
                w1 = ((w1 << 1) | p1[x + 4]) & 0x7F;
                w2 = ((w2 << 1) | p2[x + 3]) & 0x1F;
            }
        }
        above2.swap(above1);
        above1.swap(current);
    }
    std::string code = coder.finish();

    std::string page;
    put32(page, width);
    put32(page, height);
    put32(page, 0); // resolution unknown: the PDF page gives the size
    put32(page, 0);
    page.push_back(static_cast<char>(kPageIsLossless));
    page.push_back(0); // not striped
    page.push_back(0);

    std::string region;
    put32(region, width);
    put32(region, height);
    put32(region, 0); // at the page's origin
    put32(region, 0);
    region.push_back(0); // combined with the page by OR
    region.push_back(static_cast<char>(kTypicalPrediction));
    for (int8_t a : kAdaptivePixels)
        region.push_back(static_cast<char>(a));
    region += code;

    std::string out;
    segment(out, 0, kPageInformation, page);
    segment(out, 1, kImmediateLosslessGenericRegion, region);
    return out;
}
