// Reads one stream to its end, then another; both are borrowed.
#pragma once

#include <cstdint>

#include "base/Stream.h"

class SequenceInputStream : public InputStream {
public:
    SequenceInputStream(InputStream& first, InputStream& second) : m_first(first), m_second(second) { }
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;
    uint64_t skip(uint64_t count) override;
    int64_t tell() override;

private:
    InputStream& m_first;
    InputStream& m_second;
    int32_t m_current = 0;
};
