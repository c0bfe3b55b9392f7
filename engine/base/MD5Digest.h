// The MD5 message digest, its hexadecimal form and streams that digest their bytes.
#pragma once

#include <cstdint>

#include "base/ByteString.h"
#include "base/DigestContext.h"
#include "base/Stream.h"
#include "sldcengine/sdstring.h"

class MD5Digest {
public:
    MD5Digest();
    virtual ~MD5Digest();
    void reset();
    void update(const unsigned char* bytes, uint32_t length);
    void update(const ByteString& bytes);
    // Writes the 16-byte digest and clears the state: only reset makes the object usable again.
    void finish(unsigned char digest[16]);
    ByteString finish();

private:
    DigestContext m_context;
};

// One digest as 32 lower-case hexadecimal digits; the digest is not reset between calls.
class MD5HexDump {
public:
    // The characters as UTF-32LE bytes, without a terminator.
    sdstring HexDigest(const sdstring& text);
    sdstring HexDigest(const ByteString& bytes);
    // Everything the stream gives, read in 64-byte blocks.
    sdstring HexDigest(InputStream& stream);

private:
    sdstring finishHex();

    MD5Digest m_digest;
    sdstring m_hex;
    unsigned char m_bytes[16] = {};
};

// Digests every byte written, then passes it on; the digest belongs to the caller.
class MD5OutputStream : public OutputStreamDecorator {
public:
    MD5OutputStream(OutputStream& inner, MD5Digest& digest) : OutputStreamDecorator(inner), m_digest(digest) { }
    ~MD5OutputStream() override;
    void write(const unsigned char* buffer, uint64_t length) override;
    void write(int byte) override;

private:
    MD5Digest& m_digest;
};

// Digests every byte read from the inner stream; the digest belongs to the caller.
class MD5InputStream : public InputStreamDecorator {
public:
    MD5InputStream(InputStream& inner, MD5Digest& digest) : InputStreamDecorator(inner), m_digest(digest) { }
    ~MD5InputStream() override;
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t length) override;

private:
    MD5Digest& m_digest;
};
