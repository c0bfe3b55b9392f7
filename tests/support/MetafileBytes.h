// Builds small WMF and EMF pictures byte by byte for the metafile tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mftest {

// Little-endian writers append to a growing byte vector, and the bitmap and both picture builders
// are made of those calls. A test adds drawing records to a Wmf or Emf in the order they should
// stand in the file, then calls bytes(), which puts the file header before a copy of them and the
// end record after. Since bytes() works on a copy, it can be called again after more records are
// added. Sizes and offsets are not checked, so a test can also lay down records whose fields
// disagree with their contents.
typedef std::vector<unsigned char> Bytes;

// Low byte first, and bits above the sixteenth are dropped: 0x0F43 becomes 43 0F.
inline void u16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void u32(Bytes& b, uint32_t v)
{
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
}
inline void append(Bytes& b, const Bytes& more)
{
    // The source must be a different vector, because the insertion may reallocate the one its
    // iterators point into.
    b.insert(b.end(), more.begin(), more.end());
}

// A packed 24-bit bitmap: info header and bottom-up (or top-down) rows, pixel bytes numbered.
inline Bytes dib24(int32_t width, int32_t height, uint32_t sizeImage = 0)
{
    Bytes b;
    u32(b, 40);
    u32(b, static_cast<uint32_t>(width));
    // The sign is kept in the header, where a negative height marks top-down rows; only the row
    // count below uses the absolute value.
    u32(b, static_cast<uint32_t>(height));
    u16(b, 1);
    u16(b, 24);
    u32(b, 0);
    // Written as passed and not computed from the rows; 0 is allowed for an uncompressed bitmap.
    u32(b, sizeImage);
    u32(b, 2835);
    u32(b, 2835);
    u32(b, 0);
    u32(b, 0);
    int32_t rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of four bytes: width 2 needs 6 bytes and takes 8, width 3
    // needs 9 and takes 12. The width must not be negative, as the cast would make it huge.
    size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // The padding bytes are numbered too. The values run 1, 8, 15 and so on, and repeat after 256
    // bytes.
    for (size_t i = 0; i < stride * rows; ++i)
        b.push_back(static_cast<unsigned char>(i * 7 + 1));
    return b;
}

// ---- WMF ----
struct Wmf {
    Bytes records;
    bool placeable = false;

    void record(uint16_t function, const std::vector<int16_t>& params)
    {
        // WMF sizes count 16-bit words, including the three taken by the size and function fields:
        // two parameters give 5.
        u32(records, static_cast<uint32_t>(3 + params.size()));
        u16(records, function);
        for (int16_t p : params)
            u16(records, static_cast<uint16_t>(p));
    }
    // A record with a raw size field, for hostile pictures.
    void rawRecord(uint32_t sizeWords, uint16_t function, const Bytes& params = Bytes())
    {
        u32(records, sizeWords);
        u16(records, function);
        append(records, params);
    }
    // WMF stores these parameters in reverse order of the call, so y goes before x.
    void windowOrg(int16_t x, int16_t y) { record(0x020B, {y, x}); }
    void windowExt(int16_t cx, int16_t cy) { record(0x020C, {cy, cx}); }
    void stretchDib(uint32_t rop, int16_t xSrc, int16_t ySrc, int16_t cxSrc, int16_t cySrc, int16_t xDest,
                    int16_t yDest, int16_t cxDest, int16_t cyDest, const Bytes& dib)
    {
        Bytes p;
        u32(p, rop);
        u16(p, 0);
        // Again in reverse order of the drawing call, with height before width and y before x,
        // source before destination.
        for (int16_t v : {cySrc, cxSrc, ySrc, xSrc, cyDest, cxDest, yDest, xDest})
            u16(p, static_cast<uint16_t>(v));
        append(p, dib);
        // The record size is in whole words, so a bitmap of odd length gets one zero byte. The
        // rows of dib24 are already even.
        if (p.size() % 2)
            p.push_back(0);
        // The fixed parameters take 22 bytes. With a 2 x 2 bitmap of 56 bytes, p holds 78 and the
        // size is 3 + 39 = 42 words.
        u32(records, static_cast<uint32_t>(3 + p.size() / 2));
        u16(records, 0x0F43);
        append(records, p);
    }
    Bytes bytes() const
    {
        Bytes out;
        if (placeable) {
            u32(out, 0x9AC6CDD7);
            for (int i = 0; i < 9; ++i)
                u16(out, 0);
        }
        Bytes body = records;
        u32(body, 3);
        u16(body, 0); // end of file
        // The count covers the 18-byte header and the body with its end record, but not the 22
        // placeable bytes. Without drawing records it is (18 + 6) / 2 = 12.
        uint32_t words = static_cast<uint32_t>((18 + body.size()) / 2);
        u16(out, 1);
        u16(out, 9);
        u16(out, 0x0300);
        u32(out, words);
        u16(out, 0);
        u32(out, 0);
        u16(out, 0);
        append(out, body);
        return out;
    }
};

