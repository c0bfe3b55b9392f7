/*
 * Walks a metafile's records through the virtual readRecord(), keeps a stack of device contexts,
 * and stores each bitmap passed to stretchDIBits() with the context of that moment.
 * decideAndExtract() then looks at the last bitmap only: imageFill() compares its place with the
 * window, extractLastDIB() copies it into a temporary BMP file, and m_crop records which pixels to
 * keep. Extraction seeks in the shared stream m_in without going back, so the walk has to be over
 * first. markUnusable() empties the bitmap list, which makes a later decision fail.
 */
#include "image/MetafileReader.h"

#include <cstdlib>

#include "base/Exception.h"
#include "image/MetafileMath.h"

MetafileReader::DIBInstance::DIBInstance(const MetafileContext& context, ROP rop_, int64_t bitsOffset_,
                                         int64_t headerPosition_, int64_t recordEnd_, const SDRectangle<long>& source_,
                                         const SDRectangle<long>& destination_)
    : MetafileContext(context), rop(rop_), bitsOffset(bitsOffset_), headerPosition(headerPosition_),
      recordEnd(recordEnd_), source(source_), destination(destination_)
{
}

MetafileReader::MetafileReader(InputStream& in) : m_in(in), m_start(in.tell())
{
    // context() dereferences the top of the stack, so one context must exist from the start.
    m_contexts.emplace_back(new MetafileContext());
}

MetafileReader::~MetafileReader() = default;

void MetafileReader::stretchDIBits(ROP rop, long xSrc, long ySrc, long cxSrc, long cySrc, long xDest, long yDest,
                                   long cxDest, long cyDest, int64_t bitsOffset, int64_t headerPosition,
                                   int64_t recordEnd)
{
    // The context is copied, so later origin, extent or restore calls cannot alter what this
    // bitmap was drawn with.
    m_dibs.emplace_back(new DIBInstance(context(), rop, bitsOffset, headerPosition, recordEnd,
                                        SDRectangle<long>(xSrc, ySrc, xSrc + cxSrc, ySrc + cySrc),
                                        SDRectangle<long>(xDest, yDest, xDest + cxDest, yDest + cyDest)));
}

void MetafileReader::saveDC()
{
    m_contexts.emplace_back(new MetafileContext(context()));
}

void MetafileReader::restoreDC()
{
    if (m_contexts.size() > 1)
        m_contexts.pop_back();
}

bool MetafileReader::eof()
{
    // Until m_sizeBytes is set it is 0 and this is true at once, so the declared size has to be
    // known before readRecords() runs.
    return position() >= m_start + m_sizeBytes;
}

void MetafileReader::readRecords()
{
    for (bool first = true; !eof(); first = false) {
        if (!readRecord(first))
            return;
    }
}

void MetafileReader::markUnusable()
{
    clearDIBs();
    m_unusable = true;
}

void MetafileReader::markDrawing()
{
    if (DIBInstance* dib = lastDIB())
        dib->hasDrawingAfter = true;
}

