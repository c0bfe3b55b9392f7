// Conversions between sdstring and UTF-8, UTF-16LE and UTF-32 byte forms.
// ASCII text is copied across as it is; all else goes through iconv with explicit encodings,
// never through the process locale.
#pragma once

#include <string>
#include <vector>

#include "sldcengine/Export.h"
#include "sldcengine/sdstring.h"

// UTF-8 bytes of the text, up to its first zero character.
SLDC_ENGINE_API std::string toUTF8(const sdstring& text);
// UTF-16LE bytes of the text followed by one zero unit (two zero bytes).
SLDC_ENGINE_API std::vector<unsigned char> toUTF16(const sdstring& text);
SLDC_ENGINE_API std::vector<unsigned char> toUTF16(const wchar_t* text);
// The text up to its first zero unit.
SLDC_ENGINE_API sdstring fromUTF16(const char16_t* text);
SLDC_ENGINE_API sdstring fromUTF16(const std::vector<unsigned char>& utf16le);
// The text of UTF-8 bytes, up to the first zero character.
SLDC_ENGINE_API sdstring toUTF32(const std::string& utf8);

// An invalid or incomplete sequence is reported as the trace "iconv error: " and the
// system's message, and the result holds what was converted before it; a converter that
// cannot be opened is reported as "iconv_open: " and the message and gives an empty result.
