/*
 * Reads uncompressed bitmaps row by row from a stream. readHeader must succeed first: it checks
 * the headers, loads the palette, picks the row reader and moves to the pixel data. Without it the
 * size getters, the palette getters and readRow abort the process. Each readRow takes one stored
 * row with its padding in file order, so the caller needs isTopDown to place it. When alpha is not
 * kept, 32-bit rows are delivered as 24-bit ones.
 */
#include "image/BMPReader.h"

#include <cstdio>
#include <cstdlib>

#include "sldcengine/Trace.h"
#include "base/Stream.h"
#include "image/FastImageUtils.h"

namespace {

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a byte of 128 or more shifted by 24 as an int
    // would reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads the 36 bytes that follow the size in the 40-byte layout.
void parseInfo36(const uint8_t* p, BMP::INFOHEADER& h)
{
    h.Width = int32_t(le32(p));
    h.Height = int32_t(le32(p + 4));
    h.Planes = le16(p + 8);
    h.BitCount = le16(p + 10);
    h.Compression = le32(p + 12);
    h.SizeImage = le32(p + 16);
    h.XPelsPerMeter = int32_t(le32(p + 20));
    h.YPelsPerMeter = int32_t(le32(p + 24));
    h.ClrUsed = le32(p + 28);
    h.ClrImportant = le32(p + 32);
}

// The size fields readHeader would accept; checked before any size arithmetic, which a
// hostile width, height and bit count would otherwise overflow.
bool plausibleSize(const BMP::INFOHEADER& h)
{
    // Widened before negating, since the lowest 32-bit height has no positive counterpart in 32
    // bits.
    int64_t absHeight = h.Height < 0 ? -int64_t(h.Height) : int64_t(h.Height);
    return h.BitCount <= 32 && PictureLimits::fits(h.Width, absHeight, 4);
}

} // namespace

BMPReader::BMPReader(InputStream& in, bool keepAlpha) : m_in(in), m_keepAlpha(keepAlpha) { }

BMPReader::~BMPReader() = default;

int64_t BMPReader::rowStride(int32_t width, int bitCount)
{
    // Stored rows are padded to a multiple of four bytes. Five pixels at 24 bits are 120 bits:
    // (120 + 31) / 8 is 18, and clearing the two low bits gives 16.
    return ((int64_t(width) * bitCount + 31) / 8) & ~int64_t(3);
}

uint32_t BMPReader::defaultColourCount(int bitCount, uint32_t clrUsed)
{
    if (clrUsed != 0)
        return clrUsed;
    // An unstated count means the full table, 256 colours at 8 bits; above 8 bits it stays 0.
    return bitCount < 9 ? (1u << bitCount) : 0;
}

int64_t BMPReader::defaultImageSize(int32_t width, int32_t height, int bitCount)
{
    // The same padded row counted in 32-bit units: five pixels at 24 bits give 151 / 32 = 4 units,
    // or 16 bytes, times the height.
    return ((int64_t(width) * bitCount + 31) / 32) * 4 * height;
}

// Accepts header sizes 12, 40 and 64, and others above 40 under stricter conditions. The 64 case
// has to be tested before the general one, which would apply those conditions to it. m_header is
// assigned only once everything has passed.
bool BMPReader::readBitmapInfoHeader()
{
    uint8_t buffer[60];
    if (m_in.read(buffer, 4) != 4)
        return false;
    BMP::INFOHEADER h;
    h.Size = le32(buffer);
    if (h.Size == 12) {
        if (m_in.read(buffer, 8) != 8)
            return false;
        h.Width = le16(buffer);
        h.Height = le16(buffer + 2);
        h.Planes = le16(buffer + 4);
        h.BitCount = le16(buffer + 6);
    } else if (h.Size == 40) {
        if (m_in.read(buffer, 36) != 36)
            return false;
        parseInfo36(buffer, h);
    } else if (h.Size == 64) {
        // The OS/2 2.x layout starts like the 40-byte one; its extra fields are of no use here.
        if (m_in.read(buffer, 60) != 60)
            return false;
        parseInfo36(buffer, h);
    } else if (h.Size > 40) {
        if (m_in.read(buffer, 36) != 36)
            return false;
        parseInfo36(buffer, h);
        if (!plausibleSize(h))
            return false;
        // The image size must equal height times stride, so with a positive width a negative,
        // top-down height cannot match and is refused for these headers.
        int64_t expected = int64_t(h.Height) * rowStride(h.Width, h.BitCount);
        if (expected != int64_t(h.SizeImage) || h.Planes != 1 || h.Compression != 0 || h.ClrUsed != 0)
            return false;
        uint64_t rest = h.Size - 40;
        if (m_in.skip(rest) != rest)
            return false;
    } else {
        return false;
    }
    if (!plausibleSize(h))
        return false;
    if (h.SizeImage == 0)
        h.SizeImage = uint32_t(defaultImageSize(h.Width, h.Height, h.BitCount));
    h.ClrUsed = defaultColourCount(h.BitCount, h.ClrUsed);
    m_header = h;
    return true;
}

