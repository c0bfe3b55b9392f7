/*
 * Turns requests from the link into work for the host. A request's arguments are decoded on the
 * calling thread, then a block is posted to the main queue, where the host's performCommand
 * decides when it runs. The blocks resolve the bookmarks to paths and call the host; viewDetails
 * resolves them beforehand because it must first check the file. The reply is empty and says
 * nothing about the outcome of the command.
 */
#include "link/IPCServerImplementation.h"

#include <QFileInfo>
#include <cstdio>

#include "foundation/Bookmark.h"
#include "ipc/MessageFrame.h"
#include "jobs/FileBookmarkManager.h"
#include "jobs/InputFilesList.h"
#include "settings/AppVersion.h"
#include "settings/SettingsManager.h"
#include "settings/SettingsModel.h"

namespace sda {

QString IPCServerImplementation::serverVersion()
{
    return QStringLiteral("Slimdoc %1").arg(AppVersion::currentVersion().versionString());
}

std::optional<QCborMap> IPCServerImplementation::handle(const QString& op, const QCborMap& args)
{
    if (op == QLatin1String(kConformsToProtocolOp)) {
        QCborMap reply;
        reply.insert(QLatin1String(kConformsKey),
                     sldcipc::argText(args, kProtocolKey) == QLatin1String(kSDAIPCServerProtocol));
        return reply;
    }
    if (op == QLatin1String(kServerVersionOp)) {
        QCborMap reply;
        reply.insert(QLatin1String(kVersionKey), serverVersion());
        return reply;
    }
    using Command = void (IPCServerImplementation::*)(const PathDictionary&, bool);
    // These commands share one signature, so a new one needs only a row here. Reopen and add are
    // handled apart because they take no launched flag.
    static const std::pair<const char*, Command> commands[] = {
        {kOptimizeAndEmailOp, &IPCServerImplementation::optimizeAndEmail},
        {kOptimizeAndZipOp, &IPCServerImplementation::optimizeAndZip},
        {kCreateOptimizedCopiesOp, &IPCServerImplementation::createOptimizedCopies},
        {kBackupAndReplaceOriginalsOp, &IPCServerImplementation::backupAndReplaceOriginals},
        {kReplaceOriginalOp, &IPCServerImplementation::replaceOriginal},
        {kViewDetailsOp, &IPCServerImplementation::viewDetails},
    };
    if (op == QLatin1String(kReopenOp)) {
        reopen();
        return QCborMap();
    }
    if (op == QLatin1String(kAddOp)) {
        add(decodePathDictionary(sldcipc::argMap(args, kPathsKey)));
        return QCborMap();
    }
    for (const auto& [name, command] : commands) {
        if (op != QLatin1String(name))
            continue;
        // Both arguments are decoded before the command is called, so a badly typed one throws
        // before anything is posted.
        const PathDictionary paths = decodePathDictionary(sldcipc::argMap(args, kPathsKey));
        const bool launched = sldcipc::argBool(args, kLaunchedKey);
        (this->*command)(paths, launched);
        // Sent once the block has been posted, not when the work is finished.
        return QCborMap();
    }
    return std::nullopt;
}

QStringList IPCServerImplementation::urlsFromPaths(const PathDictionary& paths)
{
    QStringList urls;
    for (const auto& [path, bookmark] : paths) {
        const std::vector<uint8_t> data(bookmark.begin(), bookmark.end());
        sldcfoundation::ServiceError error;
        std::optional<std::string> resolved = sldcfoundation::resolveBookmark(data, 0, &error);
        // One bookmark that fails to resolve does not stop the others: of three paths with one
        // failure, two are returned. The result can therefore be shorter than the dictionary, or
        // empty.
        if (!resolved) {
            std::fprintf(stderr, "%s (%d) %s\n", error.domain.c_str(), error.code, error.description.c_str());
            continue;
        }
        urls.append(QString::fromStdString(*resolved));
    }
    return urls;
}

// Adds all the entries first and saves the store once at the end, rather than once per path.
void IPCServerImplementation::saveBookmarks(const PathDictionary& paths)
{
    FileBookmarkManager& manager = FileBookmarkManager::defaultManager();
    for (const auto& [path, bookmark] : paths)
        manager.addFileBookmarkWithPath(path.toStdString(), bookmark);
    FileBookmarkManager::saveDefault();
}

void IPCServerImplementation::performOnMainQueue(std::function<void()> block, ExtensionCommand command, bool launched)
{
    // The callers capture the host without testing it. With no host nothing is posted, so their
    // blocks never run with a null pointer.
    if (!m_host)
        return;
    ExtensionCommandHost* host = m_host;
    // There are two stages: the posted step only brings control to the main thread, and
    // performCommand may then hold the inner block back until start-up allows it. The host is
    // captured instead of this, so a waiting block does not need this object, but the host must
    // still exist when it runs.
    host->postToMainQueue(
        [host, block = std::move(block), command, launched] { host->performCommand(command, block, launched); });
}

void IPCServerImplementation::add(const PathDictionary& paths)
{
    ExtensionCommandHost* host = m_host;
    // The application started for an add shows its main window anyway, so the flag is not passed.
    performOnMainQueue([host, paths] { host->addFilesAndShowMainWindow(urlsFromPaths(paths)); }, ExtensionCommandAdd,
                       false);
}

void IPCServerImplementation::reopen()
{
    // Goes straight to the main queue without performCommand, so it is not held back by the
    // start-up check. The host's answer about the standard showing is dropped.
    if (ExtensionCommandHost* host = m_host)
        host->postToMainQueue([host] { host->applicationShouldHandleReopen(); });
}

void IPCServerImplementation::optimizeAndEmail(const PathDictionary& paths, bool launched)
{
    ExtensionCommandHost* host = m_host;
    performOnMainQueue(
        [host, paths] {
            // The bookmarks are stored first, so they are already in the store when the host
            // starts on the files.
            saveBookmarks(paths);
            host->addURLsForFastOptimization(urlsFromPaths(paths), true);
        },
        ExtensionCommandOptimize, launched);
}

void IPCServerImplementation::optimizeAndZip(const PathDictionary& paths, bool launched)
{
    ExtensionCommandHost* host = m_host;
    performOnMainQueue(
        [host, paths] {
            saveBookmarks(paths);
            host->addURLsForFastOptimizationAndZip(urlsFromPaths(paths));
        },
        ExtensionCommandOptimize, launched);
}

// Common path of the three save commands; kind selects both the settings to load and the host call
// to make. For Backup, the backup settings are read and backupAndReplaceOriginals is called,
// unless those settings still need the user's choice.
void IPCServerImplementation::finderSettingsCommand(const PathDictionary& paths, bool launched, FinderSaveKind kind)
{
    ExtensionCommandHost* host = m_host;
    performOnMainQueue(
        [host, paths, kind] {
            saveBookmarks(paths);
            // Settings are read when the block runs, not when the command arrives, so changes made
            // while it waited are taken into account.
            SettingsManager manager;
            const SettingsModel settings =
                kind == FinderSaveKind::Copies   ? manager.createOptimizedCopiesFinderSettingsModel()
                : kind == FinderSaveKind::Backup ? manager.createBackupFinderSettingsModel()
                                                 : manager.createReplaceFinderSettingsModel();
            const QStringList urls = urlsFromPaths(paths);
            // While this flag is unset the window gets the files and settings, and the block ends
            // without starting any work on the files.
            if (!settings.isSettingsWithFinderUsed) {
                host->openFinderCommandWindow(urls, settings);
                return;
            }
            switch (kind) {
            case FinderSaveKind::Copies:
                host->createOptimizedCopies(urls, settings);
                break;
            case FinderSaveKind::Backup:
                host->backupAndReplaceOriginals(urls, settings);
                break;
            case FinderSaveKind::Replace:
                host->replaceOriginals(urls, settings);
                break;
            }
        },
        ExtensionCommandOptimize, launched);
}

void IPCServerImplementation::createOptimizedCopies(const PathDictionary& paths, bool launched)
{
    finderSettingsCommand(paths, launched, FinderSaveKind::Copies);
}

void IPCServerImplementation::backupAndReplaceOriginals(const PathDictionary& paths, bool launched)
{
    finderSettingsCommand(paths, launched, FinderSaveKind::Backup);
}

void IPCServerImplementation::replaceOriginal(const PathDictionary& paths, bool launched)
{
    finderSettingsCommand(paths, launched, FinderSaveKind::Replace);
}

void IPCServerImplementation::viewDetails(const PathDictionary& paths, bool launched)
{
    // Resolved here, on the link's thread: anything but one file with a details view is dropped.
    const QStringList urls = urlsFromPaths(paths);
    // Counts the resolved paths, not those sent: an empty result or two resolved files end the
    // command here without a word to the extension.
    if (urls.size() != 1)
        return;
    if (!InputFilesListFilesTypesConstraint::isExtensionSupportedForViewDetails(QFileInfo(urls.first()).suffix()))
        return;
    ExtensionCommandHost* host = m_host;
    const QString url = urls.first();
    // The resolved path is captured so the bookmark is not resolved again, while the full
    // dictionary goes along for saveBookmarks.
    performOnMainQueue(
        [host, paths, url] {
            saveBookmarks(paths);
            host->openDetailsWindow(url);
        },
        ExtensionCommandViewDetails, launched);
}

} // namespace sda
