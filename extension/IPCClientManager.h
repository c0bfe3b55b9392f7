// The extension's side of the link: keeps trying to connect while the application is not
// reachable, checks a live connection every 2 s, reconnects after the application closes or
// disappears, and runs a waiting command when a connection comes up within 10 s of it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "IPCServerProxy.h"
#include "DispatchTimerWrapper.h"

namespace sda {
class IPCClientImplementation;
class LinkClientConnection;
} // namespace sda

namespace sdfinder {

class IPCClientManager {
public:
    using OnConnectBlock = std::function<void(IPCServerProxy& server)>;
    struct Timing {
        std::chrono::milliseconds connectInterval{2000};
        std::chrono::milliseconds validateInterval{2000};
        std::chrono::milliseconds reconnectDelay{2000};
        std::chrono::milliseconds onConnectWindow{10000};
    };

    IPCClientManager();
    explicit IPCClientManager(Timing timing);
    ~IPCClientManager();

    void startClient();
    void stopClient();
    bool isConnected() const { return m_connected.load(); }
    // One attempt at once on the queue; with wait, returns when it is over.
    void tryConnectToServer(bool wait = false);
    // The command to send once connected; replaces a waiting one.
    void setOnConnectBlock(OnConnectBlock block);
    // Runs the block with the server on the queue and waits; false when not connected.
    bool withServer(const std::function<void(IPCServerProxy&)>& block);

private:
    void tryConnect();
    void verifyConnection();
    void reconnectWithTimeout();
    void dropConnection();

    Timing m_timing;
    std::unique_ptr<sda::LinkClientConnection> m_link;
    std::unique_ptr<IPCServerProxy> m_server;
    std::atomic<bool> m_connected{false};
    std::mutex m_blockLock;
    OnConnectBlock m_onConnectBlock;
    std::optional<std::chrono::steady_clock::time_point> m_connectBlockSetDate;
    std::unique_ptr<SerialQueue> m_eventsQueue;
    std::unique_ptr<DispatchTimerWrapper> m_connectTimer;
    std::unique_ptr<DispatchTimerWrapper> m_validateConnectionTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sdfinder
