#include "base/TempFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/Compatibility.h"
#include "base/Exception.h"

TempFile::TempFile(bool create, bool zip)
{
    if (create && zip)
        createZip();
    else if (create)
        this->create();
}

TempFile::~TempFile()
{
    cleanup();
}

void TempFile::create()
{
    wchar_t buffer[kTempFileNameBufferSize];
    sdstring folder = getTempPath();
    if (GetTempFileName(folder.c_str(), L"sdl", 0, buffer) == 0)
        throw TempFileCreationException(new HRESULTErrorDetail(static_cast<int32_t>(GetLastError()), sdstring()));
    m_name = buffer;
}

void TempFile::createZip()
{
    // Created with its suffix at once: renaming a created file would reopen a race.
    wchar_t buffer[kTempFileNameBufferSize];
    if (GetTempZipFileName(buffer) == 0)
        throw TempFileCreationException(new HRESULTErrorDetail(static_cast<int32_t>(GetLastError()), sdstring()));
    m_name = buffer;
}

uint64_t TempFile::size()
{
    for (TempFileOutputStream* stream : m_outputStreams)
        stream->reopen();
    struct stat info;
    if (m_name.empty() || _tstat(m_name.c_str(), &info) != 0) {
        int error = errno;
        throw FileNotFoundException(new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(m_name)));
    }
    return static_cast<uint64_t>(info.st_size);
}

void TempFile::addOutputStream(TempFileOutputStream* stream)
{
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

void TempFile::cleanup()
{
    if (!m_name.empty())
        DeleteFile(m_name.c_str());
}

TempFileOutputStream::TempFileOutputStream(TempFile& file)
    : m_file(file), m_stream(new FileOutputStream(file.name(), false))
{
    m_file.addOutputStream(this);
}

TempFileOutputStream::~TempFileOutputStream()
{
    m_file.removeOutputStream(this);
}

FileOutputStream& TempFileOutputStream::stream()
{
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
    sd_scoped_ptr<FileOutputStream> old(std::move(m_stream));
    if (old)
        old->close();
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
