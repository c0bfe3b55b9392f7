/*
 * Reads from the inner stream first, then copies just the bytes it delivered, so end of input
 * writes nothing.
 */
#include "image/TeeInputStream.h"

int TeeInputStream::read()
{
    int c = m_inner.read();
    if (c >= 0)
        m_copy.write(c);
    return c;
}

uint64_t TeeInputStream::read(unsigned char* buffer, uint64_t count)
{
    uint64_t got = m_inner.read(buffer, count);
    if (got > 0)
        m_copy.write(buffer, got);
    return got;
}
