// Named streams of a compound file: OLEStream holds the handles, Stream is the base of the
// document streams, and the two adapters let the engine's byte streams use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Stream.h"
#include "sldcengine/sdstring.h"
#include "office97/IStream.h"

class OLEStorage;

class OLEStream {
public:
    OLEStream();
    // Releases both streams without finishing the write stream.
    virtual ~OLEStream();
    OLEStream(const OLEStream&) = delete;
    OLEStream& operator=(const OLEStream&) = delete;

    // Opens the named stream of the storage's read storage and notes its size; false when
    // there is no such stream. Raises when the storage has no read storage.
    bool open(OLEStorage& storage, const sdstring& name);
    // Reads a copy of the bytes as a stream of its own: data joined from several records that
    // the drawing records read like any stream. False when there is nothing to read.
    bool openBytes(const std::vector<unsigned char>& bytes, const std::string& name);
    // Creates the named stream in the storage's write storage; false when refused.
    bool create(OLEStorage& storage, const sdstring& name);
    bool valid() const { return m_readStream != nullptr; }
    bool sizeValid(uint64_t count) const { return m_size >= count; }
    uint64_t size() const { return m_size; }

    // Whole requests only: a request past the end raises "reading 0 bytes from stream".
    void read(void* buffer, uint32_t count, uint32_t* countRead);
    // Reads at most count bytes, fewer at the end of the stream; answers the count read.
    uint32_t readSome(void* buffer, uint32_t count);
    void seek(int64_t offset, uint32_t origin);
    void seekWrite(int64_t offset, uint32_t origin);
    uint32_t tell();
    uint32_t tellWrite();
    void write(const void* buffer, uint32_t count);
    void write(const void* buffer, uint32_t offset, uint32_t count);
    // Copies count bytes of the read stream from the offset to the write position.
    uint32_t copy(uint32_t offset, uint32_t count);
    // Finishes the write stream; only then do its bytes belong to the compound file.
    void close();

private:
    sd_scoped_ptr<IStream> m_readStream;
    sd_scoped_ptr<IStream> m_writeStream;
    uint64_t m_size = 0;
};

class Stream {
public:
    explicit Stream(const sdstring& name);
    virtual ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    virtual OLEStream& oleStream() { return m_oleStream; }
    // Raises IOException "Error opening stream [name]" when the storage has no such stream.
    virtual bool open(OLEStorage& storage);
    // Raises IOException "Error creating stream [name]" when the stream cannot be created.
    virtual bool create(OLEStorage& storage);
    virtual void read(void* buffer, uint32_t count) { m_oleStream.read(buffer, count, nullptr); }
    virtual void seek(int64_t offset, uint32_t origin) { m_oleStream.seek(offset, origin); }
    virtual bool sizeValid(uint64_t count) { return m_oleStream.sizeValid(count); }
    virtual uint32_t tell() { return m_oleStream.tell(); }
    virtual bool valid() { return m_oleStream.valid(); }
    virtual void write(const void* buffer, uint32_t count) { m_oleStream.write(buffer, count); }
    void close() { m_oleStream.close(); }
    const sdstring& name() const { return m_name; }

private:
    OLEStream m_oleStream;
    sdstring m_name;
};

// Reads an OLEStream it does not own; the end of the stream answers a short count.
class OLEStreamInputStream : public InputStream {
public:
    explicit OLEStreamInputStream(OLEStream& stream) : m_stream(stream) { }
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;
    void seek(int64_t offset, int origin) override;
    int64_t tell() override;

private:
    OLEStream& m_stream;
};

// Writes into an OLEStream it does not own.
class OLEStreamOutputStream : public OutputStream {
public:
    explicit OLEStreamOutputStream(OLEStream& stream) : m_stream(stream) { }
    void write(const unsigned char* buffer, uint64_t count) override;
    void write(int byte) override;

private:
    OLEStream& m_stream;
};
