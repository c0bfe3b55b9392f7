// A blocking call that returns the analysis report of one file: checks the file can be read,
// makes a bookmark of it and asks the engine service for the analysis over the shared
// connection. Meant for a thread that may wait; the details window calls it on purpose.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/ServiceError.h"

namespace sda {

extern const char* const kFileAnalyzerBridgeErrorDomain; // "SDAFileAnalyzerBridge"
// Domain and code of a lost service connection.
extern const char* const kServiceConnectionErrorDomain;
constexpr int kServiceConnectionInterrupted = 4097;

// The service connection as the bridge uses it.
class AnalysisConnection {
public:
    struct Answer {
        std::optional<QString> text;
        std::optional<sldcfoundation::ServiceError> error;
    };
    virtual ~AnalysisConnection() = default;
    // Nothing when the connection failed before an answer came.
    virtual std::optional<Answer> analyzeFile(const QByteArray& path, const QByteArray& bookmark) = 0;
};

class FileAnalyzerBridge {
public:
    FileAnalyzerBridge() = delete;
    using Error = sldcfoundation::ServiceError;

    // The report's JSON text, or nothing; the error is set only on failure and when given.
    static std::optional<QString> analyzeFileAtPath(const QString& path, Error* error = nullptr);
    // A null URL string stands for no URL ("No file URL.").
    static std::optional<QString> analyzeFileAtURL(const std::optional<QString>& urlPath, Error* error = nullptr);
    // Opens the file and reads one byte, so a file kept remotely is fetched first.
    static void ensureFileIsDownloaded(const QString& path, const std::function<void(bool, const Error&)>& completion);

    // The connection the bridge uses; by default one started on first use and restarted when lost.
    static void setConnection(std::shared_ptr<AnalysisConnection> connection);
    static std::shared_ptr<AnalysisConnection> connection();
};

// Starts the engine service executable and keeps one client to it.
class ServiceAnalysisConnection : public AnalysisConnection {
public:
    explicit ServiceAnalysisConnection(std::string executable = defaultServiceExecutable());
    ~ServiceAnalysisConnection() override;
    std::optional<Answer> analyzeFile(const QByteArray& path, const QByteArray& bookmark) override;
    // SLDC_ENGINE_SERVICE when set, else sldc-engine-service beside the running executable.
    static std::string defaultServiceExecutable();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace sda
