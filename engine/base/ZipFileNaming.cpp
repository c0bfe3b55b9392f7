#include "base/ZipFileNaming.h"

#include "sldcengine/TextConversion.h"

namespace sdutils {

std::string ZipFileNaming::encodeFileNameForZip(const sdstring& name, UINT codePage)
{
    // The only code page here is CP_ACP, which is UTF-8.
    if (codePage != CP_ACP || name.empty() || name.find(L'\0') != sdstring::npos)
        return std::string();
    std::string narrow = toUTF8(name);
    if (narrow.empty() || toUTF32(narrow) != name)
        return std::string();
    return narrow;
}

} // namespace sdutils
