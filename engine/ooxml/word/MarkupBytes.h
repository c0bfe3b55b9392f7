// What the raw bytes of an XML part can tell without parsing it.
#pragma once

#include <string>

namespace MarkupBytes {

// False only when the part's bytes provably hold no element or attribute of that local
// name: the parser reads them as UTF-8, US-ASCII or ISO-8859-1 (so every name stands in
// them letter for letter) and the name's letters appear nowhere. Any other encoding, and
// bytes whose encoding is in doubt, answer true.
bool mayHoldName(const std::string& bytes, const std::string& name);

} // namespace MarkupBytes
