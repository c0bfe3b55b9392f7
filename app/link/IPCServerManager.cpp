/*
 * Owns the listening socket of the extension link and the thread that accepts clients on it. A
 * lock file decides which process may use the socket name. Each client must pass a user check and
 * then a protocol question before its connection is kept and its requests are opened. The
 * connection list and the connect count are shared with other threads under m_lock. Stopping first
 * notifies the clients, then ends the thread, and only then releases what the thread used.
 */
#include "link/IPCServerManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ipc/MessageFrame.h"
#include "link/IPCServerImplementation.h"
#include "link/LinkConnection.h"
#include "link/LinkEndpoint.h"
#include "link/LinkProtocol.h"

namespace sda {

namespace {

// Only reports; the caller carries on and has to clean up and return by itself.
void assertionFailed(const char* text)
{
    std::fprintf(stderr, "ASSERTION FAILED %s\n", text);
}

constexpr auto kStopTimeout = std::chrono::seconds(2);

} // namespace

IPCServerManager& IPCServerManager::sharedInstance()
{
    static IPCServerManager manager;
    return manager;
}

IPCServerManager::IPCServerManager() = default;

IPCServerManager::~IPCServerManager()
{
    if (m_started)
        stopServer();
    // After stopServer this finds everything already released and changes nothing.
    stopServerInternal();
}

void IPCServerManager::startServer()
{
    if (m_started)
        return;
    // Set even if startInternal then gives up, so a further startServer does nothing until
    // stopServer is called. Whether the start worked is told by isListening.
    m_started = true;
    startInternal();
}

void IPCServerManager::stopServer()
{
    if (!m_started)
        return;
    m_started = false;
    // The notice has to go first, because stopServerInternal empties the connection list.
    notifyServerWillStop();
    stopServerInternal();
}

bool IPCServerManager::isListening() const
{
    return m_listenFd >= 0;
}

void IPCServerManager::startInternal()
{
    std::optional<std::string> lockPath = LinkEndpoint::lockPath();
    std::optional<std::string> socketPath = LinkEndpoint::socketPath();
    if (!lockPath || !socketPath) {
        assertionFailed("Orvale IPC port folder is not private to this user");
        return;
    }
    int lockFd = ::open(lockPath->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // LOCK_NB makes a second instance fail at once instead of waiting for the first to quit. The
    // descriptor stays open as long as the server runs, since closing it gives up the lock.
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (lockFd >= 0)
            ::close(lockFd);
        assertionFailed("Orvale IPC port is occupied");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_clientConnections.empty()) {
            assertionFailed("Not all client connections are invalidated");
            ::close(lockFd);
            return;
        }
    }
    if (m_listenFd >= 0) {
        assertionFailed("IPC port not NIL");
        ::close(lockFd);
        return;
    }
    if (m_server) {
        assertionFailed("Server is not NIL");
        ::close(lockFd);
        return;
    }

    // Whoever holds the lock owns the name: a socket left by a crashed instance is stale.
    ::unlink(socketPath->c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath->c_str(), socketPath->size());
    // The mask makes bind create the socket file with access for its owner only. It applies to the
    // whole process, so it is put back right after.
    const mode_t oldMask = ::umask(077);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, 16) != 0 || ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "Unable to listen on the IPC port: %s\n", std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        ::close(lockFd);
        return;
    }
    // Members are set only after every step has succeeded, so isListening is never true for a
    // half-made server.
    m_lockFd = lockFd;
    m_listenFd = fd;
    m_socketPath = *socketPath;
    m_server = std::make_unique<IPCServerImplementation>(m_host);
    // Started last, because the loop reads the descriptors and m_server without a lock.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void IPCServerManager::acceptLoop()
{
    for (;;) {
        // The poll has no timeout, so the pipe is what lets stopServerInternal wake the thread
        // when no client comes.
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the socket, so a stop wins over a client that is waiting at the same
        // moment.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::optional<uid_t> peer = LinkEndpoint::peerUid(client);
        if (!peer || !LinkEndpoint::isPeerAllowed(*peer, ::geteuid())) {
            std::fprintf(stderr, "Refused an IPC connection of user %ld\n", peer ? long(*peer) : -1L);
            ::close(client);
            continue;
        }
        // The plain pointer stays valid for this thread, because m_server is reset only after the
        // thread has been joined.
        IPCServerImplementation* server = m_server.get();
        // No command of the client runs before it has answered the conformance question.
        auto connection = std::make_shared<LinkConnection>(
            client, [server](const QString& op, const QCborMap& args) { return server->handle(op, args); }, true);
        // The short timeouts apply to the conformance question. It is asked on the only accept
        // thread, so other clients wait until it is settled.
        connection->setTimeouts(kStopTimeout, kStopTimeout);
        if (!shouldMakeNewConnection(connection)) {
            connection->invalidate();
            continue;
        }
        connection->openRequests();
        // Commands may take a while to be answered once the connection is accepted.
        connection->setTimeouts(std::chrono::seconds(30), std::chrono::seconds(30));
    }
}

