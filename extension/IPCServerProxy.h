// The extension's view of the application's root object: every remote failure (a broken or
// timed-out connection, a refused message) is absorbed and logged, and the caller sees an
// empty result.
#pragma once

#include <QCborMap>
#include <QString>
#include <optional>

#include "link/LinkProtocol.h"

namespace sda {
class LinkConnection;
}

namespace sdfinder {

class IPCServerProxy {
public:
    explicit IPCServerProxy(sda::LinkConnection& connection) : m_connection(connection) { }

    QString serverVersion();
    // True when the server took the command.
    bool add(const sda::PathDictionary& paths);
    bool command(const char* op, const sda::PathDictionary& paths, bool launched);

private:
    std::optional<QCborMap> forward(const char* op, const QCborMap& args);
    sda::LinkConnection& m_connection;
};

} // namespace sdfinder
