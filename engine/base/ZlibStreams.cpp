/*
 * Adapts zlib to the engine's pull and push streams. Reading draws compressed chunks from the
 * inner stream and inflates straight into the caller's buffer; writing deflates into a fixed
 * buffer that goes to the inner stream whenever it is full. A deflated stream is complete only
 * after finish, because the destructor merely frees zlib's state and drops what is still buffered.
 * zlib failures leave as IOException with the status and zlib's own text. The CRC stream changes
 * no bytes and only sums what it has passed on.
 */
#include "base/ZlibStreams.h"

#include <zlib.h>

#include <algorithm>

#include "base/Exception.h"
#include "sldcengine/TextConversion.h"

namespace {

const size_t kBufferSize = 8192;

[[noreturn]] void fail(int status, const char* message)
{
    throw IOException(new ZlibErrorDetail(status, message ? toUTF32(message) : sdstring()));
}

} // namespace

sdstring ZlibErrorDetail::description() const
{
    sdstring name;
    switch (m_status) {
    case Z_STREAM_ERROR:
        name = L"Z_STREAM_ERROR";
        break;
    case Z_DATA_ERROR:
        name = L"Z_DATA_ERROR";
        break;
    case Z_MEM_ERROR:
        name = L"Z_MEM_ERROR";
        break;
    case Z_BUF_ERROR:
        name = L"Z_BUF_ERROR";
        break;
    case Z_VERSION_ERROR:
        name = L"Z_VERSION_ERROR";
        break;
    default:
        // Other codes show as their number, so Z_NEED_DICT, which is 2, reads "zlib(2)".
        name = std::to_wstring(m_status);
        break;
    }
    sdstring text = L"zlib(" + name + L")";
    if (!m_message.empty())
        text += L" - " + m_message;
    return text;
}

struct ZlibInputStream::State {
    z_stream z{};
    std::vector<unsigned char> input = std::vector<unsigned char>(kBufferSize);
    int status = Z_OK;
};

ZlibInputStream::ZlibInputStream(InputStream& inner) : InputStreamDecorator(inner), m_state(new State)
{
    if (inflateInit(&m_state->z) != Z_OK)
        fail(Z_MEM_ERROR, m_state->z.msg);
}

ZlibInputStream::~ZlibInputStream()
{
    inflateEnd(&m_state->z);
}

int ZlibInputStream::read()
{
    unsigned char byte = 0;
    // The byte widens from unsigned char, so 0xFF returns 255 and cannot be mistaken for the -1
    // that marks the end.
    return read(&byte, 1) == 1 ? byte : -1;
}

uint64_t ZlibInputStream::read(unsigned char* buffer, uint64_t count)
{
    State& s = *m_state;
    if (s.status == Z_STREAM_END || count == 0)
        return 0;
    // A data error is final: zlib cannot continue after it, so later reads raise it again instead
    // of calling inflate.
    if (s.status == Z_ERRNO || s.status == Z_DATA_ERROR)
        fail(s.status, s.z.msg);
    uint64_t total = 0;
    while (total < count) {
        // Refills only once zlib has used up the chunk, as next_in still points into this buffer
        // until then.
        if (s.z.avail_in == 0 && !m_inputEnded) {
            uint64_t got = m_inner.read(s.input.data(), s.input.size());
            if (got == 0)
                m_inputEnded = true;
            s.z.next_in = s.input.data();
            s.z.avail_in = static_cast<uInt>(got);
        }
        // avail_out is 32 bits wide; without the cap a request of exactly 4 GiB would be cast to
        // 0.
        uInt want = static_cast<uInt>(std::min<uint64_t>(count - total, 0x40000000));
        s.z.next_out = buffer + total;
        s.z.avail_out = want;
        s.status = inflate(&s.z, Z_NO_FLUSH);
        total += want - s.z.avail_out;
        if (s.status != Z_OK)
            break;
        // No input left and nothing more came out: the stream ended without its end marker.
        if (m_inputEnded && s.z.avail_in == 0 && s.z.avail_out == want)
            break;
    }
    // Z_BUF_ERROR only says that this call could not progress. Bytes already produced are returned
    // first; on a truncated stream the next read gets none and throws.
    if (s.status == Z_BUF_ERROR && total > 0)
        s.status = Z_OK;
    if (s.status != Z_OK && s.status != Z_STREAM_END)
        fail(s.status, s.z.msg);
    m_produced += total;
    return total;
}

