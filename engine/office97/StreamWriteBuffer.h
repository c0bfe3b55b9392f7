// The bytes of one stream being written, kept in a temporary file until they are emitted whole.
// The compound-file writer lets only one large child be open at a time, so each stream is
// written into its child in one piece when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/TempFile.h"

class StreamWriteBuffer {
public:
    // Throws TempFileCreationException or FileCreateException when the file cannot be made.
    StreamWriteBuffer();
    ~StreamWriteBuffer();
    StreamWriteBuffer(const StreamWriteBuffer&) = delete;
    StreamWriteBuffer& operator=(const StreamWriteBuffer&) = delete;

    // Writes at the current position (a gap left by an earlier seek reads as zeros).
    bool write(const void* data, size_t count);
    // origin 0 from the start, 1 from the position, 2 from the end; false for a position before 0.
    bool seek(int64_t offset, int origin);
    uint64_t position() const { return m_position; }
    uint64_t size() const { return m_size; }

    // Reading the bytes back from the start, as read answers them; the position is kept.
    bool rewind();
    size_t read(void* buffer, size_t count);

private:
    struct FileClose {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    TempFile m_file;
    std::unique_ptr<FILE, FileClose> m_handle;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    // Where the handle stands, to spare a seek per write; -1 when unknown.
    int64_t m_handlePosition = -1;
};
