// File-system helpers for tools: existence, removal, folder copying and clearing, dates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sldcengine/sdstring.h"

namespace sdutils {

class DirectoryUtils {
public:
    // Both empty: callers resolve relative paths against the process's own folder.
    static sdstring workingDirectoryPath();
    static std::string workingDirectoryPathA();
    // False for missing paths and whenever the status cannot be read.
    static bool pathExists(const sdstring& path);
    // Removes one file or empty folder; false when nothing was there or the removal failed.
    static bool removePath(const sdstring& path);
    // Tries removePath once and, when the limit is above 0, up to ceil(limit / step) times more.
    static bool removePathRetry(const sdstring& path, int limit, int step);
    // Copies the regular files and, recursively, the sub-folders not named in skipNames
    // into an existing destination folder; an existing file there is a failure.
    static bool copyDirectory(const sdstring& source, const sdstring& destination,
                              const std::vector<sdstring>& skipNames);
    // Removes every regular file and sub-folder of the folder whose whole name does not
    // match the regular expression; false at the first failure or for an invalid pattern.
    static bool removeDirectoryContents(const sdstring& folder, const sdstring& pattern);
    // The path as the narrow name the file system takes; empty when it cannot be said losslessly.
    static std::string pathToANSI(const sdstring& path);
};

// Sets the modification time (seconds since 1970) and keeps the access time.
// Result 0, or -1 with errno set when the file cannot be examined or changed.
int SetLastModifiedTime(const sdstring& path, int64_t secondsSince1970);

} // namespace sdutils
