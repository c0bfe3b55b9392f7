// The application's composition root: start-up order (migration, the languages menu, launch
// flags, the extension link, the wait for the extension, files to open, the main window, the
// fast optimisation service), the interface language and its relaunch, the About window, the
// entry of the extension's commands, and the windows it keeps for them.
#pragma once

#include <QMap>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "fast/CreateOptimizedCopyWindow.h"
#include "link/ExtensionCommandHost.h"
#include "ui/about/AboutWindowController.h"
#include "views/ResultView.h"

class QAction;
class QWidget;

namespace sda {

class ApplicationTitleProvider;
class MainWindow;
class MigrationService;
class OutputFilesList;

class AppDelegate : public QObject,
                    public ExtensionCommandHost,
                    public OptimizedCopyWindowDelegate,
                    public AboutWindowControllerDelegate,
                    public ResultViewDelegate {
    Q_OBJECT
public:
    // The argument of a relaunch that brings the new instance to the front.
    static constexpr const char* kFocusedRelaunchArgument = "SDAFocusedRelauchMod";

    explicit AppDelegate(MainWindow* mainWindow);
    ~AppDelegate() override;
    static AppDelegate* sharedAppDelegate();

    // First half of start-up: activation on relaunch, migration, the languages menu, the launch
    // flags read and cleared; the second half runs on the next pass of the event loop. The
    // arguments are the process's (the executable first); a relaunch passes them on.
    void applicationDidFinishLaunching(const QStringList& arguments);
    void internalLaunching();
    // Files to open: added at once after launching, held back before.
    void addURLs(const QStringList& paths);
    void applicationWillTerminate();
    // A second activation of the application (a start without files while it runs). Answers
    // false: the delegate does its own showing.
    bool applicationShouldHandleReopen() override;
    // Brings earlier versions' data over once per launch, before the settings are first read.
    void migrateToCurrentVersion();

    // The languages submenu (the main window's, unless set otherwise); rebuilt by setup.
    void setLanguageMenu(QMenu* menu) { m_languageMenu = menu; }
    QMenu* languageMenu() const { return m_languageMenu; }
    void setupLanguagesMenu();
    // Items of the languages menu are enabled only while the loaded main window is the active one.
    bool validateMenuItem(QAction* item) const;
    void languageMenuItemDidClicked(QAction* item);
    // Stores the choice and offers to restart; "YES" starts a new instance and ends this one.
    void setLocalizationWithId(const QString& identifier);
    const QMap<int, QString>& menuItemIndexToLocaleIdMapping() const { return m_menuItemIndexToLocaleIdMapping; }
    // Starts the application's executable as a new process with the arguments; false when it
    // could not be started. Tests put their own in place.
    std::function<bool(const QString& executable, const QStringList& arguments)> launchNewInstance;
    // Ends the application (after a relaunch was asked for).
    std::function<void()> terminate;

    // The About window, made on first use, with this delegate as its delegate.
    void orderFrontApplicationAboutPanel();
    AboutWindowController* aboutWindowController() const { return m_aboutWindowController; }
    void aboutWindowControllerDidFinish(AboutWindowController* sender) override;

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

    // As delegate of the result views in the failure windows of file-manager jobs: Quit closes
    // the window, details open over it; there is nothing to go back to.
    void resultViewCloseRequest(ResultView* sender) override;
    void resultViewRestartRequest(ResultView* sender) override;
    void resultViewViewDetailsRequest(ResultView* sender, const std::optional<QString>& path) override;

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
    void reopenMainWindow();
    // The failed files of a file-manager job, in a window of their own.
    void showFailedResults(const OutputFilesList& results);
    // The failure window that holds the view, or nullptr when the view is not in one.
    QWidget* failureWindowOf(const ResultView* view) const;

    MainWindow* m_mainWindow;
    QStringList m_arguments;
    QPointer<QMenu> m_languageMenu;
    QMap<int, QString> m_menuItemIndexToLocaleIdMapping;
    std::unique_ptr<MigrationService> m_migrationService;
    std::unique_ptr<ApplicationTitleProvider> m_titleProvider;
    QPointer<AboutWindowController> m_aboutWindowController;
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
