// Asks the update endpoint for the latest version. The endpoint is a setting; only https
// addresses are fetched, with a time-out and a cap on the answer's size, and a download link in
// the answer is handed on only when it is https.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sda {

extern const char* const kUpdateCheckURLKey; // user defaults key that overrides the endpoint

enum UpdateCheckErrorCode : int {
    UpdateCheckInsecureAddress = 1, // the endpoint is not an https address
    UpdateCheckNetworkFailed = 2,
    UpdateCheckTimedOut = 3,
    UpdateCheckAnswerTooLarge = 4,
};

struct UpdateCheckError {
    int code = 0;
    QString description;
};

// How the checker reads one address; the network in the application, a fake in tests.
class UpdateTransport {
public:
    struct Response {
        std::optional<QByteArray> data; // nothing when no answer arrived
        UpdateCheckError error; // set when data is nothing
    };
    virtual ~UpdateTransport() = default;
    virtual Response get(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes) = 0;
};

// Reads https addresses over the network, redirects only to https.
class NetworkUpdateTransport : public UpdateTransport {
public:
    Response get(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes) override;
};

class UpdateChecker {
public:
    UpdateChecker() = delete;
    static constexpr std::chrono::milliseconds kTimeout{15000};
    static constexpr qint64 kMaximumAnswerSize = 64 * 1024;

    // The endpoint with "v", "arch" and "os" appended after any query items it already has.
    static QUrl updateCheckURL();
    static QUrl updateCheckURL(const QString& endpoint);
    // The operating system version as major.minor.patch.
    static QString operatingSystemVersion();
    static QString architecture();

    using Completion = std::function<void(std::optional<QString> latestVersion, std::optional<QString> downloadUrl,
                                          std::optional<UpdateCheckError> error)>;
    // Runs on a worker thread; the completion runs there too.
    static void checkForUpdatesWithCompletion(Completion completion);
    // The same on the calling thread, for callers that already are on a worker and for tests.
    static void checkForUpdatesNow(const QUrl& url, UpdateTransport& transport, const Completion& completion);
    static bool isOfferableDownloadLink(const QString& link);

    // Replaces the transport (tests); nothing restores the network.
    static void setTransport(std::shared_ptr<UpdateTransport> transport);
};

} // namespace sda
