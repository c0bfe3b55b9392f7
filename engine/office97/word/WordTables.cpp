/*
 * Reads the piece table, bin tables, document properties and shape anchors from the table stream
 * into memory, and answers lookups from them. Most of these tables are a run of n+1 positions
 * followed by n fixed-size entries, so the entry count comes from the byte length and the entries
 * start after the positions. PieceTable turns character positions into file positions.
 * FileShapeAddress collects anchors by shape identifier, and WordClientAnchorReader answers from
 * it with a default size as fallback, which setAnchors can later replace.
 */
#include "office97/word/WordTables.h"

#include "base/Exception.h"
#include "office97/OLEStream.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/Record.h"

namespace {

// Clx entries: a property modifier, or the piece table that ends the Clx.
const uint8_t kClxPrc = 0x01;
const uint8_t kClxPcdt = 0x02;
const uint32_t kPcdSize = 8;

[[noreturn]] void structure(const wchar_t* text)
{
    throw UnexpectedStructureException(new StringErrorDetail(text));
}

// A table read from a file must lie inside its stream before anything is sized
// from it.
void checkInside(OLEStream& stream, uint64_t offset, uint64_t count, const wchar_t* text)
{
    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow.
    if (offset > stream.size() || count > stream.size() - offset)
        throw IOException(new StringErrorDetail(text));
}

} // namespace

void PieceTable::read(OLEStream& s, uint32_t fcClx, uint32_t lcbClx)
{
    // Earlier content is dropped first, so an early return leaves the table empty and not stale.
    m_cps.clear();
    m_pieces.clear();
    if (fcClx == 0 || lcbClx == 0)
        return;
    checkInside(s, fcClx, lcbClx, L"piece table runs past the end of the table stream");
    uint64_t at = fcClx;
    const uint64_t end = uint64_t(fcClx) + lcbClx;
    unsigned char b[4];
    for (;;) {
        if (at >= end)
            return;
        readAt(s, at, b, 1);
        if (b[0] == kClxPcdt)
            break;
        // Any other marker ends the read with no pieces and no error.
        if (b[0] != kClxPrc)
            return;
        // A Prc is its marker, a signed 16-bit size and that many bytes of
        // modifiers.
        if (at + 3 > end)
            structure(L"property modifier entry runs past the piece table");
        readAt(s, at + 1, b, 2);
        int16_t cb = static_cast<int16_t>(readU16(b));
        if (cb < 0 || at + 3 + uint64_t(cb) > end)
            structure(L"property modifier entry runs past the piece table");
        // An entry with 10 bytes of modifiers advances 13: marker, size and data.
        at += 3 + uint64_t(cb);
    }
    if (at + 5 > end)
        structure(L"piece table shorter than its header");
    readAt(s, at + 1, b, 4);
    int32_t count = static_cast<int32_t>(readU32(b));
    if (count < 0)
        return;
    // Each piece takes a 4-byte position and an 8-byte descriptor, and one more position closes
    // the last piece. The division drops those extra 4 bytes: a count of 28 gives 2 pieces, from 3
    // positions and 2 descriptors.
    uint64_t n = uint64_t(count) / 12;
    uint64_t body = at + 5;
    if (body + 4 * (n + 1) + kPcdSize * n > end)
        structure(L"piece table runs past its Clx");
    std::vector<unsigned char> bytes(static_cast<size_t>(4 * (n + 1) + kPcdSize * n));
    readAt(s, body, bytes.data(), static_cast<uint32_t>(bytes.size()));
    m_cps.reserve(static_cast<size_t>(n + 1));
    for (uint64_t i = 0; i <= n; ++i)
        m_cps.push_back(static_cast<int32_t>(readU32(&bytes[4 * i])));
    for (uint64_t i = 0; i < n; ++i) {
        const unsigned char* p = &bytes[4 * (n + 1) + kPcdSize * i];
        PCD pcd;
        pcd.flags = readU16(p);
        pcd.fc = readU32(p + 2);
        pcd.prm = readU16(p + 6);
        m_pieces.push_back(pcd);
    }
}

// Picks the last piece that starts at or before cp. With starts 0, 10 and 25, position 12 gives
// index 1; where pieces share a start, the later one wins.
size_t PieceTable::FindIndex(int64_t cp) const
{
    if (m_pieces.empty() || cp < m_cps.front())
        structure(L"character position outside the piece table");
    size_t i = 0;
    for (size_t k = 0; k < m_pieces.size(); ++k)
        if (m_cps[k] <= cp)
            i = k;
    return i;
}

int64_t PieceTable::CPtoFC(int64_t cp) const
{
    size_t i = FindIndex(cp);
    const PCD& p = m_pieces[i];
    // Compressed text takes one byte per character and stores its offset doubled, other text takes
    // two bytes. Five characters into a piece, fc 0x40000800 gives 1024 + 5 = 1029, while fc 2048
    // gives 2048 + 10 = 2058.
    if (p.compressed())
        return int64_t(p.start()) + (cp - m_cps[i]);
    return int64_t(p.fc) + 2 * (cp - m_cps[i]);
}

