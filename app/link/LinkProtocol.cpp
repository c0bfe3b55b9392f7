/*
 * Defines the texts both ends of the link compare and converts the path dictionary to and from its
 * CBOR form. Encoding trusts its input, while decoding checks each entry, because the map comes
 * from the peer. Both keep the order of the entries.
 */
#include "link/LinkProtocol.h"

#include <QHash>

#include "ipc/MessageFrame.h"

namespace sda {

const char* const kSDAIPCServerProtocol = "SDAIPCServer";
const char* const kSDAIPCClientProtocol = "SDAIPCClient";
// LinkConnection takes these two names as answers before its handler sees them, so no request may
// use them.
const char* const kLinkReplyOp = "reply";
const char* const kLinkRefusedOp = "refused";
const char* const kConformsToProtocolOp = "conformsToProtocol:";
const char* const kServerVersionOp = "serverVersion";
// Operation names travel as plain text, so a change of spelling, even of the lower-case
// "extension" below, must reach both ends together.
const char* const kAddOp = "add:";
const char* const kOptimizeAndEmailOp = "optimizeAndEmail:appLaunchedByextension:";
const char* const kOptimizeAndZipOp = "optimizeAndZip:appLaunchedByextension:";
const char* const kCreateOptimizedCopiesOp = "createOptimizedCopies:appLaunchedByextension:";
const char* const kBackupAndReplaceOriginalsOp = "backupAndReplaceOriginals:appLaunchedByextension:";
const char* const kReplaceOriginalOp = "replaceOriginal:appLaunchedByextension:";
const char* const kViewDetailsOp = "viewDetails:appLaunchedByextension:";
const char* const kReopenOp = "applicationShouldHandleReopen";
const char* const kClientVersionOp = "clientVersion";
const char* const kIpcServerWillCloseConnectionOp = "ipcServerWillCloseConnection";
const char* const kPathsKey = "paths";
const char* const kLaunchedKey = "launched";
const char* const kVersionKey = "version";
const char* const kProtocolKey = "protocol";
const char* const kConformsKey = "conforms";

QCborMap encodePathDictionary(const PathDictionary& paths)
{
    QCborMap map;
    for (const auto& [path, bookmark] : paths)
        map.insert(path, bookmark);
    return map;
}

PathDictionary decodePathDictionary(const QCborMap& map)
{
    PathDictionary paths;
    paths.reserve(size_t(map.size()));
    // Maps each path to its position in paths, so a repeat is found without a search. Entries
    // /a=1, /b=2, /a=3 give /a=3, /b=2.
    QHash<QString, size_t> index;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // One bad entry rejects the whole map. Thrown inside a request handler, the error makes
        // LinkConnection::serve end the connection.
        if (!it.key().isString() || !it.value().isByteArray())
            throw sldcipc::MessageFormatError("path dictionary entry of the wrong kind");
        const QString path = it.key().toString();
        // A zero character would cut the path short wherever it is used as a C string.
        if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
            throw sldcipc::MessageFormatError("path dictionary key is no absolute path");
        auto known = index.constFind(path);
        if (known != index.constEnd()) {
            paths[*known].second = it.value().toByteArray();
            continue;
        }
        index.insert(path, paths.size());
        paths.emplace_back(path, it.value().toByteArray());
    }
    return paths;
}

} // namespace sda
