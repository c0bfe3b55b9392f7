// One connection of the extension link: a Unix stream socket carrying message frames, read on a
// thread of its own. Calls wait for their reply; requests of the peer are answered on the
// reading thread by the connection's handler.
#pragma once

#include <QCborMap>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ipc/MessageChannel.h"

namespace sda {

class LinkConnection {
public:
    // Answers a request of the peer; nothing means the operation is not one this side answers
    // (the peer then sees its call refused).
    using RequestHandler = std::function<std::optional<QCborMap>(const QString& op, const QCborMap& args)>;

    // Takes the connected socket and starts reading. With holdRequests, requests of the peer
    // wait unanswered until openRequests (replies to our own calls still arrive), so that
    // nothing the peer asks is carried out before it has passed our checks.
    LinkConnection(int fd, RequestHandler handler, bool holdRequests = false);
    ~LinkConnection();
    LinkConnection(const LinkConnection&) = delete;
    LinkConnection& operator=(const LinkConnection&) = delete;

    // Sends the request and waits for its reply within the connection's time-outs. Nothing when
    // the connection is broken, the peer refused the operation or the time ran out. Never call it
    // from the handler of the same connection.
    std::optional<QCborMap> call(const QString& op, const QCborMap& args = {});
    // How long a call may take to be sent and to be answered.
    void setTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds reply);

    bool isValid() const { return m_valid.load(); }
    // Answers the held requests in the order they came, then every later one as it comes.
    void openRequests();
    // Ends the connection: pending and later calls fail, held requests are never answered,
    // the peer sees the socket close.
    void invalidate();
    int fd() const { return m_channel.fd(); }

private:
    void readLoop();
    void fail();
    // Answers one request of the peer; false when the connection must end.
    bool serve(const sldcipc::Message& message);

    sldcipc::MessageChannel m_channel;
    RequestHandler m_handler;
    std::atomic<bool> m_valid{true};
    std::atomic<uint64_t> m_nextCallId{1};
    std::chrono::milliseconds m_replyTimeout{std::chrono::seconds(30)};
    std::mutex m_lock;
    std::condition_variable m_replied;
    struct PendingCall {
        bool answered = false;
        std::optional<QCborMap> reply; // nothing when the peer refused the operation
    };
    std::map<uint64_t, PendingCall> m_pending; // calls still waiting for their reply
    std::mutex m_gateLock; // held while the held requests are answered, so order is kept
    bool m_requestsOpen = true;
    std::vector<sldcipc::Message> m_held; // requests that came before openRequests
    std::thread m_reader;
};

} // namespace sda
