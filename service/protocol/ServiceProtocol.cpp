/*
 * Maps a service error to a CBOR map and back, so that a failure on one side can be handed to the
 * other with its domain and codes. Description and POSIX error are written only when they say
 * something, while decodeError reads all four keys regardless.
 */
#include "protocol/ServiceProtocol.h"

#include <QString>

#include "ipc/MessageFrame.h"

namespace sldcprotocol {

QCborMap encodeError(const sldcfoundation::ServiceError& error)
{
    QCborMap m;
    m.insert(QStringLiteral("domain"), QString::fromStdString(error.domain));
    m.insert(QStringLiteral("code"), error.code);
    if (!error.description.empty())
        m.insert(QStringLiteral("description"), QString::fromStdString(error.description));
    // Zero stands for no POSIX error, and argInt reads a missing key as 0, so leaving the key out
    // loses nothing.
    if (error.underlyingPOSIXError)
        m.insert(QStringLiteral("posix"), error.underlyingPOSIXError);
    return m;
}

sldcfoundation::ServiceError decodeError(const QCborMap& m)
{
    sldcfoundation::ServiceError error;
    error.domain = sldcipc::argText(m, "domain").toStdString();
    error.code = static_cast<int>(sldcipc::argInt(m, "code"));
    error.description = sldcipc::argText(m, "description").toStdString();
    error.underlyingPOSIXError = static_cast<int>(sldcipc::argInt(m, "posix"));
    return error;
}

} // namespace sldcprotocol
