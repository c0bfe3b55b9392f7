/*
 * Wraps POSIX calls for access checks, temporary names, exclusive creation, copying of
 * permissions, free space and folder walks, and adds a few helpers for version and marker text.
 * temporaryFilePath only proposes a name, and createExclusiveFile is what claims one. The space
 * check measures its source through the same folder walk that is offered to callers.
 */
#include "foundation/FileSystemUtils.h"

#include "foundation/TemporaryFolder.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace sldcfoundation {

int accessErrorForPath(const std::string& path, AccessMode mode)
{
    // AT_EACCESS tests with the effective user and group, the ones that count when a file is
    // opened. The mode is passed on unchanged, so the AccessMode values must be those faccessat
    // takes.
    if (::faccessat(AT_FDCWD, path.c_str(), static_cast<int>(mode), AT_EACCESS) == 0)
        return 0;
    return errno;
}

namespace {

std::string uniqueName()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    ssize_t got = fd >= 0 ? ::read(fd, bytes, sizeof bytes) : -1;
    if (fd >= 0)
        ::close(fd);
    if (got != static_cast<ssize_t>(sizeof bytes)) {
        // Exclusive creation still protects the caller; the name only needs to be unlikely.
        static unsigned counter = 0;
        // The counter gives successive calls different seeds, and the process id separates
        // processes running at the same time.
        unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        for (auto& b : bytes) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<unsigned char>(seed >> 16);
        }
    }
    std::string name;
    // The array size includes the terminating zero, so 1 is subtracted to leave 62 characters.
    // Byte 65 gives index 3, the letter D.
    for (unsigned char b : bytes)
        name.push_back(alphabet[b % (sizeof alphabet - 1)]);
    return name;
}

} // namespace

std::optional<std::string> temporaryFilePath()
{
    std::optional<std::string> folder = TemporaryFolder::path();
    if (!folder)
        return std::nullopt;
    return *folder + "/" + uniqueName();
}

// Fails if anything already has this name, even a dangling symbolic link. On success the caller
// owns the descriptor and must close it; on failure the result is -1 with errno set.
int createExclusiveFile(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool copyACL(const std::string& fromPath, const std::string& toPath)
{
    struct stat st;
    if (::stat(fromPath.c_str(), &st) != 0)
        return false;
    // Owner and group only where permitted; a refusal is not a failure of the copy.
    if (::chown(toPath.c_str(), st.st_uid, st.st_gid) != 0 && errno == EPERM)
        (void)::chown(toPath.c_str(), static_cast<uid_t>(-1), st.st_gid);
    // The mode is set after the owner because chown can clear the set-user and set-group bits. The
    // ACL follows last, since chmod on a file with an ACL would alter its mask.
    const bool modeSet = ::chmod(toPath.c_str(), st.st_mode & 07777) == 0;
    // A result of 1 means there are entries beyond the plain mode bits. Failing to copy them does
    // not change the result, which depends on the mode alone.
    if (::acl_extended_file(fromPath.c_str()) == 1) {
        if (acl_t acl = ::acl_get_file(fromPath.c_str(), ACL_TYPE_ACCESS)) {
            (void)::acl_set_file(toPath.c_str(), ACL_TYPE_ACCESS, acl);
            ::acl_free(acl);
        }
    }
    return modeSet;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and "a" gives ".".
std::string parentFolder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

namespace {

bool itemSize(const std::string& path, unsigned long long& size)
{
    struct stat st;
    // lstat measures a symbolic link itself and not its target. For a folder the sizes of the
    // items below it are added up, while folders themselves count as nothing.
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        size = static_cast<unsigned long long>(st.st_size);
        return true;
    }
    size = 0;
    bool ok = true;
    enumerateFiles(path, [&](const std::string& item) {
        struct stat inner;
        if (::lstat(item.c_str(), &inner) != 0)
            ok = false;
        else if (!S_ISDIR(inner.st_mode))
            size += static_cast<unsigned long long>(inner.st_size);
    });
    return ok;
}

} // namespace

bool hasSpaceToPlaceItem(const std::string& sourcePath, const std::string& targetPath)
{
    std::string where = targetPath;
    // A target that does not exist yet has no file system of its own to ask, so its parent folder
    // is asked instead.
    if (::access(where.c_str(), F_OK) != 0)
        where = parentFolder(where);
    struct statvfs fs;
    unsigned long long size = 0;
    if (::statvfs(where.c_str(), &fs) != 0 || !itemSize(sourcePath, size))
        return false;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes make 4096000 bytes.
    const unsigned long long available = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return size <= available;
}

// Visits all entries of a folder, subfolders included, before going down a level. The folder is
// closed before the recursion, so deep trees do not pile up open descriptors. Links to folders are
// visited but not entered, which rules out endless loops.
void enumerateFiles(const std::string& folder, const std::function<void(const std::string&)>& visit)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> subfolders;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        visit(path);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            subfolders.push_back(path);
    }
    ::closedir(dir);
    for (const std::string& sub : subfolders)
        enumerateFiles(sub, visit);
}

namespace {

std::vector<long long> versionParts(const std::string& text)
{
    std::vector<long long> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        long long value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                break;
            // Digits past this limit are dropped, which keeps a part at 12 digits at most and
            // rules out overflow. Reading a part stops at its first non-digit, so "1.2b3" gives 1
            // and 2, and an empty part gives 0.
            if (value < 100000000000LL)
                value = value * 10 + (c - '0');
        }
        parts.push_back(value);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

} // namespace

// Compares numerically part by part, with missing parts taken as 0, so "1.10" is above "1.9" and
// "1.2" equals "1.2.0".
int compareVersion(const std::string& left, const std::string& right)
{
    std::vector<long long> a = versionParts(left), b = versionParts(right);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        long long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

// Removes the first two markers and reports the text between them. For "a*bc*d" with "*", the
// location is 1, the length 4 - 1 - 1 = 2 and the result "abcd". With fewer than two markers the
// text comes back unchanged and the outputs are not written.
std::string removeMarkers(const std::string& text, const std::string& marker, size_t* location, size_t* length)
{
    if (marker.empty())
        return text;
    size_t first = text.find(marker);
    if (first == std::string::npos)
        return text;
    size_t second = text.find(marker, first + marker.size());
    if (second == std::string::npos)
        return text;
    if (location)
        *location = first;
    if (length)
        *length = second - first - marker.size();
    std::string result = text;
    // The later marker goes first, because erasing the earlier one would shift the later one's
    // position.
    result.erase(second, marker.size());
    result.erase(first, marker.size());
    return result;
}

std::string appendFromNewLine(const std::string& text, const std::string& addition)
{
    return text + "\n " + addition;
}

} // namespace sldcfoundation
