/*
 * Sends a file to the engine service for analysis and hands back the text or an error.
 * analyzeFileAtPath passes on to analyzeFileAtURL, which reads one byte of the file, makes a
 * bookmark for it and asks the shared AnalysisConnection. That is a ServiceAnalysisConnection
 * unless setConnection supplied another; it starts the service process on demand and keeps it for
 * later requests. The calling thread waits for the answer.
 */
#include "jobs/FileAnalyzerBridge.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "client/EngineServiceClient.h"
#include "foundation/Bookmark.h"

namespace sda {

const char* const kFileAnalyzerBridgeErrorDomain = "SDAFileAnalyzerBridge";
const char* const kServiceConnectionErrorDomain = "NSCocoaErrorDomain";

namespace {

using sldcfoundation::ServiceError;

// For input errors found before the service is asked; they share the code -1 and differ in the
// text.
ServiceError bridgeError(const char* text)
{
    ServiceError error;
    error.domain = kFileAnalyzerBridgeErrorDomain;
    error.code = -1;
    error.description = text;
    return error;
}

ServiceError posixError(int number)
{
    ServiceError error;
    error.domain = sldcfoundation::kPOSIXErrorDomain;
    error.code = number;
    error.description = std::strerror(number);
    return error;
}

ServiceError connectionError()
{
    ServiceError error;
    error.domain = kServiceConnectionErrorDomain;
    error.code = kServiceConnectionInterrupted;
    error.description = "The connection to the engine service was interrupted.";
    return error;
}

// Guards the pointer held by sharedConnection, not the analyses made through it: those run after
// the lock is released.
std::mutex& connectionLock()
{
    static std::mutex lock;
    return lock;
}

// Returns a reference to the one shared pointer, so connectionLock must be held while it is used.
std::shared_ptr<AnalysisConnection>& sharedConnection()
{
    static std::shared_ptr<AnalysisConnection> connection;
    return connection;
}

// Analysis requests need no settings; the service asks for none outside an optimisation.
class QuietDelegate : public EngineServiceClient::Delegate {
public:
    void settingsWithFileType(int, std::function<void(std::optional<SDEngineSettings>)> reply) override
    {
        reply(std::nullopt);
    }
    void completed(int, int, const SLDCOptimizationInfo&) override { }
};

} // namespace

// Calls completion exactly once, before returning. An empty file counts as success, since a read
// of 0 bytes is no error.
void FileAnalyzerBridge::ensureFileIsDownloaded(const QString& path,
                                                const std::function<void(bool, const Error&)>& completion)
{
    const QByteArray bytes = QFile::encodeName(path);
    const int fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        completion(false, posixError(errno));
        return;
    }
    char byte;
    ssize_t got;
    // A signal can interrupt the read; it is then repeated and not reported as a failure.
    do {
        got = ::read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    // Saved before close, which may change errno.
    const int readError = got < 0 ? errno : 0;
    ::close(fd);
    // A folder opens but does not read; it is no file to analyse.
    if (readError != 0) {
        completion(false, posixError(readError));
        return;
    }
    completion(true, Error());
}

std::optional<QString> FileAnalyzerBridge::analyzeFileAtPath(const QString& path, Error* error)
{
    if (path.isEmpty()) {
        if (error)
            *error = bridgeError("No file path.");
        return std::nullopt;
    }
    return analyzeFileAtURL(path, error);
}

std::optional<QString> FileAnalyzerBridge::analyzeFileAtURL(const std::optional<QString>& urlPath, Error* error)
{
    if (!urlPath) {
        if (error)
            *error = bridgeError("No file URL.");
        return std::nullopt;
    }
    std::optional<QString> result;
    std::optional<Error> failure;
    // The completion runs inside this call, so the locals it captures by reference are still
    // alive, and result and failure are settled when the call returns.
    ensureFileIsDownloaded(*urlPath, [&](bool ok, const Error& openError) {
        if (!ok) {
            failure = openError;
            return;
        }
        if (urlPath->isEmpty()) {
            failure = bridgeError("No file path.");
            return;
        }
        const QByteArray pathBytes = QFile::encodeName(*urlPath);
        int posix = 0;
        std::optional<sldcfoundation::Bookmark> bookmark =
            sldcfoundation::Bookmark::create(pathBytes.toStdString(), false, &posix);
        QByteArray bookmarkData;
        if (!bookmark) {
            // An error number ends the request here. Without one, the request still goes out with
            // empty bookmark data.
            if (posix != 0) {
                failure = posixError(posix);
                return;
            }
        } else {
            const std::vector<uint8_t> encoded = bookmark->encode();
            bookmarkData =
                QByteArray(reinterpret_cast<const char*>(encoded.data()), static_cast<qsizetype>(encoded.size()));
        }
        std::shared_ptr<AnalysisConnection> link = connection();
        std::optional<AnalysisConnection::Answer> answer =
            link ? link->analyzeFile(pathBytes, bookmarkData) : std::nullopt;
        if (!answer) {
            failure = connectionError();
            return;
        }
        // An error takes precedence over a text. An answer with neither gives no result and leaves
        // the caller's error untouched.
        if (answer->error)
            failure = answer->error;
        else if (answer->text)
            result = answer->text;
    });
    if (failure) {
        if (error)
            *error = *failure;
        return std::nullopt;
    }
    return result;
}

void FileAnalyzerBridge::setConnection(std::shared_ptr<AnalysisConnection> link)
{
    std::lock_guard<std::mutex> guard(connectionLock());
    // A null link makes the next connection() call build a new service connection. An analysis
    // under way holds its own pointer and finishes on the old one.
    sharedConnection() = std::move(link);
}

std::shared_ptr<AnalysisConnection> FileAnalyzerBridge::connection()
{
    std::lock_guard<std::mutex> guard(connectionLock());
    if (!sharedConnection())
        sharedConnection() = std::make_shared<ServiceAnalysisConnection>();
    return sharedConnection();
}

// Members are destroyed in reverse order, so the client goes before the delegate it was started
// with.
struct ServiceAnalysisConnection::State {
    std::string executable;
    std::mutex lock;
    QuietDelegate delegate;
    std::unique_ptr<EngineServiceClient> client;
};

ServiceAnalysisConnection::ServiceAnalysisConnection(std::string executable) : m_state(std::make_unique<State>())
{
    m_state->executable = std::move(executable);
}

ServiceAnalysisConnection::~ServiceAnalysisConnection()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    if (m_state->client && m_state->client->connected())
        m_state->client->exit(std::chrono::seconds(2));
}

