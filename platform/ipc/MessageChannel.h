// One end of the connection between the application and the engine service: a stream socket
// (one end of a socket pair) carrying message frames. Sends may come from any thread; receive
// is called from one reader thread.
#pragma once

#include <mutex>
#include <optional>

#include "ipc/MessageFrame.h"

namespace sldcipc {

class MessageChannel {
public:
    explicit MessageChannel(int fd) : m_fd(fd) { }
    ~MessageChannel();
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    // False when the peer is gone or the write failed.
    bool send(const Message& message);
    // Writes bytes as they are, under the same lock (for tests of a peer's decoding).
    bool sendBytes(const QByteArray& bytes);
    // The next message; nothing at the end of the stream or on a read error. A frame that does
    // not decode throws MessageFormatError: the connection should then end.
    std::optional<Message> receive();
    // Wakes a blocked receive and makes further sends fail.
    void shutdown();
    int fd() const { return m_fd; }

private:
    bool readFully(void* buffer, size_t length);

    int m_fd;
    std::mutex m_sendLock;
};

} // namespace sldcipc
