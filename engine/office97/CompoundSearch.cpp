/*
 * Finds a stream of a compound file by walking its sector tables and overwrites a size value
 * inside it in place, without changing the file's length. The constructor loads header, DIFAT,
 * FAT, mini FAT and directory in that order, since each step relies on the ones before. A patch
 * then goes from directory entry to stream offset to file position. The numbers read from the file
 * are checked against table or file size before they serve as an index or position, and chains
 * that loop are refused.
 */
#include "office97/CompoundSearch.h"

#include <cstdio>
#include <set>

namespace {

// The literal is split because the D after \x05 would otherwise be read as another hex digit of
// the escape.
const char kDocumentSummary[] = "\x05"
                                "DocumentSummaryInformation";
const uint32_t kHeaderDIFATEntries = 109;
const uint32_t kDirectoryEntrySize = 128;

uint16_t le16(const unsigned char* b)
{
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}
uint32_t le32(const unsigned char* b)
{
    // Widened before shifting, as a top byte of 0x80 or more shifted by 24 would overflow a signed
    // int.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

} // namespace

CompoundSearch::CompoundSearch(const std::string& path) : m_path(path)
{
    // Opening for both reading and writing neither creates nor truncates, so a missing or
    // read-only file fails here.
    m_file.open(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!m_file)
        return;
    m_file.seekg(0, std::ios::end);
    std::streamoff end = m_file.tellg();
    if (end <= 0)
        return;
    m_fileSize = static_cast<uint64_t>(end);
    // The chain stops at the first table that cannot be read, so no later reader works on a
    // partial one.
    m_valid = readHeader() && readDIFATTAble() && readFATTable() && readMiniFATTable() && readDirectoryEntries();
    if (!m_valid)
        return;
    for (const DirectoryEntry& e : m_entries)
        if (e.name == "Root Entry") {
            // The root entry's own stream is the mini stream, which holds the contents of the
            // small streams.
            m_miniStreamStart = e.startSector;
            m_miniStreamSize = e.size;
            break;
        }
}

CompoundSearch::~CompoundSearch()
{
    Close();
}

void CompoundSearch::Close()
{
    if (m_file.is_open())
        m_file.close();
}

bool CompoundSearch::readAt(uint64_t position, void* buffer, size_t count)
{
    // Comparing with the remaining length avoids the wrap that position + count could suffer.
    if (position > m_fileSize || count > m_fileSize - position)
        return false;
    // An earlier failed read would otherwise make the seek and read fail too.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(position));
    m_file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return m_file.gcount() == static_cast<std::streamsize>(count);
}

bool CompoundSearch::readSector(uint32_t n, std::vector<unsigned char>& bytes)
{
    if (n > kMaxRegularSector)
        return false;
    bytes.resize(m_sectorSize);
    return readAt(sectorOffset(n), bytes.data(), bytes.size());
}

bool CompoundSearch::readHeader()
{
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    unsigned char h[76];
    if (!readAt(0, h, sizeof h))
        return false;
    for (int i = 0; i < 8; ++i)
        if (h[i] != kSignature[i])
            return false;
    uint16_t sectorShift = le16(h + 30), miniShift = le16(h + 32);
    // Shifts of other sizes would not fit the 16-bit sizes, or make no sense of the tables.
    if (sectorShift < 7 || sectorShift > 15 || miniShift < 2 || miniShift > sectorShift)
        return false;
    m_sectorSize = static_cast<uint16_t>(1u << sectorShift);
    m_miniSectorSize = static_cast<uint16_t>(1u << miniShift);
    m_numFATSectors = le32(h + 44);
    m_firstDirectorySector = le32(h + 48);
    m_miniStreamCutoff = le32(h + 56);
    m_firstMiniFATSector = le32(h + 60);
    m_numMiniFATSectors = le32(h + 64);
    m_firstDIFATSector = le32(h + 68);
    m_numDIFATSectors = le32(h + 72);
    // Tables larger than the file cannot be in it.
    uint64_t sectors = m_fileSize / m_sectorSize;
    return m_numFATSectors <= sectors && m_numMiniFATSectors <= sectors && m_numDIFATSectors <= sectors;
}

bool CompoundSearch::readDIFATTAble()
{
    // The header holds the first 109 FAT sector numbers; further ones come from DIFAT sectors.
    // With 512-byte sectors, each of those gives 127 numbers and a link to the next, so 200 FAT
    // sectors need 109 from the header and 91 from one DIFAT sector.
    uint32_t inHeader = m_numFATSectors < kHeaderDIFATEntries ? m_numFATSectors : kHeaderDIFATEntries;
    std::vector<unsigned char> bytes(inHeader * 4);
    if (inHeader && !readAt(76, bytes.data(), bytes.size()))
        return false;
    for (uint32_t i = 0; i < inHeader; ++i)
        m_difat.push_back(le32(&bytes[i * 4]));
    uint32_t next = m_firstDIFATSector;
    uint32_t perSector = (m_sectorSize - 4) / 4;
    std::set<uint32_t> visited;
    std::vector<unsigned char> sector;
    while (m_difat.size() < m_numFATSectors) {
        // Each DIFAT sector is read once at most: a chain that loops is refused.
        if (next > kMaxRegularSector || visited.size() >= m_numDIFATSectors || !visited.insert(next).second ||
            !readSector(next, sector))
            return false;
        for (uint32_t i = 0; i < perSector && m_difat.size() < m_numFATSectors; ++i)
            m_difat.push_back(le32(&sector[i * 4]));
        // The last four bytes of a DIFAT sector are the link, which is why perSector leaves them
        // out.
        next = le32(&sector[perSector * 4]);
    }
    return true;
}

bool CompoundSearch::readFATTable()
{
    std::vector<unsigned char> sector;
    m_fat.reserve(m_difat.size() * (m_sectorSize / 4));
    // Appending the sectors in DIFAT order makes the index into m_fat the sector number itself.
    for (uint32_t n : m_difat) {
        if (!readSector(n, sector))
            return false;
        for (uint32_t i = 0; i < m_sectorSize / 4u; ++i)
            m_fat.push_back(le32(&sector[i * 4]));
    }
    return true;
}

bool CompoundSearch::followChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t steps,
                                 uint32_t& sector) const
{
    // A chain without repeats has at most as many members as the table has entries, so more steps
    // can be refused at once. Zero steps give the start itself.
    if (steps >= table.size() || start >= table.size())
        return false;
    std::vector<bool> seen(table.size(), false);
    uint32_t current = start;
    seen[current] = true;
    for (uint64_t i = 0; i < steps; ++i) {
        current = table[current];
        // End and free markers lie beyond the table, so a chain that ends too early fails here as
        // well.
        if (current >= table.size() || seen[current])
            return false;
        seen[current] = true;
    }
    sector = current;
    return true;
}

