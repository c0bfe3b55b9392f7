/*
 * Sends the update checker's real network transport to an https server in the same process, first
 * with an unknown certificate and then with one added to the default TLS configuration. Server and
 * client share a thread, so the transport has to run the event loop while it waits, or no answer
 * would come. A test sets the server's body before each request and reads the results straight
 * after the call.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include "AppState.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/help/UpdateChecker.h"

using namespace sda;
using namespace sldctest;

namespace {

// An https server on this machine with a certificate made for the test, answering every
// request with the same body.
class LocalHttpsServer {
public:
    // Any failed step returns early and leaves ready false, so a test must assert ready before it
    // uses the server.
    explicit LocalHttpsServer(const ScratchDir& dir)
    {
        const std::string key = dir.file("key.pem"), cert = dir.file("cert.pem");
        // The certificate signs itself, so no system store knows it. The address is given as a
        // subjectAltName because the URL names an IP address, and the host check would fail
        // without it.
        const int status = runCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                                      shellQuote(key) + " -out " + shellQuote(cert) + " >/dev/null 2>&1");
        if (status != 0)
            return;
        QFile keyFile(QString::fromStdString(key)), certFile(QString::fromStdString(cert));
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return;
        certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        server.setSslConfiguration(config);
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (auto* socket = static_cast<QSslSocket*>(server.nextPendingConnection())) {
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // The length is worked out from body at the time of the request, which lets a
                    // test change the body between two calls.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // The socket closes after the pending bytes have been written, so the answer
                    // is not cut off.
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one; url() is therefore meaningful after
        // this call.
        ready = server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl("https://127.0.0.1:" + QString::number(server.serverPort()) + "/check"); }

    QSslServer server;
    QSslCertificate certificate;
    QByteArray body;
    bool ready = false;
};

// Trusts the test's certificate for the length of a test, as a system store would.
class TrustedCertificate {
public:
    // The old configuration is copied before the change and restored by the destructor, because
    // the default applies to the whole process.
    explicit TrustedCertificate(const QSslCertificate& certificate) : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration config = m_saved;
        config.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(m_saved); }

private:
    QSslConfiguration m_saved;
};

} // namespace

TEST(UpdateCheckerTls, UntrustedCertificateIsAFailure)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    ScratchDir dir;
    LocalHttpsServer server(dir);
    ASSERT_TRUE(server.ready);
    server.body = R"({"latestVersion": "99.0"})";
    NetworkUpdateTransport transport;
    // The body is far below the limit of 1024 bytes, so the missing data comes from the refused
    // certificate and not from the size.
    const UpdateTransport::Response response = transport.get(server.url(), std::chrono::seconds(10), 1024);
    EXPECT_FALSE(response.data);
    EXPECT_EQ(response.error.code, UpdateCheckNetworkFailed);
}

TEST(UpdateCheckerTls, TrustedServerAnswersAndOnlyHttpsLinksAreOffered)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    ScratchDir dir;
    LocalHttpsServer server(dir);
    ASSERT_TRUE(server.ready);
    // The default configuration is changed before the transport is made, so its connections start
    // out with the added certificate.
    TrustedCertificate trust(server.certificate);
    NetworkUpdateTransport transport;

    server.body = R"({"latestVersion": "99.0", "downloadUrl": "https://dl.example/sd-${VERSION}.deb"})";
    std::optional<QString> latest, link;
    std::optional<UpdateCheckError> error;
    // The callback has run by the time the call returns, since the three values are checked at
    // once.
    UpdateChecker::checkForUpdatesNow(server.url(), transport, [&](auto l, auto d, auto e) {
        latest = l;
        link = d;
        error = e;
    });
    EXPECT_FALSE(error) << (error ? error->description.toStdString() : "");
    EXPECT_EQ(latest, QString("99.0"));
    // The placeholder in the link is passed on as it stands and not filled in with 99.0.
    EXPECT_EQ(link, QString("https://dl.example/sd-${VERSION}.deb"));

    server.body = R"({"latestVersion": "99.0", "downloadUrl": "http://dl.example/sd.deb"})";
    UpdateChecker::checkForUpdatesNow(server.url(), transport, [&](auto l, auto d, auto e) {
        latest = l;
        link = d;
        error = e;
    });
    EXPECT_EQ(latest, QString("99.0"));
    // The link still held the https address from the first answer, so an empty value shows that
    // the callback passed none for http, while the version came through.
    EXPECT_FALSE(link);

    // The body is twice the permitted size and no JSON either. The error names the size, so that
    // check comes before the parsing.
    server.body = QByteArray(UpdateChecker::kMaximumAnswerSize * 2, 'x');
    UpdateChecker::checkForUpdatesNow(server.url(), transport, [&](auto l, auto d, auto e) {
        latest = l;
        link = d;
        error = e;
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, UpdateCheckAnswerTooLarge);
}
