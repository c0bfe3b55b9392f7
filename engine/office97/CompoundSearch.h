// Reads the tables of a compound file straight from the file and patches an 8-byte number in
// place inside its "\x05DocumentSummaryInformation" stream, as bytes and as hexadecimal text,
// without rewriting the file. Every position comes from the file, so each is checked against
// the tables, the stream and the sector it lands in before anything is written.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

class CompoundSearch {
public:
    struct DirectoryEntry {
        std::string name;
        uint32_t size = 0;
        uint32_t startSector = 0;
        // Directory tree links: the siblings and, for a storage, its first child.
        uint32_t left = 0xFFFFFFFFu;
        uint32_t right = 0xFFFFFFFFu;
        uint32_t child = 0xFFFFFFFFu;
    };

    static const uint32_t kEndOfChain = 0xFFFFFFFEu;
    static const uint32_t kMaxRegularSector = 0xFFFFFFFAu;

    // Opens the file and reads header, DIFAT, FAT, mini FAT and directory. A file that cannot
    // be opened, or whose tables do not fit it, is left unread: valid() answers false.
    explicit CompoundSearch(const std::string& path);
    ~CompoundSearch();
    CompoundSearch(const CompoundSearch&) = delete;
    CompoundSearch& operator=(const CompoundSearch&) = delete;

    bool valid() const { return m_valid; }
    const std::vector<DirectoryEntry>& entries() const { return m_entries; }

    // Writes the value's 8 little-endian bytes at offset + 10 of the document summary stream and
    // their text, 16 upper-case hexadecimal characters in the same byte order, at offset + 44.
    // False, with nothing written, when there is no such stream or a byte would land outside it.
    bool ReplaceFilesizeProperty(uint32_t offset, uint64_t value);
    void Close();

private:
    bool readHeader();
    bool readDIFATTAble();
    bool readFATTable();
    bool readMiniFATTable();
    bool readDirectoryEntries();
    uint64_t sectorOffset(uint32_t n) const { return uint64_t(m_sectorSize) + uint64_t(n) * m_sectorSize; }
    // The file position of byte k of the mini stream, or false.
    bool miniStreamSectorOffset(uint64_t k, uint64_t& position) const;
    // Follows the chain from start the given number of steps; false on a chain that ends,
    // leaves the table or meets itself.
    bool followChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t steps, uint32_t& sector) const;
    // Whether the chain from start covers count units without ending early, leaving the table
    // or meeting itself.
    bool chainHolds(const std::vector<uint32_t>& table, uint32_t start, uint64_t count) const;
    bool streamPosition(const DirectoryEntry& entry, uint64_t k, uint64_t& position) const;
    bool readSector(uint32_t n, std::vector<unsigned char>& bytes);
    bool readAt(uint64_t position, void* buffer, size_t count);
    // The entry of that name among the root storage's children, or null.
    const DirectoryEntry* rootChild(const std::string& name) const;
    bool replaceFileSizePropertyCommon(const DirectoryEntry& entry, uint32_t offset, uint64_t value);

    std::string m_path;
    std::fstream m_file;
    uint64_t m_fileSize = 0;
    bool m_valid = false;
    uint16_t m_sectorSize = 0;
    uint16_t m_miniSectorSize = 0;
    uint32_t m_numFATSectors = 0;
    uint32_t m_firstDirectorySector = 0;
    uint32_t m_miniStreamCutoff = 0;
    uint32_t m_firstMiniFATSector = 0;
    uint32_t m_numMiniFATSectors = 0;
    uint32_t m_firstDIFATSector = 0;
    uint32_t m_numDIFATSectors = 0;
    uint32_t m_miniStreamStart = kEndOfChain;
    uint32_t m_miniStreamSize = 0;
    std::vector<uint32_t> m_difat;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    std::vector<DirectoryEntry> m_entries;
};
