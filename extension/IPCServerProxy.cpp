/*
 * Turns each call into one request with a CBOR map of arguments and waits for the reply through
 * forward(), where a missing reply is logged. Callers then see an empty string or false. For the
 * commands, true means that a reply arrived; its content is not looked at.
 */
#include "IPCServerProxy.h"

#include <cstdio>

#include "ipc/MessageFrame.h"
#include "link/LinkConnection.h"

namespace sdfinder {

std::optional<QCborMap> IPCServerProxy::forward(const char* op, const QCborMap& args)
{
    std::optional<QCborMap> reply = m_connection.call(QLatin1String(op), args);
    if (!reply)
        std::fprintf(stderr, "SDAIPCServerProxy caught exception %s: no reply\n", op);
    return reply;
}

QString IPCServerProxy::serverVersion()
{
    std::optional<QCborMap> reply = forward(sda::kServerVersionOp, {});
    if (!reply)
        return {};
    // A reply whose version text cannot be read gives the same empty string as no reply.
    try {
        return sldcipc::argText(*reply, sda::kVersionKey);
    } catch (const sldcipc::MessageFormatError& error) {
        std::fprintf(stderr, "SDAIPCServerProxy caught exception %s\n", error.what());
        return {};
    }
}

bool IPCServerProxy::add(const sda::PathDictionary& paths)
{
    QCborMap args;
    args.insert(QLatin1String(sda::kPathsKey), sda::encodePathDictionary(paths));
    return forward(sda::kAddOp, args).has_value();
}

bool IPCServerProxy::command(const char* op, const sda::PathDictionary& paths, bool launched)
{
    QCborMap args;
    args.insert(QLatin1String(sda::kPathsKey), sda::encodePathDictionary(paths));
    args.insert(QLatin1String(sda::kLaunchedKey), launched);
    return forward(op, args).has_value();
}

} // namespace sdfinder