bool BMPReader::readHeader()
{
    // Cleared first, so that after a failed call the getters do not go on describing an earlier
    // bitmap.
    m_headerValid = false;
    // The pixel offset counts from the start of the bitmap, which need not be the start of the
    // stream.
    int64_t start = m_in.tell();
    uint8_t fileHeader[14];
    if (m_in.read(fileHeader, 14) != 14 || fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return false;
    uint32_t pixelOffset = le32(fileHeader + 10);
    if (!readBitmapInfoHeader())
        return false;
    BMP::INFOHEADER& h = m_header;

    // Sizes the rows are computed from must be sane before anything is allocated.
    if (h.Width <= 0 || h.Height == 0 || h.Height == INT32_MIN)
        return false;
    // Bounding the bits of a row here is what lets rowBytes narrow its result to int32_t.
    if (int64_t(h.Width) * h.BitCount + 31 > INT32_MAX)
        return false;
    int64_t absHeight = h.Height < 0 ? -int64_t(h.Height) : h.Height;
    if (!PictureLimits::fits(h.Width, absHeight, 4))
        return false;

    switch (h.BitCount) {
    case 1:
    case 24:
        if (h.Compression != 0)
            return false;
        break;
    case 4:
        if (h.Compression != 0 && h.Compression != 2)
            return false;
        break;
    case 8:
        if (h.Compression != 0 && h.Compression != 1)
            return false;
        break;
    case 16:
    case 32:
        if (h.Compression != 0 && h.Compression != 3)
            return false;
        // Scratch space for read32To24Row, one stored row of four bytes a pixel.
        if (h.BitCount == 32)
            m_rowBuffer.assign(size_t((int64_t(h.Width) * 32 + 7) / 8), 0);
        break;
    default:
        return false;
    }

    // Only indexed bitmaps use their table, and never more than their indices can reach.
    uint32_t entries = 0;
    if (h.BitCount <= 8) {
        uint32_t cap = 1u << h.BitCount;
        // A count of 1000 at 8 bits gives 256 entries; surplus entries in the file are passed over
        // by the skip to the pixel data.
        entries = h.ClrUsed < cap ? h.ClrUsed : cap;
    }
    int entrySize = h.Size == 12 ? 3 : 4;
    m_palette.resize(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t q[4] = {0, 0, 0, 0};
        if (m_in.read(q, uint64_t(entrySize)) != uint64_t(entrySize))
            return false;
        // The file stores blue, green, red, so the first and third bytes change places. The fourth
        // becomes 0 whatever the file holds.
        m_palette[i] = BMP::CompQUAD{q[2], q[1], q[0], 0};
    }

    if (h.BitCount == 16) {
        if (h.Compression == 3) {
            uint8_t masks[12];
            if (m_in.read(masks, 12) != 12)
                return false;
            m_masks[0] = le32(masks);
            m_masks[1] = le32(masks + 4);
            m_masks[2] = le32(masks + 8);
        }
        return false;
    }
    if (h.Compression != 0)
        return false;

    m_rowReader = (h.BitCount == 32 && !m_keepAlpha) ? &BMPReader::read32To24Row : &BMPReader::readSimpleRow;

    // Pixel data that starts inside the headers or the colour table is not a bitmap.
    int64_t current = m_in.tell();
    int64_t target = start + int64_t(pixelOffset);
    if (target < current)
        return false;
    m_in.skip(uint64_t(target - current));
    m_headerValid = true;
    return true;
}

void BMPReader::requireHeader() const
{
    if (!m_headerValid) {
        sldcengine::Trace::line("BMPReader used without a valid header");
        std::abort();
    }
}

int32_t BMPReader::width() const
{
    requireHeader();
    return m_header.Width;
}

int32_t BMPReader::height() const
{
    requireHeader();
    // The negation cannot overflow, because readHeader refuses INT32_MIN.
    return m_header.Height < 0 ? -m_header.Height : m_header.Height;
}

bool BMPReader::isTopDown() const
{
    requireHeader();
    return m_header.Height < 0;
}

int BMPReader::bpp() const
{
    requireHeader();
    if (m_header.BitCount == 16 || (m_header.BitCount == 32 && !m_keepAlpha))
        return 24;
    return m_header.BitCount;
}

int32_t BMPReader::rowBytes() const
{
    // The bytes readRow delivers, without the padding of the file: five pixels at 24 bits give 15,
    // though 16 are stored.
    return int32_t((int64_t(width()) * bpp() + 7) / 8);
}

uint32_t BMPReader::paletteColours() const
{
    requireHeader();
    return uint32_t(m_palette.size());
}

// The caller's array must have room for paletteColours() entries.
void BMPReader::getPalette(BMP::CompQUAD* out) const
{
    requireHeader();
    for (size_t i = 0; i < m_palette.size(); ++i)
        out[i] = m_palette[i];
}

// The buffer must hold rowBytes() bytes. Nothing counts the rows, so the caller has to stop after
// height() of them.
bool BMPReader::readRow(uint8_t* buffer)
{
    requireHeader();
    if (!m_rowReader)
        return false;
    return (this->*m_rowReader)(buffer);
}

bool BMPReader::readSimpleRow(uint8_t* buffer)
{
    // bytes is the used part of the row and stored includes its padding: nine pixels at 1 bit use
    // 2 of 4 bytes.
    uint64_t bytes = uint64_t((int64_t(m_header.Width) * m_header.BitCount + 7) / 8);
    uint64_t stored = uint64_t(rowStride(m_header.Width, m_header.BitCount));
    if (m_in.read(buffer, bytes) != bytes)
        return false;
    uint64_t padding = stored - bytes;
    // A row whose padding is cut short counts as failed, although the buffer has already been
    // filled.
    return padding == 0 || m_in.skip(padding) == padding;
}

bool BMPReader::read32To24Row(uint8_t* buffer)
{
    // The stored row is a quarter larger than the caller's buffer need be per pixel, four bytes
    // against three, so it is read into the scratch row first.
    if (!readSimpleRow(m_rowBuffer.data()))
        return false;
    const uint8_t* s = m_rowBuffer.data();
    for (int32_t x = 0; x < m_header.Width; ++x, s += 4, buffer += 3) {
        buffer[0] = s[0];
        buffer[1] = s[1];
        buffer[2] = s[2];
    }
    return true;
}