// ---- EMF ----
struct Emf {
    int32_t bounds[4] = {0, 0, 0, 0};
    Bytes records;

    void record(uint32_t type, const std::vector<int32_t>& params)
    {
        u32(records, type);
        // EMF sizes count bytes, unlike WMF, and include the 8 bytes of type and size: two
        // parameters give 16.
        u32(records, static_cast<uint32_t>(8 + 4 * params.size()));
        for (int32_t p : params)
            u32(records, static_cast<uint32_t>(p));
    }
    // The size is written as given and need not match the parameters that follow.
    void rawRecord(uint32_t type, uint32_t size, const Bytes& params = Bytes())
    {
        u32(records, type);
        u32(records, size);
        append(records, params);
    }
    // offBmi and the other offsets default to a bitmap right after the fixed part.
    void stretchDIBits(uint32_t rop, int32_t xSrc, int32_t ySrc, int32_t cxSrc, int32_t cySrc, int32_t xDest,
                       int32_t yDest, int32_t cxDest, int32_t cyDest, const Bytes& dib, int64_t offBmi = -1,
                       int64_t offBits = -1, int64_t cbBits = -1)
    {
        // Covers the 80 fixed bytes and the whole bitmap even when the offsets are overridden, so
        // a test can point them outside the record.
        uint32_t size = static_cast<uint32_t>(80 + dib.size());
        u32(records, 81);
        u32(records, size);
        for (int i = 0; i < 4; ++i)
            u32(records, 0);
        for (int32_t v : {xDest, yDest, xSrc, ySrc, cxSrc, cySrc})
            u32(records, static_cast<uint32_t>(v));
        // Negative means default, and the 64-bit parameters leave the full unsigned 32-bit range
        // free for explicit values.
        u32(records, static_cast<uint32_t>(offBmi < 0 ? 80 : offBmi));
        u32(records, 40);
        // 120 is the 80 fixed bytes plus the 40-byte info header, the place where the pixels of
        // dib24 start.
        u32(records, static_cast<uint32_t>(offBits < 0 ? 120 : offBits));
        // The default needs a bitmap of at least 40 bytes, or the unsigned subtraction wraps.
        u32(records, static_cast<uint32_t>(cbBits < 0 ? dib.size() - 40 : cbBits));
        u32(records, 0);
        u32(records, rop);
        u32(records, static_cast<uint32_t>(cxDest));
        u32(records, static_cast<uint32_t>(cyDest));
        append(records, dib);
    }
    Bytes bytes(uint32_t headerSize = 88) const
    {
        Bytes body = records;
        u32(body, 14);
        u32(body, 20);
        u32(body, 0);
        u32(body, 16);
        u32(body, 20);
        Bytes out;
        u32(out, 1);
        // Only the stated size changes; 88 header bytes are written whatever the argument.
        u32(out, headerSize);
        for (int32_t v : bounds)
            u32(out, static_cast<uint32_t>(v));
        for (int i = 0; i < 4; ++i)
            u32(out, 0); // frame
        u32(out, 0x464D4520);
        u32(out, 0x10000);
        // Total file size, end record included: 88 + 20 = 108 for a picture without drawing
        // records.
        u32(out, static_cast<uint32_t>(88 + body.size()));
        u32(out, 0);
        u16(out, 0);
        u16(out, 0);
        for (int i = 0; i < 3; ++i)
            u32(out, 0);
        // Device size in pixels, then in millimetres, all 1000, which makes one pixel one
        // millimetre.
        for (int i = 0; i < 4; ++i)
            u32(out, 1000);
        append(out, body);
        return out;
    }
};

} // namespace mftest