bool CompoundSearch::chainHolds(const std::vector<uint32_t>& table, uint32_t start, uint64_t count) const
{
    if (count == 0)
        return true;
    uint32_t last = 0;
    // A chain of count members takes count - 1 steps; the link of the last member is not examined.
    return followChain(table, start, count - 1, last);
}

bool CompoundSearch::readMiniFATTable()
{
    if (m_numMiniFATSectors == 0)
        return true;
    // Proves that every sector used below is a valid index, so the loop can read m_fat[current]
    // unchecked.
    if (!chainHolds(m_fat, m_firstMiniFATSector, m_numMiniFATSectors))
        return false;
    std::vector<unsigned char> sector;
    uint32_t current = m_firstMiniFATSector;
    for (uint32_t i = 0; i < m_numMiniFATSectors; ++i) {
        if (!readSector(current, sector))
            return false;
        for (uint32_t k = 0; k < m_sectorSize / 4u; ++k)
            m_miniFat.push_back(le32(&sector[k * 4]));
        current = m_fat[current];
    }
    return true;
}

bool CompoundSearch::readDirectoryEntries()
{
    std::vector<bool> seen(m_fat.size(), false);
    std::vector<unsigned char> sector;
    uint32_t current = m_firstDirectorySector;
    while (current != kEndOfChain) {
        // Only the end marker finishes the directory normally; a link out of the table or back to
        // a visited sector fails the whole read.
        if (current >= m_fat.size() || seen[current] || !readSector(current, sector))
            return false;
        seen[current] = true;
        for (uint32_t at = 0; at + kDirectoryEntrySize <= m_sectorSize; at += kDirectoryEntrySize) {
            const unsigned char* e = &sector[at];
            DirectoryEntry entry;
            uint32_t nameBytes = e[64];
            if (nameBytes > 64)
                nameBytes = 64;
            // Names are UTF-16LE and only the low byte of each unit is kept, enough for comparing
            // with the ASCII names sought here. The terminating zero counts in the length and is
            // removed afterwards.
            for (uint32_t i = 0; i + 1 < nameBytes; i += 2)
                entry.name.push_back(static_cast<char>(e[i]));
            while (!entry.name.empty() && entry.name.back() == '\0')
                entry.name.pop_back();
            entry.left = le32(e + 68);
            entry.right = le32(e + 72);
            entry.child = le32(e + 76);
            entry.startSector = le32(e + 116);
            entry.size = le32(e + 120);
            // Unused entries are kept too, because the left, right and child links are indexes
            // into this list.
            m_entries.push_back(entry);
        }
        current = m_fat[current];
    }
    return true;
}

