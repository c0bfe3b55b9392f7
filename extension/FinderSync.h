// The extension object: builds the context menu for the selected items, keeps the link to the
// application and turns each menu command into a call on it, starting the application first
// (with launch flags saying why) when the link is down.
#pragma once

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FinderMenu.h"
#include "IPCClientManager.h"
#include "MenuBuilder.h"
#include "MountPointsObservingService.h"

namespace sdfinder {

class FinderSync {
public:
    // The application's executable: the settings key SLDC_APPLICATION, else the one beside this
    // program (or in the build tree's app folder), else the installed one.
    static std::string applicationPath();

    explicit FinderSync(IPCClientManager::Timing timing = {});
    ~FinderSync();

    // Nothing when an item lies outside the served folders or is not supported.
    std::optional<FinderMenu> menuForUrls(const QStringList& paths) const;
    // The same for a menu shown once, without a link or a watch: the file manager asks on every
    // click, and such a look must leave the launch flags alone.
    static std::optional<FinderMenu> contextMenuForUrls(const QStringList& paths);

    enum class Outcome { Sent, SentAfterStart, NotReached, Refused };
    // Carries out the command for the items and waits until it was sent or could not be.
    Outcome perform(FinderCommand command, const QStringList& paths);

    IPCClientManager& client() { return *m_ipcClientManager; }
    MountPointsObservingService& mountPoints() { return m_mountPointsObservingService; }

private:
    IPCClientManager::Timing m_timing;
    MenuBuilder m_menuBuilder;
    std::unique_ptr<IPCClientManager> m_ipcClientManager;
    MountPointsObservingService m_mountPointsObservingService;
};

} // namespace sdfinder
