// The application's end of the extension link: one listening socket per user (a lock file
// decides which instance serves), a same-user check on every connection, and a notice to every
// connected extension before the server stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/ExtensionCommandHost.h"

namespace sda {

class IPCServerImplementation;
class LinkConnection;

class IPCServerManager {
public:
    static IPCServerManager& sharedInstance();
    IPCServerManager();
    ~IPCServerManager();
    IPCServerManager(const IPCServerManager&) = delete;
    IPCServerManager& operator=(const IPCServerManager&) = delete;

    // Where the commands go; set before startServer and kept for the server's life.
    void setCommandHost(ExtensionCommandHost* host) { m_host = host; }

    void startServer();
    void stopServer();
    bool isStarted() const { return m_started; }
    // Whether this instance serves the link (false when another instance holds it).
    bool isListening() const;
    // Waits until a client connection has been accepted since the last wait, or the time passed.
    void waitIncommingConnectionWithTimeout(double seconds);

    size_t clientConnectionsCount() const;
    // How many closing notices the last stop delivered (for the checks of the stop).
    size_t lastStopNoticesSent() const { return m_noticesSent; }

private:
    void startInternal();
    void notifyServerWillStop();
    void stopServerInternal();
    void acceptLoop();
    bool shouldMakeNewConnection(const std::shared_ptr<LinkConnection>& connection);

    ExtensionCommandHost* m_host = nullptr;
    bool m_started = false;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::string m_socketPath;
    std::thread m_acceptThread;
    std::unique_ptr<IPCServerImplementation> m_server;
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<LinkConnection>> m_clientConnections;
    std::condition_variable m_connected;
    unsigned m_connectSemaphore = 0;
    size_t m_noticesSent = 0;
};

} // namespace sda
