// Names of entries inside a package archive.
#pragma once

#include <string>

namespace ArchivePath {

// The text after the last "." in lower case, empty when there is no "." or a "/" or
// "\" follows it.
std::string Extension(const std::string& path);

} // namespace ArchivePath
