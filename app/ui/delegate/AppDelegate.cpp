/*
 * Runs start-up in two halves and then receives file-manager commands, language choices and
 * requests from the About and result windows. applicationDidFinishLaunching queues
 * internalLaunching, which starts the command server, hands over files held back so far and shows
 * the main window unless a launch flag keeps it hidden. Commands enter through performCommand,
 * which runs their block at once or parks it for runProcessing. The launch flag and the first
 * command received decide which windows appear. Windows opened for commands stay in
 * m_windowControllers until they close.
 */
#include "delegate/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QToolBar>
#include <QMetaObject>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <utility>

#include "alerts/AlertPresenter.h"
#include "alerts/Localized.h"
#include "alerts/WindowUtils.h"
#include "delegate/Localizations.h"
#include "fast/FastOptimizationService.h"
#include "link/IPCServerManager.h"
#include "link/LaunchFlags.h"
#include "main/MainWindow.h"
#include "main/WindowHooks.h"
#include "settings/Migration.h"
#include "settings/UserDefaults.h"
#include "ui/about/ApplicationTitleProvider.h"
#include "views/ResultView.h"

namespace sda {

namespace {
AppDelegate* g_sharedDelegate = nullptr;
}

AppDelegate::AppDelegate(MainWindow* mainWindow) : m_mainWindow(mainWindow)
{
    // The first delegate stays the shared one; a later one neither replaces it nor clears it when
    // destroyed.
    if (!g_sharedDelegate)
        g_sharedDelegate = this;
    if (m_mainWindow)
        m_languageMenu = m_mainWindow->languagesMenu();
    // A detached process survives the end of this one, which a relaunch depends on.
    launchNewInstance = [](const QString& executable, const QStringList& arguments) {
        return QProcess::startDetached(executable, arguments);
    };
    // Queued, so the handler that asked for the end can return before the event loop quits.
    terminate = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
}

AppDelegate::~AppDelegate()
{
    if (g_sharedDelegate == this)
        g_sharedDelegate = nullptr;
    // Each window leaves the set as it goes, so the loop walks a copy.
    const QSet<QWidget*> windows = std::exchange(m_windowControllers, {});
    for (QWidget* window : windows)
        delete window;
    // The delegate is taken away first so that the dying window cannot call back into this
    // half-destroyed object. The title provider is a member and therefore outlives the window.
    if (m_aboutWindowController) {
        m_aboutWindowController->setDelegate(nullptr);
        delete m_aboutWindowController;
    }
}

// Returns nullptr, after printing, while no delegate exists, so early callers have to check the
// result.
AppDelegate* AppDelegate::sharedAppDelegate()
{
    if (!g_sharedDelegate)
        std::fprintf(stderr, "ASSERTION FAILED Class of app delegate should be AppDelegate instead none\n");
    return g_sharedDelegate;
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    m_arguments = arguments;
    for (const QString& argument : arguments)
        if (argument == QLatin1String(kFocusedRelaunchArgument) && m_mainWindow)
            m_mainWindow->activateWindow();
    // Comes before the languages menu, which reads the current language from the same defaults.
    migrateToCurrentVersion();
    setupLanguagesMenu();
    // Both flags are for this one start.
    m_applicationLaunchedByFastOptimization = FastOptimizationEnablingService::isFastOptimizationEnabled();
    FastOptimizationEnablingService::enableFastOptimization(false);
    m_applicationSuppressesMainWindowForExtensionLaunch =
        FastOptimizationEnablingService::isExtensionLaunchSuppressMainWindow();
    FastOptimizationEnablingService::setExtensionLaunchSuppressMainWindow(false);
    m_applicationDidLaunch = false;
    // Until that second half has run, addURLs sees m_applicationDidLaunch as false and collects
    // paths instead of passing them on.
    QTimer::singleShot(0, this, [this] { internalLaunching(); });
}

void AppDelegate::internalLaunching()
{
    IPCServerManager& server = IPCServerManager::sharedInstance();
    // The host is set before the server starts, so a command that arrives immediately has a
    // receiver.
    server.setCommandHost(this);
    server.startServer();
    // There is no extension to enable on this desktop: the file managers find their menus.
    if (m_applicationLaunchedByFastOptimization)
        server.waitIncommingConnectionWithTimeout(extensionWaitSeconds);
    if (!m_titleProvider)
        m_titleProvider = std::make_unique<ApplicationTitleProvider>();
    if (m_aboutWindowController)
        m_aboutWindowController->setTitleProvider(m_titleProvider.get());
    if (m_mainWindow && m_hasHeldBackFiles)
        m_mainWindow->addFilesWithPaths(m_arrayOfURLsToAddAfterLaunch);
    // Held-back files override both launch flags: started for fast optimisation with no files, the
    // main window stays hidden; with one file waiting it is shown. Without either flag it is shown
    // in any case.
    const bool heldBack = m_hasHeldBackFiles && !m_arrayOfURLsToAddAfterLaunch.isEmpty();
    if (!((m_applicationLaunchedByFastOptimization || m_applicationSuppressesMainWindowForExtensionLaunch) &&
          !heldBack))
        showMainWindow();
    m_arrayOfURLsToAddAfterLaunch.clear();
    m_hasHeldBackFiles = false;
    startFastOptimizationService();
    // From here on addURLs goes straight to the main window.
    m_applicationDidLaunch = true;
}

void AppDelegate::addURLs(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (!m_applicationDidLaunch) {
        m_arrayOfURLsToAddAfterLaunch += paths;
        m_hasHeldBackFiles = true;
        return;
    }
    if (!m_mainWindow)
        return;
    m_mainWindow->addFilesWithPaths(paths);
    showMainWindow();
}

void AppDelegate::applicationWillTerminate()
{
    IPCServerManager::sharedInstance().stopServer();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    // When the first command was to optimise, the user has not asked for the main window, so an
    // open command or failure window is preferred below. The same holds while launching is
    // unfinished, but then nothing is shown if there is no such window.
    if (m_applicationDidLaunch && m_firstFastOptimizationCommand != ExtensionCommandOptimize) {
        reopenMainWindow();
        return false;
    }
    if (!m_windowControllers.isEmpty()) {
        // A QSet has no fixed order, so with several windows open it may be any one of them.
        QWidget* any = *m_windowControllers.begin();
        any->show();
        any->raise();
        any->activateWindow();
        return false;
    }
    // Started for an optimise command and no window of its own left: a start from a launcher
    // has nothing but the main window to reach the application by.
    if (m_applicationDidLaunch)
        reopenMainWindow();
    return false;
}

void AppDelegate::reopenMainWindow()
{
    if (!m_mainWindow)
        return;
    // A minimised window counts as not shown; one that is shown comes to the front, as
    // starting an application that runs brings it forward.
    if (m_mainWindow->isMinimized())
        m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    showMainWindow();
}

void AppDelegate::migrateToCurrentVersion()
{
    if (!m_migrationService)
        m_migrationService = std::make_unique<MigrationService>(UserDefaults::standard());
    // The service is kept but the stages are added on each call, so one call per launch keeps each
    // stage in it once.
    m_migrationService->addStage(std::make_unique<PreferencesMigrationStage>());
    m_migrationService->addStage(std::make_unique<SettingsMigrationStage>(UserDefaults::standard()));
    m_migrationService->migrate();
}

void AppDelegate::setupLanguagesMenu()
{
    QMenu* menu = m_languageMenu;
    if (!menu)
        return;
    // Clearing deletes the old actions that the menu owns, along with their connections. The
    // mapping must go too, since its keys are positions in the menu.
    menu->clear();
    m_menuItemIndexToLocaleIdMapping.clear();
    const QStringList ordered =
        Localizations::orderedLocalizations(Localizations::localizations(), Localizations::systemPreferredLanguages());
    const QString current = Localizations::currentLocalization(UserDefaults::standard());
    for (const QString& identifier : ordered) {
        const QString title = Localizations::displayName(identifier);
        if (title.isEmpty())
            continue;
        QAction* item = menu->addAction(title);
        item->setCheckable(true);
        item->setChecked(identifier == current);
        connect(item, &QAction::triggered, this, [this, item] {
            // The menu flips a checkable item before telling; the handler decides its state.
            item->setChecked(!item->isChecked());
            languageMenuItemDidClicked(item);
        });
        // The key is the action's real position, not the loop count, because languages without a
        // name are skipped: with three identifiers and the second unnamed, the first gets 0 and
        // the third gets 1.
        m_menuItemIndexToLocaleIdMapping.insert(int(menu->actions().size()) - 1, identifier);
    }
    // Checked before each opening, as the window that is active may have changed.
    disconnect(menu, &QMenu::aboutToShow, this, nullptr);
    // Setup can run again on the same menu; with the earlier connection dropped, the check runs
    // once per opening.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* item : menu->actions())
            item->setEnabled(validateMenuItem(item));
    });
}

