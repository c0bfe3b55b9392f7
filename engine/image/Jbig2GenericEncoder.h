// Lossless JBIG2 coding of a bilevel bitmap as one generic region, in the embedded form
// that PDF's JBIG2Decode filter reads (no file header, no shared dictionary).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Jbig2GenericEncoder {
public:
    // `rows` holds `size` bytes: `height` rows of `stride` bytes, most significant bit
    // first, 1 for a foreground (black) pixel; bits past `width` in a row are ignored.
    // Gives a page-information segment and one immediate lossless generic-region segment
    // (context template 0 with its nominal adaptive pixels, typical prediction on,
    // arithmetic coding). Empty when a side is 0 or above 2^31 - 1, the stride is shorter
    // than a row, or the buffer shorter than the rows.
    static std::string encode(const unsigned char* rows, size_t size, uint32_t width, uint32_t height, size_t stride);
};
