// The client side of the engine service: starts the service executable with one end of a
// socket pair, sends requests, answers the service's settings requests and receives progress
// and completions. A service that dies or hangs is seen as a failure, never as a wait forever.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

#include "foundation/ServiceError.h"
#include "ipc/MessageChannel.h"
#include "protocol/SDEngineSettings.h"
#include "protocol/SLDCOptimizationInfo.h"

class EngineServiceClient {
public:
    // What the client's objects receive. Calls arrive on the client's reader thread.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // Answer by calling reply, now or later, exactly once.
        virtual void settingsWithFileType(int fileType, std::function<void(std::optional<SDEngineSettings>)> reply) = 0;
        virtual void fillBar() { }
        virtual void setJobSize(uint64_t amount, bool isZip) { }
        virtual void updateProgressSize(uint64_t amount, bool isZip) { }
        virtual void completed(int state, int error, const SLDCOptimizationInfo& info) = 0;
        // The service process ended or broke the protocol while a request was outstanding.
        virtual void serviceLost() { }
    };

    struct TextResult {
        std::optional<QString> text;
        std::optional<sldcfoundation::ServiceError> error;
    };

    // Starts the executable; nothing with a message when it cannot be started.
    static std::unique_ptr<EngineServiceClient> start(const std::string& executable, Delegate& delegate,
                                                      std::string* error = nullptr);
    ~EngineServiceClient();

    // Registers the delegate as the settings source and the progress receiver.
    void attachDelegate();
    // True when the service accepted the request, false when it was busy; nothing when the
    // service is gone or does not answer in time.
    std::optional<bool> optimize(const std::optional<QByteArray>& inBookmark,
                                 const std::optional<QByteArray>& inputPath,
                                 const std::optional<QByteArray>& outputFile,
                                 const std::optional<QByteArray>& outputFolderBookmark,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The liveness check that also carries the cancel flag; false when the service is gone.
    bool tickWithCancel(bool cancel);
    // Asks the service to end; waits for the process.
    void exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::optional<QString> upperCaseString(const QString& text,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::optional<TextResult> readFile(const QByteArray& path, const QByteArray& bookmark,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::optional<TextResult> analyzeFile(const std::optional<QByteArray>& path, const QByteArray& bookmark,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(120));

    // Ends a service that hangs (after a cancel, or when no progress came for too long).
    void terminate();
    // Milliseconds since the service last sent anything.
    std::chrono::milliseconds sinceLastMessage() const;
    // Waits for the process to end; its wait status, or nothing on time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool connected() const { return m_connected; }
    pid_t pid() const { return m_pid; }
    // Sends raw bytes on the connection (for tests of the service's decoding).
    bool sendRaw(const QByteArray& bytes);

private:
    EngineServiceClient(pid_t pid, int fd, Delegate& delegate);
    void readLoop();
    std::optional<sldcipc::Message> call(sldcipc::Message message, std::chrono::milliseconds timeout);
    void lost();

    pid_t m_pid;
    sldcipc::MessageChannel m_channel;
    Delegate& m_delegate;
    std::thread m_reader;
    std::atomic<bool> m_connected{true};
    std::atomic<int64_t> m_lastMessage;

    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_nextCallId = 1;
    std::map<uint64_t, std::optional<sldcipc::Message>> m_replies; // waiting calls
    bool m_exited = false;
    int m_exitStatus = 0;
};
