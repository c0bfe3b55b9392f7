// Text helpers for tools: splitting, joining and a printable escape of raw bytes.
#pragma once

#include <string>
#include <vector>

#include "sldcengine/sdstring.h"

namespace sdutils {

// 0-9 for "0"-"9", 10-15 for "A"-"F" and "a"-"f", 0 for anything else.
int hexDigitToInt(wchar_t digit);

namespace sdstringutils {

// The pieces between separators; the piece after the last separator is always included.
std::vector<sdstring> split(wchar_t separator, const sdstring& text);
sdstring join(wchar_t separator, const std::vector<sdstring>& pieces);
// "A"-"Z" become "a"-"z"; every other character stays, whatever the locale. Package part
// names, extensions and property names compare this way.
sdstring asciiLower(sdstring text);
// The same for bytes: UTF-8 sequences and every other byte stay as they are.
std::string asciiLower(std::string text);
bool asciiEqualsIgnoringCase(const sdstring& a, const sdstring& b);
// Bytes 32..126 other than "?" stand for themselves; every other byte becomes "?" and
// two upper-case hexadecimal digits.
sdstring asciiEncodeBytes(const std::string& bytes);
// The reverse; digits missing at the end of the text count as 0.
std::string asciiDecodeBytes(const sdstring& text);

} // namespace sdstringutils
} // namespace sdutils
