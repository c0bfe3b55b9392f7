/*
 * Carries calls in both directions over one socket. call sends on the caller's thread and sleeps
 * there, while the reading thread matches replies to waiting calls by id and passes requests to
 * the handler through serve. m_lock guards the pending calls and the reply time-out; m_gateLock
 * guards the held requests and the switch that opens them. Broken links end in fail, which wakes
 * the waiting calls, and a connection never becomes valid again.
 */
#include "link/LinkConnection.h"

#include <cstdio>
#include <sys/socket.h>
#include <sys/time.h>

#include "link/LinkProtocol.h"

namespace sda {

namespace {

// A peer that has not passed the checks gets no more than this many requests kept for later.
const size_t kMaxHeldRequests = 16;

} // namespace

LinkConnection::LinkConnection(int fd, RequestHandler handler, bool holdRequests)
    : m_channel(fd), m_handler(std::move(handler)), m_requestsOpen(!holdRequests)
{
    setTimeouts(std::chrono::seconds(30), std::chrono::seconds(30));
    // Started last, because the new thread may use the handler and the request gate at once.
    m_reader = std::thread([this] { readLoop(); });
}

LinkConnection::~LinkConnection()
{
    invalidate();
    if (m_reader.joinable()) {
        if (m_reader.get_id() == std::this_thread::get_id())
            m_reader.detach();
        else
            m_reader.join();
    }
}

void LinkConnection::setTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds reply)
{
    timeval tv;
    // 1500 ms becomes 1 s and 500000 µs. To the socket, zero in both fields means no send limit.
    tv.tv_sec = long(request.count() / 1000);
    tv.tv_usec = long((request.count() % 1000) * 1000);
    // A peer that stops reading makes the send fail after the request time-out.
    ::setsockopt(m_channel.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::lock_guard<std::mutex> guard(m_lock);
    m_replyTimeout = reply;
}

void LinkConnection::fail()
{
    // Cleared before m_lock is taken: a waiting call tests it under that lock, so it either sees
    // false or is already asleep when the notice comes. Callers must not hold m_lock.
    m_valid = false;
    m_channel.shutdown();
    std::lock_guard<std::mutex> guard(m_lock);
    m_replied.notify_all();
}

void LinkConnection::invalidate()
{
    fail();
}

void LinkConnection::openRequests()
{
    std::lock_guard<std::mutex> gate(m_gateLock);
    if (m_requestsOpen)
        return;
    // The handler runs under m_gateLock here, so it must not call openRequests on this connection.
    // After a failure the remaining held requests are dropped.
    for (const sldcipc::Message& message : m_held) {
        if (!m_valid || !serve(message)) {
            fail();
            break;
        }
    }
    m_held.clear();
    m_requestsOpen = true;
}

bool LinkConnection::serve(const sldcipc::Message& message)
{
    std::optional<QCborMap> answer;
    try {
        if (m_handler)
            answer = m_handler(message.op, message.args);
    } catch (const sldcipc::MessageFormatError& error) {
        // Arguments of the wrong kind: the peer does not speak the protocol.
        std::fprintf(stderr, "Link message refused: %s\n", error.what());
        return false;
    }
    // Call id 0 marks a message that wants no answer; call numbers its own requests from 1.
    if (message.callId == 0)
        return true;
    sldcipc::Message reply;
    reply.op = QLatin1String(answer ? kLinkReplyOp : kLinkRefusedOp);
    reply.callId = message.callId;
    if (answer)
        reply.args = *answer;
    return m_channel.send(reply);
}

std::optional<QCborMap> LinkConnection::call(const QString& op, const QCborMap& args)
{
    if (!m_valid)
        return std::nullopt;
    const uint64_t id = m_nextCallId++;
    sldcipc::Message request;
    request.op = op;
    request.callId = id;
    request.args = args;
    std::unique_lock<std::mutex> lock(m_lock);
    const auto deadline = std::chrono::steady_clock::now() + m_replyTimeout;
    // Registered before sending, because the reply can arrive before send returns and readLoop
    // drops replies that have no entry. The lock is released meanwhile so the reader can store it.
    // The deadline is already running, so time spent sending counts against the reply time-out.
    m_pending.emplace(id, PendingCall{});
    lock.unlock();
    const bool sent = m_channel.send(request);
    lock.lock();
    std::optional<QCborMap> reply;
    if (sent) {
        m_replied.wait_until(lock, deadline, [&] { return m_pending[id].answered || !m_valid; });
        reply = std::move(m_pending[id].reply);
    }
    // A timed-out call leaves the connection valid; with its entry gone, a late reply is ignored.
    m_pending.erase(id);
    lock.unlock();
    if (!sent)
        fail();
    return reply;
}

void LinkConnection::readLoop()
{
    while (m_valid) {
        std::optional<sldcipc::Message> message;
        try {
            message = m_channel.receive();
        } catch (const sldcipc::MessageFormatError& error) {
            std::fprintf(stderr, "Link message refused: %s\n", error.what());
            break;
        }
        if (!message)
            break;
        if (message->op == QLatin1String(kLinkReplyOp) || message->op == QLatin1String(kLinkRefusedOp)) {
            std::lock_guard<std::mutex> guard(m_lock);
            // Only replies to calls still waiting are kept; others are late or made up.
            auto pending = m_pending.find(message->callId);
            if (pending != m_pending.end()) {
                pending->second.answered = true;
                if (message->op == QLatin1String(kLinkReplyOp))
                    pending->second.reply = message->args;
                m_replied.notify_all();
            }
            continue;
        }
        {
            // Waits while the held requests are answered, so this one comes after them.
            std::lock_guard<std::mutex> gate(m_gateLock);
            // Sixteen early requests are kept; a seventeenth ends the connection.
            if (!m_requestsOpen) {
                if (m_held.size() >= kMaxHeldRequests)
                    break;
                m_held.push_back(std::move(*message));
                continue;
            }
        }
        // The handler occupies the reading thread, so no reply is read until it returns. This is
        // why a call from inside it could not be answered.
        if (!serve(*message))
            break;
    }
    fail();
}

} // namespace sda
