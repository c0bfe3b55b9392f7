/*
 * Carries one stream of a compound file in one of two states: reading goes straight to a libgsf
 * input, writing collects in a StreamWriteBuffer. Seek, Tell, Read and Write choose their path by
 * which of the two handles is set. Close moves the buffer out and passes it to the container's
 * emitStream, while Release and the destructor drop it. Close and Release both tell the container
 * to forget the stream before they clear the link, so the container is not left pointing at a dead
 * object. Results are status codes, with counts and positions passed through optional out
 * pointers.
 */
#include "office97/IStream.h"

#include <gsf/gsf-input.h>

#include <algorithm>
#include <vector>

#include "office97/GsfRef.h"
#include "office97/StreamContainer.h"
#include "office97/StorageGuard.h"
#include "office97/StreamWriteBuffer.h"

IStream::IStream(GsfInput* input, const std::string& name) : m_input(input), m_name(name) { }

IStream::IStream(StreamWriteBuffer* output, StreamContainer* storage, const std::string& name)
    : m_output(output), m_storage(storage), m_name(name)
{
}

IStream::~IStream()
{
    Release();
}

uint32_t IStream::Release()
{
    gsfUnref(m_input);
    m_output.reset();
    // The link is cleared after this call, so the destructor's Release following an explicit one
    // does not notify the container twice.
    if (m_storage)
        m_storage->forgetStream(this);
    m_storage = nullptr;
    return StorageStatusSuccess;
}

uint32_t IStream::Seek(uint64_t offset, uint32_t origin, uint64_t* newPosition)
{
    // Also bounds the index into kOrigins below, which has three entries.
    if (origin > StorageSeekEnd)
        return StorageStatusFailure;
    // Exactly one handle must be set. After Release or Close neither is, so a finished stream
    // refuses to seek.
    if ((m_input && m_output) || (!m_input && !m_output))
        return StorageStatusFailure;
    // The unsigned argument is reinterpreted: 0xFFFFFFFFFFFFFFFC with origin 1 becomes -4 and
    // steps back four bytes.
    int64_t signedOffset = static_cast<int64_t>(offset);
    uint64_t position;
    if (m_input) {
        static const GSeekType kOrigins[] = {G_SEEK_SET, G_SEEK_CUR, G_SEEK_END};
        // libgsf answers TRUE when the seek fails.
        if (gsf_input_seek(m_input, signedOffset, kOrigins[origin]))
            return StorageStatusFailure;
        position = static_cast<uint64_t>(gsf_input_tell(m_input));
    } else {
        if (!m_output->seek(signedOffset, static_cast<int>(origin)))
            return StorageStatusFailure;
        position = m_output->position();
    }
    if (newPosition)
        *newPosition = position;
    return StorageStatusSuccess;
}

uint32_t IStream::Stat(tagSTATSTG* description, uint32_t)
{
    if (!description)
        return StorageStatusFailure;
    if (m_output)
        description->size = m_output->size();
    else if (m_input)
        description->size = static_cast<uint64_t>(gsf_input_size(m_input));
    else
        return StorageStatusFailure;
    return StorageStatusSuccess;
}

uint32_t IStream::Read(void* buffer, uint32_t count, uint32_t* read)
{
    if (read)
        *read = 0;
    if (!m_input || (!buffer && count > 0))
        return StorageStatusFailure;
    if (count == 0)
        return StorageStatusSuccess;
    // The byte count comes from how far the position moved, not from the result of gsf_input_read.
    // With 10 bytes and the position at 8, a request for 4 leaves the position alone, so the
    // status is success and the count 0. Callers therefore have to look at the count as well as
    // the status.
    gsf_off_t before = gsf_input_tell(m_input);
    gsf_input_read(m_input, count, static_cast<guint8*>(buffer));
    gsf_off_t after = gsf_input_tell(m_input);
    if (read)
        *read = static_cast<uint32_t>(after - before);
    return StorageStatusSuccess;
}