uint16_t MetafileReader::readU16()
{
    // Values are little-endian: bytes 0x34 0x12 give 0x1234. m_in throws on a short read, so the
    // buffer is full once read() returns.
    unsigned char b[2];
    m_in.read(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t MetafileReader::readU32()
{
    unsigned char b[4];
    m_in.read(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

void MetafileReader::skipTo(int64_t recordEnd)
{
    // A position already at or past recordEnd stays as it is; the stream is not moved back.
    int64_t here = position();
    if (recordEnd > here)
        m_in.skip(static_cast<uint64_t>(recordEnd - here));
}

// Take a window of 100 by 100, a bitmap at the same origin and tolerance 4: 96 by 96 and 101 by
// 101 fill, 102 by 102 overhangs, and 102 by 100 gives FILL_NONE because both sides must overhang.
MetafileReader::ImageFill MetafileReader::imageFill(const SDRectangle<long>& image, const SDRectangle<long>& window,
                                                    long tolerance)
{
    long iw = image.right - image.left, ih = image.bottom - image.top;
    long ww = window.right - window.left, wh = window.bottom - window.top;
    bool startsInside = image.left >= window.left && image.top >= window.top;
    // Every edge is bounded: a bitmap shifted past the window's far edge leaves a gap.
    if (startsInside && image.right <= window.right && image.bottom <= window.bottom && iw >= ww - tolerance &&
        ih >= wh - tolerance)
        return FILL_FILLS;
    // Inclusive frames are one unit smaller than the bitmap that covers them.
    if (iw == ww + 1 && ih == wh + 1 && image.left == window.left && image.top == window.top)
        return FILL_FILLS;
    // Overhanging bitmaps must still cover the window from its near edges on.
    if (iw > ww && ih > wh && image.left == window.left && image.top == window.top)
        return FILL_OVERHANGS;
    return FILL_NONE;
}

bool MetafileReader::decideAndExtract(const SDRectangle<long>& window, const SDRectangle<long>& image)
{
    DIBInstance* dib = lastDIB();
    if (!dib)
        return false;
    const SDRectangle<long>& source = dib->source;
    // Mirrored rectangles are refused, and so is an empty source, which would leave no pixels to
    // keep.
    if (image.right < image.left || image.bottom < image.top || window.right < window.left ||
        window.bottom < window.top || source.right <= source.left || source.bottom <= source.top)
        return false;

    ImageFill fill = imageFill(image, window, 4);
    if (fill == FILL_NONE)
        return false;

    // Fractions of the bitmap that lie outside the window, per side.
    double cutLeft = 0, cutTop = 0, cutRight = 0, cutBottom = 0;
    if (fill == FILL_OVERHANGS) {
        // An overhanging image is wider and higher than the window, so both divisors are positive;
        // its near edges match the window's, so cutLeft and cutTop come out as 0.
        double iw = static_cast<double>(image.right - image.left);
        double ih = static_cast<double>(image.bottom - image.top);
        cutLeft = (window.left - image.left) / iw;
        cutRight = (image.right - window.right) / iw;
        cutTop = (window.top - image.top) / ih;
        cutBottom = (image.bottom - window.bottom) / ih;
    }

    int64_t height = 0;
    bool topDown = false;
    // Must run before the crop is computed: only the bitmap's header tells the height and row
    // order used below.
    if (!extractLastDIB(height, topDown))
        return false;

    // A bottom-up bitmap's source rows are counted from its bottom edge.
    long srcTop = source.top, srcBottom = source.bottom;
    if (!topDown) {
        // With 100 rows, source rows 0 to 30 become rows 70 to 100 from the top.
        srcTop = static_cast<long>(height) - source.bottom;
        srcBottom = static_cast<long>(height) - source.top;
    }
    double cw = static_cast<double>(source.right - source.left);
    double ch = static_cast<double>(srcBottom - srcTop);
    // For a source 200 wide, drawn 125 wide over a window of 100, cutRight is 0.2 and the crop
    // ends at column 160.
    m_crop.left = source.left + metafileRound(cutLeft * cw);
    m_crop.right = source.left + metafileRound((1.0 - cutRight) * cw);
    m_crop.top = srcTop + metafileRound(cutTop * ch);
    m_crop.bottom = srcTop + metafileRound((1.0 - cutBottom) * ch);
    return true;
}

namespace {

void putU16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void putU32(unsigned char* p, uint32_t v)
{
    putU16(p, v & 0xFFFF);
    putU16(p + 2, v >> 16);
}

} // namespace

bool MetafileReader::extractLastDIB(int64_t& height, bool& topDown)
{
    DIBInstance* dib = lastDIB();
    if (!dib)
        return false;
    try {
        // A BITMAPINFOHEADER takes 40 bytes, so a record with less room cannot hold one.
        int64_t room = dib->recordEnd - dib->headerPosition;
        if (room < 40)
            return false;
        m_in.seek(dib->headerPosition, SEEK_SET);
        uint32_t size = readU32();
        int32_t width = readS32();
        int32_t storedHeight = readS32();
        readU16(); // planes
        uint16_t bitCount = readU16();
        uint32_t compression = readU32();
        uint32_t sizeImage = readU32();
        readU32(); // horizontal resolution
        readU32(); // vertical resolution
        uint32_t clrUsed = readU32();
        if (size < 40 || width <= 0 || storedHeight == 0)
            return false;

        int64_t colourBytes;
        switch (bitCount) {
        case 1:
            colourBytes = 8;
            break;
        case 4:
        case 8:
            // Without a stated count the table is full: 64 bytes for 4 bits, 1024 for 8.
            colourBytes = clrUsed ? 4 * int64_t(clrUsed) : 4 * (int64_t(1) << bitCount);
            break;
        case 16:
        case 32:
            if (compression != 0 && compression != 3)
                return false;
            colourBytes = 4 * int64_t(clrUsed);
            break;
        case 24:
            colourBytes = 4 * int64_t(clrUsed);
            break;
        default:
            return false;
        }

        // Widened first, because the most negative 32-bit height has no positive 32-bit
        // counterpart.
        int64_t rows = std::llabs(static_cast<long long>(storedHeight));
        int64_t pixelBytes = sizeImage;
        if (compression == 0 && sizeImage == 0) {
            int64_t rowLength;
            switch (bitCount) {
            case 1:
                rowLength = (int64_t(width) + 7) / 8;
                break;
            case 4:
                rowLength = (int64_t(width) + 1) / 2;
                break;
            case 16:
                rowLength = 0;
                break;
            default:
                rowLength = int64_t(width) * bitCount / 8;
                break;
            }
            // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
            int64_t stride = (rowLength + 3) / 4 * 4;
            // Pixels that cannot fit the record are refused below anyway; refusing them here
            // keeps a hostile width times height from overflowing.
            if (stride > room / rows)
                return false;
            pixelBytes = stride * rows;
        }

        // Everything copied must lie inside the record that carries the bitmap.
        int64_t headerAndColours = int64_t(size) + colourBytes;
        int64_t copyLength = headerAndColours + pixelBytes;
        // The 14 bytes are the BMP file header. An 8-bit bitmap with a 40-byte header and a full
        // table has its pixels at 14 + 40 + 1024 = 1078.
        int64_t pixelOffset = 14 + headerAndColours;
        if (dib->bitsOffset != 0) {
            // Pixels may not start inside the header or colour table. A larger offset leaves a
            // gap, which is copied along so that the offset stays true.
            if (dib->bitsOffset < headerAndColours)
                return false;
            pixelOffset = dib->bitsOffset + 14;
            copyLength = dib->bitsOffset + pixelBytes;
        }
        if (copyLength > room || pixelOffset + pixelBytes > 0xFFFFFFFFLL)
            return false;

        unsigned char fileHeader[14];
        fileHeader[0] = 'B';
        fileHeader[1] = 'M';
        putU32(fileHeader + 2, static_cast<uint32_t>(pixelOffset + pixelBytes));
        putU32(fileHeader + 6, 0);
        putU32(fileHeader + 10, static_cast<uint32_t>(pixelOffset));

        // Held locally until complete, so a failed copy leaves m_rasterFile as it was.
        sd_scoped_ptr<TempFile> file(new TempFile());
        {
            TempFileOutputStream out(*file);
            out.write(fileHeader, sizeof fileHeader);
            m_in.seek(dib->headerPosition, SEEK_SET);
            if (copyBytes(m_in, out, static_cast<uint64_t>(copyLength)) != static_cast<uint64_t>(copyLength))
                return false;
            out.flush();
        }
        m_rasterFile = std::move(file);
        height = rows;
        topDown = storedHeight < 0;
        return true;
    } catch (const Exception&) {
        return false;
    }
}
