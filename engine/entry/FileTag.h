// Tagging an optimised Office file, and sizes as the tagging and the reduction test measure them.
#pragma once

#include <cstdint>

#include "base/IFileTag.h"
#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"

class FileTag {
public:
    // Size in bytes; 0 when the file cannot be opened.
    static uint64_t fileSize(const sdstring& path);
    // This engine's version with the edition, and the present size of the file.
    static void tagVersionAndSize(const sdstring& path, bool server, IFileTag& tag);
    // Writes version, size and settings into the file; without settings nothing is saved.
    // Word and Excel packages record the flatten flag as false. Failures of the store pass on.
    static void tagFile(const sdstring& path, sdng::FileType fileType, const ISettings* settings, bool server);
};
