// The MD4 message digest and streams that digest the bytes passing through them.
#pragma once

#include <cstdint>

#include "base/DigestContext.h"
#include "base/Stream.h"

class MD4Digest {
public:
    MD4Digest();
    virtual ~MD4Digest();
    void reset();
    void update(const unsigned char* bytes, uint32_t length);
    // Writes the 16-byte digest and clears the state: only reset makes the object usable again.
    void finish(unsigned char digest[16]);

private:
    DigestContext m_context;
};

// Digests every byte written, then passes it on; the digest belongs to the caller.
class MD4OutputStream : public OutputStreamDecorator {
public:
    MD4OutputStream(OutputStream& inner, MD4Digest& digest) : OutputStreamDecorator(inner), m_digest(digest) { }
    ~MD4OutputStream() override;
    void write(const unsigned char* buffer, uint64_t length) override;
    void write(int byte) override;

private:
    MD4Digest& m_digest;
};

// Digests every byte read from the inner stream; the digest belongs to the caller.
class MD4InputStream : public InputStreamDecorator {
public:
    MD4InputStream(InputStream& inner, MD4Digest& digest) : InputStreamDecorator(inner), m_digest(digest) { }
    ~MD4InputStream() override;
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t length) override;

private:
    MD4Digest& m_digest;
};
