// The application's composition root for the file-manager side: start-up order (launch flags,
// the extension link, the wait for the extension, files to open, the main window, the fast
// optimisation service), the entry of the extension's commands, and the windows it keeps for them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "fast/CreateOptimizedCopyWindow.h"
#include "link/ExtensionCommandHost.h"

class QWidget;

namespace sda {

class MainWindow;
class OutputFilesList;

class AppDelegate : public QObject, public ExtensionCommandHost, public OptimizedCopyWindowDelegate {
    Q_OBJECT
public:
    // The argument of a relaunch that brings the new instance to the front.
    static constexpr const char* kFocusedRelaunchArgument = "SDAFocusedRelauchMod";

    explicit AppDelegate(MainWindow* mainWindow);
    ~AppDelegate() override;
    static AppDelegate* sharedAppDelegate();

    // First half of start-up: activation on relaunch, the launch flags read and cleared; the
    // second half runs on the next pass of the event loop.
    void applicationDidFinishLaunching(const QStringList& arguments);
    void internalLaunching();
    // Files to open: added at once after launching, held back before.
    void addURLs(const QStringList& paths);
    void applicationWillTerminate();
    // A second activation of the application (its icon clicked again).
    void applicationShouldHandleReopen();

    // The extension-command entry.
    void performCommand(ExtensionCommand command, std::function<void()> block, bool isExtension) override;
    bool isApplicationCompletelyStarted() const;
    void onReceiveFastOptimizationCommand(ExtensionCommand command);
    void runProcessing();
    void startFastOptimizationService();

    // ExtensionCommandHost.
    void postToMainQueue(std::function<void()> step) override;
    void addFilesAndShowMainWindow(const QStringList& paths) override;
    bool addURLsForFastOptimization(const QStringList& paths, bool mailAfterFinish) override;
    bool addURLsForFastOptimizationAndZip(const QStringList& paths) override;
    bool createOptimizedCopies(const QStringList& paths, const SettingsModel& settings) override;
    bool backupAndReplaceOriginals(const QStringList& paths, const SettingsModel& settings) override;
    bool replaceOriginals(const QStringList& paths, const SettingsModel& settings) override;
    void openFinderCommandWindow(const QStringList& paths, const SettingsModel& settings) override;
    void openDetailsWindow(const QString& path) override;

    // As action delegate of the file manager's command window.
    bool windowShouldClose(CreateOptimizedCopyWindow* sender) override;
    void optimize(CreateOptimizedCopyWindow* sender, const SettingsModel& settings, const QStringList& urls) override;

    bool applicationDidLaunch() const { return m_applicationDidLaunch; }
    bool applicationLaunchedByFastOptimization() const { return m_applicationLaunchedByFastOptimization; }
    bool applicationSuppressesMainWindowForExtensionLaunch() const
    {
        return m_applicationSuppressesMainWindowForExtensionLaunch;
    }
    uint64_t firstFastOptimizationCommand() const { return m_firstFastOptimizationCommand; }
    // Extra windows kept alive while open (command windows and failure windows of file-manager jobs).
    const QSet<QWidget*>& windowControllers() const { return m_windowControllers; }
    // How long start-up waits for the extension that started the application (seconds).
    double extensionWaitSeconds = 5.0;

private:
    void showMainWindow();
    void showFailedResults(const OutputFilesList& results);

    MainWindow* m_mainWindow;
    bool m_applicationDidLaunch = false;
    bool m_applicationLaunchedByFastOptimization = false;
    bool m_applicationSuppressesMainWindowForExtensionLaunch = false;
    bool m_hasHeldBackFiles = false;
    QStringList m_arrayOfURLsToAddAfterLaunch;
    uint64_t m_firstFastOptimizationCommand = ExtensionCommandNone;
    std::function<void()> m_commandBlock;
    QSet<QWidget*> m_windowControllers;
};

} // namespace sda