// Turns an offset in the mini stream into a file position. The mini stream is itself an ordinary
// stream, so its sectors are found through the FAT.
bool CompoundSearch::miniStreamSectorOffset(uint64_t k, uint64_t& position) const
{
    if (k >= m_miniStreamSize)
        return false;
    uint32_t sector = 0;
    if (!followChain(m_fat, m_miniStreamStart, k / m_sectorSize, sector))
        return false;
    position = sectorOffset(sector) + k % m_sectorSize;
    return position < m_fileSize;
}

bool CompoundSearch::streamPosition(const DirectoryEntry& entry, uint64_t k, uint64_t& position) const
{
    if (k >= entry.size)
        return false;
    // Streams below the cutoff live in the mini stream and take two lookups. With 64-byte mini
    // sectors and 512-byte sectors, offset 700 is byte 60 of the eleventh mini sector; if that is
    // number 20, the mini stream offset is 20 * 64 + 60 = 1340, which is byte 316 of its third
    // sector.
    if (entry.size < m_miniStreamCutoff) {
        uint32_t miniSector = 0;
        if (!followChain(m_miniFat, entry.startSector, k / m_miniSectorSize, miniSector))
            return false;
        return miniStreamSectorOffset(uint64_t(miniSector) * m_miniSectorSize + k % m_miniSectorSize, position);
    }
    uint32_t sector = 0;
    if (!followChain(m_fat, entry.startSector, k / m_sectorSize, sector))
        return false;
    position = sectorOffset(sector) + k % m_sectorSize;
    return position < m_fileSize;
}

// Writes the value twice: as eight bytes, low byte first, at offset + 10, and as sixteen hex
// digits in the same byte order at offset + 44. For 0x1234 the bytes begin 34 12 and the text is
// 3412000000000000.
bool CompoundSearch::replaceFileSizePropertyCommon(const DirectoryEntry& entry, uint32_t offset, uint64_t value)
{
    unsigned char bytes[8];
    char text[17];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    for (int i = 0; i < 8; ++i)
        std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);

    // Every position is found before the first byte is written, so a refused patch leaves
    // the file as it was.
    uint64_t positions[24];
    for (int i = 0; i < 24; ++i) {
        // Positions are looked up byte by byte, since neighbouring bytes of a stream may lie in
        // sectors far apart.
        uint64_t k = uint64_t(offset) + (i < 8 ? 10 + i : 44 + (i - 8));
        if (!streamPosition(entry, k, positions[i]))
            return false;
    }
    m_file.clear();
    for (int i = 0; i < 24; ++i) {
        m_file.seekp(static_cast<std::streamoff>(positions[i]));
        char c = i < 8 ? static_cast<char>(bytes[i]) : text[i - 8];
        m_file.write(&c, 1);
    }
    // Buffered write errors show only after the flush, so the stream's state is tested after it.
    m_file.flush();
    return static_cast<bool>(m_file);
}

bool CompoundSearch::ReplaceFilesizeProperty(uint32_t offset, uint64_t value)
{
    if (!m_valid || !m_file.is_open())
        return false;
    // Embedded objects have summary streams of their own; only the document's is meant.
    const DirectoryEntry* summary = rootChild(kDocumentSummary);
    return summary && replaceFileSizePropertyCommon(*summary, offset, value);
}

const CompoundSearch::DirectoryEntry* CompoundSearch::rootChild(const std::string& name) const
{
    if (m_entries.empty())
        return nullptr;
    std::vector<bool> seen(m_entries.size(), false);
    // Entry 0 is the root, and its child is the top of a tree joining its direct children by left
    // and right links. The child links of those entries are not followed, so streams inside nested
    // storages are not found.
    std::vector<uint32_t> pending{m_entries[0].child};
    while (!pending.empty()) {
        uint32_t id = pending.back();
        pending.pop_back();
        // Links that leave the directory or come back are not followed.
        if (id >= m_entries.size() || seen[id])
            continue;
        seen[id] = true;
        const DirectoryEntry& e = m_entries[id];
        if (e.name == name)
            return &e;
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    return nullptr;
}
