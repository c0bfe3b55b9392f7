/*
 * Passes each read to the wrapped stream and compares the result with the request, so a caller
 * that gets control back has all its bytes.
 */
#include "image/NoEOFInputStream.h"

#include "base/Exception.h"

int NoEOFInputStream::read()
{
    int c = m_inner.read();
    if (c < 0)
        throw UnexpectedEOFException();
    return c;
}

uint64_t NoEOFInputStream::read(unsigned char* buffer, uint64_t count)
{
    uint64_t got = m_inner.read(buffer, count);
    if (got < count)
        throw UnexpectedEOFException();
    return got;
}

// Skips by reading in chunks of up to 512 bytes, so that read() notices the end of the stream.
uint64_t NoEOFInputStream::skip(uint64_t count)
{
    unsigned char buffer[512];
    uint64_t left = count;
    while (left > 0) {
        uint64_t want = left < sizeof buffer ? left : sizeof buffer;
        read(buffer, want);
        left -= want;
    }
    return count;
}
