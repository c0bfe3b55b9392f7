// What the application offers the commands of the file-manager extension: the delegate entry
// that decides when a command's block runs, the main queue, and the work the blocks do. The
// application delegate implements it; tests answer it themselves.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace sda {

class SettingsModel;

// Command numbers of the delegate entry.
enum ExtensionCommand : uint64_t {
    ExtensionCommandNone = 0,
    ExtensionCommandAdd = 1,
    ExtensionCommandOptimize = 2,
    ExtensionCommandViewDetails = 3,
};

class ExtensionCommandHost {
public:
    virtual ~ExtensionCommandHost() = default;

    // Runs the step later on the main thread (the commands arrive on the link's thread).
    virtual void postToMainQueue(std::function<void()> step) = 0;
    // The delegate entry: runs the block now or when start-up has gone far enough.
    virtual void performCommand(ExtensionCommand command, std::function<void()> block, bool isExtension) = 0;
    // The application was started again without files while it runs: shows what the state
    // calls for; answers whether the standard showing should follow.
    virtual bool applicationShouldHandleReopen() = 0;

    // The blocks' work, on the main thread. Paths are those the bookmarks resolved to.
    virtual void addFilesAndShowMainWindow(const QStringList& paths) = 0;
    virtual bool addURLsForFastOptimization(const QStringList& paths, bool mailAfterFinish) = 0;
    virtual bool addURLsForFastOptimizationAndZip(const QStringList& paths) = 0;
    virtual bool createOptimizedCopies(const QStringList& paths, const SettingsModel& settings) = 0;
    virtual bool backupAndReplaceOriginals(const QStringList& paths, const SettingsModel& settings) = 0;
    virtual bool replaceOriginals(const QStringList& paths, const SettingsModel& settings) = 0;
    // The window that asks for the profile and the destination first.
    virtual void openFinderCommandWindow(const QStringList& paths, const SettingsModel& settings) = 0;
    virtual void openDetailsWindow(const QString& path) = 0;
};

} // namespace sda
