// One stream of a compound file: read through libgsf, or written into a buffer that reaches
// the compound file when the stream is closed.
#pragma once

#include <cstdint>
#include <string>

#include "sldcengine/sdstring.h"
#include "office97/StorageTypes.h"

typedef struct _GsfInput GsfInput;
class IStorage;
class StreamContainer;
class StreamWriteBuffer;

class IStream {
public:
    // A stream opened for reading; takes over the reference to the input.
    IStream(GsfInput* input, const std::string& name);
    // A stream created for writing in the storage; takes over the buffer.
    IStream(StreamWriteBuffer* output, StreamContainer* storage, const std::string& name);
    ~IStream();
    IStream(const IStream&) = delete;
    IStream& operator=(const IStream&) = delete;

    // Gives up the input and the output; bytes written and not closed are dropped.
    uint32_t Release();
    const std::string& GetName() const { return m_name; }
    // origin 0 from the start, 1 from the position, 2 from the end; the offset is taken as
    // signed, so a large value moves backwards.
    uint32_t Seek(uint64_t offset, uint32_t origin, uint64_t* newPosition);
    // Sets only the size.
    uint32_t Stat(tagSTATSTG* description, uint32_t flags);
    // Whole requests only: one that passes the end reads nothing and reports 0.
    uint32_t Read(void* buffer, uint32_t count, uint32_t* read);
    // The position, or -1 when the stream has neither an input nor an output.
    int64_t Tell();
    uint32_t Write(const void* buffer, uint32_t count, uint32_t* written);
    // Copies count bytes from the source's offset to this stream's position; with restore the
    // source is put back where it was.
    uint32_t CopyBytesFrom(IStream* source, uint32_t offset, uint32_t count, bool restore);
    // Puts the written bytes into the compound file as one child; only then do they belong to it.
    uint32_t Close();

    // Not offered by this layer; each reports failure.
    uint32_t SetSize(uint64_t size);
    uint32_t CopyTo(IStream* destination, uint64_t count, uint64_t* read, uint64_t* written);
    uint32_t Commit(uint32_t flags);
    uint32_t Revert();
    uint32_t LockRegion(uint64_t offset, uint64_t count, uint32_t lockType);
    uint32_t UnlockRegion(uint64_t offset, uint64_t count, uint32_t lockType);
    uint32_t Clone(IStream** stream);

private:
    friend class IStorage;
    // The storage was released: this stream can no longer reach it.
    void detach() { m_storage = nullptr; }

    GsfInput* m_input = nullptr;
    sd_scoped_ptr<StreamWriteBuffer> m_output;
    StreamContainer* m_storage = nullptr;
    std::string m_name;
};
