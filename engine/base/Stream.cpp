/*
 * Implements byte streams over files and memory, plus decorators that forward to an inner stream
 * and may limit it. The base classes build block operations from the single-byte virtuals, and the
 * concrete streams replace them with direct ones. A block read that returns less than was asked
 * for is taken as the end, and both skip and copyBytes stop on it, so a new input stream must fill
 * the buffer while it has data. Decorators hold references and own nothing.
 */
#include "base/Stream.h"

#include <cerrno>

#include "base/Compatibility.h"
#include "base/Exception.h"

InputStream::~InputStream() = default;

uint64_t InputStream::read(unsigned char* buffer, uint64_t count)
{
    uint64_t n = 0;
    while (n < count) {
        int c = read();
        if (c < 0)
            break;
        buffer[n++] = static_cast<unsigned char>(c);
    }
    return n;
}

void InputStream::seek(int64_t, int)
{
    throw SeekNotSupportedException();
}

// Skips by reading into a scratch buffer, which works without seek: 1000 bytes go as 512 and 488.
// The result is smaller than the count when the stream ends early.
uint64_t InputStream::skip(uint64_t count)
{
    unsigned char buffer[512];
    uint64_t skipped = 0;
    while (skipped < count) {
        uint64_t want = count - skipped < sizeof buffer ? count - skipped : sizeof buffer;
        uint64_t got = read(buffer, want);
        skipped += got;
        if (got < want)
            break;
    }
    return skipped;
}

OutputStream::~OutputStream() = default;

void OutputStream::write(const unsigned char* buffer, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        write(static_cast<int>(buffer[i]));
}

FileInputStream::FileInputStream(const sdstring& path) : m_path(path)
{
    open();
}

FileInputStream::~FileInputStream()
{
    closeFile();
}

int FileInputStream::closeFile()
{
    if (!m_file)
        return 0;
    int result = std::fclose(m_file);
    // Forgetting the handle keeps the destructor from closing it a second time.
    m_file = nullptr;
    return result;
}

// Opening an open stream keeps its place; after a close it starts again at the beginning, using
// the stored path.
void FileInputStream::open()
{
    if (m_file)
        return;
    m_file = _wfopen(m_path.c_str(), L"rb");
    if (!m_file) {
        // Saved at once, since the allocations below could change errno.
        int error = errno;
        throw FileNotFoundException(new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(m_path)));
    }
    m_position = 0;
}

// A closed stream and a read error both look like the end of the data.
int FileInputStream::read()
{
    if (!m_file)
        return -1;
    int c = std::fgetc(m_file);
    if (c == EOF)
        return -1;
    ++m_position;
    return c;
}

uint64_t FileInputStream::read(unsigned char* buffer, uint64_t count)
{
    if (!m_file || count == 0)
        return 0;
    size_t got = std::fread(buffer, 1, count, m_file);
    m_position += static_cast<int64_t>(got);
    return got;
}

void FileInputStream::seek(int64_t offset, int origin)
{
    // A failed seek throws before the kept position is touched.
    if (!m_file || _fseeki64(m_file, offset, origin) != 0)
        throw IOException(new StringErrorDetail(L"Error setting the seek pointer"));
    // The new position follows from the offset except when seeking from the end, where the file's
    // size is not known here and the library must be asked.
    if (origin == SEEK_SET)
        m_position = offset;
    else if (origin == SEEK_CUR)
        m_position += offset;
    else
        m_position = _ftelli64(m_file);
}

int64_t FileInputStream::tell()
{
    // Kept here: asking the library costs a system call each time on a stream never
    // sought, and the picture readers ask before every record.
    return m_file ? m_position : -1;
}

FileOutputStream::FileOutputStream(const sdstring& path, bool append)
{
    // Without append an existing file is emptied.
    m_file = _wfopen(path.c_str(), append ? L"ab" : L"wb");
    if (!m_file)
        throw FileCreateException(new ErrnoErrorDetail(errno));
}

// A failing close goes unnoticed here; callers that need to know must call close first.
FileOutputStream::~FileOutputStream()
{
    if (m_file)
        std::fclose(m_file);
}

void FileOutputStream::flush()
{
    if (!m_file)
        throw IOException(new ErrnoErrorDetail(EBADF));
    if (std::fflush(m_file) != 0)
        throw IOException(new ErrnoErrorDetail(errno));
}

void FileOutputStream::write(const unsigned char* buffer, uint64_t count)
{
    // Tested before the count, so even an empty write to a closed stream raises.
    if (!m_file)
        throw IOException(new ErrnoErrorDetail(EBADF));
    if (count == 0)
        return;
    if (std::fwrite(buffer, 1, count, m_file) != count)
        throw IOException(new ErrnoErrorDetail(errno));
}

void FileOutputStream::write(int byte)
{
    if (!m_file)
        throw IOException(new ErrnoErrorDetail(EBADF));
    if (std::fputc(byte & 0xFF, m_file) == EOF)
        throw IOException(new ErrnoErrorDetail(errno));
}

