/*
 * Presents two streams as one. A switch, taken once and not undone, sends reads and skips to the
 * second stream as soon as the first falls short.
 */
#include "image/SequenceInputStream.h"

int SequenceInputStream::read()
{
    unsigned char c;
    return read(&c, 1) == 1 ? c : -1;
}

uint64_t SequenceInputStream::read(unsigned char* buffer, uint64_t count)
{
    if (m_current == 1)
        return m_second.read(buffer, count);
    uint64_t got = m_first.read(buffer, count);
    if (got < count) {
        // A short answer is the first stream's end; the rest comes from the second.
        m_current = 1;
        got += m_second.read(buffer + got, count - got);
    }
    return got;
}

uint64_t SequenceInputStream::skip(uint64_t count)
{
    if (m_current == 1)
        return m_second.skip(count);
    uint64_t got = m_first.skip(count);
    if (got < count) {
        m_current = 1;
        got += m_second.skip(count - got);
    }
    return got;
}

int64_t SequenceInputStream::tell()
{
    // The first stream's position still counts after the switch: 10 bytes read there and 3 from
    // the second give 13.
    int64_t position = m_first.tell();
    if (m_current == 1)
        position += m_second.tell();
    return position;
}
