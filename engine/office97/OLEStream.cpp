/*
 * Pairs a read stream with a write stream and raises IOException where the layer below answers a
 * status. open and openBytes record the stream's size, which readSome and copy then use as their
 * limit. Written bytes collect in the write stream and reach the compound file only through close.
 * Stream adds a name and makes a refused open or create an exception, and the two adapters break
 * the engine's 64-bit requests into pieces an OLEStream can take.
 */
#include "office97/OLEStream.h"

#include <algorithm>
#include <vector>

#include <gsf/gsf-input-memory.h>

#include "base/Exception.h"
#include "office97/OLEStorage.h"

namespace {

const uint32_t kFirstCopyChunk = 0xFFFFFF;
const uint32_t kCopyChunk = 0x10000;

[[noreturn]] void fail(uint32_t status, const wchar_t* text)
{
    throw IOException(new HRESULTErrorDetail(static_cast<int32_t>(status), text));
}

} // namespace

OLEStream::OLEStream() = default;
OLEStream::~OLEStream() = default;

bool OLEStream::open(OLEStorage& storage, const sdstring& name)
{
    // Fetched first because it can throw; in that case the stream opened earlier and its size stay
    // as they were.
    IStorage* read = storage.pRStorage();
    m_readStream.reset();
    m_size = 0;
    IStream* stream = nullptr;
    if (read->OpenStream(name.c_str(), nullptr, 0x10, 0, &stream) != StorageStatusSuccess)
        return false;
    m_readStream.reset(stream);
    tagSTATSTG description;
    // If the size cannot be read it stays 0, and readSome and copy then treat the stream as empty.
    if (m_readStream->Stat(&description, 1) == StorageStatusSuccess)
        m_size = description.size;
    return true;
}

bool OLEStream::openBytes(const std::vector<unsigned char>& bytes, const std::string& name)
{
    m_readStream.reset();
    m_size = 0;
    if (bytes.empty())
        return false;
    // The input keeps its own copy of the bytes, so the caller's vector may change or go away
    // while the stream is being read.
    GsfInput* input = gsf_input_memory_new_clone(bytes.data(), static_cast<gsf_off_t>(bytes.size()));
    if (!input)
        return false;
    m_readStream.reset(new IStream(input, name));
    m_size = bytes.size();
    return true;
}

bool OLEStream::create(OLEStorage& storage, const sdstring& name)
{
    IStorage* write = storage.pWStorage();
    // An earlier write stream that was not closed loses its bytes here.
    m_writeStream.reset();
    IStream* stream = nullptr;
    if (write->CreateStream(name.c_str(), 0x1012, 0, 0, &stream) != StorageStatusSuccess)
        return false;
    m_writeStream.reset(stream);
    return true;
}

void OLEStream::read(void* buffer, uint32_t count, uint32_t* countRead)
{
    if (countRead)
        *countRead = 0;
    if (count == 0)
        return;
    if (!m_readStream)
        fail(StorageStatusFailure, L"reading stream");
    uint32_t got = 0;
    uint32_t status = m_readStream->Read(buffer, count, &got);
    if (status != StorageStatusSuccess)
        fail(status, L"reading stream");
    // Read reports success with a count of 0 when the request passes the end, so this check is
    // what turns a truncated stream into an exception.
    if (got == 0)
        fail(0, L"reading 0 bytes from stream");
    if (countRead)
        *countRead = got;
}

uint32_t OLEStream::readSome(void* buffer, uint32_t count)
{
    if (count == 0 || !m_readStream)
        return 0;
    int64_t position = m_readStream->Tell();
    if (position < 0 || static_cast<uint64_t>(position) >= m_size)
        return 0;
    // The request is trimmed to what is left because Read does not serve part of one. With a size
    // of 100 and the position at 90, a request for 20 becomes a read of 10; at the end the check
    // above answers 0 instead of raising.
    uint64_t left = m_size - static_cast<uint64_t>(position);
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, count));
    uint32_t got = 0;
    read(buffer, want, &got);
    return got;
}

void OLEStream::seek(int64_t offset, uint32_t origin)
{
    uint32_t status =
        m_readStream ? m_readStream->Seek(static_cast<uint64_t>(offset), origin, nullptr) : StorageStatusFailure;
    if (status != StorageStatusSuccess)
        fail(status, L"setting seek pointer");
}

void OLEStream::seekWrite(int64_t offset, uint32_t origin)
{
    uint32_t status =
        m_writeStream ? m_writeStream->Seek(static_cast<uint64_t>(offset), origin, nullptr) : StorageStatusFailure;
    if (status != StorageStatusSuccess)
        fail(status, L"setting seek pointer");
}