bool PieceTable::IsUnicode(int64_t fc) const
{
    if (m_pieces.empty())
        return true;
    // This answer stands for an offset before the start of every piece.
    bool unicode = true;
    for (const PCD& p : m_pieces)
        if (int64_t(p.compressed() ? p.start() : p.fc) <= fc)
            unicode = !p.compressed();
    return unicode;
}

BinTable::BinTable(OLEStream& s, uint32_t fc, uint32_t lcb)
{
    // Twelve bytes are the least that hold one entry: two positions and a page number.
    if (lcb < 12)
        return;
    checkInside(s, fc, lcb, L"bin table runs past the end of the table stream");
    // A length of 20 gives 2 entries, whose page numbers start 12 bytes in, after 3 positions.
    uint64_t n = (uint64_t(lcb) - 4) / 8;
    std::vector<unsigned char> bytes(static_cast<size_t>(4 * n));
    readAt(s, uint64_t(fc) + 4 * (n + 1), bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (uint64_t i = 0; i < n; ++i)
        m_entries.push_back(readU32(&bytes[4 * i]));
}

BinTable::~BinTable() = default;

int32_t BinTable::pageNumber(size_t i) const
{
    if (i >= m_entries.size())
        structure(L"bin table index out of range");
    // The upper 10 bits are not part of the number. A field of 0x3FFFFF comes out as -1, and 5
    // stays 5.
    uint32_t v = m_entries[i] & 0x3FFFFFu;
    // 22 bits, sign-extended.
    return static_cast<int32_t>(v << 10) >> 10;
}

void DOP::read(OLEStream& s, uint32_t fcDop, uint32_t lcbDop)
{
    if (lcbDop < 2)
        throw IOException(new StringErrorDetail(L"DOP too small"));
    unsigned char b[2];
    readAt(s, fcDop, b, 2);
    m_word = readU16(b);
}

FileShapeAddress::~FileShapeAddress() = default;

void FileShapeAddress::read(OLEStream& s, uint32_t fc, uint32_t lcb)
{
    if (fc == 0 || lcb == 0)
        return;
    // Set before the length check, so even a table too short for an anchor counts as loaded.
    m_loaded = true;
    if (lcb < 4)
        return;
    checkInside(s, fc, lcb, L"shape anchors run past the end of the table stream");
    // One anchor costs a 4-byte position and 26 bytes of data, plus one closing position: 64 bytes
    // hold 2 anchors, starting 12 bytes in.
    uint64_t n = (uint64_t(lcb) - 4) / 30;
    std::vector<unsigned char> bytes(static_cast<size_t>(kSpaSize * n));
    if (!bytes.empty())
        readAt(s, uint64_t(fc) + 4 * (n + 1), bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (uint64_t i = 0; i < n; ++i) {
        const unsigned char* p = &bytes[kSpaSize * i];
        FSPA a;
        a.spid = static_cast<int32_t>(readU32(p));
        a.xaLeft = static_cast<int32_t>(readU32(p + 4));
        a.yaTop = static_cast<int32_t>(readU32(p + 8));
        a.xaRight = static_cast<int32_t>(readU32(p + 12));
        a.yaBottom = static_cast<int32_t>(readU32(p + 16));
        a.flags = readU16(p + 20);
        a.cTxbx = static_cast<int32_t>(readU32(p + 22));
        m_anchors.push_back(a);
    }
}

MSORECT FileShapeAddress::getAnchor(int32_t spid) const
{
    MSORECT r;
    for (const FSPA& a : m_anchors)
        if (a.spid == spid) {
            r.left = a.xaLeft;
            r.top = a.yaTop;
            r.right = a.xaRight;
            r.bottom = a.yaBottom;
            return r;
        }
    return r;
}

void FileShapeAddress::setAnchors(const std::vector<FileBlipStoreEntry*>& entries) const
{
    if (!m_loaded)
        return;
    for (FileBlipStoreEntry* entry : entries) {
        if (!entry->blip())
            continue;
        for (Properties* use : entry->blip()->propertiesPointers()) {
            MSORECT current = use->rawAnchor();
            // A right and bottom of 1440 mark the default size; a rectangle with other values is
            // left alone.
            if (current.right != 1440 || current.bottom != 1440)
                continue;
            MSORECT found = getAnchor(static_cast<int32_t>(use->spid()));
            // Without a stored anchor the default stays, and the next use of the picture is tried.
            if (WordClientAnchorReader::empty(found))
                continue;
            use->anchor(found);
            break;
        }
    }
}

// Ignores the stream and uses the key set beforehand. With a default of 1440 by 1440, an unknown
// shape gets 0, 0, 1440, 1440.
MSORECT WordClientAnchorReader::readClientAnchor(OLEStream&, long)
{
    MSORECT r = m_addresses.getAnchor(m_key);
    if (empty(r)) {
        r.right = m_default.x;
        r.bottom = m_default.y;
    }
    return r;
}
