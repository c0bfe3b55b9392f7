// The application's root object on the extension link: takes each command on the link's
// thread, captures its arguments and hands a block to the application delegate on the main
// queue, so the extension waits no longer than that.
#pragma once

#include <QCborMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "link/ExtensionCommandHost.h"
#include "link/LinkProtocol.h"

namespace sda {

class SettingsModel;

class IPCServerImplementation {
public:
    explicit IPCServerImplementation(ExtensionCommandHost* host) : m_host(host) { }

    // One request of the extension; nothing for an operation the server does not answer.
    // Throws sldcipc::MessageFormatError for arguments of the wrong kind.
    std::optional<QCborMap> handle(const QString& op, const QCborMap& args);

    // "Slimdoc " and the application's short version.
    static QString serverVersion();

    void add(const PathDictionary& paths);
    void optimizeAndEmail(const PathDictionary& paths, bool launched);
    void optimizeAndZip(const PathDictionary& paths, bool launched);
    void createOptimizedCopies(const PathDictionary& paths, bool launched);
    void backupAndReplaceOriginals(const PathDictionary& paths, bool launched);
    void replaceOriginal(const PathDictionary& paths, bool launched);
    void viewDetails(const PathDictionary& paths, bool launched);
    void reopen();

    // The paths the bookmarks resolve to, in the dictionary's order; failures are logged and left out.
    static QStringList urlsFromPaths(const PathDictionary& paths);
    // Gives every path and its bookmark to the bookmark store and saves it.
    static void saveBookmarks(const PathDictionary& paths);

private:
    enum class FinderSaveKind { Copies, Backup, Replace };
    void performOnMainQueue(std::function<void()> block, ExtensionCommand command, bool launched);
    void finderSettingsCommand(const PathDictionary& paths, bool launched, FinderSaveKind kind);

    ExtensionCommandHost* m_host;
};

} // namespace sda
