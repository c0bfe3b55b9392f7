// JBIG2 data decoded with jbig2dec, for checking what the encoder writes.
#pragma once

#include <cstdint>
#include <string>

namespace sldctest {

struct Jbig2Page {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string rows; // (width + 7) / 8 bytes a row, 1 for black, padding bits cleared
    std::string warnings; // what the decoder complained about, warnings and errors
};

// Decodes embedded-form data (segments without a file header) and gives its first page.
Jbig2Page decodeJbig2(const std::string& data);

} // namespace sldctest
