/*
 * Records a path together with the device and inode found there, turns that record into bytes, and
 * later gives the path back only if the item there has not been replaced. Data runs from create
 * through encode in one process to resolveBookmark in another, which decodes the bytes before it
 * touches the file system. Failures come back as an empty optional, with the reason in an optional
 * error argument.
 */
#include "foundation/Bookmark.h"

#include <cerrno>
#include <sys/stat.h>

#include "foundation/FileSystemUtils.h"

namespace sldcfoundation {

namespace {

constexpr uint8_t kMagic[4] = {'S', 'D', 'B', 'K'};
constexpr uint8_t kVersion = 1;
// Paths longer than this are refused when decoding, so hostile data cannot ask for much memory.
constexpr size_t kMaxPath = 64 * 1024;

// Writes the lowest given number of bytes, most significant first, so the record does not depend
// on the machine's byte order. The value 258 in 4 bytes becomes 0, 0, 1, 2.
void putUInt(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool getUInt(const std::vector<uint8_t>& in, size_t& at, int bytes, uint64_t& value)
{
    // The position is compared first because the subtraction is unsigned and would wrap if it lay
    // past the end. On failure neither the position nor the value has changed.
    if (at > in.size() || in.size() - at < static_cast<size_t>(bytes))
        return false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[at++];
    return true;
}

void setError(ServiceError* error, int code, int posixError)
{
    if (error)
        *error = ServiceError::make(code, posixError);
}

} // namespace

std::optional<Bookmark> Bookmark::create(const std::string& path, bool securityScoped, int* posixError)
{
    struct stat st;
    // stat follows symbolic links, so the identity recorded for a link is that of its target. An
    // empty path is reported as ENOENT without asking the system.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (posixError)
            *posixError = path.empty() ? ENOENT : errno;
        return std::nullopt;
    }
    Bookmark bookmark;
    bookmark.path = path;
    bookmark.device = static_cast<uint64_t>(st.st_dev);
    bookmark.inode = static_cast<uint64_t>(st.st_ino);
    bookmark.kind = S_ISDIR(st.st_mode) ? Folder : File;
    bookmark.securityScoped = securityScoped;
    return bookmark;
}

// The layout is 4 magic bytes, version, kind, scope flag, 8 bytes of device, 8 of inode, 4 of path
// length, then the path. That is 27 bytes before the path, so "/tmp/a" gives 33. decode reads the
// same offsets, so both must change together.
std::vector<uint8_t> Bookmark::encode() const
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.push_back(kVersion);
    out.push_back(kind);
    out.push_back(securityScoped ? 1 : 0);
    putUInt(out, device, 8);
    putUInt(out, inode, 8);
    putUInt(out, path.size(), 4);
    out.insert(out.end(), path.begin(), path.end());
    return out;
}

std::optional<Bookmark> Bookmark::decode(const std::vector<uint8_t>& data)
{
    // The size test comes first because it makes reading bytes 0 to 6 valid.
    if (data.size() < 7 || !std::equal(kMagic, kMagic + 4, data.begin()) || data[4] != kVersion)
        return std::nullopt;
    Bookmark bookmark;
    if (data[5] != File && data[5] != Folder)
        return std::nullopt;
    bookmark.kind = static_cast<Kind>(data[5]);
    if (data[6] > 1)
        return std::nullopt;
    bookmark.securityScoped = data[6] == 1;
    size_t at = 7;
    uint64_t length = 0;
    if (!getUInt(data, at, 8, bookmark.device) || !getUInt(data, at, 8, bookmark.inode) ||
        !getUInt(data, at, 4, length))
        return std::nullopt;
    // The length must match the remaining bytes exactly, so both a shortened record and one with
    // extra bytes at the end are refused.
    if (length == 0 || length > kMaxPath || data.size() - at != length)
        return std::nullopt;
    bookmark.path.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    // System calls stop at the first zero byte, so such a path would be checked as one item and
    // returned to the caller as another.
    if (bookmark.path.find('\0') != std::string::npos)
        return std::nullopt;
    return bookmark;
}

bool SecurityScope::startAccessing(const std::string&)
{
    return true;
}

void SecurityScope::stopAccessing(const std::string&) { }

std::optional<std::string> resolveBookmark(const std::vector<uint8_t>& data, unsigned mode, ServiceError* error)
{
    std::optional<Bookmark> bookmark = Bookmark::decode(data);
    if (!bookmark) {
        setError(error, BookmarkUnresolvable, 0);
        return std::nullopt;
    }
    const std::string& path = bookmark->path;
    // An item that is there under another identity was replaced: stale, whatever the mode.
    struct stat st;
    // A path that cannot be examined is not an error yet. With a mode of 0 it is returned as it
    // stands, and only the checks below turn absence into a failure.
    const bool present = ::stat(path.c_str(), &st) == 0;
    if (present &&
        (static_cast<uint64_t>(st.st_dev) != bookmark->device || static_cast<uint64_t>(st.st_ino) != bookmark->inode)) {
        setError(error, BookmarkStale, 0);
        return std::nullopt;
    }
    const bool accessing = SecurityScope::startAccessing(path);
    auto fail = [&](int code, int posixError) -> std::optional<std::string> {
        if (accessing)
            SecurityScope::stopAccessing(path);
        setError(error, code, posixError);
        return std::nullopt;
    };
    if (mode & BookmarkMustExist) {
        int number = accessErrorForPath(path, AccessExists);
        // A refusal means the item may exist out of reach, so it is reported as unreadable with
        // its errno. Other errors count as missing.
        if (number != 0)
            return (number == EACCES || number == EPERM) ? fail(BookmarkItemUnreadable, number)
                                                         : fail(BookmarkItemMissing, 0);
    }
    if (mode & BookmarkMustBeReadable) {
        int number = accessErrorForPath(path, AccessRead);
        if (number != 0)
            return fail(BookmarkItemUnreadable, number);
    }
    if (mode & BookmarkMustBeWritable) {
        int number = accessErrorForPath(path, AccessWrite);
        if (number != 0)
            return fail(BookmarkItemUnwritable, number);
    }
    if (accessing)
        SecurityScope::stopAccessing(path);
    return path;
}

} // namespace sldcfoundation
