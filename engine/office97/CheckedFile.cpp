/*
 * Puts a C stream on top of a raw descriptor through fopencookie, so that each flushed write, seek
 * and close passes through callbacks here that record a failure. The callbacks get the object's
 * own address as their cookie, so it has to outlive the stream. Failures in buffered data may show
 * only in close.
 */
#include "office97/CheckedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int CheckedFile::create(const std::string& path)
{
    close();
    m_failed = false;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return errno;
    cookie_io_functions_t functions = {nullptr, &CheckedFile::writeBytes, &CheckedFile::seekTo,
                                       &CheckedFile::closeDescriptor};
    m_handle = fopencookie(this, "w", functions);
    if (!m_handle) {
        // Saved first, because closing the descriptor can overwrite errno.
        int error = errno;
        ::close(m_fd);
        m_fd = -1;
        return error ? error : EIO;
    }
    return 0;
}

bool CheckedFile::close()
{
    // Without a stream this only reports the record, so repeated calls are harmless.
    if (m_handle) {
        // Flushes the rest through writeBytes, then runs closeDescriptor.
        if (std::fclose(m_handle) != 0)
            m_failed = true;
        m_handle = nullptr;
    }
    return !m_failed;
}

ssize_t CheckedFile::writeBytes(void* cookie, const char* data, size_t count)
{
    CheckedFile* file = static_cast<CheckedFile*>(cookie);
    size_t done = 0;
    while (done < count) {
        // A short write is continued from where it stopped.
        ssize_t written = ::write(file->m_fd, data + done, count - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // The C library takes a short count (never a negative one) as the error.
            file->m_failed = true;
            return static_cast<ssize_t>(done);
        }
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

int CheckedFile::seekTo(void* cookie, off64_t* offset, int origin)
{
    CheckedFile* file = static_cast<CheckedFile*>(cookie);
    off_t result = ::lseek(file->m_fd, static_cast<off_t>(*offset), origin);
    if (result < 0) {
        file->m_failed = true;
        return -1;
    }
    *offset = result;
    return 0;
}

int CheckedFile::closeDescriptor(void* cookie)
{
    CheckedFile* file = static_cast<CheckedFile*>(cookie);
    int result = ::close(file->m_fd);
    file->m_fd = -1;
    if (result != 0)
        file->m_failed = true;
    return result;
}
