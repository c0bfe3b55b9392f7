/*
 * Carries out Windows- and CRT-style calls with POSIX and standard C functions. Wide paths are
 * turned into UTF-8 by one helper just before the system call, and the text conversions cut a
 * result to fit its buffer and terminate it. Failure shows as a null, FALSE or zero result, or as
 * an error number from the calls that return one. MoveFile falls back on CopyFile and DeleteFile,
 * and both temporary-name calls share one maker that puts its files in the cached temporary
 * folder.
 */
#include "base/Compatibility.h"

#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "sldcengine/TextConversion.h"

namespace {
// Set when creating a temporary file fails and not reset by a success, so it means something only
// straight after such a failure on the same thread.
thread_local DWORD g_lastError = 0;

std::string utf8(const wchar_t* text)
{
    // A null text becomes an empty one, which the system calls refuse as a path.
    return toUTF8(sdstring(text ? text : L""));
}
} // namespace

int _wtoi(const wchar_t* text)
{
    // Text without a leading number gives 0. Where long has 64 bits, "3000000000" arrives here
    // whole and is cut to 2147483647 below.
    long value = std::wcstol(text, nullptr, 10);
    // Values outside the int range saturate rather than wrap.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
int64_t _wtol(const wchar_t* text)
{
    return std::wcstol(text, nullptr, 10);
}
int64_t _wtoi64(const wchar_t* text)
{
    return std::wcstoll(text, nullptr, 10);
}
double _wtof(const wchar_t* text)
{
    // Parsed in single precision and then widened, so "0.1" comes back slightly above the value
    // _wtod gives.
    return std::wcstof(text, nullptr);
}
double _wtod(const wchar_t* text)
{
    return std::wcstod(text, nullptr);
}

size_t strcpy_s(char* destination, size_t size, const char* source)
{
    if (!destination || size == 0)
        return 0;
    // The scan stops at size - 1, so a long source is not read beyond what is copied: size 4 with
    // "abcdef" stores "abc" and returns 3. A null source leaves an empty text.
    size_t n = source ? strnlen(source, size - 1) : 0;
    if (n)
        std::memcpy(destination, source, n);
    destination[n] = 0;
    return n;
}

size_t wcscpy_s(wchar_t* destination, size_t size, const wchar_t* source)
{
    if (!destination || size == 0)
        return 0;
    // Size counts wide characters, not bytes, and so does wmemcpy below.
    size_t n = source ? wcsnlen(source, size - 1) : 0;
    if (n)
        std::wmemcpy(destination, source, n);
    destination[n] = 0;
    return n;
}

int wcsncpy_s(wchar_t* destination, const wchar_t* source, size_t count)
{
    if (!destination)
        return EINVAL;
    size_t n = source ? wcsnlen(source, count) : 0;
    if (n)
        std::wmemcpy(destination, source, n);
    // When the source has count or more characters this writes destination[count], hence the one
    // extra place the destination needs.
    destination[n] = 0;
    return n ? 0 : (errno ? errno : EINVAL);
}

int sprintf_s(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The result is the length the whole text needs, so a value of size or more means the text was
    // cut.
    int result = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}

int swprintf_s(wchar_t* buffer, size_t size, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = std::vswprintf(buffer, size, format, args);
    va_end(args);
    // Unlike vsnprintf, vswprintf fails with a negative result when the text does not fit and may
    // leave no terminator, so one is put at the end of the buffer.
    if (result < 0 && size > 0)
        buffer[size - 1] = 0;
    return result;
}

uint32_t min(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength, wchar_t* destination,
                        int destinationSize)
{
    if (codePage != CP_ACP || flags != MB_PRECOMPOSED || !source || !destination || destinationSize <= 0)
        return 0;
    std::string bytes = sourceLength < 0 ? std::string(source) : std::string(source, static_cast<size_t>(sourceLength));
    sdstring text = toUTF32(bytes);
    // One place is kept for the terminator, which the result leaves out: five characters into a
    // destination of 4 store three and return 3.
    size_t n = std::min(text.size(), static_cast<size_t>(destinationSize - 1));
    std::wmemcpy(destination, text.data(), n);
    destination[n] = 0;
    return static_cast<int>(n);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* source, int sourceLength, char* destination,
                        int destinationSize, const char*, BOOL*)
{
    if (codePage != CP_ACP || flags != 1 || !source || !destination || destinationSize <= 0)
        return 0;
    sdstring text = sourceLength < 0 ? sdstring(source) : sdstring(source, static_cast<size_t>(sourceLength));
    std::string bytes = toUTF8(text);
    // Never cut a multibyte sequence in half.
    size_t n = std::min(bytes.size(), static_cast<size_t>(destinationSize - 1));
    // "aé" is the bytes 61 C3 A9. With a destination of 3, n starts at 2, where A9 continues a
    // character, so n drops to 1 and just "a" is stored.
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(destination, bytes.data(), n);
    destination[n] = 0;
    return static_cast<int>(n);
}

FILE* _wfopen(const wchar_t* path, const wchar_t* mode)
{
    std::string p = utf8(path);
    std::string m = utf8(mode);
    if (m != "wb" && m != "w")
        return std::fopen(p.c_str(), m.c_str());
    // A file opened for writing is emptied only when it holds bytes: truncating a file,
    // even an empty one, makes ext4 write it out at its close (and a later unlink wait for
    // that), which the fresh temporary files most writes go to never need.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info;
    FILE* file = nullptr;
    // fdopen does not truncate, even for "w", so old contents must be removed here. Pipes and
    // devices have no length to cut and are opened as they are.
    if (::fstat(fd, &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size == 0 || ::ftruncate(fd, 0) == 0))
        file = ::fdopen(fd, m.c_str());
    if (!file) {
        // close may change errno, and _tfopen_s returns it to its caller as the reason for the
        // failure.
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

int _tfopen_s(FILE** stream, const wchar_t* path, const wchar_t* mode)
{
    FILE* f = _wfopen(path, mode);
    // The caller's stream pointer is left untouched on failure.
    if (!f)
        return errno;
    *stream = f;
    return 0;
}

int _tstat(const wchar_t* path, struct stat* record)
{
    return ::stat(utf8(path).c_str(), record);
}
int _fseeki64(FILE* stream, int64_t offset, int origin)
{
    return fseeko(stream, offset, origin);
}
int64_t _ftelli64(FILE* stream)
{
    return ftello(stream);
}
int64_t _lseek(int fd, int64_t offset, int origin)
{
    return ::lseek(fd, offset, origin);
}
int64_t _lseeki64(int fd, int64_t offset, int origin)
{
    return ::lseek(fd, offset, origin);
}
int64_t _read(int fd, void* buffer, size_t count)
{
    return ::read(fd, buffer, count);
}
int _close(int fd)
{
    return ::close(fd);
}

void DeleteFile(const wchar_t* path)
{
    ::unlink(utf8(path).c_str());
}

BOOL CopyFile(const wchar_t* source, const wchar_t* destination, BOOL)
{
    std::string from = utf8(source);
    std::string to = utf8(destination);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return FALSE;
    struct stat info;
    // A folder can be opened for reading too, so the type is checked before a destination is
    // created.
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return FALSE;
    }
    // Truncated only once known to be another file: a copy onto itself (same path, hard
    // or symbolic link) would otherwise empty the source. Only a destination made here takes
    // the source's permissions: an existing one, such as a private temporary file, keeps its own.
    bool created = true;
    // O_EXCL makes the open fail if the name exists, which tells a file made here from one that
    // was there. That decides later about permissions and about removal after a failure.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0 && errno == EEXIST) {
        created = false;
        out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (out < 0) {
        int saved = errno;
        ::close(in);
        errno = saved;
        return FALSE;
    }
    struct stat target;
    int failure = 0;
    if (::fstat(out, &target) != 0)
        failure = errno;
    else if (target.st_dev == info.st_dev && target.st_ino == info.st_ino)
        failure = EINVAL;
    // An empty destination (a fresh temporary file) is not truncated: on ext4 that would
    // make its close write it out.
    else if (target.st_size > 0 && ::ftruncate(out, 0) != 0)
        failure = errno;
    if (failure) {
        ::close(out);
        ::close(in);
        errno = failure;
        return FALSE;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // write may take fewer bytes than offered: if 40000 of 65536 are taken, the next pass
        // offers the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    int saved = errno;
    // The process's umask may have narrowed the mode given to open, so the source's permissions
    // are set again on the open file.
    if (ok && created)
        ::fchmod(out, info.st_mode & 07777);
    // Some file systems report a failed write only at close, so a copy counts as done only after
    // this succeeds.
    if (::close(out) != 0)
        ok = false;
    ::close(in);
    if (!ok) {
        // A file that was there before is not this copy's to remove.
        if (created)
            ::unlink(to.c_str());
        errno = saved;
    }
    return ok ? TRUE : FALSE;
}

BOOL MoveFile(const wchar_t* source, const wchar_t* destination)
{
    // rename replaces an existing file in one step but cannot cross file systems. The copy covers
    // that case, and the source is deleted only after the copy has succeeded.
    if (::rename(utf8(source).c_str(), utf8(destination).c_str()) == 0)
        return TRUE;
    if (!CopyFile(source, destination, FALSE))
        return FALSE;
    DeleteFile(source);
    return TRUE;
}

BOOL SetFileAttributes(const wchar_t*, DWORD)
{
    // Nothing is changed; callers are told it worked so that they carry on.
    return TRUE;
}

namespace {
UINT makeTempFile(wchar_t* buffer, const char* suffix)
{
    if (!buffer)
        return 0;
    std::string name = toUTF8(SDPlatformGetTempPath()) + "sldc-XXXXXX" + suffix;
    // mkostemps overwrites the six X in place and creates the file in the same step, so two
    // processes cannot get the same name. The suffix length tells it where the X end.
    int fd = mkostemps(&name[0], static_cast<int>(std::strlen(suffix)), O_CLOEXEC);
    if (fd < 0) {
        g_lastError = static_cast<DWORD>(errno);
        return 0;
    }
    ::close(fd);
    sdstring wide = toUTF32(name);
    // The terminator needs a place as well, so 1023 characters is the longest name. A longer one
    // could not be handed to the caller, so its file is removed at once.
    if (wide.size() >= kTempFileNameBufferSize) {
        ::unlink(name.c_str());
        g_lastError = ENAMETOOLONG;
        return 0;
    }
    wcscpy_s(buffer, kTempFileNameBufferSize, wide.c_str());
    return static_cast<UINT>(name.size());
}
} // namespace

UINT GetTempFileName(const wchar_t*, const wchar_t*, UINT, wchar_t* buffer)
{
    // Folder, prefix and number are ignored: the file goes to the temporary folder under a random
    // name.
    return makeTempFile(buffer, "");
}
UINT GetTempZipFileName(wchar_t* buffer)
{
    return makeTempFile(buffer, ".zip");
}

DWORD GetTempPath(DWORD length, wchar_t* buffer)
{
    if (!buffer || length == 0)
        return 0;
    return static_cast<DWORD>(wcscpy_s(buffer, length, SDPlatformGetTempPath()));
}

DWORD GetLastError()
{
    return g_lastError;
}
void OutputDebugStringA(const char*) { }

void PropVariantInit(PROPVARIANT* variant)
{
    // Just the type is reset; the value fields keep whatever they held.
    if (variant)
        variant->vt = 0;
}
HRESULT PropVariantClear(PROPVARIANT*)
{
    return 0;
}

const wchar_t* SDPlatformGetTempPath()
{
    // Initialised once, even with several threads calling, and never freed, so the returned
    // pointer stays valid until the process ends.
    static const sdstring* cached = [] {
        const char* env = std::getenv("TMPDIR");
        std::string path = env && *env ? env : "/tmp";
        // An empty TMPDIR has already been replaced by "/tmp", so back() has a character to look
        // at.
        if (path.back() != '/')
            path += '/';
        return new sdstring(toUTF32(path));
    }();
    return cached->c_str();
}

sdstring SDPlatformGetUserDocsPath()
{
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return sdstring();
    // The folder is not checked for existence.
    std::string path = std::string(home) + "/Documents";
    return toUTF32(path);
}
