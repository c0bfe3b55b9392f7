/*
 * Exercises the update check and the help links, mostly with a fake transport that hands over
 * fixed answers and records what was requested. A test sets the fake's response, runs the check
 * and compares the version, link and error that come back through the completion callback. Two
 * tests go further: one points the network transport at a TCP server on this machine, the other
 * lets the check run on a worker thread. Settings and the installed transport are shared by the
 * whole process, so the tests that change them put them back before they end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <condition_variable>
#include <mutex>

#include "AppState.h"
#include "settings/AppVersion.h"
#include "settings/UserDefaults.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/LocalizedText.h"
#include "ui/help/UpdateChecker.h"

using namespace sda;
using namespace sldctest;

namespace {

// Answers every request with fixed bytes or an error, and remembers what was asked.
class FakeTransport : public UpdateTransport {
public:
    Response get(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes) override
    {
        requested.push_back(url);
        lastTimeout = timeout;
        lastMaxBytes = maxBytes;
        return response;
    }
    Response response;
    // Grows by one entry per call, so an empty list proves that nothing was fetched. The two
    // limits below keep only the values of the latest call.
    std::vector<QUrl> requested;
    std::chrono::milliseconds lastTimeout{0};
    qint64 lastMaxBytes = 0;
};

struct Outcome {
    std::optional<QString> latest, download;
    std::optional<UpdateCheckError> error;
};

// Relies on checkForUpdatesNow running the completion before it returns: the lambda fills a local
// by reference, and that local is returned right after the call.
Outcome check(const QUrl& url, UpdateTransport& transport)
{
    Outcome out;
    UpdateChecker::checkForUpdatesNow(url, transport, [&](auto latest, auto download, auto error) {
        out = {latest, download, error};
    });
    return out;
}

const QUrl kEndpoint("https://updates.example/check");

} // namespace

// An endpoint may carry a query of its own. The checker adds to it instead of replacing it, so one
// item plus v, arch and os gives four, in that order.
TEST(UpdateChecker, QueryItemsFollowTheEndpointsOwn)
{
    const QUrl url = UpdateChecker::updateCheckURL("https://updates.example/check?lang=en");
    const QUrlQuery query(url);
    const auto items = query.queryItems();
    // Has to be an ASSERT, because the lines below index up to items[3].
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].first, "lang");
    EXPECT_EQ(items[1], qMakePair(QString("v"), AppVersion::currentVersion().versionString()));
    EXPECT_EQ(items[2].first, "arch");
    EXPECT_EQ(items[3].first, "os");
    // Wants exactly three numeric parts: "6.8.0" matches, while "6.8" and "6.8.0-rc1" do not.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(items[3].second).hasMatch())
        << items[3].second.toStdString();
}

TEST(UpdateChecker, EndpointIsASetting)
{
    resetAppState();
    // The checker's own query items are stripped, so that only the address is compared.
    EXPECT_EQ(UpdateChecker::updateCheckURL().toString(QUrl::RemoveQuery),
              LocalizedText::text("CHECK_FOR_UPDATES_LINK"));
    UserDefaults::standard().setObject(kUpdateCheckURLKey, "https://mirror.example/latest");
    EXPECT_EQ(UpdateChecker::updateCheckURL().toString(QUrl::RemoveQuery), "https://mirror.example/latest");
    resetAppState();
}

TEST(UpdateChecker, AnswerGivesVersionAndHttpsLink)
{
    FakeTransport transport;
    // The placeholder passes through the check unchanged. The main window test for the update
    // check expects it to be gone by the time the link is opened.
    transport.response.data =
        QByteArray(R"({"latestVersion": "12.1", "downloadUrl": "https://dl.example/${VERSION}.deb"})");
    const Outcome out = check(kEndpoint, transport);
    ASSERT_EQ(transport.requested.size(), 1u);
    EXPECT_EQ(transport.lastTimeout, UpdateChecker::kTimeout);
    EXPECT_EQ(transport.lastMaxBytes, UpdateChecker::kMaximumAnswerSize);
    EXPECT_EQ(out.latest, QString("12.1"));
    EXPECT_EQ(out.download, QString("https://dl.example/${VERSION}.deb"));
    EXPECT_FALSE(out.error);
}

// A refused link costs only the download; the version is still reported, and the user can learn of
// the update without being given the address.
TEST(UpdateChecker, LinkThatIsNotHttpsIsNotOffered)
{
    FakeTransport transport;
    // The four fail in different ways: plain http, a local file, a script, and an address that
    // names no scheme at all.
    for (const char* link :
         {"http://dl.example/a.deb", "file:///etc/passwd", "javascript:alert(1)", "//dl.example/x"}) {
        // The raw string stops just after the opening quote of the link, so the link and the
        // closing quote and brace complete the JSON.
        transport.response.data = QByteArray(R"({"latestVersion": "12.1", "downloadUrl": ")") + link + "\"}";
        const Outcome out = check(kEndpoint, transport);
        EXPECT_EQ(out.latest, QString("12.1"));
        EXPECT_FALSE(out.download) << link;
    }
}

// An answer that cannot be parsed leaves all three results empty, so the caller sees it as
// "nothing new" and not as a failure.
TEST(UpdateChecker, NotJsonIsNoUpdateAndNoError)
{
    FakeTransport transport;
    transport.response.data = QByteArray("<html>busy</html>");
    const Outcome out = check(kEndpoint, transport);
    EXPECT_FALSE(out.latest);
    EXPECT_FALSE(out.download);
    EXPECT_FALSE(out.error);
}

// Covers two sources of errors: one reported by the transport and passed on, and one the checker
// finds itself by measuring the answer.
TEST(UpdateChecker, TransportErrorsReachTheCaller)
{
    FakeTransport transport;
    transport.response.error = {UpdateCheckTimedOut, "late"};
    const Outcome out = check(kEndpoint, transport);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, UpdateCheckTimedOut);

    // Clears the time-out error, which would otherwise still accompany the oversized answer.
    transport.response = {};
    // One byte over the limit. The fake ignores maxBytes and returns the data without an error, so
    // the size error can only come from the checker.
    transport.response.data = QByteArray(UpdateChecker::kMaximumAnswerSize + 1, ' ');
    const Outcome big = check(kEndpoint, transport);
    ASSERT_TRUE(big.error);
    EXPECT_EQ(big.error->code, UpdateCheckAnswerTooLarge);
}

// The scheme is examined before the transport is used, so the request list stays empty and the
// error is the checker's own.
TEST(UpdateChecker, HttpEndpointIsNeverFetched)
{
    FakeTransport transport;
    const Outcome out = check(QUrl("http://updates.example/check"), transport);
    EXPECT_TRUE(transport.requested.empty());
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, UpdateCheckInsecureAddress);
}

// The network transport refuses a plain-http server on this machine without connecting to it,
// and reports a server that does not speak TLS as a failure, within the time-out.
TEST(UpdateChecker, NetworkTransportAgainstALocalServer)
{
    QTcpServer server;
    // No port is given, so the system picks a free one; it is read back below to build the
    // addresses.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting sockets, so the loop takes them until none is
        // left.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{\"latestVersion\":\"99\"}");
            socket->disconnectFromHost();
        }
    });
    const QString port = QString::number(server.serverPort());
    NetworkUpdateTransport transport;
    UpdateTransport::Response plain =
        transport.get(QUrl("http://127.0.0.1:" + port + "/check"), std::chrono::seconds(5), 1024);
    EXPECT_FALSE(plain.data);
    EXPECT_EQ(plain.error.code, UpdateCheckInsecureAddress);
    // The server announces connections through the event loop. Without this call the counter would
    // be 0 even if a connection had been made.
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0);

    QElapsedTimer timer;
    timer.start();
    // Same port, now over https. The server has only plain HTTP text to offer, so no TLS session
    // can come about and get has to return an error instead of data.
    UpdateTransport::Response secure =
        transport.get(QUrl("https://127.0.0.1:" + port + "/check"), std::chrono::seconds(5), 1024);
    EXPECT_FALSE(secure.data);
    EXPECT_NE(secure.error.code, 0);
    // Twice the five seconds given to the transport, which leaves room for a slow machine but
    // still catches a call that hangs.
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST(UpdateChecker, CheckRunsOnAWorkerAndCallsBack)
{
    auto transport = std::make_shared<FakeTransport>();
    transport->response.data = QByteArray(R"({"latestVersion": "13.0"})");
    UpdateChecker::setTransport(transport);
    std::mutex lock;
    std::condition_variable done;
    std::optional<QString> latest;
    bool called = false;
    // The callback may run on another thread, so the result and the flag are written under the
    // mutex that the waiting side holds when it reads them.
    UpdateChecker::checkForUpdatesWithCompletion([&](auto version, auto, auto) {
        std::lock_guard<std::mutex> guard(lock);
        latest = version;
        called = true;
        done.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    // The predicate covers a callback that finished before the wait began, when the notification
    // has already gone by, and also spurious wake-ups.
    ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return called; }));
    EXPECT_EQ(latest, QString("13.0"));
    // The transport belongs to the whole process; without this line later checks would still get
    // the fake's 13.0.
    UpdateChecker::setTransport(std::make_shared<NetworkUpdateTransport>());
}

// Base address and path are joined as plain text, so the slash has to come from one of them:
// "/guide" brings its own, while "base" and "page" become "basepage".
TEST(HelpLinks, HelpPathIsAppendedWithoutSeparator)
{
    resetAppState();
    RecordingLinkOpener links;
    EXPECT_TRUE(HelpLinks::showHelpLink("/guide"));
    UserDefaults::standard().setObject(kHelpSiteBaseURLKey, "https://help.example/base");
    EXPECT_TRUE(HelpLinks::showHelpLink("page"));
    ASSERT_EQ(links.opened.size(), 2u);
    EXPECT_EQ(links.opened[0].toString(), QString(kDefaultHelpSiteBaseURL) + "/guide");
    EXPECT_EQ(links.opened[1].toString(), "https://help.example/basepage");
    resetAppState();
}

// The return value tells whether the link was accepted. Of the four calls only the https one
// leaves an entry in the opener.
TEST(HelpLinks, OnlyHttpsLinksAreOpened)
{
    RecordingLinkOpener links;
    EXPECT_FALSE(HelpLinks::showLink("http://help.example/"));
    EXPECT_FALSE(HelpLinks::showLink("file:///etc/passwd"));
    EXPECT_FALSE(HelpLinks::showLink("not a link"));
    EXPECT_TRUE(HelpLinks::showLink("https://help.example/page"));
    EXPECT_EQ(links.opened.size(), 1u);
}
