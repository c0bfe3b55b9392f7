/*
 * Reaches this user's running instance and sends it either a list of files or a reopen request.
 * Both senders open a link through connect, make one call on it and let it end when they return.
 * connect hands out a link only after the server has confirmed the protocol, so no file leaves
 * before that answer. Their false result covers an unreachable server as well as a refused or
 * unanswered call.
 */
#include "link/LinkClientConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cstdio>

#include "foundation/Bookmark.h"
#include "ipc/MessageFrame.h"
#include "link/LinkEndpoint.h"

namespace sda {

std::unique_ptr<LinkClientConnection> LinkClientConnection::connect(std::shared_ptr<IPCClientImplementation> client)
{
    int fd = LinkEndpoint::connectToServer();
    if (fd < 0)
        return nullptr;
    // The handler shares ownership of the client, so requests on the reading thread still find it
    // after client is moved away below.
    std::shared_ptr<IPCClientImplementation> root = client;
    auto connection = std::make_unique<LinkConnection>(
        fd, [root](const QString& op, const QCborMap& args) { return root->handle(op, args); });
    connection->setTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
    QCborMap question;
    question.insert(QLatin1String(kProtocolKey), QLatin1String(kSDAIPCServerProtocol));
    std::optional<QCborMap> answer = connection->call(QLatin1String(kConformsToProtocolOp), question);
    bool conforms = false;
    try {
        // A refusal, a time-out and a malformed answer all leave conforms false, and the early
        // return then ends the link.
        conforms = answer && sldcipc::argBool(*answer, kConformsKey);
    } catch (const sldcipc::MessageFormatError&) {
    }
    if (!conforms) {
        std::fprintf(stderr, "ASSERTION FAILED %s\n", "Connection root proxy doesn't conform to protocol SDAIPCServer");
        return nullptr;
    }
    return std::unique_ptr<LinkClientConnection>(new LinkClientConnection(std::move(client), std::move(connection)));
}

PathDictionary LinkClientConnection::pathDictionaryForPaths(const QStringList& paths)
{
    PathDictionary dictionary;
    QSet<QString> seen;
    for (const QString& given : paths) {
        // Keys must be absolute, since decodePathDictionary refuses others. With /home/u as
        // working directory, a/../b.pdf becomes /home/u/b.pdf, so a later b.pdf counts as a
        // duplicate and the first keeps its place.
        const QString path = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
        std::optional<sldcfoundation::Bookmark> bookmark = sldcfoundation::Bookmark::create(path.toStdString(), false);
        if (!bookmark)
            continue;
        const std::vector<uint8_t> data = bookmark->encode();
        if (seen.contains(path))
            continue;
        seen.insert(path);
        dictionary.emplace_back(path, QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    }
    return dictionary;
}

bool LinkClientConnection::handOverFiles(const QStringList& paths)
{
    std::unique_ptr<LinkClientConnection> link =
        connect(std::make_shared<IPCClientImplementation>(IPCClientImplementation::clientVersion()));
    if (!link)
        return false;
    QCborMap args;
    args.insert(QLatin1String(kPathsKey), encodePathDictionary(pathDictionaryForPaths(paths)));
    return link->connection().call(QLatin1String(kAddOp), args).has_value();
}

bool LinkClientConnection::reopenRunningInstance()
{
    std::unique_ptr<LinkClientConnection> link =
        connect(std::make_shared<IPCClientImplementation>(IPCClientImplementation::clientVersion()));
    return link && link->connection().call(QLatin1String(kReopenOp), QCborMap()).has_value();
}

} // namespace sda
