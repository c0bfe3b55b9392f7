/*
 * Runs a link server on a Unix socket in a scratch runtime folder and talks to it with real
 * clients and raw sockets. A command travels as CBOR arguments from a client call to the server,
 * which queues it for the test host; drain lets that queue run, and the host's performed and work
 * lists show what arrived. That is why tests drain before they look at those lists. No command may
 * pass until the client has confirmed that it speaks the protocol, and malformed input or a
 * foreign user ends the connection.
 */
#include <gtest/gtest.h>

#include <QCborMap>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "AppState.h"
#include "AsUser.h"
#include "LinkTestHost.h"
#include "foundation/Bookmark.h"
#include "ipc/MessageChannel.h"
#include "jobs/FileBookmarkManager.h"
#include "link/IPCClientImplementation.h"
#include "link/IPCServerImplementation.h"
#include "link/IPCServerManager.h"
#include "link/LinkClientConnection.h"
#include "link/LinkEndpoint.h"
#include "link/LinkProtocol.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"

namespace {

using sda::LinkClientConnection;
using sda::PathDictionary;

class LinkServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the state is reset and the runtime folder set before the server
        // starts, because the socket path is built from that folder, and the host is attached
        // before a client can send a command.
        sldctest::resetAppState();
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        m_server.setCommandHost(&m_host);
        m_server.startServer();
        ASSERT_TRUE(m_server.isListening());
    }
    // Some tests stop the server themselves, so a second stopServer has to be accepted.
    void TearDown() override { m_server.stopServer(); }

    // Writes the same bytes under any name, so where a test sees a picture treated differently
    // from a presentation, the name alone made the difference.
    std::string document(const std::string& name)
    {
        const std::string path = m_files.file(name);
        sldctest::writeFile(path, "content");
        return path;
    }
    // Gives null when no connection comes about, so callers assert the pointer before use.
    static std::unique_ptr<LinkClientConnection> connect()
    {
        return LinkClientConnection::connect(
            std::make_shared<sda::IPCClientImplementation>(sda::IPCClientImplementation::clientVersion()));
    }
    // Waits for the outcome of the call; an empty result covers a refusal as well as a closed
    // link.
    static std::optional<QCborMap> send(LinkClientConnection& link, const char* op, const PathDictionary& paths,
                                        bool launched)
    {
        QCborMap args;
        args.insert(QLatin1String(sda::kPathsKey), sda::encodePathDictionary(paths));
        args.insert(QLatin1String(sda::kLaunchedKey), launched);
        return link.connection().call(QLatin1String(op), args);
    }

    sldctest::ScratchDir m_runtime;
    sldctest::ScratchDir m_files;
    sldctest::LinkTestHost m_host;
    // Declared last and so destroyed first, while the host and the folders it uses still exist.
    sda::IPCServerManager m_server;
};

TEST_F(LinkServerTest, TheEndpointIsPrivateToTheUser)
{
    struct stat folder;
    ASSERT_EQ(::lstat(sda::LinkEndpoint::folder()->c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(*sda::LinkEndpoint::socketPath(), m_runtime.path() + "/slimdoc-davodid/com.Orvale.ipcPort");
}

TEST_F(LinkServerTest, AnswersItsVersionAndItsProtocol)
{
    auto link = connect();
    ASSERT_TRUE(link);
    std::optional<QCborMap> reply = link->connection().call(QLatin1String(sda::kServerVersionOp));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(QLatin1String(sda::kVersionKey)).toString(), sda::IPCServerImplementation::serverVersion());
    EXPECT_TRUE(sda::IPCServerImplementation::serverVersion().startsWith("Slimdoc "));
}

TEST_F(LinkServerTest, ASecondInstanceFindsThePortOccupiedAndTheFirstKeepsServing)
{
    sda::IPCServerManager second;
    second.startServer();
    // The second instance counts as started although it does not listen. Its stopServer must leave
    // the first one's socket in place, which the later connect proves.
    EXPECT_TRUE(second.isStarted());
    EXPECT_FALSE(second.isListening());
    second.stopServer();
    auto link = connect();
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->connection().call(QLatin1String(sda::kServerVersionOp)));
}

