/*
 * Holds written bytes in a temporary file and tracks a logical position and size apart from where
 * the file handle stands. A seek moves only the logical position, and the next write brings the
 * handle there if the two differ. To get the bytes back, call rewind once and then read in
 * sequence.
 */
#include "office97/StreamWriteBuffer.h"

#include <cerrno>

#include "base/Compatibility.h"
#include "base/Exception.h"

StreamWriteBuffer::StreamWriteBuffer() : m_file(true, false)
{
    m_handle.reset(_wfopen(m_file.name().c_str(), L"w+be"));
    if (!m_handle)
        throw FileCreateException(new ErrnoErrorDetail(errno));
    m_handlePosition = 0;
}

StreamWriteBuffer::~StreamWriteBuffer() = default;

bool StreamWriteBuffer::write(const void* data, size_t count)
{
    if (count == 0)
        return true;
    // The unknown mark -1 differs from the logical position, so the first write after a failure, a
    // rewind followed by reads, or a seek elsewhere repositions the handle.
    if (m_handlePosition != static_cast<int64_t>(m_position)) {
        if (fseeko(m_handle.get(), static_cast<off_t>(m_position), SEEK_SET) != 0) {
            m_handlePosition = -1;
            return false;
        }
        m_handlePosition = static_cast<int64_t>(m_position);
    }
    size_t written = std::fwrite(data, 1, count, m_handle.get());
    if (written != count) {
        m_handlePosition = -1;
        return false;
    }
    m_position += count;
    m_handlePosition = static_cast<int64_t>(m_position);
    // Overwriting does not shrink the size: 10 bytes at position 40 of 100 leave it at 100.
    if (m_position > m_size)
        m_size = m_position;
    return true;
}

bool StreamWriteBuffer::seek(int64_t offset, int origin)
{
    int64_t base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = static_cast<int64_t>(m_position);
        break;
    case 2:
        base = static_cast<int64_t>(m_size);
        break;
    default:
        return false;
    }
    // Tested by subtraction for positive offsets, since the sum itself could overflow.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        return false;
    m_position = static_cast<uint64_t>(base + offset);
    return true;
}

bool StreamWriteBuffer::rewind()
{
    m_handlePosition = -1;
    if (std::fflush(m_handle.get()) != 0 || fseeko(m_handle.get(), 0, SEEK_SET) != 0)
        return false;
    m_handlePosition = 0;
    return true;
}

size_t StreamWriteBuffer::read(void* buffer, size_t count)
{
    size_t got = std::fread(buffer, 1, count, m_handle.get());
    // A write after a read needs a seek between them.
    m_handlePosition = -1;
    return got;
}
