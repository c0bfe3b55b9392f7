// Input stream that turns every short read or skip into UnexpectedEOFException.
#pragma once

#include "base/Stream.h"

class NoEOFInputStream : public InputStreamDecorator {
public:
    explicit NoEOFInputStream(InputStream& inner) : InputStreamDecorator(inner) { }
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;
    uint64_t skip(uint64_t count) override;
};