bool AppDelegate::validateMenuItem(QAction* item) const
{
    // Items that do not belong to the languages menu are not judged here and stay enabled.
    if (!m_languageMenu || !item || !m_languageMenu->actions().contains(item))
        return true;
    return m_mainWindow && m_mainWindow->isWindowLoaded() && m_mainWindow->isActiveWindow();
}

void AppDelegate::languageMenuItemDidClicked(QAction* item)
{
    if (!m_languageMenu || !item)
        return;
    const QList<QAction*> items = m_languageMenu->actions();
    const int index = int(items.indexOf(item));
    if (index < 0)
        return;
    // Expects the check mark as it was before the click, which the menu's handler restores.
    // Choosing the language already in use therefore keeps its mark and stops before the restart
    // question.
    const bool wasOn = item->isChecked();
    for (QAction* other : items)
        if (other != item)
            other->setChecked(false);
    item->setChecked(true);
    if (wasOn)
        return;
    const auto found = m_menuItemIndexToLocaleIdMapping.constFind(index);
    if (found != m_menuItemIndexToLocaleIdMapping.constEnd())
        setLocalizationWithId(found.value());
}

void AppDelegate::setLocalizationWithId(const QString& identifier)
{
    if (identifier.isEmpty())
        return;
    UserDefaults& defaults = UserDefaults::standard();
    // Stored as a list with one entry and synchronised before the question, so a new instance can
    // read it and the choice is kept even after "NO".
    defaults.setObject(QString::fromLatin1(kAppleLanguagesKey), QVariantList{identifier});
    defaults.synchronize();

    AlertSpec alert;
    alert.style = AlertSpec::Informational;
    alert.iconName = QStringLiteral("question_icon");
    alert.message =
        localized("Language settings will be applied after restarting. Do you want to restart application now?",
                  "ApplicationDelegate");
    alert.buttons = {localized("NO", "ApplicationDelegate"), localized("YES", "ApplicationDelegate")};
    QWidget* keyWindow = QApplication::activeWindow();
    if (!keyWindow)
        keyWindow = m_mainWindow;
    // The result is the button's position in the list above: 0 is NO, 1 is YES. A change of the
    // button order must change this number too.
    if (AlertPresenter::current().runModal(alert, keyWindow) != 1)
        return;
    const QString executable = m_arguments.isEmpty() ? QString() : m_arguments.first();
    // The executable is split off and the rest passed on: a start as "app a.pdf" is repeated with
    // a.pdf and the focus argument. An empty list is fine, as mid(1) then gives an empty list.
    QStringList arguments = m_arguments.mid(1);
    arguments << QString::fromLatin1(kFocusedRelaunchArgument);
    if (!executable.isEmpty() && launchNewInstance && !launchNewInstance(executable, arguments))
        std::fprintf(stderr, "Error: could not start %s again\n", qPrintable(executable));
    if (terminate)
        terminate();
}

