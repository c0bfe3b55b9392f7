// Input stream that copies every byte read to a borrowed output stream.
#pragma once

#include "base/Stream.h"

class TeeInputStream : public InputStreamDecorator {
public:
    TeeInputStream(InputStream& inner, OutputStream& copy) : InputStreamDecorator(inner), m_copy(copy) { }
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;

private:
    OutputStream& m_copy;
};
