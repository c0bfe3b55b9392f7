// Reads an uncompressed Windows bitmap one stored row at a time.
#pragma once

#include <cstdint>
#include <vector>

class InputStream;

namespace BMP {

// The 40-byte info header in file order.
struct INFOHEADER {
    uint32_t Size = 0; // 0: no valid header has been read
    int32_t Width = 0;
    int32_t Height = 0; // negative for a top-down bitmap
    uint16_t Planes = 0;
    uint16_t BitCount = 0;
    uint32_t Compression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t SizeImage = 0;
    int32_t XPelsPerMeter = 0;
    int32_t YPelsPerMeter = 0;
    uint32_t ClrUsed = 0;
    uint32_t ClrImportant = 0;
};

// Colour-table entry: red, green, blue, zero.
struct CompQUAD {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t reserved;
};

} // namespace BMP

class BMPReader {
public:
    // The stream is borrowed. keepAlpha: 32-bit pixels keep their fourth byte.
    BMPReader(InputStream& in, bool keepAlpha);
    virtual ~BMPReader();
    BMPReader(const BMPReader&) = delete;
    BMPReader& operator=(const BMPReader&) = delete;

    // Reads and checks everything up to the pixel data; false for anything not accepted.
    bool readHeader();

    // Only after readHeader() succeeded.
    int32_t width() const;
    int32_t height() const; // absolute value
    bool isTopDown() const;
    // Bits per pixel of the delivered rows: 24 for 32-bit bitmaps without keepAlpha.
    int bpp() const;
    // (width x bpp() + 7) / 8.
    int32_t rowBytes() const;
    uint32_t paletteColours() const;
    void getPalette(BMP::CompQUAD* out) const;
    // Next stored row (bottom row first unless top-down); false when the stream ends early.
    bool readRow(uint8_t* buffer);

    const BMP::INFOHEADER& infoHeader() const { return m_header; }

    // Header utilities: stored row length, defaulted colour count, defaulted image size.
    static int64_t rowStride(int32_t width, int bitCount);
    static uint32_t defaultColourCount(int bitCount, uint32_t clrUsed);
    static int64_t defaultImageSize(int32_t width, int32_t height, int bitCount);

private:
    typedef bool (BMPReader::*RowReader)(uint8_t* buffer);

    bool readBitmapInfoHeader();
    void requireHeader() const;
    bool readSimpleRow(uint8_t* buffer);
    bool read32To24Row(uint8_t* buffer);

    InputStream& m_in;
    BMP::INFOHEADER m_header;
    std::vector<BMP::CompQUAD> m_palette;
    uint32_t m_masks[3] = {0, 0, 0};
    std::vector<uint8_t> m_rowBuffer;
    RowReader m_rowReader = nullptr;
    bool m_keepAlpha;
    bool m_headerValid = false;
};