void AppDelegate::orderFrontApplicationAboutPanel()
{
    // The QPointer turns null if the window is deleted elsewhere, and the next request makes a new
    // one.
    if (!m_aboutWindowController) {
        m_aboutWindowController = new AboutWindowController;
        if (m_titleProvider)
            m_aboutWindowController->setTitleProvider(m_titleProvider.get());
    }
    m_aboutWindowController->setDelegate(this);
    // Sized before centring, because centring works from the current frame size.
    m_aboutWindowController->adjustSize();
    if (m_mainWindow)
        centerWindowOn(m_aboutWindowController, m_mainWindow);
    m_aboutWindowController->show();
    m_aboutWindowController->raise();
    m_aboutWindowController->activateWindow();
}

void AppDelegate::aboutWindowControllerDidFinish(AboutWindowController* sender)
{
    // Finishing with the About window resumes whatever waits: a parked command block, held-back
    // files and then the main window or the service.
    if (sender && sender == m_aboutWindowController)
        runProcessing();
}

void AppDelegate::showMainWindow()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void AppDelegate::performCommand(ExtensionCommand command, std::function<void()> block, bool isExtension)
{
    // Recorded before the test below, which depends on it: in an application launched for fast
    // optimisation, a first optimise command already makes isApplicationCompletelyStarted true, so
    // its block runs at once.
    onReceiveFastOptimizationCommand(command);
    bool ranAtOnce = false;
    if (isExtension) {
        m_applicationLaunchedByFastOptimization = true;
    } else if (command == ExtensionCommandOptimize && isApplicationCompletelyStarted()) {
        // On this path runProcessing is skipped, so optimising does not bring up the main window.
        block();
        ranAtOnce = true;
    }
    if (!ranAtOnce) {
        m_commandBlock = std::move(block);
        runProcessing();
    }
    // The delay lets windows opened by the block appear before they are raised. The timer hangs on
    // the application and captures nothing, so it does not need this delegate to be alive.
    QTimer::singleShot(100, qApp, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->raise();
    });
}

