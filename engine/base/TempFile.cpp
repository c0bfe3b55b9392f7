/*
 * Makes a temporary file when its name is first needed and deletes it with the object, unless
 * moveTo has given the file away. An empty m_name means that no file is owned. Output streams
 * register themselves with the TempFile, which lets size() close and reopen them before it
 * measures and lets moveTo refuse while one is open. They hold a reference to the TempFile, so
 * they must be destroyed before it.
 */
#include "base/TempFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "base/Compatibility.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"

TempFile::TempFile(bool create, bool zip) : m_pending(create), m_zip(zip) { }

TempFile::~TempFile()
{
    cleanup();
}

sdstring TempFile::name() const
{
    if (m_pending)
        create();
    return m_name;
}

void TempFile::create() const
{
    // Created with its suffix at once: renaming a created file would reopen a race.
    wchar_t buffer[kTempFileNameBufferSize];
    UINT made = m_zip ? GetTempZipFileName(buffer) : GetTempFileName(getTempPath().c_str(), L"sdl", 0, buffer);
    if (made == 0)
        throw TempFileCreationException(new HRESULTErrorDetail(static_cast<int32_t>(GetLastError()), sdstring()));
    // Set only on success: after a failure the file is still pending and the next name() tries
    // again.
    m_name = buffer;
    m_pending = false;
}

uint64_t TempFile::size()
{
    // Streams open on the file asked for its name, so none is open on a file not made.
    if (m_pending)
        return 0;
    // Closing a stream pushes out what it still holds, so the size below counts it; the streams
    // stay registered and go on appending.
    for (TempFileOutputStream* stream : m_outputStreams)
        stream->reopen();
    struct stat info;
    if (m_name.empty() || _tstat(m_name.c_str(), &info) != 0) {
        // Taken at once, since building the error details could change errno.
        int error = errno;
        throw FileNotFoundException(new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(m_name)));
    }
    return static_cast<uint64_t>(info.st_size);
}

void TempFile::addOutputStream(TempFileOutputStream* stream)
{
    // The pointer is not owned; the stream takes itself off the list in its destructor.
    m_outputStreams.push_back(stream);
}

void TempFile::removeOutputStream(TempFileOutputStream* stream)
{
    m_outputStreams.erase(std::remove(m_outputStreams.begin(), m_outputStreams.end(), stream), m_outputStreams.end());
}

sdstring TempFile::getTempPath()
{
    wchar_t buffer[2048];
    GetTempPath(2048, buffer);
    return buffer;
}

bool TempFile::moveTo(const sdstring& destination)
{
    // An open stream would later reopen by m_name, which is empty once the move is done.
    if (m_pending || m_name.empty() || !m_outputStreams.empty())
        return false;
    const std::string from = toUTF8(m_name);
    const std::string to = toUTF8(destination);
    struct stat target;
    // lstat judges a symbolic link itself, so a link as destination is refused as not regular.
    if (::lstat(to.c_str(), &target) == 0) {
        // A rename puts another file in the place of the old one: further hard links would keep
        // the old content, and the owner could change.
        if (!S_ISREG(target.st_mode) || target.st_nlink != 1 || target.st_uid != ::geteuid())
            return false;
        // Done before the rename, so the destination never appears with the temporary file's own
        // permissions.
        if (::chmod(from.c_str(), target.st_mode & 07777) != 0)
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    // Keeps cleanup() away from a file that now belongs to the destination.
    m_name.clear();
    return true;
}

void TempFile::cleanup()
{
    if (!m_name.empty())
        DeleteFile(m_name.c_str());
}

TempFileOutputStream::TempFileOutputStream(TempFile& file)
    : m_file(file), m_stream(new FileOutputStream(file.name(), false))
{
    // Reached only if the open succeeded, so a constructor that throws leaves nothing registered.
    m_file.addOutputStream(this);
}

TempFileOutputStream::~TempFileOutputStream()
{
    m_file.removeOutputStream(this);
}

FileOutputStream& TempFileOutputStream::stream()
{
    // Null after a reopen() that threw.
    if (!m_stream)
        throw IOException(new ErrnoErrorDetail(EBADF));
    return *m_stream;
}

void TempFileOutputStream::flush()
{
    stream().flush();
}
void TempFileOutputStream::write(const unsigned char* buffer, uint64_t count)
{
    stream().write(buffer, count);
}
void TempFileOutputStream::write(int byte)
{
    stream().write(byte);
}

void TempFileOutputStream::reopen()
{
    // Moved out first: if close() or the new open throws, m_stream stays null and later writes
    // fail with EBADF.
    sd_scoped_ptr<FileOutputStream> old(std::move(m_stream));
    if (old)
        old->close();
    // Appending keeps what was written before, where the constructor starts with an empty file.
    m_stream.reset(new FileOutputStream(m_file.name(), true));
}

TempFileInputStream::TempFileInputStream(TempFile& file) : m_stream(new FileInputStream(file.name())) { }
int TempFileInputStream::read()
{
    return m_stream->read();
}
uint64_t TempFileInputStream::read(unsigned char* buffer, uint64_t count)
{
    return m_stream->read(buffer, count);
}
void TempFileInputStream::seek(int64_t offset, int origin)
{
    m_stream->seek(offset, origin);
}
int64_t TempFileInputStream::tell()
{
    return m_stream->tell();
}