struct ZlibOutputStream::State {
    z_stream z{};
    std::vector<unsigned char> output = std::vector<unsigned char>(kBufferSize);
};

ZlibOutputStream::ZlibOutputStream(OutputStream& inner, int level) : OutputStreamDecorator(inner), m_state(new State)
{
    if (deflateInit(&m_state->z, level) != Z_OK)
        fail(Z_STREAM_ERROR, m_state->z.msg);
    m_state->z.next_out = m_state->output.data();
    m_state->z.avail_out = static_cast<uInt>(kBufferSize);
}

ZlibOutputStream::~ZlibOutputStream()
{
    deflateEnd(&m_state->z);
}

void ZlibOutputStream::write(const unsigned char* buffer, uint64_t count)
{
    State& s = *m_state;
    while (count > 0) {
        uInt part = static_cast<uInt>(std::min<uint64_t>(count, 0x40000000));
        // zlib's next_in is not const by default, but deflate does not write through it.
        s.z.next_in = const_cast<unsigned char*>(buffer);
        s.z.avail_in = part;
        while (s.z.avail_in > 0) {
            // Room is made before each call, since deflate with a full output buffer would make no
            // progress and return Z_BUF_ERROR.
            if (s.z.avail_out == 0) {
                m_inner.write(s.output.data(), kBufferSize);
                s.z.next_out = s.output.data();
                s.z.avail_out = static_cast<uInt>(kBufferSize);
            }
            int status = deflate(&s.z, Z_NO_FLUSH);
            if (status != Z_OK)
                fail(status, s.z.msg);
        }
        buffer += part;
        count -= part;
    }
}

void ZlibOutputStream::write(int byte)
{
    unsigned char value = static_cast<unsigned char>(byte);
    write(&value, 1);
}

// Hands on what is buffered, then repeats deflate with the same mode while it fills the whole
// buffer, since a full buffer can mean that more is waiting. With avail_out at 8000, for example,
// 192 bytes are pending.
void ZlibOutputStream::drain(int mode)
{
    State& s = *m_state;
    for (;;) {
        size_t pending = kBufferSize - s.z.avail_out;
        if (pending > 0)
            m_inner.write(s.output.data(), pending);
        s.z.next_out = s.output.data();
        s.z.avail_out = static_cast<uInt>(kBufferSize);
        int status = deflate(&s.z, mode);
        // Nothing was left to do, as when flush is called twice without a write in between; this
        // is no failure.
        if (status == Z_BUF_ERROR && s.z.avail_out == kBufferSize)
            status = Z_OK;
        if (status != Z_OK && status != Z_STREAM_END)
            fail(status, s.z.msg);
        if (status == Z_STREAM_END || s.z.avail_out != 0)
            break;
    }
    size_t pending = kBufferSize - s.z.avail_out;
    if (pending > 0)
        m_inner.write(s.output.data(), pending);
    s.z.next_out = s.output.data();
    s.z.avail_out = static_cast<uInt>(kBufferSize);
}

void ZlibOutputStream::flush()
{
    drain(Z_SYNC_FLUSH);
    m_inner.flush();
}

// Must come after the last write: once the end marker is out, zlib refuses further data and write
// throws.
void ZlibOutputStream::finish()
{
    drain(Z_FINISH);
    m_inner.flush();
}

CRCOutputStream::CRCOutputStream(OutputStream& inner) : OutputStreamDecorator(inner), m_crc(crc32(0L, Z_NULL, 0)) { }

void CRCOutputStream::write(const unsigned char* buffer, uint64_t count)
{
    // The inner write goes first, so if it throws the CRC does not include this block.
    m_inner.write(buffer, count);
    uint64_t done = 0;
    while (done < count) {
        uInt part = static_cast<uInt>(std::min<uint64_t>(count - done, 0x40000000));
        m_crc = static_cast<uint32_t>(crc32(m_crc, buffer + done, part));
        done += part;
    }
}

void CRCOutputStream::write(int byte)
{
    unsigned char value = static_cast<unsigned char>(byte);
    write(&value, 1);
}
