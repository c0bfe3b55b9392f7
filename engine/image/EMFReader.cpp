/*
 * Walks the records of an enhanced metafile to find out whether the picture is really one bitmap.
 * The constructor does the reading: it parses the header, then the inherited walk hands the
 * records to readRecord(), which updates the drawing context, notes other painting and registers
 * bitmaps. rasterImage() works on the state this leaves: it refuses unless the last bitmap is a
 * plain copy with nothing drawn after it, maps its destination to device units and passes it on
 * with the picture's bounds.
 */
#include "image/EMFReader.h"

#include "image/MetafileMath.h"

namespace {

enum : uint32_t {
    EMR_HEADER = 1,
    EMR_EOF = 14,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETMAPMODE = 17,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_COMMENT = 70,
    EMR_STRETCHDIBITS = 81,
};

const uint32_t kEmfPlusIdentifier = 0x2B464D45;
const uint16_t kEmfPlusHeader = 16385;
const int64_t kHeaderSize = 88;
const int64_t kStretchDIBitsFixed = 80;

// True for records that paint or change the clipping, since after either the bitmap alone may
// differ from the whole picture. Type 81 is absent because readRecord() handles it in its own
// case; unlisted types pass without effect.
bool paints(uint32_t type)
{
    switch (type) {
    // Drawing records.
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 15:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 53:
    case 54:
    case 55:
    case 56:
    case 62:
    case 63:
    case 64:
    case 71:
    case 72:
    case 73:
    case 74:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
    case 92:
    case 96:
    case 97:
    case 108:
    case 118:
    // Blits other than the bitmap records themselves.
    case 76:
    case 77:
    case 78:
    case 79:
    case 80:
    case 114:
    case 116:
    // Clipping changes.
    case 26:
    case 29:
    case 30:
    case 67:
    case 75:
        return true;
    default:
        return false;
    }
}

// Maps one logical coordinate to device units in the scaling map modes.
long mapScaled(long value, long windowOrg, long windowExt, long viewportOrg, long viewportExt)
{
    if (windowExt == 0)
        return viewportOrg;
    // Value 150 with window origin 100 and extent 200, viewport origin 10 and extent 400 gives 10
    // + 50 x 400 / 200 = 110.
    return viewportOrg + metafileMulDiv(value - windowOrg, viewportExt, windowExt);
}

} // namespace

EMFReader::EMFReader(InputStream& in) : MetafileReader(in)
{
    int64_t start = position();
    readU32(); // type
    uint32_t headerSize = readU32();
    // Bytes 8 to 23, in the EMF format the bounds in device units, the units rasterImage() maps
    // the bitmap to.
    m_frame.left = readS32();
    m_frame.top = readS32();
    m_frame.right = readS32();
    m_frame.bottom = readS32();
    unsigned char rest[kHeaderSize - 24];
    m_in.read(rest, sizeof rest);
    // Index 24 here is header byte 48, the metafile's size in bytes, lowest byte first.
    m_sizeBytes = static_cast<int64_t>(rest[24]) | (static_cast<int64_t>(rest[25]) << 8) |
                  (static_cast<int64_t>(rest[26]) << 16) | (static_cast<int64_t>(rest[27]) << 24);
    if (headerSize < kHeaderSize) {
        // The first record would start inside the header just read.
        markUnusable();
        return;
    }
    skipTo(start + headerSize);
    // Must run from this constructor's body: during the base constructor the virtual readRecord()
    // would not yet reach this class.
    readRecords();
}

