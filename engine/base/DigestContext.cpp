/*
 * Gathers a message fed in pieces into 64-byte blocks for a transform the caller supplies, then
 * closes it with padding and its length. digestInit comes first, then digestUpdate as often as
 * needed, then digestFinal, which sends its padding through digestUpdate as well. The context does
 * not remember the transform, so each call for one message must pass the same one.
 */
#include "base/DigestContext.h"

#include <cstring>

void digestInit(DigestContext& context)
{
    context.state[0] = 0x67452301u;
    context.state[1] = 0xefcdab89u;
    context.state[2] = 0x98badcfeu;
    context.state[3] = 0x10325476u;
    context.count[0] = 0;
    context.count[1] = 0;
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void digestUpdate(DigestContext& context, const unsigned char* input, uint32_t length, DigestTransform transform)
{
    if (length == 0)
        return;
    // Bytes waiting in the buffer, read before the count grows: after 70 bytes, 560 bits, this
    // gives 70 & 63 = 6.
    uint32_t used = (context.count[0] >> 3) & 0x3F;
    uint64_t bits =
        (static_cast<uint64_t>(context.count[1]) << 32 | context.count[0]) + (static_cast<uint64_t>(length) << 3);
    context.count[0] = static_cast<uint32_t>(bits);
    context.count[1] = static_cast<uint32_t>(bits >> 32);

    uint32_t offset = 0;
    if (used > 0) {
        uint32_t fill = 64 - used;
        if (length < fill) {
            std::memcpy(context.buffer + used, input, length);
            return;
        }
        std::memcpy(context.buffer + used, input, fill);
        transform(context.state, context.buffer);
        offset = fill;
    }
    for (; length - offset >= 64; offset += 64)
        transform(context.state, input + offset);
    std::memcpy(context.buffer, input + offset, length - offset);
}

void digestFinal(unsigned char digest[16], DigestContext& context, DigestTransform transform)
{
    // Saved before padding, because digestUpdate counts the padding bytes too.
    unsigned char lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<unsigned char>(context.count[i / 4] >> (8 * (i % 4)));

    // A one bit, zeros up to 56 bytes modulo 64, then the original length in bits.
    static const unsigned char padding[64] = {0x80};
    uint32_t used = (context.count[0] >> 3) & 0x3F;
    // With 60 bytes waiting, the length no longer fits in this block: 60 bytes of padding lead to
    // 120, and the 8 length bytes complete a second block.
    uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    digestUpdate(context, padding, padLength, transform);
    digestUpdate(context, lengthBytes, 8, transform);

    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<unsigned char>(context.state[i / 4] >> (8 * (i % 4)));
    std::memset(&context, 0, sizeof context);
}

void digestDecodeBlock(uint32_t words[16], const unsigned char block[64])
{
    for (int i = 0; i < 16; ++i)
        words[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
                   static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
}