bool AppDelegate::isApplicationCompletelyStarted() const
{
    if (!m_applicationLaunchedByFastOptimization)
        return true;
    // After a launch for fast optimisation, start-up counts as complete only once a command has
    // arrived.
    return m_firstFastOptimizationCommand != ExtensionCommandNone;
}

void AppDelegate::onReceiveFastOptimizationCommand(ExtensionCommand command)
{
    // Only the first command is kept, as it tells what the application was started for; later ones
    // leave it alone.
    if (m_firstFastOptimizationCommand == ExtensionCommandNone)
        m_firstFastOptimizationCommand = command;
}

void AppDelegate::runProcessing()
{
    m_applicationDidLaunch = true;
    if (m_commandBlock) {
        // Moved out and cleared before the call, so a block that leads back into runProcessing is
        // not run twice. The explicit nullptr is needed because a moved-from std::function has an
        // unspecified value.
        std::function<void()> block = std::move(m_commandBlock);
        m_commandBlock = nullptr;
        block();
    }
    // This may run before internalLaunching gets to the files; clearing list and flag here keeps
    // them from being added a second time.
    if (m_hasHeldBackFiles) {
        if (!m_arrayOfURLsToAddAfterLaunch.isEmpty() && m_mainWindow)
            m_mainWindow->addFilesWithPaths(m_arrayOfURLsToAddAfterLaunch);
        m_arrayOfURLsToAddAfterLaunch.clear();
        m_hasHeldBackFiles = false;
    }
    // A normal launch ends with the main window. A fast-optimisation launch gets the service
    // instead, except when its first command was to view details, where neither happens here.
    if (!m_applicationLaunchedByFastOptimization)
        showMainWindow();
    else if (m_firstFastOptimizationCommand != ExtensionCommandViewDetails)
        startFastOptimizationService();
}

void AppDelegate::startFastOptimizationService()
{
    FastOptimizationService& service = FastOptimizationService::sharedService();
    // Reached from both start-up and runProcessing, so start() can be called repeatedly. The
    // callback is replaced each time, not added, so a failure opens one window.
    service.start();
    service.onOptimizationFailedBlock = [this](const OutputFilesList& results) { showFailedResults(results); };
}

void AppDelegate::showFailedResults(const OutputFilesList& results)
{
    auto* window = new QMainWindow;
    window->setObjectName("failedResultsWindow");
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* view = new ResultView(UserDefaults::standard(), ResultView::FastOptimization);
    view->setOutputFiles(results);
    view->setDelegate(this);
    window->setCentralWidget(view);
    // The content keeps its 400 x 400 points; the toolbar comes on top of it.
    int toolbarHeight = 0;
    if (QToolBar* bar = view->toolbar()) {
        window->addToolBar(Qt::TopToolBarArea, bar);
        toolbarHeight = bar->sizeHint().height();
    }
    // A toolbar 36 high gives a window of 400 x 436.
    window->resize(400, 400 + toolbarHeight);
    m_windowControllers.insert(window);
    // The window deletes itself on closing, and this takes its pointer out of the set, so neither
    // the destructor nor a reopen touches a dead window.
    connect(window, &QObject::destroyed, this, [this, window] { m_windowControllers.remove(window); });
    // The view is told before the window is shown and again, with viewDidAppear, once it is; keep
    // the showing between the two calls.
    view->viewWillAppear();
    // A start for a file-manager command may never have placed the main window.
    if (m_mainWindow && m_mainWindow->isVisible()) {
        setCenterWithWindow(window, m_mainWindow);
    } else {
        centerWindowOnScreen(window);
        bringToFront(window);
    }
    window->setWindowTitle(ApplicationTitleProvider().applicationTitleWithMode());
    view->viewDidAppear();
}

QWidget* AppDelegate::failureWindowOf(const ResultView* view) const
{
    QWidget* window = view ? view->window() : nullptr;
    // Only windows in the set count, so a view hosted elsewhere, or a null one, yields nullptr and
    // its requests are ignored.
    return window && m_windowControllers.contains(window) ? window : nullptr;
}

