/*
 * Walks a metafile's records once, in the constructor, to learn whether the picture amounts to one
 * bitmap. Window records update the current context, bitmap records are handed to stretchDIBits,
 * and other painting is noted by markDrawing. Anything the walk can't represent marks the file
 * unusable and stops it. rasterImage then judges the last bitmap from what the walk left behind.
 */
#include "image/WMFReader.h"

#include <utility>

namespace {

const uint32_t kPlaceableKey = 0x9AC6CDD7;

enum : uint16_t {
    META_SAVEDC = 0x001E,
    META_RESTOREDC = 0x0127,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_STRETCHBLT = 0x0B23,
    META_SETDIBTODEV = 0x0D33,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

// Records that draw in logical units, meaningless before a window extent is set.
bool needsWindow(uint16_t function)
{
    switch (function) {
    case 0x0418:
    case 0x0419:
    case 0x041B:
    case 0x041F:
    case 0x0213:
    case 0x0214:
    case 0x0324:
    case 0x0325:
    case 0x0521:
    case 0x0538:
    case 0x0548:
    case 0x061C:
    case 0x061D:
    case 0x0817:
    case 0x081A:
    case 0x0830:
    case 0x0A32:
        return true;
    default:
        return false;
    }
}

// Not the same set as needsWindow: 0x0214 needs a window but paints nothing, while 0x012A, 0x012B,
// 0x0228 and 0x0429 paint without needing one.
bool paints(uint16_t function)
{
    switch (function) {
    // Drawing records.
    case 0x012A:
    case 0x012B:
    case 0x0213:
    case 0x0228:
    case 0x0324:
    case 0x0325:
    case 0x0418:
    case 0x0419:
    case 0x041B:
    case 0x041F:
    case 0x0429:
    case 0x0521:
    case 0x0538:
    case 0x0548:
    case 0x061C:
    case 0x061D:
    case 0x0817:
    case 0x081A:
    case 0x0830:
    case 0x0A32:
    // Clipping changes.
    case 0x0415:
    case 0x0416:
    case 0x0220:
    case 0x012C:
        return true;
    default:
        return false;
    }
}

// Negative extents give swapped sides: left 100 and right 0 become 0 and 100. Mirroring is lost,
// only the area covered remains.
SDRectangle<long> normalised(const SDRectangle<long>& r)
{
    SDRectangle<long> n(r);
    if (n.left > n.right)
        std::swap(n.left, n.right);
    if (n.top > n.bottom)
        std::swap(n.top, n.bottom);
    return n;
}

} // namespace

WMFReader::WMFReader(InputStream& in) : MetafileReader(in)
{
    // Without the key, the four bytes just read already belong to the standard header, hence the
    // seek back to the start.
    bool placeable = readU32() == kPlaceableKey;
    if (placeable)
        m_in.skip(18);
    else
        m_in.seek(m_start, SEEK_SET);
    readU16(); // type
    readU16(); // header size
    readU16(); // version
    uint32_t words = readU32();
    readU16(); // objects
    readU32(); // largest record
    readU16(); // unused
    // The header counts 16-bit words. The placeable header adds its 4-byte key and the 18 bytes
    // skipped: 100 words make 222 bytes with it, 200 without.
    m_sizeBytes = (placeable ? 22 : 0) + 2 * int64_t(words);
    readRecords();
}

bool WMFReader::readRecord(bool)
{
    int64_t recordStart = position();
    int64_t size = 2 * int64_t(readU32());
    uint16_t function = readU16();
    // The 6 bytes are the record's own size and function fields, so two 16-bit parameters need a
    // record of at least 10 bytes.
    auto holds = [&](int64_t parameterBytes) { return size >= 6 + parameterBytes; };
    auto unusable = [&]() {
        markUnusable();
        return false;
    };
    // A record shorter than its own header would send the walk backwards.
    if (!holds(0))
        return unusable();
    int64_t recordEnd = recordStart + size;

    // The end record closes the picture, whatever the header declared.
    if (function == 0x0000)
        return false;
    if (needsWindow(function) && !context().hasWindowExt())
        return unusable();

    switch (function) {
    case META_SETVIEWPORTEXT:
    case META_SCALEVIEWPORTEXT:
    case META_BITBLT:
    case META_DIBBITBLT:
    case META_STRETCHBLT:
    case META_SETDIBTODEV:
        return unusable();
    case META_SAVEDC:
        saveDC();
        break;
    case META_RESTOREDC:
        restoreDC();
        break;
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT: {
        if (!holds(4))
            return unusable();
        // Parameters are stored in reverse order, y before x, here and in the records below;
        // swapping the reads would swap the axes.
        long y = readS16();
        long x = readS16();
        if (function == META_SETWINDOWORG)
            context().setWindowOrg(x, y);
        else
            context().setWindowExt(x, y);
        break;
    }
    case META_SETVIEWPORTORG: {
        if (!holds(4))
            return unusable();
        long y = readS16();
        long x = readS16();
        if (x != 0 || y != 0)
            return unusable();
        context().setViewportOrg(0, 0);
        break;
    }
    case META_OFFSETWINDOWORG: {
        if (!holds(4))
            return unusable();
        long dy = readS16();
        long dx = readS16();
        // Moves the origin relative to the current one: from (10, 20), dx 5 and dy -5 give (15,
        // 15).
        context().setWindowOrg(context().window().left + dx, context().window().top + dy);
        break;
    }
    case META_OFFSETVIEWPORTORG: {
        if (!holds(4))
            return unusable();
        long dy = readS16();
        long dx = readS16();
        // Like a viewport origin of its own: only a null move keeps the picture's frame.
        if (dx != 0 || dy != 0)
            return unusable();
        break;
    }
    case META_SCALEWINDOWEXT: {
        if (!holds(8))
            return unusable();
        long yDenom = readS16();
        long yNum = readS16();
        long xDenom = readS16();
        long xNum = readS16();
        context().scaleWindowExt(xNum, xDenom, yNum, yDenom);
        break;
    }
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB: {
        bool withUsage = function == META_STRETCHDIB;
        // Raster operation, optional usage word and eight 16-bit coordinates: 22 bytes for
        // META_STRETCHDIB, 20 for META_DIBSTRETCHBLT.
        int64_t fixedBytes = 4 + (withUsage ? 2 : 0) + 16;
        // The function's high byte is 11 here; with the 3 header words that makes 14 words, so a
        // record of 28 bytes or less has no bitmap. This must be tested before the fixed fields
        // are read, as their layout differs.
        if (function == META_DIBSTRETCHBLT && size <= 2 * ((function >> 8) + 3)) {
            // The form without a bitmap paints with the brush.
            markDrawing();
            break;
        }
        if (!holds(fixedBytes))
            return unusable();
        ROP rop = readU32();
        if (withUsage)
            readU16();
        long srcHeight = readS16();
        long srcWidth = readS16();
        long ySrc = readS16();
        long xSrc = readS16();
        long destHeight = readS16();
        long destWidth = readS16();
        long yDest = readS16();
        long xDest = readS16();
        // All fixed fields have been read, so position() is where the bitmap's header starts; its
        // data may extend to the record's end.
        stretchDIBits(rop, xSrc, ySrc, srcWidth, srcHeight, xDest, yDest, destWidth, destHeight, 0, position(),
                      recordEnd);
        break;
    }
    default:
        // rasterImage refuses a bitmap with drawing after it, so painting and clipping have to be
        // reported even though their parameters are not read.
        if (paints(function))
            markDrawing();
        break;
    }
    // The cases read different amounts, or nothing; this puts the stream on the next record in
    // every case.
    skipTo(recordEnd);
    return true;
}

bool WMFReader::rasterImage()
{
    if (m_unusable)
        return false;
    DIBInstance* dib = lastDIB();
    // Only a plain copy, with nothing drawn later and a known window, lets the bitmap stand for
    // the whole picture.
    if (!dib || dib->rop != ROP_SRCCOPY || dib->hasDrawingAfter || !dib->hasWindowExt())
        return false;
    return decideAndExtract(normalised(dib->window()), normalised(dib->destination));
}
