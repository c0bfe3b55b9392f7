// Matching entry names against patterns in which "*" stands for any run of characters.
#pragma once

#include <string>

namespace zipkit {

// The whole name must match; "*" also matches "/" and the empty run. Other characters
// match themselves exactly (case matters). Works on UTF-8 bytes.
bool matchesNamePattern(const std::string& pattern, const std::string& name);

} // namespace zipkit