// Asks the client whether it speaks the client protocol; no answer, or one of the wrong type,
// counts as a refusal. Only an accepted connection enters the list and wakes a waiter.
bool IPCServerManager::shouldMakeNewConnection(const std::shared_ptr<LinkConnection>& connection)
{
    QCborMap question;
    question.insert(QLatin1String(kProtocolKey), QLatin1String(kSDAIPCClientProtocol));
    std::optional<QCborMap> answer = connection->call(QLatin1String(kConformsToProtocolOp), question);
    bool conforms = false;
    try {
        conforms = answer && sldcipc::argBool(*answer, kConformsKey);
    } catch (const sldcipc::MessageFormatError&) {
        conforms = false;
    }
    if (!conforms)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // Connections that broke are of no further use; dropping them keeps a long run small.
    m_clientConnections.erase(std::remove_if(m_clientConnections.begin(), m_clientConnections.end(),
                                             [](const auto& c) { return !c->isValid(); }),
                              m_clientConnections.end());
    m_clientConnections.push_back(connection);
    ++m_connectSemaphore;
    m_connected.notify_all();
    return true;
}

// Each wait uses up one counted connection, so one made earlier satisfies it at once: with a count
// of 2, two waits return immediately and the third blocks. A timeout returns in the same way, so
// the caller cannot tell the two apart from the call.
void IPCServerManager::waitIncommingConnectionWithTimeout(double seconds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_connected.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_connectSemaphore > 0; });
    if (m_connectSemaphore > 0)
        --m_connectSemaphore;
}

size_t IPCServerManager::clientConnectionsCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_clientConnections.size();
}

void IPCServerManager::notifyServerWillStop()
{
    std::vector<std::shared_ptr<LinkConnection>> connections;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The calls below work on a copy, so m_lock is not held while clients take their time to
        // answer.
        connections = m_clientConnections;
    }
    m_noticesSent = 0;
    for (const auto& connection : connections) {
        connection->setTimeouts(kStopTimeout, kStopTimeout);
        if (!connection->isValid())
            continue;
        // Counts only the notices that were answered.
        if (connection->call(QLatin1String(kIpcServerWillCloseConnectionOp)))
            ++m_noticesSent;
    }
}

// Can be called in any state, since each part is skipped when there is nothing to release. The
// thread is joined first: after that no connection can be added and nobody polls the descriptors
// closed below.
void IPCServerManager::stopServerInternal()
{
    if (m_acceptThread.joinable()) {
        const char wake = 1;
        if (::write(m_wakePipe[1], &wake, 1) < 0) { /* the thread also ends with the pipe closed */
        }
        m_acceptThread.join();
    }
    std::vector<std::shared_ptr<LinkConnection>> connections;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Swapped out so that this list's references are dropped after m_lock is released.
        connections.swap(m_clientConnections);
        m_connectSemaphore = 0;
    }
    connections.clear();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        // The name is freed before the lock, so the next holder never finds our socket.
        ::unlink(m_socketPath.c_str());
    }
    for (int& fd : m_wakePipe)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    m_server.reset();
    // Closing the descriptor releases the lock, and another instance can then start.
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

} // namespace sda
