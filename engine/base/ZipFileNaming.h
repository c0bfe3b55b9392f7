// Narrow entry names for zip archives: a wide name in a code page, only when nothing is lost.
#pragma once

#include <string>

#include "base/Compatibility.h"
#include "sldcengine/sdstring.h"

namespace sdutils {

class ZipFileNaming {
public:
    // The name's bytes in the code page when converting back gives the same name; else empty.
    static std::string encodeFileNameForZip(const sdstring& name, UINT codePage);
};

} // namespace sdutils