TEST_F(LinkServerTest, ASecondInstanceHandsItsFilesToTheFirst)
{
    const std::string a = document("a.pptx"), b = document("b.pdf");
    ASSERT_TRUE(LinkClientConnection::handOverFiles({QString::fromStdString(a), QString::fromStdString(b)}));
    // The hand-over returns before the host has acted on it; drain waits for the one queued item.
    ASSERT_EQ(m_host.drain(1), 1u);
    ASSERT_EQ(m_host.performed.size(), 1u);
    EXPECT_EQ(m_host.performed[0].command, sda::ExtensionCommandAdd);
    EXPECT_FALSE(m_host.performed[0].isExtension);
    ASSERT_EQ(m_host.work.size(), 1u);
    EXPECT_EQ(m_host.work[0].what, "add");
    EXPECT_EQ(m_host.work[0].paths, QStringList({QString::fromStdString(a), QString::fromStdString(b)}));
}

TEST_F(LinkServerTest, ASecondInstanceWithoutFilesAsksTheFirstToReopen)
{
    ASSERT_TRUE(LinkClientConnection::reopenRunningInstance());
    ASSERT_EQ(m_host.drain(1), 1u);
    // A reopen is no extension command: nothing passes the command entry.
    EXPECT_TRUE(m_host.performed.empty());
    ASSERT_EQ(m_host.work.size(), 1u);
    EXPECT_EQ(m_host.work[0].what, "reopen");
    m_server.stopServer();
    EXPECT_FALSE(LinkClientConnection::reopenRunningInstance());
}

