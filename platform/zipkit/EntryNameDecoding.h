// Turns the stored bytes of an entry name into UTF-8.
#pragma once

#include <string>

namespace zipkit {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(const std::string& bytes);

// Names that are valid UTF-8 are kept as they are; anything else is read in the
// given Windows/OEM code page (1256: Arabic). Bytes the code page cannot map become
// U+FFFD, so a name always decodes to something.
std::string decodeEntryName(const std::string& stored, unsigned codePage);

} // namespace zipkit
