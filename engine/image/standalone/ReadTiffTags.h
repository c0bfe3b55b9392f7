// The tag numbers that really stand in a TIFF file's directories, read from its raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ReadTiffTags {
public:
    explicit ReadTiffTags(const std::string& path);
    ~ReadTiffTags();
    ReadTiffTags(const ReadTiffTags&) = delete;
    ReadTiffTags& operator=(const ReadTiffTags&) = delete;

    // The chain of main directories from the header's first offset.
    void readIFDTags();
    // The chain that starts at the given offset (0: the header's first offset).
    void readEXIFIFDTags(uint64_t offset);
    void readSubIFDTags(uint64_t offset);

    bool isStatusOK() const { return !m_failed; }
    uint16_t numberOfDirectories() const { return static_cast<uint16_t>(m_tags.size()); }
    // One directory's tags in file order; throws std::out_of_range past the end.
    std::vector<uint32_t> vectorOfTags(size_t index) const { return m_tags.at(index); }

private:
    bool readHeader();
    void readChain(uint64_t offset);
    bool readAt(uint64_t offset, void* buffer, size_t size) const;
    uint16_t get16(const unsigned char* bytes) const;
    uint32_t get32(const unsigned char* bytes) const;
    uint64_t get64(const unsigned char* bytes) const;

    std::string m_path;
    int m_fd = -1;
    bool m_failed = false;
    bool m_bigEndian = false;
    bool m_bigTiff = false;
    uint64_t m_firstOffset = 0;
    std::vector<std::vector<uint32_t>> m_tags;
};
