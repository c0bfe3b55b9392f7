/*
 * Moves whole frames over a stream socket, which keeps no message boundaries of its own. Sending
 * encodes a message and loops until its last byte is out; receiving reads the 4-byte header, then
 * exactly as many bytes as it announces, and decodes them.
 */
#include "ipc/MessageChannel.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace sldcipc {

MessageChannel::~MessageChannel()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MessageChannel::send(const Message& message)
{
    QByteArray frame;
    try {
        frame = encodeFrame(message);
    } catch (const MessageFormatError&) {
        // Nothing was written yet, so the stream still stands between frames.
        return false;
    }
    return sendBytes(frame);
}

bool MessageChannel::sendBytes(const QByteArray& bytes)
{
    // Held for the whole frame: after a partial write, another thread's bytes must not get in
    // between.
    std::lock_guard<std::mutex> guard(m_sendLock);
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        // MSG_NOSIGNAL: a peer that has gone away is a failed send, not a SIGPIPE.
        ssize_t n = ::send(m_fd, data, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool MessageChannel::readFully(void* buffer, size_t length)
{
    char* at = static_cast<char*>(buffer);
    while (length > 0) {
        ssize_t n = ::read(m_fd, at, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<Message> MessageChannel::receive()
{
    unsigned char header[4];
    if (!readFully(header, sizeof header))
        return std::nullopt;
    const uint32_t length = frameLength(header);
    QByteArray body(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (!readFully(body.data(), length))
        throw MessageFormatError("truncated frame");
    return decodeMessage(body);
}

// The descriptor stays open until the destructor, so a reader still blocked on it does not meet a
// reused number.
void MessageChannel::shutdown()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace sldcipc
