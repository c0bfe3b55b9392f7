// Carries a JPEG source's metadata (filtered or whole) into its re-encoded file.
#pragma once

#include <memory>
#include <stdexcept>

class InputStream;
class TempFile;
struct SldcJpegMetadata;
struct SldcJpegMetadataFunctions;

// A failure of the metadata library, with the library's own text; also raised when the
// library cannot be opened.
class JPEGMetadataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JPEGMetadata {
public:
    // strip: remove everything but a meaningful orientation.
    explicit JPEGMetadata(bool strip);
    virtual ~JPEGMetadata();
    JPEGMetadata(const JPEGMetadata&) = delete;
    JPEGMetadata& operator=(const JPEGMetadata&) = delete;

    // Reads the stream to its end; the caller restores its position.
    // The library's failures pass out as JPEGMetadataError (std::bad_alloc when it ran out
    // of memory); the decoded picture turns them into its own failure texts.
    void read(InputStream& in);
    bool needsWrite() const { return m_needsWrite; }
    // Writes the kept metadata into the newly encoded JPEG held in the file.
    void write(TempFile& file);
    // EXIF orientation of the source, 1..8; 1 when absent or out of range.
    // Read before filtering, so it is the same whether or not metadata is stripped.
    int orientation() const { return m_orientation; }

private:
    // Raises what the library's result says, if it is a failure.
    void check(int result) const;

    bool m_strip;
    bool m_needsWrite = false;
    const SldcJpegMetadataFunctions* m_library = nullptr;
    SldcJpegMetadata* m_metadata = nullptr;
    int m_orientation = 1;
};
