/*
 * Works on files and folders mostly through std::filesystem, turning wide paths into UTF-8 first
 * and reporting file-system errors as false or -1. Copying a folder walks it recursively and stops
 * at the first failure, leaving what was already copied. Clearing a folder lists what has to go
 * before deleting. The repeated removal is built on the single one, and setting a date goes
 * straight to stat and utime.
 */
#include "base/DirectoryUtils.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <regex>
#include <system_error>

#include "sldcengine/TextConversion.h"
#include "base/ZipFileNaming.h"

namespace fs = std::filesystem;

namespace sdutils {

namespace {
fs::path nativePath(const sdstring& path)
{
    return fs::path(toUTF8(path));
}
sdstring wideName(const fs::path& path)
{
    return toUTF32(path.filename().string());
}

bool copyTree(const fs::path& source, const fs::path& destination, const std::vector<sdstring>& skipNames)
{
    std::error_code error;
    fs::directory_iterator it(source, error);
    if (error)
        return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& from = it->path();
        fs::path to = destination / from.filename();
        // Links are followed, so a link to a file is copied as that file's contents. Entries that
        // are neither file nor folder, such as sockets, are passed over.
        fs::file_status status = it->status(error);
        if (error)
            return false;
        if (fs::is_regular_file(status)) {
            if (!fs::copy_file(from, to, fs::copy_options::none, error) || error)
                return false;
        } else if (fs::is_directory(status)) {
            // The list is handed down, so a name is skipped at every depth. It applies to folders
            // alone: a file of that name is still copied.
            if (std::find(skipNames.begin(), skipNames.end(), wideName(from)) != skipNames.end())
                continue;
            // Created with the attributes of the folder it copies.
            fs::create_directory(to, from, error);
            if (error || !copyTree(from, to, skipNames))
                return false;
        }
    }
    // A failed increment also makes the iterator equal to the end, so only the error code tells a
    // broken listing from a finished one.
    return !error;
}
} // namespace

sdstring DirectoryUtils::workingDirectoryPath()
{
    return sdstring();
}
std::string DirectoryUtils::workingDirectoryPathA()
{
    return std::string();
}

bool DirectoryUtils::pathExists(const sdstring& path)
{
    std::error_code error;
    // Links are followed, so a link whose target is gone counts as missing.
    fs::file_status status = fs::status(nativePath(path), error);
    return !error && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

bool DirectoryUtils::removePath(const sdstring& path)
{
    std::error_code error;
    bool removed = fs::remove(nativePath(path), error);
    return removed && !error;
}

bool DirectoryUtils::removePathRetry(const sdstring& path, int limit, int step)
{
    bool removed = removePath(path);
    if (removed || limit <= 0)
        return removed;
    // A step of 0 or less would divide by zero; take it as 1.
    int divisor = step > 0 ? step : 1;
    // Rounded up: limit 10 and step 4 give 2 + 1 = 3 retries after the first try. They follow one
    // another without a pause.
    int retries = limit / divisor + (limit % divisor != 0 ? 1 : 0);
    for (int attempt = 0; attempt < retries && !removed; ++attempt)
        removed = removePath(path);
    return removed;
}

bool DirectoryUtils::copyDirectory(const sdstring& source, const sdstring& destination,
                                   const std::vector<sdstring>& skipNames)
{
    try {
        return copyTree(nativePath(source), nativePath(destination), skipNames);
    } catch (const std::exception&) {
        return false;
    }
}

bool DirectoryUtils::removeDirectoryContents(const sdstring& folder, const sdstring& pattern)
{
    try {
        // An invalid pattern throws here, before anything is removed, and the handler below turns
        // that into false.
        std::wregex keep(pattern);
        std::error_code error;
        fs::directory_iterator it(nativePath(folder), error);
        if (error)
            return false;
        // Collected first: removing while iterating leaves the iterator's position unspecified.
        std::vector<fs::path> doomed;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            // Looks at the link itself, not its target, so symbolic links are neither file nor
            // folder here and stay in place.
            fs::file_status status = it->symlink_status(error);
            if (error)
                return false;
            if (!fs::is_regular_file(status) && !fs::is_directory(status))
                continue;
            if (!std::regex_match(wideName(it->path()), keep))
                doomed.push_back(it->path());
        }
        if (error)
            return false;
        for (const fs::path& path : doomed) {
            // Takes a folder with all it holds. After a failure, the entries removed before it
            // stay removed.
            fs::remove_all(path, error);
            if (error)
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int SetLastModifiedTime(const sdstring& path, int64_t secondsSince1970)
{
    std::string name = toUTF8(path);
    struct stat info;
    // utime sets both times at once, so the present access time is read first and passed back.
    if (::stat(name.c_str(), &info) != 0)
        return -1;
    struct utimbuf times;
    times.actime = info.st_atime;
    times.modtime = static_cast<time_t>(secondsSince1970);
    return ::utime(name.c_str(), &times) == 0 ? 0 : -1;
}

std::string DirectoryUtils::pathToANSI(const sdstring& path)
{
    return ZipFileNaming::encodeFileNameForZip(path, CP_ACP);
}

} // namespace sdutils
