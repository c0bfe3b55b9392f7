/*
 * Estimates, from a picture's header alone, how much memory optimising it will take. Raster
 * formats go to a parser that multiplies width by height, while metafiles are judged by file size.
 * A parser answers 0 for what it cannot read, and the byte estimate turns that into the whole
 * budget, so an unreadable picture counts as the largest. The stream must stand at the picture's
 * first byte, and it is left wherever parsing stopped.
 */
#include "image/PictureFootprint.h"

#include <cstdio>
#include <cstdlib>

#include "base/Exception.h"
#include "base/Stream.h"

namespace {

// Four bytes a pixel for each of the decoded picture, its resized copy and the quantised
// one: what a picture holds while its last candidate is written.
const uint64_t kBytesPerPixel = 12;

bool readExactly(InputStream& in, unsigned char* buffer, uint64_t count)
{
    return in.read(buffer, count) == count;
}

// Returns 32 bits so that be32 can shift the upper half by 16 without loss.
uint32_t be16(const unsigned char* p)
{
    return (uint32_t(p[0]) << 8) | p[1];
}

uint32_t be32(const unsigned char* p)
{
    return (be16(p) << 16) | be16(p + 2);
}

uint32_t le16(const unsigned char* p)
{
    return (uint32_t(p[1]) << 8) | p[0];
}

uint32_t le32(const unsigned char* p)
{
    return (le16(p + 2) << 16) | le16(p);
}

uint64_t pngPixels(InputStream& in)
{
    unsigned char head[24];
    if (!readExactly(in, head, sizeof head) || head[0] != 0x89 || head[1] != 'P' || be32(head + 8) != 13 ||
        head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R')
        return 0;
    // One factor is widened first: 65536 by 65536 would wrap to 0 in 32 bits.
    return uint64_t(be32(head + 16)) * be32(head + 20);
}

uint64_t jpegPixels(InputStream& in)
{
    unsigned char marker[4];
    if (!readExactly(in, marker, 2) || marker[0] != 0xFF || marker[1] != 0xD8)
        return 0;
    // Segments are skipped by their lengths up to the first frame header.
    for (int segments = 0; segments < 4096; ++segments) {
        if (!readExactly(in, marker, 2) || marker[0] != 0xFF)
            return 0;
        unsigned char code = marker[1];
        if (code == 0xFF) {
            // Fill bytes may precede a marker, so the second 0xFF is put back to open the next
            // pair: FF FF C0 is read as FF FF, then FF C0.
            in.seek(-1, SEEK_CUR);
            continue;
        }
        // These markers carry no length field; the next marker follows directly.
        if (code == 0xD8 || (code >= 0xD0 && code <= 0xD7) || code == 0x01)
            continue;
        if (!readExactly(in, marker + 2, 2))
            return 0;
        uint32_t length = be16(marker + 2);
        // The length counts its own two bytes, so a smaller one is malformed and would make the
        // skip below go backwards.
        if (length < 2)
            return 0;
        // C4, C8 and CC lie within the range but are not frame headers.
        bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            unsigned char header[5];
            if (length < 7 || !readExactly(in, header, sizeof header))
                return 0;
            // Height comes before width, after one byte of sample precision.
            return uint64_t(be16(header + 1)) * be16(header + 3);
        }
        in.seek(int64_t(length) - 2, SEEK_CUR);
    }
    return 0;
}

uint64_t bmpPixels(InputStream& in)
{
    unsigned char head[26];
    if (!readExactly(in, head, sizeof head) || head[0] != 'B' || head[1] != 'M')
        return 0;
    uint32_t headerSize = le32(head + 14);
    if (headerSize == 12)
        return uint64_t(le16(head + 18)) * le16(head + 20);
    // A negative height marks rows stored top-down; llabs widens first, so even the lowest 32-bit
    // value has a magnitude.
    int32_t width = int32_t(le32(head + 18)), height = int32_t(le32(head + 22));
    return uint64_t(std::llabs(width)) * uint64_t(std::llabs(height));
}

uint64_t tiffPixels(InputStream& in)
{
    unsigned char head[8];
    if (!readExactly(in, head, sizeof head))
        return 0;
    bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M'))
        return 0;
    auto u16 = [little](const unsigned char* p) { return little ? le16(p) : be16(p); };
    auto u32 = [little](const unsigned char* p) { return little ? le32(p) : be32(p); };
    if (u16(head + 2) != 42)
        return 0;
    // The directory offset counts from the start of the stream.
    in.seek(int64_t(u32(head + 4)), SEEK_SET);
    unsigned char count[2];
    if (!readExactly(in, count, sizeof count))
        return 0;
    uint64_t width = 0, height = 0;
    for (uint32_t i = 0, n = u16(count); i < n && i < 4096; ++i) {
        unsigned char entry[12];
        if (!readExactly(in, entry, sizeof entry))
            return 0;
        uint32_t tag = u16(entry), type = u16(entry + 2);
        // A 16-bit value fills only the first two bytes of its field: read as 32 bits, a
        // big-endian 640 would become 41943040.
        uint64_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
    }
    // A missing tag leaves its side at 0, which makes the result 0, the sign of failure.
    return width * height;
}

} // namespace

uint64_t PictureFootprint::pixels(OPTImageFormat format, InputStream& in)
{
    try {
        switch (format) {
        case optfmt_PNG:
            return pngPixels(in);
        case optfmt_JPG:
            return jpegPixels(in);
        case optfmt_BMP:
        case optfmt_BMPA:
            return bmpPixels(in);
        case optfmt_TIF:
            return tiffPixels(in);
        default:
            return 0;
        }
    } catch (const Exception&) {
        return 0;
    }
}

uint64_t PictureFootprint::bytes(OPTImageFormat format, InputStream& in, uint64_t fileSize)
{
    uint64_t count;
    switch (format) {
    case optfmt_PNG:
    case optfmt_JPG:
    case optfmt_TIF:
    case optfmt_BMP:
        count = pixels(format, in);
        if (count == 0)
            return kBudgetBytes;
        break;
    case optfmt_WMF:
    case optfmt_EMF:
        // The bitmap a metafile stands for is stored in it, at no less than a bit a pixel.
        count = fileSize * 8;
        break;
    default:
        // Pictures of other kinds are left as they are.
        return 0;
    }
    // Dividing the budget instead of multiplying the count keeps the test free of overflow. Below
    // the cap, 1000 by 1000 pixels give 12000000 bytes.
    if (count > kBudgetBytes / kBytesPerPixel)
        return kBudgetBytes;
    return count * kBytesPerPixel;
}