bool EMFReader::readRecord(bool first)
{
    int64_t recordStart = position();
    uint32_t type = readU32();
    uint32_t size = readU32();
    int64_t recordEnd = recordStart + size;
    // A record must hold its own type and size, and every parameter read from it.
    auto holds = [&](int64_t parameterBytes) { return int64_t(size) >= 8 + parameterBytes; };
    // A size below 8 would put the record's end before the current position, so the walk could not
    // move forward.
    if (!holds(0)) {
        markUnusable();
        return false;
    }
    auto unusable = [&]() {
        markUnusable();
        return false;
    };
    // The end record closes the picture, whatever the header declared.
    if (type == EMR_EOF)
        return false;

    switch (type) {
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX: {
        if (!holds(8))
            return unusable();
        long x = readS32();
        long y = readS32();
        if (type == EMR_SETWINDOWEXTEX)
            context().setWindowExt(x, y);
        else if (type == EMR_SETWINDOWORGEX)
            context().setWindowOrg(x, y);
        else if (type == EMR_SETVIEWPORTEXTEX)
            context().setViewportExt(x, y);
        else
            context().setViewportOrg(x, y);
        break;
    }
    case EMR_SETMAPMODE:
        if (!holds(4))
            return unusable();
        context().setMapmode(readS32());
        break;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
        if (!holds(16))
            return unusable();
        long xNum = readS32();
        long xDenom = readS32();
        long yNum = readS32();
        long yDenom = readS32();
        if (type == EMR_SCALEVIEWPORTEXTEX)
            context().scaleViewportExt(xNum, xDenom, yNum, yDenom);
        else
            context().scaleWindowExt(xNum, xDenom, yNum, yDenom);
        break;
    }
    case EMR_SAVEDC:
        saveDC();
        break;
    case EMR_RESTOREDC:
        restoreDC();
        break;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM:
        // Stays set once seen: rasterImage() maps with window and viewport only, so a world
        // transform anywhere rules the bitmap out.
        m_advancedMode = true;
        break;
    case EMR_COMMENT:
        if (first && holds(12)) {
            readU32(); // data size
            uint32_t identifier = readU32();
            uint16_t plusType = readU16();
            uint16_t flags = readU16();
            if (identifier == kEmfPlusIdentifier && plusType == kEmfPlusHeader) {
                if (flags & 1)
                    m_emfPlusDual = true;
                else
                    m_emfPlusOnly = true;
            }
        }
        break;
    case EMR_STRETCHDIBITS: {
        // The 80 fixed bytes are 8 for type and size, 16 for the bounds, 24 for destination and
        // source, 16 for offsets and lengths, 8 for usage and raster operation, and 8 for the
        // destination size.
        if (!holds(kStretchDIBitsFixed - 8))
            return unusable();
        for (int i = 0; i < 4; ++i)
            readS32(); // bounds
        long xDest = readS32();
        long yDest = readS32();
        long xSrc = readS32();
        long ySrc = readS32();
        long cxSrc = readS32();
        long cySrc = readS32();
        int64_t offBmi = readU32();
        int64_t cbBmi = readU32();
        int64_t offBits = readU32();
        int64_t cbBits = readU32();
        readU32(); // colour usage
        ROP rop = readU32();
        long cxDest = readS32();
        long cyDest = readS32();
        if (cbBmi == 0) {
            // No bitmap: the raster operation paints on its own.
            markDrawing();
            break;
        }
        // The offsets are 64-bit so that the sums cannot wrap. The bitmap header must start after
        // the fixed part, have room for a 40-byte info header and end inside the record; the
        // pixels must start at least 40 bytes after it and end inside the record too.
        if (offBmi < kStretchDIBitsFixed || cbBmi < 40 || offBmi + cbBmi > size || offBits < offBmi + 40 ||
            offBits + cbBits > size)
            return unusable();
        // The pixel offset is passed relative to the bitmap header: offBmi 80 and offBits 120 give
        // 40.
        stretchDIBits(rop, xSrc, ySrc, cxSrc, cySrc, xDest, yDest, cxDest, cyDest, offBits - offBmi,
                      recordStart + offBmi, recordEnd);
        break;
    }
    default:
        if (paints(type))
            markDrawing();
        break;
    }
    skipTo(recordEnd);
    // EMF+ drawing is not replayed: the walk ends with the record that shows it.
    return !m_emfPlusDual && !m_emfPlusOnly;
}

bool EMFReader::rasterImage()
{
    if (m_unusable || m_emfPlusDual || m_emfPlusOnly || m_advancedMode)
        return false;
    DIBInstance* dib = lastDIB();
    // Only a source copy shows the bitmap's own colours, and anything painted later would be lost
    // if the bitmap stood in for the picture.
    if (!dib || dib->rop != ROP_SRCCOPY || dib->hasDrawingAfter)
        return false;

    // The mapping comes from the bitmap's own entry, not from context(), which later records may
    // have changed.
    const SDRectangle<long>& d = dib->destination;
    const SDRectangle<long>& w = dib->window();
    const SDRectangle<long>& v = dib->viewport();
    SDRectangle<long> image;
    switch (dib->mapmode()) {
    // Text mode: a logical unit is a device unit, so only the origins shift. Left 30 with window
    // left 10 and viewport left 5 becomes 25.
    case 1:
        image = SDRectangle<long>(d.left + v.left - w.left, d.top + v.top - w.top, d.right + v.left - w.left,
                                  d.bottom + v.top - w.top);
        break;
    case 7:
    case 8: {
        long wcx = w.right - w.left, wcy = w.bottom - w.top;
        long vcx = v.right - v.left, vcy = v.bottom - v.top;
        image = SDRectangle<long>(mapScaled(d.left, w.left, wcx, v.left, vcx), mapScaled(d.top, w.top, wcy, v.top, vcy),
                                  mapScaled(d.right, w.left, wcx, v.left, vcx),
                                  mapScaled(d.bottom, w.top, wcy, v.top, vcy));
        break;
    }
    default:
        return false;
    }
    return decideAndExtract(m_frame, image);
}
