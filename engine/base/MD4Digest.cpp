/*
 * Computes MD4 by running each 64-byte block through three rounds of sixteen steps over four
 * 32-bit state words. The digest class holds just a context and hands md4Transform to the shared
 * digest helpers, so the algorithm itself lives in that one function. The two streams feed a
 * digest the caller owns while data passes through them, and the caller calls finish once the last
 * byte is through.
 */
#include "base/MD4Digest.h"

#include <limits>

namespace {

// Picks each bit from y where x has a one and from z where x has a zero.
uint32_t f(uint32_t x, uint32_t y, uint32_t z)
{
    return (x & y) | (~x & z);
}
// Majority vote: a result bit is one when at least two of the three input bits are.
uint32_t g(uint32_t x, uint32_t y, uint32_t z)
{
    return (x & y) | (x & z) | (y & z);
}
uint32_t h(uint32_t x, uint32_t y, uint32_t z)
{
    return x ^ y ^ z;
}

void md4Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    digestDecodeBlock(x, block);
    uint32_t v[4] = {state[0], state[1], state[2], state[3]};

    // Each round runs 16 steps; step i updates word (4 - i % 4) % 4, i.e. a, d, c, b in turn.
    static const int shifts[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
    static const int order[3][16] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
        {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15},
    };
    static const uint32_t added[3] = {0, 0x5a827999u, 0x6ed9eba1u};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 16; ++i) {
            // For i = 1 this gives a = 3, and b, c, d come from words 0, 1, 2; the roles rotate
            // while the array stays in place.
            int a = (4 - i % 4) % 4;
            uint32_t b = v[(a + 1) % 4], c = v[(a + 2) % 4], d = v[(a + 3) % 4];
            uint32_t mixed = round == 0 ? f(b, c, d) : round == 1 ? g(b, c, d) : h(b, c, d);
            v[a] = digestRotateLeft(v[a] + mixed + x[order[round][i]] + added[round], shifts[round][i % 4]);
        }
    }
    // Adding the incoming state chains this block to the ones before it.
    for (int i = 0; i < 4; ++i)
        state[i] += v[i];
}

} // namespace

MD4Digest::MD4Digest()
{
    reset();
}
MD4Digest::~MD4Digest() = default;
void MD4Digest::reset()
{
    digestInit(m_context);
}
void MD4Digest::update(const unsigned char* bytes, uint32_t length)
{
    digestUpdate(m_context, bytes, length, md4Transform);
}
void MD4Digest::finish(unsigned char digest[16])
{
    digestFinal(digest, m_context, md4Transform);
}

MD4OutputStream::~MD4OutputStream() = default;

// The bytes enter the digest first, so they are already counted if the inner write throws.
void MD4OutputStream::write(const unsigned char* buffer, uint64_t length)
{
    // The digest takes 32-bit counts.
    for (uint64_t done = 0; done < length;) {
        uint64_t part = length - done;
        if (part > std::numeric_limits<uint32_t>::max())
            part = std::numeric_limits<uint32_t>::max();
        m_digest.update(buffer + done, static_cast<uint32_t>(part));
        done += part;
    }
    m_inner.write(buffer, length);
}

void MD4OutputStream::write(int byte)
{
    unsigned char b = static_cast<unsigned char>(byte);
    write(&b, 1);
}

MD4InputStream::~MD4InputStream() = default;

int MD4InputStream::read()
{
    unsigned char b;
    return read(&b, 1) == 1 ? b : -1;
}

// Digests the bytes actually delivered, not the length asked for. The inherited skip reads through
// here too, so skipped bytes also enter the digest.
uint64_t MD4InputStream::read(unsigned char* buffer, uint64_t length)
{
    uint64_t got = m_inner.read(buffer, length);
    for (uint64_t done = 0; done < got;) {
        uint64_t part = got - done;
        if (part > std::numeric_limits<uint32_t>::max())
            part = std::numeric_limits<uint32_t>::max();
        m_digest.update(buffer + done, static_cast<uint32_t>(part));
        done += part;
    }
    return got;
}
