/*
 * Builds one-bit-per-pixel bitmaps from a pixel rule and codes them as CCITT Group 4. For the
 * coding, libtiff writes a single-strip TIFF into a string through the callbacks below, and
 * ccittGroup4 cuts the coded strip out of it. The functions share one layout, rows of (width + 7)
 * / 8 bytes with the leftmost pixel in the top bit, so the output of packedRows can go straight to
 * ccittGroup4 with the same width and height.
 */
#include "BilevelFixtures.h"

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace sldctest {

// With setBit false the white pixels get the 1 bits. For width 10 the stride is 2, and x = 9 lands
// in byte 1 as 0x80 >> 1 = 0x40. Padding stays 0 either way, because the loop stops at the width.
std::string packedRows(uint32_t width, uint32_t height, const PixelRule& black, bool setBit)
{
    size_t stride = (width + 7) / 8;
    std::string rows(stride * height, '\0');
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (black(x, y) == setBit)
                rows[y * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    return rows;
}

std::string clearPadding(std::string rows, uint32_t width)
{
    size_t stride = (width + 7) / 8;
    // A full last byte has no padding; without this return the shift by 8 would give a mask of 0
    // and wipe it.
    if (stride == 0 || width % 8 == 0)
        return rows;
    // Width 10 gives 0xFF << 6, which keeps 0xC0, the two used bits.
    char mask = static_cast<char>(0xFF << (8 - width % 8));
    for (size_t i = stride - 1; i < rows.size(); i += stride)
        rows[i] &= mask;
    return rows;
}

namespace {

struct MemoryFile {
    std::string bytes;
    toff_t position = 0;
};

tmsize_t readBytes(thandle_t h, void* buffer, tmsize_t size)
{
    auto* m = static_cast<MemoryFile*>(h);
    if (m->position >= m->bytes.size())
        return 0;
    size_t n = std::min<size_t>(static_cast<size_t>(size), m->bytes.size() - static_cast<size_t>(m->position));
    std::memcpy(buffer, m->bytes.data() + m->position, n);
    m->position += n;
    return static_cast<tmsize_t>(n);
}
// Overwrites in place or grows the string, since libtiff goes back to patch offsets it wrote
// earlier. A gap left by a seek past the end is filled with zeros.
tmsize_t writeBytes(thandle_t h, void* buffer, tmsize_t size)
{
    auto* m = static_cast<MemoryFile*>(h);
    size_t end = static_cast<size_t>(m->position) + static_cast<size_t>(size);
    if (m->bytes.size() < end)
        m->bytes.resize(end);
    std::memcpy(&m->bytes[static_cast<size_t>(m->position)], buffer, static_cast<size_t>(size));
    m->position = end;
    return size;
}
toff_t seekTo(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<MemoryFile*>(h);
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->bytes.size();
    m->position = base + offset;
    return m->position;
}
int closeFile(thandle_t)
{
    return 0;
}
toff_t sizeOf(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->bytes.size();
}
// Returning 0 tells libtiff that mapping is unavailable, so it uses the read callback.
int noMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void noUnmap(thandle_t, void*, toff_t) { }

} // namespace

std::string ccittGroup4(const std::string& rows, uint32_t width, uint32_t height)
{
    MemoryFile file;
    TIFF* tiff = TIFFClientOpen("g4", "w", &file, readBytes, writeBytes, seekTo, closeFile, sizeOf, noMap, noUnmap);
    if (!tiff)
        throw std::runtime_error("libtiff cannot open a memory file");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // One strip for the whole height keeps the coded data in one piece.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    size_t stride = (width + 7) / 8;
    // libtiff takes a non-const buffer and may change it, so it gets a copy.
    std::string copy = rows;
    if (TIFFWriteEncodedStrip(tiff, 0, &copy[0], static_cast<tmsize_t>(stride * height)) < 0) {
        TIFFClose(tiff);
        throw std::runtime_error("libtiff cannot code the rows");
    }
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts);
    if (!offsets || !counts) {
        TIFFClose(tiff);
        throw std::runtime_error("libtiff wrote no strip");
    }
    // The offset arrays belong to the TIFF handle, so the strip is copied out before closing.
    std::string strip = file.bytes.substr(static_cast<size_t>(offsets[0]), static_cast<size_t>(counts[0]));
    TIFFClose(tiff);
    return strip;
}

} // namespace sldctest
