// Named streams of a compound file: OLEStream holds the handles, Stream is the base of the
// document streams.
#pragma once

#include <cstdint>

#include "base/sdstring.h"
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
    bool valid() const { return m_readStream != nullptr; }
    bool sizeValid(uint64_t count) const { return m_size >= count; }
    uint64_t size() const { return m_size; }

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
    virtual bool sizeValid(uint64_t count) { return m_oleStream.sizeValid(count); }
    virtual bool valid() { return m_oleStream.valid(); }
    const sdstring& name() const { return m_name; }

private:
    OLEStream m_oleStream;
    sdstring m_name;
};
