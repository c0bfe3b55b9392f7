/*
 * Builds the address of the update check, fetches it and turns the JSON answer into a version, a
 * download link or an error. The asynchronous entry point makes the URL on the calling thread,
 * takes a reference to the current transport under a lock and runs the rest on the global thread
 * pool, where the completion is called too. The network transport turns Qt's asynchronous reply
 * into a blocking call with a local event loop. Addresses are tested for https in the checker, in
 * the transport and at each redirect.
 */
#include "ui/help/UpdateChecker.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <mutex>

#include "settings/AppVersion.h"
#include "settings/UserDefaults.h"
#include "ui/help/LocalizedText.h"

namespace sda {

const char* const kUpdateCheckURLKey = "SDAUpdateCheckURL";

namespace {

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Guards the shared pointer, not the requests made through it.
std::mutex& transportLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<UpdateTransport>& sharedTransport()
{
    static std::shared_ptr<UpdateTransport> transport = std::make_shared<NetworkUpdateTransport>();
    return transport;
}

// A value of another type counts as missing: a latestVersion given as the number 2.1 is not
// converted.
std::optional<QString> stringAt(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

UpdateTransport::Response NetworkUpdateTransport::get(const QUrl& url, std::chrono::milliseconds timeout,
                                                      qint64 maxBytes)
{
    Response response;
    if (!isHttps(url)) {
        response.error = {UpdateCheckInsecureAddress, "Only https addresses are fetched."};
        return response;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Refuses a redirect from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // This limit counts time without any transfer, while the deadline timer below limits the whole
    // request. A server that sends a few bytes now and then would pass the first but not the
    // second.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    QNetworkReply* reply = manager.get(request);
    QByteArray data;
    bool tooLarge = false;
    bool timedOut = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        data += reply->readAll();
        // Stops while the data is still arriving, so memory use stays near the cap. With a cap of
        // 65536, the chunk that brings the total to 65537 or more aborts the reply; the abort
        // emits finished, which ends the loop.
        if (data.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
        // The target may be relative, so it is resolved against the current address before the
        // test. An abort here is reported further down as a network failure.
        if (!isHttps(reply->url().resolved(to)))
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(timeout);
    // A reply that has already finished will not emit the signal again, and the loop would have
    // nothing left to end it.
    if (!reply->isFinished())
        loop.exec();
    // Picks up bytes that no readyRead announced, which is why the size is tested once more below.
    if (!tooLarge)
        data += reply->readAll();
    if (data.size() > maxBytes)
        tooLarge = true;
    // The two flags come before the reply's own error, because abort() leaves a cancelled error
    // there that would otherwise be shown as a network failure.
    if (tooLarge)
        response.error = {UpdateCheckAnswerTooLarge, "The answer of the update server is too large."};
    else if (timedOut || reply->error() == QNetworkReply::TimeoutError)
        response.error = {UpdateCheckTimedOut, "The update server did not answer in time."};
    else if (reply->error() != QNetworkReply::NoError)
        response.error = {UpdateCheckNetworkFailed, reply->errorString()};
    else
        response.data = data;
    delete reply;
    return response;
}

QString UpdateChecker::operatingSystemVersion()
{
    // The kernel's release carries three numbers on every Linux; the distribution's may not.
    const QRegularExpression numbers("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?");
    // "6.8.0-45-generic" gives 6.8.0, and "6.8" also gives 6.8.0, since a group that did not match
    // converts to zero. A release that does not start with a digit gives 0.0.0.
    const QRegularExpressionMatch match = numbers.match(QSysInfo::kernelVersion());
    long major = 0, minor = 0, patch = 0;
    if (match.hasMatch()) {
        major = match.captured(1).toLong();
        minor = match.captured(2).toLong();
        patch = match.captured(3).toLong();
    }
    return QString("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

QString UpdateChecker::architecture()
{
    const QString cpu = QSysInfo::currentCpuArchitecture();
    return cpu == QLatin1String("arm64") ? QStringLiteral("arm64") : cpu;
}

QUrl UpdateChecker::updateCheckURL()
{
    const QVariant setting = UserDefaults::standard().objectForKey(kUpdateCheckURLKey);
    // A setting that is empty or not a string falls back to the text table. If the table lacks the
    // entry too, the key itself comes back, and the https test in checkForUpdatesNow refuses it.
    QString endpoint = setting.typeId() == QMetaType::QString ? setting.toString() : QString();
    if (endpoint.isEmpty())
        endpoint = LocalizedText::text("CHECK_FOR_UPDATES_LINK");
    return updateCheckURL(endpoint);
}

QUrl UpdateChecker::updateCheckURL(const QString& endpoint)
{
    QUrl url(endpoint, QUrl::StrictMode);
    // Starts from the query already there, so "?c=1" becomes "?c=1&v=...&arch=...&os=...".
    QUrlQuery query(url);
    query.addQueryItem("v", AppVersion::currentVersion().versionString());
    query.addQueryItem("arch", architecture());
    query.addQueryItem("os", operatingSystemVersion());
    url.setQuery(query);
    return url;
}

bool UpdateChecker::isOfferableDownloadLink(const QString& link)
{
    // The caller fills ${VERSION} in later; the placeholder must not make the address invalid.
    QString filled = link;
    filled.replace("${VERSION}", "0");
    return isHttps(QUrl(filled, QUrl::StrictMode));
}

// Blocks until the answer is in and calls the completion exactly once, whichever path is taken.
void UpdateChecker::checkForUpdatesNow(const QUrl& url, UpdateTransport& transport, const Completion& completion)
{
    if (!isHttps(url)) {
        completion(std::nullopt, std::nullopt,
                   UpdateCheckError{UpdateCheckInsecureAddress, "Only https addresses are fetched."});
        return;
    }
    UpdateTransport::Response response = transport.get(url, kTimeout, kMaximumAnswerSize);
    if (!response.data) {
        completion(std::nullopt, std::nullopt, response.error);
        return;
    }
    // Repeats the size test because another transport need not keep to the limit it was given.
    if (response.data->size() > kMaximumAnswerSize) {
        completion(std::nullopt, std::nullopt,
                   UpdateCheckError{UpdateCheckAnswerTooLarge, "The answer of the update server is too large."});
        return;
    }
    // An answer that is not a JSON object is no update, not an error.
    const QJsonDocument document = QJsonDocument::fromJson(*response.data);
    // Text that does not parse, or a JSON array, yields an empty object here, so both lookups
    // below find nothing.
    const QJsonObject object = document.object();
    std::optional<QString> latest = stringAt(object, "latestVersion");
    std::optional<QString> download = stringAt(object, "downloadUrl");
    // Only the link is dropped; the version is still reported.
    if (download && !isOfferableDownloadLink(*download))
        download.reset();
    completion(latest, download, std::nullopt);
}

void UpdateChecker::checkForUpdatesWithCompletion(Completion completion)
{
    const QUrl url = updateCheckURL();
    std::shared_ptr<UpdateTransport> transport;
    {
        // The lock covers just the copy of the pointer. The copy keeps the transport alive for the
        // whole request even if setTransport replaces it meanwhile.
        std::lock_guard<std::mutex> guard(transportLock());
        transport = sharedTransport();
    }
    QThreadPool::globalInstance()->start(
        [url, transport, completion = std::move(completion)] { checkForUpdatesNow(url, *transport, completion); });
}

void UpdateChecker::setTransport(std::shared_ptr<UpdateTransport> transport)
{
    std::lock_guard<std::mutex> guard(transportLock());
    sharedTransport() = std::move(transport);
}

} // namespace sda
