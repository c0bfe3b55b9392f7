// A first-in first-out store of bits, most significant bit of each value first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ByteString.h"

class BitBuffer {
public:
    BitBuffer() = default;
    explicit BitBuffer(const ByteString& bytes) { *this += bytes; }
    virtual ~BitBuffer() = default;

    BitBuffer& operator=(const ByteString& bytes);
    BitBuffer& operator+=(const ByteString& bytes);
    // Appends the low count bits of the value (count up to 32).
    void addBits(unsigned count, uint32_t value);
    // Takes up to count (1 to 32) bits from the front; missing low positions are 0.
    uint32_t getBits(unsigned count);
    void flipBits();
    size_t size() const { return m_bits.size() - m_front; }

private:
    std::vector<bool> m_bits;
    size_t m_front = 0;
};
