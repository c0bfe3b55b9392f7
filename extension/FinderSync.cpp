/*
 * Links the file manager's menu to the application. The constructor starts the client and the
 * folder watch; the menu methods offer a menu when all paths lie in monitored folders. A command
 * goes straight over the link if it is up. Otherwise perform leaves it with the client as a block,
 * sets the launch flags, starts the application and waits for the block to report.
 */
#include "FinderSync.h"

#include <cstdlib>
#include <future>
#include <unistd.h>

#include "link/LaunchFlags.h"
#include "link/LinkClientConnection.h"
#include "link/LinkProtocol.h"
#include "link/TerminalCommand.h"

#ifndef SLDC_DEFAULT_APPLICATION_PATH
#define SLDC_DEFAULT_APPLICATION_PATH "/usr/local/bin/slimdoc-davodid"
#endif

namespace sdfinder {

namespace {

const char* linkOperation(FinderCommand command)
{
    switch (command) {
    case FinderCommand::Add:
        return sda::kAddOp;
    case FinderCommand::OptimizeAndEmail:
        return sda::kOptimizeAndEmailOp;
    case FinderCommand::OptimizeAndZip:
        return sda::kOptimizeAndZipOp;
    case FinderCommand::CreateOptimizedCopies:
        return sda::kCreateOptimizedCopiesOp;
    case FinderCommand::BackupAndReplaceOriginals:
        return sda::kBackupAndReplaceOriginalsOp;
    case FinderCommand::ReplaceOriginals:
        return sda::kReplaceOriginalOp;
    case FinderCommand::ViewDetails:
        return sda::kViewDetailsOp;
    }
    // Reached just by a value outside the enumeration, since the switch names every command.
    return sda::kAddOp;
}

bool sendCommand(IPCServerProxy& server, FinderCommand command, const sda::PathDictionary& selection, bool launched)
{
    // Add has its own call, which takes no launched flag; the other commands share one call and
    // are told apart by the operation name.
    if (command == FinderCommand::Add)
        return server.add(selection);
    return server.command(linkOperation(command), selection, launched);
}

} // namespace

std::string FinderSync::applicationPath()
{
    // A value that does not start with a slash is ignored, while an absolute path is returned
    // without a check that it exists.
    if (const char* path = std::getenv("SLDC_APPLICATION"); path && *path == '/')
        return path;
    // Installed together, the two executables share a folder wherever the prefix is; in the build
    // tree the application's folder lies beside this program's.
    char self[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string folder(self, size_t(n));
        folder.erase(folder.find_last_of('/'));
        for (const std::string& candidate : {folder + "/slimdoc-davodid", folder + "/../app/slimdoc-davodid"})
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
    }
    return SLDC_DEFAULT_APPLICATION_PATH;
}

FinderSync::FinderSync(IPCClientManager::Timing timing)
    : m_timing(timing), m_ipcClientManager(std::make_unique<IPCClientManager>(timing))
{
    m_ipcClientManager->startClient();
    m_mountPointsObservingService.updateMountPoints();
    m_mountPointsObservingService.start();
}

// Clears the fast optimisation flag that perform may have set. An instance built just to show a
// menu would clear it too, which is why contextMenuForUrls is static and uses its own folder list.
FinderSync::~FinderSync()
{
    m_ipcClientManager->stopClient();
    m_mountPointsObservingService.stop();
    sda::FastOptimizationEnablingService::enableFastOptimization(false);
}

std::optional<FinderMenu> FinderSync::menuForUrls(const QStringList& paths) const
{
    // One path outside the monitored folders is enough to withhold the whole menu.
    for (const QString& path : paths)
        if (!m_mountPointsObservingService.isMonitored(path))
            return std::nullopt;
    return m_menuBuilder.menuForUrls(paths);
}

std::optional<FinderMenu> FinderSync::contextMenuForUrls(const QStringList& paths)
{
    MountPointsObservingService folders;
    folders.updateMountPoints();
    for (const QString& path : paths)
        if (!folders.isMonitored(path))
            return std::nullopt;
    return MenuBuilder().menuForUrls(paths);
}

FinderSync::Outcome FinderSync::perform(FinderCommand command, const QStringList& paths)
{
    const sda::PathDictionary selection = sda::LinkClientConnection::pathDictionaryForPaths(paths);
    // The first attempt of the client may still be under way; let it end before deciding.
    m_ipcClientManager->tryConnectToServer(true);
    if (m_ipcClientManager->isConnected()) {
        bool sent = false;
        m_ipcClientManager->withServer(
            [&](IPCServerProxy& server) { sent = sendCommand(server, command, selection, false); });
        return sent ? Outcome::Sent : Outcome::Refused;
    }

    // Shared with the block, which may still be held by the client after this method has given up
    // waiting; a promise on the stack would be gone by then.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    // Must be set before the application starts, so that a link that comes up early finds the
    // command waiting. The selection is captured by value for the same reason as the promise.
    m_ipcClientManager->setOnConnectBlock([done, command, selection](IPCServerProxy& server) {
        done->set_value(sendCommand(server, command, selection, true));
    });
    // True for the commands that optimise at once; adding and viewing details leave the flag as it
    // is. Both flags are set before the launch so that the new process can see them.
    const bool fast = command != FinderCommand::Add && command != FinderCommand::ViewDetails;
    if (fast)
        sda::FastOptimizationEnablingService::enableFastOptimization(true);
    if (command == FinderCommand::ViewDetails)
        sda::FastOptimizationEnablingService::setExtensionLaunchSuppressMainWindow(true);
    sda::TerminalCommand::Options options;
    options.newSession = true;
    // The answer is not used: an application that does not come up never connects.
    sda::TerminalCommand::runCommand({applicationPath()}, options);
    // Gives the new process half a second to come up before the first attempt to connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    m_ipcClientManager->tryConnectToServer();
    // The waiting command runs only when the link comes up within the window; a little more
    // lets an attempt that started in time finish.
    if (result.wait_for(m_timing.onConnectWindow + m_timing.connectInterval) != std::future_status::ready)
        return Outcome::NotReached;
    // False here means that the link came up but the call was not accepted, unlike NotReached,
    // where the block did not report in time.
    return result.get() ? Outcome::SentAfterStart : Outcome::Refused;
}

} // namespace sdfinder