uint32_t OLEStream::tell()
{
    int64_t position = m_readStream ? m_readStream->Tell() : -1;
    if (position < 0)
        fail(StorageStatusFailure, L"getting seek pointer");
    return static_cast<uint32_t>(position);
}

uint32_t OLEStream::tellWrite()
{
    int64_t position = m_writeStream ? m_writeStream->Tell() : -1;
    if (position < 0)
        fail(StorageStatusFailure, L"getting seek pointer");
    return static_cast<uint32_t>(position);
}

void OLEStream::write(const void* buffer, uint32_t count)
{
    if (count == 0)
        return;
    uint32_t status = m_writeStream ? m_writeStream->Write(buffer, count, nullptr) : StorageStatusFailure;
    if (status != StorageStatusSuccess)
        fail(status, L"writing stream");
}

void OLEStream::write(const void* buffer, uint32_t offset, uint32_t count)
{
    // The write position is left just after these bytes, not where it was, so a caller going back
    // to patch an earlier field must seek again before appending.
    seekWrite(offset, 0);
    write(buffer, count);
}

uint32_t OLEStream::copy(uint32_t offset, uint32_t count)
{
    if (count == 0)
        return 0;
    // The seek also raises when there is no read stream, so the direct use of m_readStream below
    // is sound. The sum that follows is widened to 64 bits so that it cannot wrap: offset
    // 0xFFFFFFF0 plus 0x20 is 0x100000010, not 0x10.
    seek(offset, 0);
    // Never more than the stream holds: a length from the file must not size the buffer.
    if (static_cast<uint64_t>(offset) + count > m_size)
        fail(0, L"read 0 bytes");
    std::vector<unsigned char> buffer(std::min(kFirstCopyChunk, count));
    uint32_t left = count;
    uint32_t total = 0;
    uint32_t chunk = static_cast<uint32_t>(buffer.size());
    while (left > 0) {
        uint32_t want = std::min(left, chunk);
        uint32_t got = 0;
        uint32_t status = m_readStream->Read(buffer.data(), want, &got);
        if (status != StorageStatusSuccess)
            fail(status, L"reading stream");
        if (got == 0)
            fail(0, L"read 0 bytes");
        write(buffer.data(), got);
        left -= got;
        total += got;
        // Only the first read may fill the whole buffer. Copying 17000000 bytes takes one read of
        // 16777215, three of 65536 and a last one of 26177.
        chunk = kCopyChunk;
    }
    return total;
}

void OLEStream::close()
{
    if (!m_writeStream)
        return;
    uint32_t status = m_writeStream->Close();
    // The handle is dropped before the status check, so the write stream is gone even when the
    // failure is raised, and a second close does nothing.
    m_writeStream.reset();
    if (status != StorageStatusSuccess)
        fail(status, L"writing stream");
}

Stream::Stream(const sdstring& name) : m_name(name) { }
Stream::~Stream() = default;

bool Stream::open(OLEStorage& storage)
{
    if (!m_oleStream.open(storage, m_name))
        throw IOException(new StringErrorDetail(L"Error opening stream [" + m_name + L"]"));
    return true;
}

bool Stream::create(OLEStorage& storage)
{
    if (!m_oleStream.create(storage, m_name))
        throw IOException(new StringErrorDetail(L"Error creating stream [" + m_name + L"]"));
    return true;
}

int OLEStreamInputStream::read()
{
    unsigned char byte = 0;
    // The unsigned byte keeps data apart from the end mark: 0xFF answers 255, and -1 is left for
    // no byte read.
    return read(&byte, 1) == 1 ? byte : -1;
}

uint64_t OLEStreamInputStream::read(unsigned char* buffer, uint64_t count)
{
    uint64_t total = 0;
    // Repeats until the request is met or readSome answers 0. Asking for 70000 with 66000 left
    // gives 65536, then 464, then 0, and the answer is 66000.
    while (total < count) {
        uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(count - total, 0x10000));
        uint32_t got = m_stream.readSome(buffer + total, want);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

void OLEStreamInputStream::seek(int64_t offset, int origin)
{
    // A negative origin becomes a very large unsigned number, which IStream::Seek refuses, so it
    // ends in an exception.
    m_stream.seek(offset, static_cast<uint32_t>(origin));
}

int64_t OLEStreamInputStream::tell()
{
    return m_stream.tell();
}

void OLEStreamOutputStream::write(const unsigned char* buffer, uint64_t count)
{
    while (count > 0) {
        // Each piece is a separate write. If a later one raises, the earlier pieces are already in
        // the write stream.
        uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(count, 0x10000));
        m_stream.write(buffer, part);
        buffer += part;
        count -= part;
    }
}

void OLEStreamOutputStream::write(int byte)
{
    // Keeps only the low eight bits, so 0x141 is written as 0x41.
    unsigned char value = static_cast<unsigned char>(byte);
    m_stream.write(&value, 1);
}
