#include "zipkit/ZipFileSource.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

namespace zipkit {

namespace {

// What the writer gathers before it writes to the file.
constexpr size_t kWriteBuffer = 64 * 1024;

// The library's own file source names its temporary file with random bytes from its crypto
// backend, whose first use starts that backend's generator: more work than writing a small
// archive. This source does what that one does with plain calls.
struct FileSource {
    std::string path;
    bool exists = false;
    int statErrno = 0;
    struct stat info = {};
    int readFd = -1;
    uint64_t offset = 0;
    std::string tempPath;
    int writeFd = -1;
    std::string pending;
    // Where the file's own position stands, before the bytes still pending.
    uint64_t writtenTo = 0;
    zip_error_t error;

    ~FileSource()
    {
        if (readFd >= 0)
            ::close(readFd);
        dropTemporary();
        zip_error_fini(&error);
    }

    zip_int64_t fail(int zipCode, int systemCode = 0)
    {
        zip_error_set(&error, zipCode, systemCode);
        return -1;
    }

    void dropTemporary()
    {
        pending.clear();
        if (writeFd < 0)
            return;
        ::close(writeFd);
        writeFd = -1;
        ::unlink(tempPath.c_str());
        tempPath.clear();
    }

    // Six name characters beside the archive, as the library's own source uses.
    zip_int64_t beginWrite()
    {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        // A write begun again after a failed one starts from nothing.
        dropTemporary();
        const mode_t mode = exists ? (info.st_mode & 07777) : 0666;
        for (int attempt = 0; attempt < 100; ++attempt) {
            unsigned char bytes[6];
            if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
                // No entropy yet (early boot): the exclusive create still keeps names apart.
                uint64_t mix = (static_cast<uint64_t>(std::time(nullptr)) << 20) ^ static_cast<uint64_t>(::getpid());
                mix += static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15u;
                for (unsigned char& b : bytes) {
                    b = static_cast<unsigned char>(mix >> 33);
                    mix = mix * 6364136223846793005u + 1442695040888963407u;
                }
            }
            std::string name = path + ".";
            for (unsigned char b : bytes)
                name += kLetters[b % (sizeof kLetters - 1)];
            int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return fail(ZIP_ER_TMPOPEN, errno);
            }
            // The new file keeps the archive's permissions, whatever the umask took away.
            if (exists && ::fchmod(fd, mode) != 0) {
                int code = errno;
                ::close(fd);
                ::unlink(name.c_str());
                return fail(ZIP_ER_TMPOPEN, code);
            }
            writeFd = fd;
            writtenTo = 0;
            tempPath = name;
            return 0;
        }
        return fail(ZIP_ER_TMPOPEN, EEXIST);
    }

    zip_int64_t commitWrite()
    {
        if (!flush())
            return -1;
        int fd = writeFd;
        writeFd = -1;
        if (::close(fd) != 0) {
            int code = errno;
            ::unlink(tempPath.c_str());
            return fail(ZIP_ER_WRITE, code);
        }
        if (::rename(tempPath.c_str(), path.c_str()) != 0) {
            int code = errno;
            ::unlink(tempPath.c_str());
            return fail(ZIP_ER_RENAME, code);
        }
        tempPath.clear();
        exists = ::stat(path.c_str(), &info) == 0;
        return 0;
    }

    zip_int64_t read(void* data, zip_uint64_t length)
    {
        const zip_uint64_t most = std::numeric_limits<int>::max();
        size_t wanted = static_cast<size_t>(length < most ? length : most);
        ssize_t n;
        do
            n = ::pread(readFd, data, wanted, static_cast<off_t>(offset));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return fail(ZIP_ER_READ, errno);
        offset += static_cast<uint64_t>(n);
        return n;
    }

    // The library writes headers a few bytes at a time: they gather here first.
    zip_int64_t write(const void* data, zip_uint64_t length)
    {
        const char* bytes = static_cast<const char*>(data);
        if (pending.size() + length > kWriteBuffer && !flush())
            return -1;
        if (length >= kWriteBuffer) {
            if (!writeAll(bytes, static_cast<size_t>(length)))
                return -1;
        } else {
            pending.append(bytes, static_cast<size_t>(length));
        }
        return static_cast<zip_int64_t>(length);
    }

    bool flush()
    {
        bool ok = writeAll(pending.data(), pending.size());
        pending.clear();
        return ok;
    }

    bool writeAll(const char* bytes, size_t length)
    {
        size_t done = 0;
        while (done < length) {
            ssize_t n = ::write(writeFd, bytes + done, length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fail(ZIP_ER_WRITE, n < 0 ? errno : ENOSPC);
                return false;
            }
            done += static_cast<size_t>(n);
            writtenTo += static_cast<uint64_t>(n);
        }
        return true;
    }

    zip_int64_t stat(void* data, zip_uint64_t length)
    {
        // The library takes a missing file under the create flag for a new archive.
        if (!exists)
            return fail(ZIP_ER_READ, statErrno);
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = static_cast<zip_uint64_t>(info.st_size);
        st->mtime = info.st_mtime;
        return sizeof(*st);
    }

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            if (readFd < 0) {
                readFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (readFd < 0)
                    return fail(ZIP_ER_OPEN, errno);
            }
            offset = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(data, length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT:
            return stat(data, length);
        case ZIP_SOURCE_SEEK: {
            zip_int64_t to =
                zip_source_seek_compute_offset(offset, static_cast<zip_uint64_t>(info.st_size), data, length, &error);
            if (to < 0)
                return -1;
            offset = static_cast<uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(offset);
        case ZIP_SOURCE_BEGIN_WRITE:
            return beginWrite();
        case ZIP_SOURCE_WRITE:
            return write(data, length);
        case ZIP_SOURCE_SEEK_WRITE: {
            zip_source_args_seek_t* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error);
            if (!args || !flush())
                return -1;
            off_t at = ::lseek(writeFd, static_cast<off_t>(args->offset), args->whence);
            if (at < 0)
                return fail(ZIP_ER_SEEK, errno);
            writtenTo = static_cast<uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(writtenTo + pending.size());
        case ZIP_SOURCE_COMMIT_WRITE:
            return commitWrite();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            dropTemporary();
            return 0;
        case ZIP_SOURCE_REMOVE:
            if (::unlink(path.c_str()) != 0)
                return fail(ZIP_ER_REMOVE, errno);
            exists = false;
            statErrno = ENOENT;
            return 0;
        case ZIP_SOURCE_ACCEPT_EMPTY:
            // As with the library's file source: an archive left without entries is removed.
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
        case ZIP_SOURCE_FREE:
            // The source owns its state from creation on; this is its end.
            delete this;
            return 0;
        default:
            return fail(ZIP_ER_OPNOTSUPP);
        }
    }
};

zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<FileSource*>(state)->handle(data, length, command);
}

} // namespace

zip_source* createFileSource(const std::string& path, zip_error* error)
{
    // Handed to the source, which deletes it when it is freed.
    auto* state = new FileSource;
    state->path = path;
    zip_error_init(&state->error);
    if (::stat(path.c_str(), &state->info) == 0)
        state->exists = true;
    else
        state->statErrno = errno;
    zip_source_t* source = zip_source_function_create(callback, state, error);
    if (!source)
        delete state;
    return source;
}

} // namespace zipkit
