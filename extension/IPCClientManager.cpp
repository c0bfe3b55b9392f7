/*
 * Keeps one link to the application alive by running the connection work as steps of a single
 * serial queue. One timer repeats attempts until a link is up, then a second timer takes over and
 * checks it. A link found lost, by the disconnect event or by that check, is dropped, and the
 * connect timer starts again after a delay. The connected flag is atomic and the waiting block has
 * a mutex of its own because callers reach both without going through the queue.
 */
#include "IPCClientManager.h"

#include <cstdio>

#include "link/IPCClientImplementation.h"
#include "link/LinkClientConnection.h"

namespace sdfinder {

IPCClientManager::IPCClientManager() : IPCClientManager(Timing{}) { }

IPCClientManager::IPCClientManager(Timing timing)
    : m_timing(timing), m_eventsQueue(std::make_unique<SerialQueue>(std::string(), SerialQueue::Ending::DropQueued))
{
    m_connectTimer =
        std::make_unique<DispatchTimerWrapper>(*m_eventsQueue, m_timing.connectInterval, [this] { tryConnect(); });
    m_validateConnectionTimer = std::make_unique<DispatchTimerWrapper>(*m_eventsQueue, m_timing.validateInterval,
                                                                       [this] { verifyConnection(); });
}

IPCClientManager::~IPCClientManager()
{
    stopClient();
    *m_alive = false;
    // Joins the queue's thread while the other members still exist, since queued steps capture
    // this. The timers destroyed afterwards only change their own state and no longer touch the
    // queue.
    m_eventsQueue.reset();
}

void IPCClientManager::startClient()
{
    m_eventsQueue->post([this] { m_connectTimer->start(); });
}

void IPCClientManager::stopClient()
{
    m_eventsQueue->runAndWait([this] {
        m_connectTimer->stop();
        m_validateConnectionTimer->stop();
        dropConnection();
    });
}

void IPCClientManager::dropConnection()
{
    m_connected = false;
    // The proxy refers to the link's connection, so it has to go before the link.
    m_server.reset();
    // The handler is cleared first so that closing the link from this side is not taken for the
    // server leaving, which would post a reconnect.
    if (m_link)
        m_link->client()->onServerDisconnectEvent = nullptr;
    m_link.reset();
}

void IPCClientManager::tryConnectToServer(bool wait)
{
    auto attempt = [this] {
        m_connectTimer->stop();
        if (!isConnected())
            tryConnect();
        // start() queues another attempt without delay and then one per interval, so a failed
        // attempt here leaves the regular retries running.
        if (!isConnected())
            m_connectTimer->start();
    };
    if (wait)
        m_eventsQueue->runAndWait(attempt);
    else
        m_eventsQueue->post(attempt);
}

void IPCClientManager::setOnConnectBlock(OnConnectBlock block)
{
    std::lock_guard<std::mutex> guard(m_blockLock);
    m_onConnectBlock = std::move(block);
    m_connectBlockSetDate = std::chrono::steady_clock::now();
}

bool IPCClientManager::withServer(const std::function<void(IPCServerProxy&)>& block)
{
    bool ran = false;
    m_eventsQueue->runAndWait([&] {
        if (!m_server)
            return;
        block(*m_server);
        ran = true;
    });
    return ran;
}

void IPCClientManager::tryConnect()
{
    if (m_link) {
        std::fprintf(stderr, "ASSERTION FAILED %s\n", "Connection to client already established");
        return;
    }
    auto client = std::make_shared<sda::IPCClientImplementation>(sda::IPCClientImplementation::clientVersion());
    // A failed attempt keeps nothing, so the next one starts afresh.
    std::unique_ptr<sda::LinkClientConnection> link = sda::LinkClientConnection::connect(client);
    if (!link)
        return;
    std::weak_ptr<bool> alive = m_alive;
    SerialQueue* queue = m_eventsQueue.get();
    client->onServerDisconnectEvent = [this, alive, queue] {
        if (alive.expired())
            return;
        std::fprintf(stderr, "Connection to server will be closed\n");
        queue->post([this] { reconnectWithTimeout(); });
    };
    m_link = std::move(link);
    m_server = std::make_unique<IPCServerProxy>(m_link->connection());
    m_connected = true;
    std::fprintf(stderr, "Connected to %s\n", qPrintable(m_server->serverVersion()));
    // This often runs inside the connect timer's own tick; stopping it here keeps that tick from
    // scheduling the next one.
    m_connectTimer->stop();
    m_validateConnectionTimer->start();

    OnConnectBlock block;
    {
        std::lock_guard<std::mutex> guard(m_blockLock);
        // With the default window of 10 s, a block set 9 s before the link came up runs, while one
        // set 10 s before is discarded.
        if (m_onConnectBlock && m_connectBlockSetDate &&
            std::chrono::steady_clock::now() - *m_connectBlockSetDate < m_timing.onConnectWindow)
            block = std::move(m_onConnectBlock);
        m_onConnectBlock = nullptr;
        m_connectBlockSetDate.reset();
    }
    // Called after the lock is released, so the block may itself set a new waiting block without
    // deadlock.
    if (block)
        block(*m_server);
}

void IPCClientManager::verifyConnection()
{
    if (m_link && m_link->connection().isValid())
        return;
    std::fprintf(stderr, "Connection to server is not valid. Will try to reconnect\n");
    reconnectWithTimeout();
}

void IPCClientManager::reconnectWithTimeout()
{
    dropConnection();
    m_validateConnectionTimer->stop();
    m_eventsQueue->postAfter(m_timing.reconnectDelay, [this] { m_connectTimer->start(); });
}

} // namespace sdfinder
