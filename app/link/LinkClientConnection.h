// A client's connection to the application's link server: connects to this user's endpoint,
// exports a client root object and checks that the server's root object speaks the server
// protocol. Used by the extension's client and by a second application instance that hands
// its files to the first.
#pragma once

#include <QStringList>
#include <memory>

#include "link/IPCClientImplementation.h"
#include "link/LinkConnection.h"
#include "link/LinkProtocol.h"

namespace sda {

class LinkClientConnection {
public:
    // Nothing when no server of this user listens or its root object is no link server.
    static std::unique_ptr<LinkClientConnection> connect(std::shared_ptr<IPCClientImplementation> client);

    LinkConnection& connection() { return *m_connection; }
    std::shared_ptr<IPCClientImplementation> client() const { return m_client; }

    // The path dictionary of the items: a plain bookmark each; items that cannot be bookmarked
    // are left out.
    static PathDictionary pathDictionaryForPaths(const QStringList& paths);

    // Hands the files to the running instance as an add command; false when none was reached.
    static bool handOverFiles(const QStringList& paths);
    // Tells the running instance that the application was started again without files; false
    // when none was reached.
    static bool reopenRunningInstance();

private:
    LinkClientConnection(std::shared_ptr<IPCClientImplementation> client, std::unique_ptr<LinkConnection> connection)
        : m_client(std::move(client)), m_connection(std::move(connection))
    {
    }
    std::shared_ptr<IPCClientImplementation> m_client;
    std::unique_ptr<LinkConnection> m_connection;
};

} // namespace sda
