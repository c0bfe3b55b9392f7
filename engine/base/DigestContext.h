// Block buffering, padding and length encoding shared by the MD4 and MD5 digests.
#pragma once

#include <cstdint>

struct DigestContext {
    uint32_t state[4];
    // Message length in bits, low word first.
    uint32_t count[2];
    unsigned char buffer[64];
};

// Compresses one 64-byte block into the four state words.
typedef void (*DigestTransform)(uint32_t state[4], const unsigned char block[64]);

void digestInit(DigestContext& context);
void digestUpdate(DigestContext& context, const unsigned char* input, uint32_t length, DigestTransform transform);
// Pads, writes the 16-byte digest and clears the context to zeros.
void digestFinal(unsigned char digest[16], DigestContext& context, DigestTransform transform);
// The sixteen little-endian words of a block.
void digestDecodeBlock(uint32_t words[16], const unsigned char block[64]);

inline uint32_t digestRotateLeft(uint32_t value, int bits)
{
    return value << bits | value >> (32 - bits);
}