TEST_F(LinkServerTest, AConnectionBeforeTheWaitEndsTheWaitAtOnce)
{
    auto link = connect();
    ASSERT_TRUE(link);
    const auto before = std::chrono::steady_clock::now();
    // The limit is 5 s and the call must return within 1 s, so a connection made earlier has to be
    // remembered, not just watched for.
    m_server.waitIncommingConnectionWithTimeout(5.0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST_F(LinkServerTest, TheWaitEndsAfterItsTimeWithoutAConnection)
{
    const auto before = std::chrono::steady_clock::now();
    m_server.waitIncommingConnectionWithTimeout(0.3);
    // The bound is 250 ms for a wait of 300 ms, which leaves room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
}

TEST_F(LinkServerTest, StoppingNotifiesEveryLiveClientAndSkipsBrokenOnes)
{
    std::atomic<int> notices{0};
    std::vector<std::unique_ptr<LinkClientConnection>> links;
    for (int i = 0; i < 3; ++i) {
        auto client = std::make_shared<sda::IPCClientImplementation>(sda::IPCClientImplementation::clientVersion());
        client->onServerDisconnectEvent = [&notices] { ++notices; };
        links.push_back(LinkClientConnection::connect(client));
        ASSERT_TRUE(links.back());
    }
    // The server accepts each connection once the client answered its own question.
    for (int i = 0; i < 200 && m_server.clientConnectionsCount() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(m_server.clientConnectionsCount(), 3u);
    // Dropping the middle one of three leaves two live clients, hence the two notices expected
    // below; the pause gives the server time to see the loss.
    links[1].reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_server.stopServer();
    EXPECT_EQ(m_server.lastStopNoticesSent(), 2u);
    // Read with no further wait, so both clients must have had their notice by the time stopServer
    // returns.
    EXPECT_EQ(notices.load(), 2);
    EXPECT_EQ(m_server.clientConnectionsCount(), 0u);
    EXPECT_FALSE(connect());
}

TEST_F(LinkServerTest, AClientThatIsNoLinkClientIsRefused)
{
    int fd = sda::LinkEndpoint::connectToServer();
    ASSERT_GE(fd, 0);
    // This peer answers nothing: the conformance question runs out and the connection closes.
    char byte;
    const auto before = std::chrono::steady_clock::now();
    // The 10 s receive timeout is longer than the 5 s allowed for the refusal. A server that never
    // closed would end the loop with -1 and fail the test, not hang it.
    struct timeval tv = {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t n;
    // Reads past the bytes of the server's question; zero means that the server closed its end.
    do {
        n = ::read(fd, &byte, 1);
    } while (n > 0);
    EXPECT_EQ(n, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    ::close(fd);
    EXPECT_EQ(m_server.clientConnectionsCount(), 0u);
}

// A client of the same user that sends a command before, or instead of, answering the
// conformance question: the command waits for the answer and runs only after a yes.
TEST_F(LinkServerTest, NoCommandRunsBeforeTheHandshakeHasSucceeded)
{
    const std::string file = document("deck.pptx");
    const PathDictionary paths = LinkClientConnection::pathDictionaryForPaths({QString::fromStdString(file)});
    enum Answer { Never, No, Yes };
    // Each row is an answer to the handshake question and whether the early command may then run.
    struct Row {
        const char* name;
        Answer answer;
        bool performed;
    } rows[] = {{"never answers", Never, false}, {"answers no", No, false}, {"answers yes", Yes, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_host.performed.clear();
        m_host.work.clear();
        int fd = sda::LinkEndpoint::connectToServer();
        ASSERT_GE(fd, 0);
        sldcipc::MessageChannel channel(fd);
        struct timeval tv = {10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // The command goes first, before the server's question is even read.
        sldcipc::Message add;
        add.op = QLatin1String(sda::kAddOp);
        add.callId = 7;
        add.args.insert(QLatin1String(sda::kPathsKey), sda::encodePathDictionary(paths));
        add.args.insert(QLatin1String(sda::kLaunchedKey), false);
        ASSERT_TRUE(channel.send(add));
        bool asked = false, addAnswered = false;
        const auto before = std::chrono::steady_clock::now();
        while (std::optional<sldcipc::Message> message = channel.receive()) {
            if (message->op == QLatin1String(sda::kConformsToProtocolOp)) {
                asked = true;
                // Nothing has run while the question is open.
                EXPECT_EQ(m_host.drain(0, std::chrono::milliseconds(300)), 0u);
                EXPECT_TRUE(m_host.performed.empty());
                // Reading goes on without an answer until the server gives up.
                if (row.answer == Never)
                    continue;
                sldcipc::Message reply;
                reply.op = QLatin1String(sda::kLinkReplyOp);
                reply.callId = message->callId;
                reply.args.insert(QLatin1String(sda::kConformsKey), row.answer == Yes);
                ASSERT_TRUE(channel.send(reply));
            } else if (message->callId == add.callId) {
                // A response with this id but another op also ends the loop, yet counts as not
                // performed.
                addAnswered = message->op == QLatin1String(sda::kLinkReplyOp);
                break;
            }
        }
        EXPECT_TRUE(asked);
        EXPECT_EQ(addAnswered, row.performed);
        if (!row.performed) {
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << "the server hung up";
        }
        // A refused row waits 300 ms to catch a late command; an accepted one gets up to 5 s for
        // its single item.
        EXPECT_EQ(m_host.drain(row.performed ? 1 : 0, std::chrono::milliseconds(row.performed ? 5000 : 300)),
                  row.performed ? 1u : 0u);
        EXPECT_EQ(m_host.performed.size(), row.performed ? 1u : 0u);
        if (row.performed) {
            ASSERT_EQ(m_host.work.size(), 1u);
            EXPECT_EQ(m_host.work[0].paths, QStringList(QString::fromStdString(file)));
        }
    }
}

TEST(LinkPeerCheck, OnlyTheSameUserIsAllowed)
{
    EXPECT_TRUE(sda::LinkEndpoint::isPeerAllowed(1000, 1000));
    EXPECT_FALSE(sda::LinkEndpoint::isPeerAllowed(65534, 1000));
    // Root gets no exception: 0 against 1000 fails in either position.
    EXPECT_FALSE(sda::LinkEndpoint::isPeerAllowed(0, 1000));
    EXPECT_FALSE(sda::LinkEndpoint::isPeerAllowed(1000, 0));
}

TEST_F(LinkServerTest, AConnectionFromAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // Open the way for the other user, so that only the check of the connection stands.
    const std::string folder = *sda::LinkEndpoint::folder();
    const std::string socket = *sda::LinkEndpoint::socketPath();
    ASSERT_EQ(::chmod(m_runtime.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    // The returned values keep the outcomes apart: 2 means connect itself failed, 1 that a byte
    // came or the read timed out, and 0 that the server closed without sending anything.
    const int result = sldctest::runUnprivileged([&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socket.c_str(), socket.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 2;
        // Refused: the server closes at once without asking anything.
        char byte;
        struct timeval tv = {5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return ::read(fd, &byte, 1) == 0 ? 0 : 1;
    });
    ::chmod(folder.c_str(), 0700);
    ::chmod(m_runtime.path().c_str(), 0700);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_server.clientConnectionsCount(), 0u);
}

TEST_F(LinkServerTest, MalformedArgumentsCloseTheConnection)
{
    auto link = connect();
    ASSERT_TRUE(link);
    QCborMap args;
    // The server expects a map under this key; a text value breaks the format, so the call gets no
    // reply and the connection is gone afterwards.
    args.insert(QLatin1String(sda::kPathsKey), QStringLiteral("not a dictionary"));
    EXPECT_FALSE(link->connection().call(QLatin1String(sda::kAddOp), args));
    EXPECT_FALSE(link->connection().isValid());
    EXPECT_EQ(m_host.drain(0, std::chrono::milliseconds(100)), 0u);
}

TEST_F(LinkServerTest, AnUnknownOperationIsRefusedAndTheConnectionStays)
{
    auto link = connect();
    ASSERT_TRUE(link);
    // Unlike malformed arguments, an unknown name costs just this call; the next one on the same
    // link is answered.
    EXPECT_FALSE(link->connection().call(QStringLiteral("deleteEverything:")));
    EXPECT_TRUE(link->connection().call(QLatin1String(sda::kServerVersionOp)));
}

// One command with the launched argument it is sent with and what the host must record. The two
// flags are separate columns because they can differ: an Add sent with launched true still arrives
// with isExtension false, while in the Optimize and ViewDetails rows isExtension equals launched.
struct CommandCase {
    const char* name;
    const char* op;
    bool launched;
    sda::ExtensionCommand command;
    bool isExtension;
    const char* work;
};

class LinkCommandTest : public LinkServerTest, public ::testing::WithParamInterface<CommandCase> { };

TEST_P(LinkCommandTest, ReachesTheDelegateOnTheMainQueueWithItsFlag)
{
    const std::string file = document("deck.pptx");
    auto link = connect();
    ASSERT_TRUE(link);
    const PathDictionary paths = LinkClientConnection::pathDictionaryForPaths({QString::fromStdString(file)});
    // The reply must come before the host's queue is drained, so the server cannot wait for the
    // command to finish.
    ASSERT_TRUE(send(*link, GetParam().op, paths, GetParam().launched));
    ASSERT_EQ(m_host.drain(1), 1u);
    ASSERT_EQ(m_host.performed.size(), 1u);
    EXPECT_EQ(m_host.performed[0].command, GetParam().command);
    EXPECT_EQ(m_host.performed[0].isExtension, GetParam().isExtension);
    ASSERT_EQ(m_host.work.size(), 1u);
    EXPECT_EQ(m_host.work[0].what, GetParam().work);
    EXPECT_EQ(m_host.work[0].paths, QStringList(QString::fromStdString(file)));
}

// The three save commands open a window here because the settings are at their reset state; the
// next test changes that for replacing.
INSTANTIATE_TEST_SUITE_P(
    Commands, LinkCommandTest,
    ::testing::Values(
        CommandCase{"add_from_a_launch", sda::kAddOp, true, sda::ExtensionCommandAdd, false, "add"},
        CommandCase{"mail", sda::kOptimizeAndEmailOp, false, sda::ExtensionCommandOptimize, false, "mail"},
        CommandCase{"zip_launched", sda::kOptimizeAndZipOp, true, sda::ExtensionCommandOptimize, true, "zip"},
        CommandCase{"copies", sda::kCreateOptimizedCopiesOp, false, sda::ExtensionCommandOptimize, false, "window"},
        CommandCase{"backup", sda::kBackupAndReplaceOriginalsOp, true, sda::ExtensionCommandOptimize, true, "window"},
        CommandCase{"replace", sda::kReplaceOriginalOp, false, sda::ExtensionCommandOptimize, false, "window"},
        CommandCase{"details", sda::kViewDetailsOp, true, sda::ExtensionCommandViewDetails, true, "details"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkServerTest, CopiesWithoutAskingGoStraightToAJob)
{
    sda::SettingsManager& manager = sda::SettingsManager::defaultManager();
    manager.loadUserDefaults();
    ASSERT_TRUE(manager.currentSettings());
    // With this flag set, the replace command goes to a job with save mode 4 and skips the window
    // that the table above expects.
    manager.currentSettings()->isSettingsWithFinderUsed = true;
    ASSERT_TRUE(manager.saveUserDefaults());
    const std::string file = document("deck.pptx");
    auto link = connect();
    ASSERT_TRUE(link);
    ASSERT_TRUE(send(*link, sda::kReplaceOriginalOp,
                     LinkClientConnection::pathDictionaryForPaths({QString::fromStdString(file)}), false));
    ASSERT_EQ(m_host.drain(1), 1u);
    ASSERT_EQ(m_host.work.size(), 1u);
    EXPECT_EQ(m_host.work[0].what, "replace");
    EXPECT_EQ(m_host.work[0].saveMode, 4u);
}

TEST_F(LinkServerTest, TheCopyWindowOpensWithTheSameFolderMode)
{
    const std::string file = document("deck.pptx");
    auto link = connect();
    ASSERT_TRUE(link);
    ASSERT_TRUE(send(*link, sda::kCreateOptimizedCopiesOp,
                     LinkClientConnection::pathDictionaryForPaths({QString::fromStdString(file)}), false));
    ASSERT_EQ(m_host.drain(1), 1u);
    ASSERT_EQ(m_host.work.size(), 1u);
    EXPECT_EQ(m_host.work[0].what, "window");
    // The window opens with mode 2 already chosen for the copy command, against mode 4 for
    // replacing.
    EXPECT_EQ(m_host.work[0].saveMode, 2u);
}

TEST_F(LinkServerTest, ViewDetailsForTwoFilesOrAPictureDoesNothing)
{
    const std::string a = document("a.pptx"), b = document("b.docx"), picture = document("c.jpg");
    auto link = connect();
    ASSERT_TRUE(link);
    // Both calls are answered although nothing follows: the reply confirms receipt, not that the
    // host did some work.
    ASSERT_TRUE(send(
        *link, sda::kViewDetailsOp,
        LinkClientConnection::pathDictionaryForPaths({QString::fromStdString(a), QString::fromStdString(b)}), false));
    ASSERT_TRUE(send(*link, sda::kViewDetailsOp,
                     LinkClientConnection::pathDictionaryForPaths({QString::fromStdString(picture)}), false));
    EXPECT_EQ(m_host.drain(0, std::chrono::milliseconds(200)), 0u);
    EXPECT_TRUE(m_host.performed.empty());
}

TEST_F(LinkServerTest, ACorruptBookmarkDropsItsFileButEveryPathIsSaved)
{
    const std::string a = document("a.pptx"), b = document("b.pptx"), c = document("c.pptx");
    PathDictionary paths = LinkClientConnection::pathDictionaryForPaths(
        {QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(c)});
    ASSERT_EQ(paths.size(), 3u);
    // Ruins just the middle bookmark and leaves its path readable, so the path and the bookmark
    // can be seen to be handled apart.
    paths[1].second = QByteArray("corrupt");
    auto link = connect();
    ASSERT_TRUE(link);
    ASSERT_TRUE(send(*link, sda::kOptimizeAndZipOp, paths, false));
    ASSERT_EQ(m_host.drain(1), 1u);
    ASSERT_EQ(m_host.work.size(), 1u);
    EXPECT_EQ(m_host.work[0].paths, QStringList({QString::fromStdString(a), QString::fromStdString(c)}));
    // The reset and the new manager keep the check from reading the server's own objects; b is
    // there too, though its file was dropped from the job.
    sda::UserDefaults::standard().reset();
    sda::FileBookmarkManager reloaded(sda::UserDefaults::standard());
    const auto stored = reloaded.fileBookmarkDictionary();
    EXPECT_EQ(stored.count(a), 1u);
    EXPECT_EQ(stored.count(b), 1u);
    EXPECT_EQ(stored.count(c), 1u);
}

TEST(LinkPathDictionary, RefusesEntriesOfTheWrongKind)
{
    // A valid entry has an absolute path as text key and a byte string as value. The three maps
    // break one rule at a time: a relative path, a text value and a number as key.
    QCborMap relative;
    relative.insert(QStringLiteral("relative/path"), QByteArray("x"));
    EXPECT_THROW(sda::decodePathDictionary(relative), sldcipc::MessageFormatError);
    QCborMap textValue;
    textValue.insert(QStringLiteral("/a.pptx"), QStringLiteral("x"));
    EXPECT_THROW(sda::decodePathDictionary(textValue), sldcipc::MessageFormatError);
    QCborMap numberKey;
    numberKey.insert(7, QByteArray("x"));
    EXPECT_THROW(sda::decodePathDictionary(numberKey), sldcipc::MessageFormatError);
}

} // namespace