// The handle is dropped first so that a throw cannot lead to a second close in the destructor. The
// file is closed even when the flush failed, and the flush error is kept aside because fclose may
// overwrite errno. A repeated call does nothing.
void FileOutputStream::close()
{
    if (!m_file)
        return;
    FILE* f = m_file;
    m_file = nullptr;
    int flushed = std::fflush(f);
    int error = errno;
    int closed = std::fclose(f);
    if (flushed != 0)
        throw IOException(new ErrnoErrorDetail(error));
    if (closed != 0)
        throw IOException(new ErrnoErrorDetail(errno));
}

// Keeps only the pointer, so the caller's bytes must outlive the stream.
MemoryInputStream::MemoryInputStream(const unsigned char* data, uint64_t count) : m_data(data), m_count(count) { }

int MemoryInputStream::read()
{
    unsigned char c;
    return read(&c, 1) == 1 ? c : -1;
}

uint64_t MemoryInputStream::read(unsigned char* buffer, uint64_t count)
{
    // Cannot wrap, because seek and read never let the position pass the count.
    uint64_t left = m_count - m_position;
    uint64_t n = count < left ? count : left;
    for (uint64_t i = 0; i < n; ++i)
        buffer[i] = m_data[m_position + i];
    m_position += n;
    return n;
}

void MemoryInputStream::seek(int64_t offset, int origin)
{
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(m_position) : static_cast<int64_t>(m_count);
    // Offsets may come from file contents: an overflowing sum is refused, not wrapped.
    int64_t sum;
    bool overflow = __builtin_add_overflow(base, offset, &sum);
    // A negative sum turns into a huge unsigned value, so one comparison refuses both directions.
    // With 10 bytes, -3 from the end gives 7, -11 is refused, and position 10 is allowed and reads
    // as the end.
    uint64_t target = static_cast<uint64_t>(sum);
    if (overflow || target > m_count)
        throw IOException(new StringErrorDetail(L"Error setting the seek pointer"));
    m_position = target;
}

int64_t MemoryInputStream::tell()
{
    return static_cast<int64_t>(m_position);
}

int InputStreamDecorator::read()
{
    return m_inner.read();
}
uint64_t InputStreamDecorator::read(unsigned char* buffer, uint64_t count)
{
    return m_inner.read(buffer, count);
}
void InputStreamDecorator::seek(int64_t offset, int origin)
{
    m_inner.seek(offset, origin);
}
int64_t InputStreamDecorator::tell()
{
    return m_inner.tell();
}

LimitedInputStream::LimitedInputStream(InputStream& inner, uint64_t limit)
    : InputStreamDecorator(inner), m_limit(limit), m_left(limit)
{
}

int LimitedInputStream::read()
{
    if (m_left == 0)
        return -1;
    // The allowance drops only for a byte really delivered, so remaining stays exact when the
    // inner stream ends early.
    int c = m_inner.read();
    if (c >= 0)
        --m_left;
    return c;
}

uint64_t LimitedInputStream::read(unsigned char* buffer, uint64_t count)
{
    uint64_t want = count < m_left ? count : m_left;
    if (want == 0)
        return 0;
    uint64_t got = m_inner.read(buffer, want);
    m_left -= got;
    return got;
}

uint64_t LimitedInputStream::skip(uint64_t count)
{
    // The base skip reads through this stream, so the limit drops once.
    return InputStream::skip(count < m_left ? count : m_left);
}

// The inner stream must still exist here, so it has to be created before its decorator and
// destroyed after it.
OutputStreamDecorator::~OutputStreamDecorator()
{
    try {
        m_inner.flush();
    } catch (...) {
        // A destructor cannot report; writers flush explicitly before they finish.
    }
}
void OutputStreamDecorator::flush()
{
    m_inner.flush();
}
void OutputStreamDecorator::write(const unsigned char* buffer, uint64_t count)
{
    m_inner.write(buffer, count);
}
void OutputStreamDecorator::write(int byte)
{
    m_inner.write(byte);
}

void LimitedOutputStream::write(const unsigned char* buffer, uint64_t count)
{
    m_inner.write(buffer, count);
    m_written += count;
    check();
}
void LimitedOutputStream::write(int byte)
{
    m_inner.write(byte);
    ++m_written;
    check();
}
// Reaching the limit exactly is allowed: with a limit of 10, the tenth byte passes and the
// eleventh raises. The count never falls, so each later write raises as well.
void LimitedOutputStream::check()
{
    if (passed())
        throw IOException(new StringErrorDetail(L"Output larger than its limit"));
}

uint64_t copyBytes(InputStream& in, OutputStream& out)
{
    unsigned char buffer[8192];
    uint64_t total = 0;
    // 20000 bytes go as 8192, 8192 and 3616. An input of exactly 8192 needs a second read, which
    // gives 0 and ends the loop after an empty write.
    for (;;) {
        uint64_t n = in.read(buffer, sizeof buffer);
        out.write(buffer, n);
        total += n;
        if (n < sizeof buffer)
            break;
    }
    out.flush();
    return total;
}

// Stops at the count or at the end of the input, whichever comes first; the result tells how many
// bytes were really copied.
uint64_t copyBytes(InputStream& in, OutputStream& out, uint64_t count)
{
    LimitedInputStream limited(in, count);
    return copyBytes(limited, out);
}
