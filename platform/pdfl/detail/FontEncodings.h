// Inside the layer only: the standard simple-font encodings of PDF as glyph names, and the
// characters of those names.
#pragma once

#include <cstdint>
#include <string>

namespace pdfl {
namespace detail {

enum class BaseEncoding { Standard, WinAnsi, MacRoman };

// The glyph name of the code, or null when the encoding leaves it out.
const char* encodingGlyphName(BaseEncoding encoding, uint8_t code);
// The character a glyph name stands for: the encodings' names and the uniXXXX and uXXXX[XX]
// forms; 0 when not known.
uint32_t glyphNameUnicode(const std::string& name);
// The encoding a PDF name gives (without "/"); false for other names.
bool baseEncodingNamed(const std::string& name, BaseEncoding& encoding);

} // namespace detail
} // namespace pdfl
