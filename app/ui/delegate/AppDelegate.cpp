#include "delegate/AppDelegate.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QMetaObject>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "alerts/WindowUtils.h"
#include "fast/FastOptimizationService.h"
#include "link/IPCServerManager.h"
#include "link/LaunchFlags.h"
#include "main/MainWindow.h"
#include "settings/UserDefaults.h"
#include "views/ResultView.h"

namespace sda {

namespace {
AppDelegate* g_sharedDelegate = nullptr;
}

AppDelegate::AppDelegate(MainWindow* mainWindow) : m_mainWindow(mainWindow)
{
    if (!g_sharedDelegate)
        g_sharedDelegate = this;
}

AppDelegate::~AppDelegate()
{
    if (g_sharedDelegate == this)
        g_sharedDelegate = nullptr;
    for (QWidget* window : m_windowControllers)
        delete window;
}

AppDelegate* AppDelegate::sharedAppDelegate()
{
    if (!g_sharedDelegate)
        std::fprintf(stderr, "ASSERTION FAILED Class of app delegate should be AppDelegate instead none\n");
    return g_sharedDelegate;
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (argument == QLatin1String(kFocusedRelaunchArgument) && m_mainWindow)
            m_mainWindow->activateWindow();
    // Both flags are for this one start.
    m_applicationLaunchedByFastOptimization = FastOptimizationEnablingService::isFastOptimizationEnabled();
    FastOptimizationEnablingService::enableFastOptimization(false);
    m_applicationSuppressesMainWindowForExtensionLaunch =
        FastOptimizationEnablingService::isExtensionLaunchSuppressMainWindow();
    FastOptimizationEnablingService::setExtensionLaunchSuppressMainWindow(false);
    m_applicationDidLaunch = false;
    QTimer::singleShot(0, this, [this] { internalLaunching(); });
}

void AppDelegate::internalLaunching()
{
    IPCServerManager& server = IPCServerManager::sharedInstance();
    server.setCommandHost(this);
    server.startServer();
    // There is no extension to enable on this desktop: the file managers find their menus.
    if (m_applicationLaunchedByFastOptimization)
        server.waitIncommingConnectionWithTimeout(extensionWaitSeconds);
    if (m_mainWindow && m_hasHeldBackFiles)
        m_mainWindow->addFilesWithPaths(m_arrayOfURLsToAddAfterLaunch);
    const bool heldBack = m_hasHeldBackFiles && !m_arrayOfURLsToAddAfterLaunch.isEmpty();
    if (!((m_applicationLaunchedByFastOptimization || m_applicationSuppressesMainWindowForExtensionLaunch) &&
          !heldBack))
        showMainWindow();
    m_arrayOfURLsToAddAfterLaunch.clear();
    m_hasHeldBackFiles = false;
    startFastOptimizationService();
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

void AppDelegate::applicationShouldHandleReopen()
{
    if (m_applicationDidLaunch && m_firstFastOptimizationCommand != ExtensionCommandOptimize) {
        if (m_mainWindow && !m_mainWindow->isVisible())
            showMainWindow();
        return;
    }
    if (!m_windowControllers.isEmpty()) {
        QWidget* any = *m_windowControllers.begin();
        any->show();
        any->raise();
    }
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
    onReceiveFastOptimizationCommand(command);
    bool ranAtOnce = false;
    if (isExtension) {
        m_applicationLaunchedByFastOptimization = true;
    } else if (command == ExtensionCommandOptimize && isApplicationCompletelyStarted()) {
        block();
        ranAtOnce = true;
    }
    if (!ranAtOnce) {
        m_commandBlock = std::move(block);
        runProcessing();
    }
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
    return m_firstFastOptimizationCommand != ExtensionCommandNone;
}

void AppDelegate::onReceiveFastOptimizationCommand(ExtensionCommand command)
{
    if (m_firstFastOptimizationCommand == ExtensionCommandNone)
        m_firstFastOptimizationCommand = command;
}

void AppDelegate::runProcessing()
{
    m_applicationDidLaunch = true;
    if (m_commandBlock) {
        std::function<void()> block = std::move(m_commandBlock);
        m_commandBlock = nullptr;
        block();
    }
    if (m_hasHeldBackFiles) {
        if (!m_arrayOfURLsToAddAfterLaunch.isEmpty() && m_mainWindow)
            m_mainWindow->addFilesWithPaths(m_arrayOfURLsToAddAfterLaunch);
        m_arrayOfURLsToAddAfterLaunch.clear();
        m_hasHeldBackFiles = false;
    }
    if (!m_applicationLaunchedByFastOptimization)
        showMainWindow();
    else if (m_firstFastOptimizationCommand != ExtensionCommandViewDetails)
        startFastOptimizationService();
}

void AppDelegate::startFastOptimizationService()
{
    FastOptimizationService& service = FastOptimizationService::sharedService();
    service.start();
    service.onOptimizationFailedBlock = [this](const OutputFilesList& results) { showFailedResults(results); };
}

void AppDelegate::showFailedResults(const OutputFilesList& results)
{
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* view = new ResultView(UserDefaults::standard(), ResultView::FastOptimization, window);
    view->setOutputFiles(results);
    window->setCentralWidget(view);
    window->resize(400, 400);
    window->setWindowTitle(QStringLiteral("Slimdoc Davodid"));
    m_windowControllers.insert(window);
    connect(window, &QObject::destroyed, this, [this, window] { m_windowControllers.remove(window); });
    if (m_mainWindow)
        setCenterWithWindow(window, m_mainWindow);
    window->show();
}

void AppDelegate::postToMainQueue(std::function<void()> step)
{
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void AppDelegate::addFilesAndShowMainWindow(const QStringList& paths)
{
    if (!m_mainWindow)
        return;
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
    m_windowControllers.insert(window);
    window->setActionDelegate(this);
    window->setUrls(paths);
    window->adjustSize();
    if (QScreen* screen = window->screen()) {
        const QRect area = screen->geometry();
        window->move(int((area.width() - window->width()) * 0.5), int((area.height() - window->height()) * 0.5));
    }
    window->show();
    window->raise();
}

bool AppDelegate::windowShouldClose(CreateOptimizedCopyWindow* sender)
{
    if (!m_windowControllers.contains(sender))
        return true;
    sender->setActionDelegate(nullptr);
    m_windowControllers.remove(sender);
    sender->deleteLater();
    return true;
}

void AppDelegate::optimize(CreateOptimizedCopyWindow* sender, const SettingsModel& settings, const QStringList& urls)
{
    FastOptimizationService& service = FastOptimizationService::sharedService();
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
    windowShouldClose(sender);
}

void AppDelegate::openDetailsWindow(const QString& path)
{
    if (!m_mainWindow)
        return;
    showMainWindow();
    m_mainWindow->mainViewViewDetailsRequest(m_mainWindow->mainView(), path);
}

} // namespace sda
