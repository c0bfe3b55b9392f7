/*
 * Takes the lower-case extension from an entry's last dot.
 */
#include "analyzer/ArchivePath.h"

#include "base/StringUtils.h"

namespace ArchivePath {

std::string Extension(const std::string& path)
{
    size_t dot = path.rfind('.');
    // In "a.b/c" the last dot belongs to a folder, so the result is empty.
    if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos)
        return std::string();
    return sdutils::asciiLower(path.substr(dot + 1));
}

} // namespace ArchivePath
