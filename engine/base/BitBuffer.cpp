/*
 * Queues bits one by one in a vector: addBits appends at the end, getBits advances m_front past
 * what it has read, and now and then the read part is erased.
 */
#include "base/BitBuffer.h"

BitBuffer& BitBuffer::operator=(const ByteString& bytes)
{
    m_bits.clear();
    m_front = 0;
    return *this += bytes;
}

BitBuffer& BitBuffer::operator+=(const ByteString& bytes)
{
    for (unsigned char byte : bytes)
        addBits(8, byte);
    return *this;
}

void BitBuffer::addBits(unsigned count, uint32_t value)
{
    if (count > 32)
        count = 32;
    // Highest of the chosen bits first: count 3 with value 5 stores 1, 0, 1.
    for (unsigned i = count; i-- > 0;)
        m_bits.push_back(((value >> i) & 1u) != 0);
}

uint32_t BitBuffer::getBits(unsigned count)
{
    if (count == 0 || size() == 0)
        return 0;
    if (count > 32)
        count = 32;
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
        value <<= 1;
        // Past the end only the shift happens: asking for 4 bits with 1, 1 left gives 12.
        if (m_front < m_bits.size())
            value |= m_bits[m_front++] ? 1u : 0u;
    }
    // Drop what has been read once it is half the store, so the store does not only grow.
    if (m_front > 4096 && m_front * 2 > m_bits.size()) {
        m_bits.erase(m_bits.begin(), m_bits.begin() + static_cast<std::ptrdiff_t>(m_front));
        m_front = 0;
    }
    return value;
}

void BitBuffer::flipBits()
{
    for (size_t i = m_front; i < m_bits.size(); ++i)
        m_bits[i] = !m_bits[i];
}
