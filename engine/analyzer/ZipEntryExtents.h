// How many bytes each entry of a zip file can really span: from its local header to the next
// entry's (or to the central directory), so that a compressed size the directory claims is
// never believed beyond the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ZipEntryExtents {
public:
    // Reads the central directory of the file at the path; with entryCount entries expected
    // (in directory order). A directory that cannot be read, or that lists another number of
    // entries, leaves every entry bounded by the file's size alone.
    ZipEntryExtents(const std::string& path, size_t entryCount);

    // The directory's size for the entry at that position, bounded by the bytes it spans.
    uint64_t bounded(size_t position, uint64_t claimed) const;

private:
    uint64_t m_fileSize = 0;
    // Per entry, the most bytes it can span; empty when the directory could not be read.
    std::vector<uint64_t> m_extents;
};
