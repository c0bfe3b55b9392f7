/*
 * Checks how the client side of the link connects, drops and reconnects as a server in the same
 * process starts, stops or is destroyed. The fixture owns the server and gives it a host; each
 * test makes its own client with shortened timings and starts it before or after the server. The
 * client works in the background while the test thread sleeps and polls, so changes of state are
 * awaited through eventually() and the counters are atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ExtensionFixture.h"
#include "IPCClientManager.h"
#include "LinkTestHost.h"
#include "link/IPCServerManager.h"

namespace {

using sdfinder::IPCClientManager;

// The check after the loop counts a condition that became true during the final 10 ms sleep; with
// a zero limit it is the only check made.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class IPCClientManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        // Made after the runtime folder is set, and held by pointer so that a test can destroy it
        // midway.
        m_server = std::make_unique<sda::IPCServerManager>();
        m_server->setCommandHost(&m_host);
    }
    static IPCClientManager::Timing quick()
    {
        IPCClientManager::Timing timing;
        timing.connectInterval = std::chrono::milliseconds(100);
        timing.validateInterval = std::chrono::milliseconds(100);
        timing.reconnectDelay = std::chrono::milliseconds(300);
        // Two tests are built around this limit: a server started at once falls inside the 1000
        // ms, one started after 1300 ms falls outside.
        timing.onConnectWindow = std::chrono::milliseconds(1000);
        return timing;
    }

    sldctest::ScratchDir m_runtime;
    sldctest::LinkTestHost m_host;
    std::unique_ptr<sda::IPCServerManager> m_server;
};

TEST_F(IPCClientManagerTest, KeepsTryingUntilTheApplicationIsUp)
{
    IPCClientManager client(quick());
    client.startClient();
    // Lets several 100 ms connect intervals pass with no server.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(client.isConnected());
    m_server->startServer();
    EXPECT_TRUE(eventually([&] { return client.isConnected(); }, std::chrono::seconds(5)));
}

TEST_F(IPCClientManagerTest, ReconnectsAfterTheApplicationQuitsAndComesBack)
{
    m_server->startServer();
    IPCClientManager client(quick());
    client.startClient();
    ASSERT_TRUE(eventually([&] { return client.isConnected(); }, std::chrono::seconds(5)));
    m_server->stopServer();
    // The drop has to be seen before the restart, or the last check could pass on the old
    // connection.
    EXPECT_TRUE(eventually([&] { return !client.isConnected(); }, std::chrono::seconds(5)));
    m_server->startServer();
    EXPECT_TRUE(eventually([&] { return client.isConnected(); }, std::chrono::seconds(5)));
}

TEST_F(IPCClientManagerTest, NoticesAnApplicationThatDisappearsWithoutNotice)
{
    m_server->startServer();
    IPCClientManager client(quick());
    client.startClient();
    ASSERT_TRUE(eventually([&] { return client.isConnected(); }, std::chrono::seconds(5)));
    // Gone without the closing notice, as after a crash.
    m_server.reset();
    EXPECT_TRUE(eventually([&] { return !client.isConnected(); }, std::chrono::seconds(5)));
}

TEST_F(IPCClientManagerTest, AWaitingCommandRunsWhenTheConnectionComesUpInTime)
{
    IPCClientManager client(quick());
    std::atomic<int> ran{0};
    client.setOnConnectBlock([&](sdfinder::IPCServerProxy& server) {
        EXPECT_FALSE(server.serverVersion().isEmpty());
        ++ran;
    });
    client.startClient();
    m_server->startServer();
    EXPECT_TRUE(eventually([&] { return ran.load() == 1; }, std::chrono::seconds(5)));
    // Leaves time for a second run, which would raise the count past 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(IPCClientManagerTest, AWaitingCommandSetTooLongBeforeIsNotRun)
{
    IPCClientManager client(quick());
    std::atomic<int> ran{0};
    client.setOnConnectBlock([&](sdfinder::IPCServerProxy&) { ++ran; });
    client.startClient();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    m_server->startServer();
    ASSERT_TRUE(eventually([&] { return client.isConnected(); }, std::chrono::seconds(5)));
    // The connection is up by now; the pause gives a block that was kept too long the time to run
    // and be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ran.load(), 0);
}

TEST_F(IPCClientManagerTest, AFailedCallThroughTheProxyReturnsEmpty)
{
    m_server->startServer();
    IPCClientManager client(quick());
    client.startClient();
    ASSERT_TRUE(eventually([&] { return client.isConnected(); }, std::chrono::seconds(5)));
    // Starts as true, so only the result of the call can make the later check for false pass.
    bool sent = true;
    ASSERT_TRUE(client.withServer([&](sdfinder::IPCServerProxy& server) {
        // A refused message: the proxy absorbs it.
        sent = server.command("eraseDisk:appLaunchedByextension:", {}, false);
    }));
    EXPECT_FALSE(sent);
    EXPECT_TRUE(client.isConnected());
}

} // namespace
