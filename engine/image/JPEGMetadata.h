// Carries a JPEG source's metadata (filtered or whole) into its re-encoded file.
#pragma once

#include <memory>

class InputStream;
class TempFile;

namespace Exiv2 {
class Image;
}

class JPEGMetadata {
public:
    // strip: remove everything but a meaningful orientation.
    explicit JPEGMetadata(bool strip);
    virtual ~JPEGMetadata();
    JPEGMetadata(const JPEGMetadata&) = delete;
    JPEGMetadata& operator=(const JPEGMetadata&) = delete;

    // Reads the stream to its end; the caller restores its position.
    // exiv2 failures (std::exception subclasses) pass out; the decoded picture turns
    // them into its own failure texts.
    void read(InputStream& in);
    bool needsWrite() const { return m_needsWrite; }
    // Writes the kept metadata into the newly encoded JPEG held in the file.
    void write(TempFile& file);
    // EXIF orientation of the source, 1..8; 1 when absent or out of range.
    // Read before filtering, so it is the same whether or not metadata is stripped.
    int orientation() const { return m_orientation; }

private:
    bool m_strip;
    bool m_needsWrite = false;
    std::unique_ptr<Exiv2::Image> m_image;
    int m_orientation = 1;
};
