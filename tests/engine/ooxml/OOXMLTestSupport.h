// Helpers for the package-layer tests: part files from text.
#pragma once

#include <string>

#include "TestSupport.h"
#include "base/TextConversion.h"
#include "base/sdstring.h"

namespace sldctest {

inline sdstring wide(const std::string& text) { return toUTF32(text); }

// Writes the text into the scratch folder and gives its wide path.
inline sdstring writePart(const ScratchDir& dir, const std::string& name, const std::string& text)
{
    writeFile(dir.file(name), text);
    return wide(dir.file(name));
}

} // namespace sldctest