std::string ServiceAnalysisConnection::defaultServiceExecutable()
{
    // A non-empty environment variable wins over the program's own folder.
    if (const char* given = std::getenv("SLDC_ENGINE_SERVICE"); given && *given)
        return given;
    QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // Without a Qt application the folder comes from the link to the running program:
    // /opt/app/bin/tool gives /opt/app/bin.
    if (folder.isEmpty())
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', 0, -2);
    return QFile::encodeName(folder + QStringLiteral("/sldc-engine-service")).toStdString();
}

std::optional<AnalysisConnection::Answer> ServiceAnalysisConnection::analyzeFile(const QByteArray& path,
                                                                                 const QByteArray& bookmark)
{
    // Held for the whole request, so requests on one connection run one at a time and a later
    // caller waits for the earlier answer.
    std::lock_guard<std::mutex> guard(m_state->lock);
    // A service that ended (after a job, or by a crash) is started again for the next request.
    if (!m_state->client || !m_state->client->connected()) {
        // Ends the old client before the new one starts; plain assignment would destroy it
        // afterwards.
        m_state->client.reset();
        m_state->client = EngineServiceClient::start(m_state->executable, m_state->delegate);
        if (!m_state->client)
            return std::nullopt;
    }
    // The wait ends when the service answers or its process goes away; the long limit only
    // guards against a service that hangs without ending.
    std::optional<EngineServiceClient::TextResult> reply =
        m_state->client->analyzeFile(path, bookmark, std::chrono::minutes(30));
    // analyzeFileAtURL turns a missing reply into the interrupted-connection error. The client is
    // kept, and the next request replaces it if it is no longer connected.
    if (!reply)
        return std::nullopt;
    Answer answer;
    answer.text = reply->text;
    answer.error = reply->error;
    return answer;
}

} // namespace sda
