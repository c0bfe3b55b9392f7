/*
 * Answers the server's requests by comparing the operation name with each known one, filling a
 * reply map for questions and returning an empty one for the closing notice.
 */
#include "link/IPCClientImplementation.h"

#include "ipc/MessageFrame.h"
#include "link/LinkProtocol.h"
#include "settings/AppVersion.h"

namespace sda {

QString IPCClientImplementation::clientVersion()
{
    return QStringLiteral("Slimdoc Finder plug-in %1").arg(AppVersion::currentVersion().versionString());
}

std::optional<QCborMap> IPCClientImplementation::handle(const QString& op, const QCborMap& args)
{
    QCborMap reply;
    if (op == QLatin1String(kConformsToProtocolOp)) {
        // True only when the server asks about the client protocol by its exact name.
        reply.insert(QLatin1String(kConformsKey),
                     sldcipc::argText(args, kProtocolKey) == QLatin1String(kSDAIPCClientProtocol));
        return reply;
    }
    if (op == QLatin1String(kClientVersionOp)) {
        reply.insert(QLatin1String(kVersionKey), m_version);
        return reply;
    }
    if (op == QLatin1String(kIpcServerWillCloseConnectionOp)) {
        // The callback is optional; the notice is answered either way.
        if (onServerDisconnectEvent)
            onServerDisconnectEvent();
        return reply;
    }
    return std::nullopt;
}

} // namespace sda