int64_t IStream::Tell()
{
    if ((m_input && m_output) || (!m_input && !m_output))
        return -1;
    if (m_input)
        return gsf_input_tell(m_input);
    return static_cast<int64_t>(m_output->position());
}

uint32_t IStream::Write(const void* buffer, uint32_t count, uint32_t* written)
{
    if (written)
        *written = 0;
    if (!m_output || (!buffer && count > 0))
        return StorageStatusFailure;
    // Measured as the distance the buffer's position moves, so the count is filled in even when
    // the write reports failure.
    uint64_t before = m_output->position();
    bool ok = m_output->write(buffer, count);
    if (written)
        *written = static_cast<uint32_t>(m_output->position() - before);
    return ok ? StorageStatusSuccess : StorageStatusFailure;
}

uint32_t IStream::CopyBytesFrom(IStream* source, uint32_t offset, uint32_t count, bool restore)
{
    // A stream has a single position and only one of the two handles, so it cannot serve as both
    // ends of the copy.
    if (!source || source == this)
        return StorageStatusFailure;
    return guarded([&]() -> uint32_t {
        int64_t remembered = restore ? source->Tell() : -1;
        if (source->Seek(offset, StorageSeekSet, nullptr) != StorageStatusSuccess)
            return StorageStatusFailure;
        // At most 64 KiB are held at a time: 150000 bytes go as 65536, 65536 and 18928. A count of
        // 0 gives an empty block and skips the loop, though the source has been moved to the
        // offset by then.
        std::vector<unsigned char> block(std::min<uint32_t>(count, 0x10000));
        uint32_t left = count;
        while (left > 0) {
            uint32_t want = std::min<uint32_t>(left, static_cast<uint32_t>(block.size()));
            uint32_t got = 0;
            // A source shorter than asked is a failure, not a silently shorter copy.
            if (source->Read(block.data(), want, &got) != StorageStatusSuccess || got != want)
                return StorageStatusFailure;
            if (Write(block.data(), got, nullptr) != StorageStatusSuccess)
                return StorageStatusFailure;
            left -= got;
        }
        if (restore && remembered >= 0 &&
            source->Seek(static_cast<uint64_t>(remembered), StorageSeekSet, nullptr) != StorageStatusSuccess)
            return StorageStatusFailure;
        return StorageStatusSuccess;
    });
}

uint32_t IStream::Close()
{
    if (!m_output)
        return StorageStatusFailure;
    // Taking the buffer out first makes closing final whatever the outcome: a second Close fails
    // at the check above, and the local pointer frees the buffer on return.
    sd_scoped_ptr<StreamWriteBuffer> buffer(std::move(m_output));
    StreamContainer* storage = m_storage;
    if (storage)
        storage->forgetStream(this);
    m_storage = nullptr;
    // The link is null once the storage was released and detached this stream. The bytes then have
    // nowhere to go, which has to be reported rather than passed off as a finished stream.
    if (!storage)
        return StorageStatusFailure;
    return guarded([&]() { return storage->emitStream(m_name, *buffer); });
}

uint32_t IStream::SetSize(uint64_t)
{
    return StorageStatusFailure;
}
uint32_t IStream::CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*)
{
    return StorageStatusFailure;
}
uint32_t IStream::Commit(uint32_t)
{
    return StorageStatusFailure;
}
uint32_t IStream::Revert()
{
    return StorageStatusFailure;
}
uint32_t IStream::LockRegion(uint64_t, uint64_t, uint32_t)
{
    return StorageStatusFailure;
}
uint32_t IStream::UnlockRegion(uint64_t, uint64_t, uint32_t)
{
    return StorageStatusFailure;
}
uint32_t IStream::Clone(IStream** stream)
{
    // Clears the caller's pointer so that it does not keep a stale value after the failure.
    if (stream)
        *stream = nullptr;
    return StorageStatusFailure;
}
