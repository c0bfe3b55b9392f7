// The root object a client of the extension link exports: it names its version and hears the
// server's notice that it is about to close.
#pragma once

#include <QCborMap>
#include <QString>
#include <functional>
#include <optional>

namespace sda {

class IPCClientImplementation {
public:
    explicit IPCClientImplementation(QString versionText) : m_version(std::move(versionText)) { }

    // Told, on the connection's thread, when the server is about to close.
    std::function<void()> onServerDisconnectEvent;

    // One request of the server; nothing for an operation a client does not answer.
    std::optional<QCborMap> handle(const QString& op, const QCborMap& args);
    // "Slimdoc Finder plug-in " and the extension's version.
    static QString clientVersion();

private:
    QString m_version;
};

} // namespace sda
