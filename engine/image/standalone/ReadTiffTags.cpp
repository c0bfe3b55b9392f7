/*
 * Walks a chain of TIFF directories with plain positioned reads, without the TIFF library, and
 * collects the tag numbers of each directory. The public read calls all go through readChain,
 * which first takes the byte order, the classic or BigTIFF layout and the first offset from the
 * header. Results are appended to m_tags, so a second call on the same object adds to the list of
 * the first; an unrelated chain needs a new object. Once set, the failure flag stays set.
 */
#include "image/standalone/ReadTiffTags.h"

#include <fcntl.h>
#include <unistd.h>

#include <set>

namespace {

// More directories than the count can report is no real file.
const size_t kMaxDirectories = 65535;
// A BigTIFF entry count above this cannot be a directory of a real file.
const uint64_t kMaxBigTiffEntries = 1u << 20;

} // namespace

ReadTiffTags::ReadTiffTags(const std::string& path) : m_path(path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        m_failed = true;
}

ReadTiffTags::~ReadTiffTags()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ReadTiffTags::readIFDTags()
{
    readChain(0);
}

void ReadTiffTags::readEXIFIFDTags(uint64_t offset)
{
    readChain(offset);
}

void ReadTiffTags::readSubIFDTags(uint64_t offset)
{
    readChain(offset);
}

// Succeeds only with all size bytes: pread may return fewer, so the loop goes on from where it
// stopped, and the end of the file counts as failure.
bool ReadTiffTags::readAt(uint64_t offset, void* buffer, size_t size) const
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(m_fd, out, size, static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

uint16_t ReadTiffTags::get16(const unsigned char* b) const
{
    return m_bigEndian ? static_cast<uint16_t>((b[0] << 8) | b[1]) : static_cast<uint16_t>((b[1] << 8) | b[0]);
}

// The halves swap places with the byte order: bytes 00 01 00 00 are 256 in little-endian order (hi
// 0, lo 256) and 65536 in big-endian order (hi 1, lo 0).
uint32_t ReadTiffTags::get32(const unsigned char* b) const
{
    uint32_t hi = get16(m_bigEndian ? b : b + 2);
    uint32_t lo = get16(m_bigEndian ? b + 2 : b);
    return (hi << 16) | lo;
}

uint64_t ReadTiffTags::get64(const unsigned char* b) const
{
    uint64_t hi = get32(m_bigEndian ? b : b + 4);
    uint64_t lo = get32(m_bigEndian ? b + 4 : b);
    return (hi << 32) | lo;
}

bool ReadTiffTags::readHeader()
{
    unsigned char header[16];
    if (!readAt(0, header, 4))
        return false;
    if ((header[0] == 'I' && header[1] == 'I') || (header[0] == 'E' && header[1] == 'P'))
        m_bigEndian = false;
    else if (header[0] == 'M' && header[1] == 'M')
        m_bigEndian = true;
    else
        return false;
    uint16_t version = get16(header + 2);
    if (version == 42) {
        if (!readAt(4, header + 4, 4))
            return false;
        m_bigTiff = false;
        m_firstOffset = get32(header + 4);
        return true;
    }
    if (version == 43) {
        // BigTIFF keeps its offset size and a reserved word in bytes 4 to 7, so the first offset
        // starts at byte 8.
        if (!readAt(4, header + 4, 12))
            return false;
        m_bigTiff = true;
        m_firstOffset = get64(header + 8);
        return true;
    }
    return false;
}

void ReadTiffTags::readChain(uint64_t offset)
{
    if (m_fd < 0 || !readHeader()) {
        m_failed = true;
        return;
    }
    if (offset == 0)
        offset = m_firstOffset;

    // BigTIFF directories have their own layout: 64-bit count, 20-byte entries, 64-bit link.
    const size_t countSize = m_bigTiff ? 8 : 2;
    const size_t entrySize = m_bigTiff ? 20 : 12;
    const size_t linkSize = m_bigTiff ? 8 : 4;

    std::set<uint64_t> visited;
    while (offset != 0) {
        if (!visited.insert(offset).second || m_tags.size() >= kMaxDirectories) {
            // A chain that loops or never ends.
            m_failed = true;
            return;
        }
        unsigned char countBytes[8];
        // A directory that cannot be read still takes its place, as an empty list, and ends the
        // chain without setting the failure flag.
        if (!readAt(offset, countBytes, countSize)) {
            m_tags.emplace_back();
            return;
        }
        uint64_t count = m_bigTiff ? get64(countBytes) : get16(countBytes);
        // The limit comes before the allocation: at 20 bytes an entry the buffer stays within 20
        // MiB, whatever count the file claims.
        if (count > kMaxBigTiffEntries) {
            m_tags.emplace_back();
            return;
        }
        std::vector<unsigned char> entries(static_cast<size_t>(count) * entrySize);
        if (!entries.empty() && !readAt(offset + countSize, entries.data(), entries.size())) {
            m_tags.emplace_back();
            return;
        }
        std::vector<uint32_t> tags;
        tags.reserve(static_cast<size_t>(count));
        // The tag number is the first two bytes of an entry in both layouts.
        for (size_t i = 0; i < count; ++i)
            tags.push_back(get16(&entries[i * entrySize]));
        m_tags.push_back(tags);

        unsigned char link[8];
        // A missing link ends the chain like a zero link; the tags already read stand.
        if (!readAt(offset + countSize + entries.size(), link, linkSize))
            offset = 0;
        else
            offset = m_bigTiff ? get64(link) : get32(link);
    }
}
