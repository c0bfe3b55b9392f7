// The engine service as a job sees it: requests go out through the proxy; the settings source
// and the progress receiver registered last receive the service's calls for the running file.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

#include "protocol/SDEngineSettings.h"
#include "protocol/SLDCOptimizationInfo.h"

class EngineServiceClient;

namespace sda {

// Answers the service's settings request for one engine file type, by calling reply once.
class EngineSettingsSource {
public:
    virtual ~EngineSettingsSource() = default;
    virtual void settingsWithFileType(int32_t fileType, std::function<void(std::optional<SDEngineSettings>)> reply) = 0;
};

// Progress and the end of one optimisation as the service reports them.
class EngineProgressDelegate {
public:
    virtual ~EngineProgressDelegate() = default;
    virtual void fillBar() = 0;
    virtual void setJobSize(uint64_t size, bool isZip) = 0;
    virtual void updateProgressSize(uint64_t size, bool isZip) = 0;
    virtual void completedOptimization(int state, int error, const std::optional<SLDCOptimizationInfo>& info) = 0;
};

// The proxy holds the source and the receiver weakly; whoever registers them keeps them.
class EngineServiceProxy {
public:
    virtual ~EngineServiceProxy() = default;
    virtual void setSettingsSource(std::shared_ptr<EngineSettingsSource> source) = 0;
    virtual void setProgressDelegate(std::shared_ptr<EngineProgressDelegate> delegate) = 0;
    // True when the service accepted the request, false when it refused it (busy); nothing
    // when the request could not be sent or the service did not answer.
    virtual std::optional<bool> optimize(const std::optional<QByteArray>& inputBookmark,
                                         const std::optional<QByteArray>& inputPath,
                                         const std::optional<QByteArray>& outputFile,
                                         const std::optional<QByteArray>& outputFolderBookmark) = 0;
    // The liveness check that carries the cancel flag; false when the service is gone.
    virtual bool tickWithCancel(bool cancel) = 0;
    // Tells the service process to end; the proxy is of no use afterwards.
    virtual void exit() = 0;
    // Whether requests can still reach the service.
    virtual bool isValid() const = 0;
};

// The proxy over a service process of our own, started with one end of a socket pair.
class EngineServiceConnection : public EngineServiceProxy {
public:
    // Nothing, with a message, when the executable cannot be started.
    static std::shared_ptr<EngineServiceConnection> start(const std::string& executable, std::string* error = nullptr);
    ~EngineServiceConnection() override;

    void setSettingsSource(std::shared_ptr<EngineSettingsSource> source) override;
    void setProgressDelegate(std::shared_ptr<EngineProgressDelegate> delegate) override;
    std::optional<bool> optimize(const std::optional<QByteArray>& inputBookmark,
                                 const std::optional<QByteArray>& inputPath,
                                 const std::optional<QByteArray>& outputFile,
                                 const std::optional<QByteArray>& outputFolderBookmark) override;
    bool tickWithCancel(bool cancel) override;
    void exit() override;
    bool isValid() const override;
    // The service's process id (for tests that end it from outside).
    pid_t processId() const;

    // Called once when the service process ends or breaks the protocol.
    std::function<void()> invalidationHandler;

private:
    class Receiver;
    EngineServiceConnection();

    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<EngineServiceClient> m_client;
    mutable std::mutex m_lock;
    bool m_exited = false;
};

} // namespace sda
