// Recognises an encrypted Office Open XML package: a compound file that wraps the package.
#pragma once

#include "sldcengine/sdstring.h"

namespace office97 {

// True when the file is a compound file with an "EncryptedPackage" stream at its root.
bool IsEncryptedPackage(const sdstring& path);

} // namespace office97