void AppDelegate::resultViewCloseRequest(ResultView* sender)
{
    if (QWidget* window = failureWindowOf(sender))
        window->close();
}

void AppDelegate::resultViewRestartRequest(ResultView*) { }

void AppDelegate::resultViewViewDetailsRequest(ResultView* sender, const std::optional<QString>& path)
{
    if (QWidget* window = failureWindowOf(sender))
        showDetailsWindowCenteredOn(path, window);
}

void AppDelegate::postToMainQueue(std::function<void()> step)
{
    // The step runs on this object's thread in a later pass of the event loop, even when posted
    // from that same thread, and is dropped if the delegate is destroyed first.
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void AppDelegate::addFilesAndShowMainWindow(const QStringList& paths)
{
    if (!m_mainWindow)
        return;
    // An empty list still brings the window up.
    if (!paths.isEmpty())
        m_mainWindow->addFilesWithPaths(paths);
    showMainWindow();
}

bool AppDelegate::addURLsForFastOptimization(const QStringList& paths, bool mailAfterFinish)
{
    return FastOptimizationService::sharedService().addURLsForFastOptimization(paths, mailAfterFinish);
}

bool AppDelegate::addURLsForFastOptimizationAndZip(const QStringList& paths)
{
    return FastOptimizationService::sharedService().addURLsForFastOptimizationAndZip(paths);
}

bool AppDelegate::createOptimizedCopies(const QStringList& paths, const SettingsModel& settings)
{
    return FastOptimizationService::sharedService().createOptimizedCopiesForURLs(paths, settings);
}

bool AppDelegate::backupAndReplaceOriginals(const QStringList& paths, const SettingsModel& settings)
{
    return FastOptimizationService::sharedService().backupAndReplaceOriginalsForURLs(paths, settings);
}

bool AppDelegate::replaceOriginals(const QStringList& paths, const SettingsModel& settings)
{
    return FastOptimizationService::sharedService().replaceOriginalsForURLs(paths, settings);
}

void AppDelegate::openFinderCommandWindow(const QStringList& paths, const SettingsModel& settings)
{
    auto* window = new CreateOptimizedCopyWindow(settings);
    // This window is not set here to delete itself on closing; windowShouldClose takes it out of
    // the set and disposes of it.
    m_windowControllers.insert(window);
    window->setActionDelegate(this);
    window->setUrls(paths);
    window->adjustSize();
    if (QScreen* screen = window->screen()) {
        const QRect area = screen->geometry();
        // The size must be final by now: a window of 400 x 300 on a 1920 x 1080 screen goes to
        // 760, 390.
        window->move(int((area.width() - window->width()) * 0.5), int((area.height() - window->height()) * 0.5));
    }
    window->show();
    window->raise();
}

bool AppDelegate::windowShouldClose(CreateOptimizedCopyWindow* sender)
{
    // Makes a repeated call harmless: once the window has left the set, nothing is released twice.
    if (!m_windowControllers.contains(sender))
        return true;
    sender->setActionDelegate(nullptr);
    m_windowControllers.remove(sender);
    // Deferred, because the window may still be running the code that called this.
    sender->deleteLater();
    return true;
}

void AppDelegate::optimize(CreateOptimizedCopyWindow* sender, const SettingsModel& settings, const QStringList& urls)
{
    FastOptimizationService& service = FastOptimizationService::sharedService();
    // Modes 0 and 1 back up and replace, 2 and 3 write copies, 4 replaces without a backup. Any
    // other value starts no job, yet the window closes all the same.
    switch (settings.saveFilesMode) {
    case 0:
    case 1:
        service.backupAndReplaceOriginalsForURLs(urls, settings);
        break;
    case 2:
    case 3:
        service.createOptimizedCopiesForURLs(urls, settings);
        break;
    case 4:
        service.replaceOriginalsForURLs(urls, settings);
        break;
    default:
        break;
    }
    sender->close();
    // Called directly as well, so the window is released even if close() did not lead here; if it
    // did, the membership test returns early.
    windowShouldClose(sender);
}

void AppDelegate::openDetailsWindow(const QString& path)
{
    if (!m_mainWindow)
        return;
    // The main window is shown first so that the details have a visible window to open from.
    showMainWindow();
    m_mainWindow->mainViewViewDetailsRequest(m_mainWindow->mainView(), path);
}

} // namespace sda
