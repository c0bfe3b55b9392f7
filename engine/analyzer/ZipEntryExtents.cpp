#include "analyzer/ZipEntryExtents.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/ZipFileParser.h"

namespace {

constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
// No offset of its own in the classic fields: the entry is bounded by the directory alone.
constexpr uint64_t kUnknownOffset = UINT64_MAX;

// Collects the directory's start and each entry's local header offset, in directory order.
class DirectoryReader : public sdutils::IZipEndOfCentralDirRecHandler,
                        public sdutils::IZip64EndOfCentralDirRecHandler,
                        public sdutils::IZipCentralDirHdrHandler {
public:
    void handleEndOfCentralDirRec(const sdutils::ZipEndOfCentralDirRec& record) override
    {
        if (record.offsetOfStartOfCentralDirectory != kZip64Marker)
            directoryStart = record.offsetOfStartOfCentralDirectory;
    }
    void handleZip64EndOfCentralDirRec(const sdutils::Zip64EndOfCentralDirRec& record) override
    {
        directoryStart = record.offsetOfStartOfCentralDirectory;
    }
    void handleCentralDirHdr(uint64_t, const sdutils::ZipCentralDirHdr& header) override
    {
        offsets.push_back(header.relativeOffsetOfLocalHeader == kZip64Marker ? kUnknownOffset
                                                                             : header.relativeOffsetOfLocalHeader);
    }

    uint64_t directoryStart = kUnknownOffset;
    std::vector<uint64_t> offsets;
};

} // namespace

ZipEntryExtents::ZipEntryExtents(const std::string& path, size_t entryCount)
{
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && status.st_size > 0)
        m_fileSize = static_cast<uint64_t>(status.st_size);

    DirectoryReader reader;
    sdutils::ZipFileParser parser;
    parser.setEndOfCentralDirRecHandler(&reader);
    parser.setZip64EndOfCentralDirRecHandler(&reader);
    parser.setCentralDirHdrHandler(&reader);
    // The local headers that follow the directory may be damaged; the offsets read before
    // them still hold, so the parser's verdict is not needed.
    parser.parseFile(path);
    if (reader.offsets.size() != entryCount)
        return;

    const uint64_t end = std::min(reader.directoryStart, m_fileSize);
    std::vector<uint64_t> starts;
    for (uint64_t offset : reader.offsets)
        if (offset < end)
            starts.push_back(offset);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    m_extents.reserve(entryCount);
    for (uint64_t offset : reader.offsets) {
        if (offset == kUnknownOffset) {
            m_extents.push_back(end);
        } else if (offset >= end) {
            // Its header would lie in or past the directory: it holds nothing of the file.
            m_extents.push_back(0);
        } else {
            auto next = std::upper_bound(starts.begin(), starts.end(), offset);
            m_extents.push_back((next == starts.end() ? end : *next) - offset);
        }
    }
}

uint64_t ZipEntryExtents::bounded(size_t position, uint64_t claimed) const
{
    const uint64_t limit = position < m_extents.size() ? m_extents[position] : m_fileSize;
    return std::min(claimed, limit);
}
