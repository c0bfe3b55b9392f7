/*
 * Computes MD5 in 64 steps per 64-byte block and offers the result as raw bytes, as a ByteString
 * or as hexadecimal text. The digest class keeps the running context and passes md5Transform to
 * the shared digest helpers. The hex dump feeds its own digest from a text, a byte string or a
 * stream, then formats it in finishHex. The two streams update a digest owned by the caller as
 * bytes pass through.
 */
#include "base/MD5Digest.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

uint32_t f(uint32_t x, uint32_t y, uint32_t z)
{
    return (x & y) | (~x & z);
}
// Here z selects: bits come from x where z has a one and from y where it has a zero.
uint32_t g(uint32_t x, uint32_t y, uint32_t z)
{
    return (x & z) | (y & ~z);
}
uint32_t h(uint32_t x, uint32_t y, uint32_t z)
{
    return x ^ y ^ z;
}
uint32_t i(uint32_t x, uint32_t y, uint32_t z)
{
    return y ^ (x | ~z);
}

// The sine table: entry k is the integer part of 4294967296 * |sin(k + 1)|.
struct SineTable {
    // The sine never reaches 1 in size for these arguments, so each product fits 32 bits; entry 0
    // is 0xd76aa478.
    uint32_t values[64];
    SineTable()
    {
        for (int k = 0; k < 64; ++k)
            values[k] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(k + 1.0)) * 4294967296.0));
    }
};

void md5Transform(uint32_t state[4], const unsigned char block[64])
{
    // Built once, on the first block, and shared by later calls.
    static const SineTable sine;
    static const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t x[16];
    digestDecodeBlock(x, block);
    uint32_t v[4] = {state[0], state[1], state[2], state[3]};

    // Step k updates word a, d, c, b in turn, from the other three in the order of the roles.
    for (int k = 0; k < 64; ++k) {
        int round = k / 16;
        int a = (4 - k % 4) % 4;
        uint32_t b = v[(a + 1) % 4], c = v[(a + 2) % 4], d = v[(a + 3) % 4];
        uint32_t mixed;
        int word;
        // Each round visits all sixteen message words in its own order: step 16 takes word 1 and
        // step 17 word 6, step 32 takes word 5 and step 33 word 8, step 48 takes word 0 and step
        // 49 word 7.
        switch (round) {
        case 0:
            mixed = f(b, c, d);
            word = k;
            break;
        case 1:
            mixed = g(b, c, d);
            word = (5 * k + 1) % 16;
            break;
        case 2:
            mixed = h(b, c, d);
            word = (3 * k + 5) % 16;
            break;
        default:
            mixed = i(b, c, d);
            word = (7 * k) % 16;
            break;
        }
        v[a] = b + digestRotateLeft(v[a] + mixed + x[word] + sine.values[k], shifts[round][k % 4]);
    }
    for (int n = 0; n < 4; ++n)
        state[n] += v[n];
}

// Feeds a 64-bit count in pieces the digest accepts.
void updateAll(MD5Digest& digest, const unsigned char* bytes, uint64_t length)
{
    // A count of 5368709120 goes in as 4294967295 and then 1073741825 bytes; a plain cast to 32
    // bits would drop the upper part.
    for (uint64_t done = 0; done < length;) {
        uint64_t part = length - done;
        if (part > std::numeric_limits<uint32_t>::max())
            part = std::numeric_limits<uint32_t>::max();
        digest.update(bytes + done, static_cast<uint32_t>(part));
        done += part;
    }
}

} // namespace

MD5Digest::MD5Digest()
{
    reset();
}
MD5Digest::~MD5Digest() = default;
void MD5Digest::reset()
{
    digestInit(m_context);
}
void MD5Digest::update(const unsigned char* bytes, uint32_t length)
{
    digestUpdate(m_context, bytes, length, md5Transform);
}

// Feeding single bytes keeps the total length out of the 32-bit parameter.
void MD5Digest::update(const ByteString& bytes)
{
    for (unsigned char b : bytes)
        update(&b, 1);
}

void MD5Digest::finish(unsigned char digest[16])
{
    digestFinal(digest, m_context, md5Transform);
}

// The length is passed explicitly because a digest may contain zero bytes.
ByteString MD5Digest::finish()
{
    unsigned char digest[16];
    finish(digest);
    return ByteString(digest, sizeof digest);
}

sdstring MD5HexDump::HexDigest(const sdstring& text)
{
    // Each character gives four bytes, lowest first: 'A' becomes 41 00 00 00, so the result
    // differs from a digest of the same text in a narrower encoding.
    for (wchar_t c : text) {
        uint32_t code = static_cast<uint32_t>(c);
        unsigned char bytes[4] = {static_cast<unsigned char>(code), static_cast<unsigned char>(code >> 8),
                                  static_cast<unsigned char>(code >> 16), static_cast<unsigned char>(code >> 24)};
        m_digest.update(bytes, 4);
    }
    return finishHex();
}

sdstring MD5HexDump::HexDigest(const ByteString& bytes)
{
    updateAll(m_digest, bytes.data(), bytes.length());
    return finishHex();
}

sdstring MD5HexDump::HexDigest(InputStream& stream)
{
    MD5InputStream digesting(stream, m_digest);
    unsigned char block[64];
    // Reading is what digests, so the block's content is ignored. The first read below 64 bytes
    // ends the loop: 130 bytes arrive as 64, 64 and 2.
    while (digesting.read(block, sizeof block) == sizeof block) { }
    return finishHex();
}

sdstring MD5HexDump::finishHex()
{
    m_digest.finish(m_bytes);
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in hex[32] and is left out of the text.
    char hex[33];
    for (int k = 0; k < 16; ++k)
        std::snprintf(hex + 2 * k, 3, "%02x", m_bytes[k]);
    m_hex.assign(hex, hex + 32);
    return m_hex;
}

MD5OutputStream::~MD5OutputStream() = default;

void MD5OutputStream::write(const unsigned char* buffer, uint64_t length)
{
    updateAll(m_digest, buffer, length);
    m_inner.write(buffer, length);
}

void MD5OutputStream::write(int byte)
{
    unsigned char b = static_cast<unsigned char>(byte);
    write(&b, 1);
}

MD5InputStream::~MD5InputStream() = default;

// Going through the block read digests the byte once, and the unsigned type keeps a byte of 255
// distinct from the -1 for the end.
int MD5InputStream::read()
{
    unsigned char b;
    return read(&b, 1) == 1 ? b : -1;
}

uint64_t MD5InputStream::read(unsigned char* buffer, uint64_t length)
{
    uint64_t got = m_inner.read(buffer, length);
    updateAll(m_digest, buffer, got);
    return got;
}
