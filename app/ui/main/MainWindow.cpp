/*
 * Runs the main window: it swaps the file view and the result view in the central area, starts
 * optimization jobs as sheets and passes settings between the view and the settings manager. The
 * first show event places the window and then loads it, which presents the file view, adds files
 * that were waiting and connects the delegates. A job request creates a sheet; its finish signal
 * hands the output files to the result view, and a restart request leads back. The pointer to the
 * running sheet doubles as the busy flag that blocks further files and jobs. Side windows are
 * reached through the shared hooks.
 */
#include "main/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QVersionNumber>
#include <cmath>

#include "alerts/AlertPresenter.h"
#include "alerts/Alerts.h"
#include "alerts/Localized.h"
#include "alerts/ReplaceOriginalFilesWarning.h"
#include "alerts/WindowUtils.h"
#include "main/OptimizationWindow.h"
#include "main/WindowHooks.h"
#include "settings/AppVersion.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"

namespace sda {

namespace {

const QSize kMinimumSize(640, 480);
// Room for a title bar and borders before the window manager says how large they are.
const QMargins kAssumedFrame(4, 32, 4, 4);

} // namespace

MainWindow::MainWindow(UserDefaults& defaults, OptimizationJobFactory jobFactory, QWidget* parent)
    : QMainWindow(parent), m_defaults(defaults), m_jobFactory(std::move(jobFactory))
{
    setObjectName("MainWindow");
    setWindowTitle("Slimdoc Davodid");
    setMinimumSize(kMinimumSize);
    resize(820, 600);
    m_mainView = new MainView;
    m_resultView = new ResultView(defaults, ResultView::NormalOptimization);
    // Both views live as long as the window; only one is shown at a time.
    m_mainView->setParent(this);
    m_resultView->setParent(this);
    m_mainView->hide();
    m_resultView->hide();
    buildMenus();
}

MainWindow::~MainWindow()
{
    // The sheet may outlast this point, and its finish signal must not reach a window that is
    // being destroyed.
    if (m_optimizationWindow)
        m_optimizationWindow->disconnect(this);
    // The view on show is owned by the main window's layout, so it is detached before both views
    // are deleted by hand.
    if (QWidget* c = centralWidget())
        c->setParent(nullptr);
    // Cleared first, so that nothing the views do while they go can call back into this window.
    m_mainView->setDelegate(nullptr);
    m_resultView->setDelegate(nullptr);
    delete m_mainView;
    delete m_resultView;
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(localized("&File", "MainMenu"));
    m_addFiles = file->addAction(localized("&Add Files...", "MainMenu"), this, [this] {
        // Checked again at the trigger, because a shortcut works without the menu being opened and
        // so without a fresh validateMenuItems.
        if (m_current && m_current->implementsCommand(ViewCommand::AddFiles))
            m_current->performCommand(ViewCommand::AddFiles);
    });
    m_addFiles->setShortcut(QKeySequence::Open);
    m_viewDetails = file->addAction(localized("View &Details", "MainMenu"), this, [this] {
        if (m_current && m_current->implementsCommand(ViewCommand::ViewDetails))
            m_current->performCommand(ViewCommand::ViewDetails);
    });
    m_viewDetails->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    file->addSeparator();
    QAction* close = file->addAction(localized("&Close Window", "MainMenu"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    QAction* quit = file->addAction(localized("&Quit", "MainMenu"), qApp, &QApplication::closeAllWindows);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* settings = menuBar()->addMenu(localized("&Settings", "MainMenu"));
    m_manageProfiles =
        settings->addAction(localized("&Manage Profiles...", "MainMenu"), this, &MainWindow::openManageProfilesWindow);
    m_filePreferences =
        settings->addAction(localized("File &Preferences...", "MainMenu"), this, &MainWindow::openFilesPreferences);
    // The desktop's own Ctrl+, first, then whatever the platform theme adds.
    QList<QKeySequence> preferencesKeys{QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    // A theme that binds Ctrl+, itself adds nothing, since that key is already in the list.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Preferences))
        if (!preferencesKeys.contains(key))
            preferencesKeys << key;
    m_filePreferences->setShortcuts(preferencesKeys);
    settings->addSeparator();
    m_languages = settings->addMenu(localized("&Language", "MainMenu"));

    QMenu* help = menuBar()->addMenu(localized("&Help", "MainMenu"));
    m_help = help->addAction(localized("Slimdoc Davodid &Help", "MainMenu"), this, [] {
        // The hook is looked up at each click, so one installed after the menus were built is
        // still found.
        if (WindowHooks::shared().showHelpLink)
            WindowHooks::shared().showHelpLink(localized("HELP_MENU_LINK"));
    });
    m_help->setShortcut(QKeySequence::HelpContents);
    m_contactUs = help->addAction(localized("&Contact Support", "MainMenu"), this, [] {
        if (WindowHooks::shared().showHelpLink)
            WindowHooks::shared().showHelpLink(localized("HELP_CONTACT_SUPPORT"));
    });
    m_checkForUpdates =
        help->addAction(localized("Check for &Updates...", "MainMenu"), this, &MainWindow::checkForUpdates);
    help->addSeparator();
    m_about = help->addAction(localized("&About Slimdoc Davodid", "MainMenu"), this, [this] {
        if (WindowHooks::shared().showAbout)
            WindowHooks::shared().showAbout(this);
    });
    // The enabled states depend on the current view, the running job and the installed hooks, so
    // they are worked out anew when a menu opens.
    for (QMenu* m : {file, settings, help})
        connect(m, &QMenu::aboutToShow, this, &MainWindow::validateMenuItems);
    // F10 opens the menu bar's first menu, as on the other windows of the desktop.
    auto* openMenuBar = new QAction(this);
    openMenuBar->setObjectName("openMenuBarAction");
    openMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    // The action sits in no menu, and its shortcut works only once the action belongs to the
    // window.
    addAction(openMenuBar);
    connect(openMenuBar, &QAction::triggered, this, [this, file] { menuBar()->setActiveAction(file->menuAction()); });
}

void MainWindow::validateMenuItems()
{
    for (auto [action, command] :
         {std::pair{m_addFiles, ViewCommand::AddFiles}, std::pair{m_viewDetails, ViewCommand::ViewDetails}}) {
        // With no view on show both entries stay enabled, and their handlers then do nothing.
        const bool enabled = !m_current || m_current->validateCommand(command);
        action->setEnabled(enabled);
    }
    // Profiles and preferences are closed to changes from the menu while a job runs. The presence
    // of the hook decides the rest: an entry with nothing behind it is greyed out.
    const bool jobStarted = m_optimizationWindow && m_optimizationWindow->started();
    m_manageProfiles->setEnabled(!jobStarted && bool(WindowHooks::shared().runManageProfiles));
    m_filePreferences->setEnabled(!jobStarted && bool(WindowHooks::shared().showFilePreferences));
    m_help->setEnabled(bool(WindowHooks::shared().showHelpLink));
    m_contactUs->setEnabled(bool(WindowHooks::shared().showHelpLink));
    m_checkForUpdates->setEnabled(bool(WindowHooks::shared().checkForUpdates));
    m_about->setEnabled(bool(WindowHooks::shared().showAbout));
}

void MainWindow::setTitleText(const QString& title)
{
    if (!title.isEmpty())
        setWindowTitle(title);
}

// ---- loading and swapping

void MainWindow::loadWindow()
{
    if (m_loaded)
        return;
    // Set before the view is presented, because presentViewController ignores calls until the
    // window counts as loaded.
    m_loaded = true;
    presentViewController(m_mainView);
    // Comes after the view is presented: addFilesInternal accepts files only while the file view
    // is current and would show the busy alert otherwise.
    if (!m_filesToAddAfterLoad.isEmpty()) {
        const QStringList files = m_filesToAddAfterLoad;
        m_filesToAddAfterLoad.clear();
        addFilesInternal(files);
    }
    m_settingsManager = std::make_unique<SettingsManager>(m_defaults);
    m_settingsManager->loadUserDefaults();
    if (SettingsModel* current = m_settingsManager->currentSettings())
        m_mainView->setSettingsModel(*current);
    // The delegates are connected last, so that filling the view with files and stored settings
    // does not come back as requests or as changes to be saved.
    m_mainView->setDelegate(this);
    m_resultView->setDelegate(this);
    validateMenuItems();
}

const char* MainWindow::frameKey()
{
    return "NSWindow Frame MainWindowAutosaveName";
}

// Runs once per window, before its first appearance. It works with an assumed frame;
// keepFrameOnScreen corrects the result when the real one is known.
void MainWindow::placeOnScreen()
{
    if (m_placed)
        return;
    m_placed = true;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The saved frame as "x y width height" of the contents; one that is off this screen is left.
    QRect saved;
    const QStringList parts = m_defaults.objectForKey(frameKey()).toString().split(' ', Qt::SkipEmptyParts);
    // "100 80 900 700" is taken as x 100, y 80, width 900, height 700. A missing entry, a part
    // that is not a number or a size below one leaves the saved frame unset. Touching the screen
    // with a part of the window is enough to be used.
    if (parts.size() == 4) {
        bool ok[4] = {};
        const QRect r(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
        if (ok[0] && ok[1] && ok[2] && ok[3] && r.isValid() && available.intersects(r))
            saved = r;
    }
    const QRect placed = fittedWindowGeometry(available, size(), saved, kMinimumSize, kAssumedFrame);
    // Two frames are remembered: the one wished for and the one the screen allowed. saveFrame
    // compares against the second to tell the user's changes from the screen's.
    m_askedFrame = saved.isValid() ? saved : QRect(placed.topLeft(), size());
    m_fittedFrame = placed;
    m_framePending = true;
    // Lowered before the geometry is set, or Qt would enlarge the window back to the minimum. If
    // only 440 points of height fit, the minimum becomes 640 by 440.
    setMinimumSize(kMinimumSize.boundedTo(placed.size()));
    setGeometry(placed);
}

// Corrects the first placement once, as soon as the window manager has added its real frame. It is
// called from move and resize events and from two timers, and does nothing until the outer and
// inner rectangles differ.
void MainWindow::keepFrameOnScreen()
{
    const QRect frame = frameGeometry(), inner = geometry();
    // Not framed yet (or never: no window manager, or one that draws no frames).
    if (!m_framePending || !isVisible() || frame == inner)
        return;
    // Cleared before setGeometry below, whose move and resize events lead straight back into this
    // method.
    m_framePending = false;
    QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame's thickness on each side: with the frame's top at 100 and the contents' top at
    // 132, the title bar takes 32.
    QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                     frame.bottom() - inner.bottom());
    // At a fractional scale the frame's edges fall between points: one more keeps them inside.
    const qreal ratio = devicePixelRatioF();
    // A ratio of 1.25 or 1.5 gets the extra point, 1 or 2 does not.
    if (ratio != std::floor(ratio))
        margins += QMargins(1, 1, 1, 1);
    if (available.contains(inner.marginsAdded(margins)))
        return;
    // The present contents rectangle goes in as the wished one. Only the fitted frame is updated
    // afterwards; the asked frame stays, so that saveFrame can still restore it.
    const QRect placed = fittedWindowGeometry(available, inner.size(), inner, kMinimumSize, margins);
    m_fittedFrame = placed;
    setMinimumSize(kMinimumSize.boundedTo(placed.size()));
    setGeometry(placed);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    keepFrameOnScreen();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    keepFrameOnScreen();
}

void MainWindow::saveFrame()
{
    // Before the first placement there is no fitted frame to compare with, and a stored one must
    // not be overwritten.
    if (!m_placed)
        return;
    // What the screen took from the frame asked for is given back; what the user changed is kept.
    const QRect g = geometry();
    // Position, width and height are judged separately. Say 1200 by 1000 at (50, 20) was asked for
    // and 1200 by 900 at (50, 40) was fitted. If the user then only widens the window to 1300, the
    // result is "50 20 1300 1000": the new width is kept, and the height and origin return to what
    // was asked for.
    const bool moved = g.topLeft() != m_fittedFrame.topLeft();
    const QPoint origin = moved ? g.topLeft() : m_askedFrame.topLeft();
    const int width = g.width() == m_fittedFrame.width() ? m_askedFrame.width() : g.width();
    const int height = g.height() == m_fittedFrame.height() ? m_askedFrame.height() : g.height();
    m_defaults.setObject(frameKey(),
                         QStringLiteral("%1 %2 %3 %4").arg(origin.x()).arg(origin.y()).arg(width).arg(height));
}

void MainWindow::hideEvent(QHideEvent* event)
{
    // Closing hides the window too, so this also stores the frame at the end of a session.
    saveFrame();
    QMainWindow::hideEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    // Tested before placeOnScreen, which sets the flag; the timers are therefore started at the
    // first show only. A timer that finds the frame already handled does nothing.
    if (!m_placed) {
        // Window managers that neither move nor resize a window they frame send no event for it.
        for (int delay : {250, 1000})
            QTimer::singleShot(delay, this, [this] { keepFrameOnScreen(); });
    }
    placeOnScreen();
    loadWindow();
    QMainWindow::showEvent(event);
    // An alert that found the window hidden is shown now, but from the event loop, after this show
    // event is over.
    if (m_showAlertAfterBecomeVisible && !ignoreVisibleProperty(this))
        QTimer::singleShot(0, this, [this] { showOptimizationInProgressAlert(); });
    // The mark holds for one show event and is then removed.
    setIgnoreVisibleProperty(this, false);
}

// Replaces the view on show together with its toolbar and tells both views before and after. Null,
// the view already on show and calls before loading are ignored.
void MainWindow::presentViewController(ViewController* controller)
{
    if (!controller || controller == m_current || !m_loaded)
        return;
    if (m_current) {
        m_current->viewWillDisappear();
        // The old view must be taken out first, because setCentralWidget deletes the widget it
        // replaces, and both views are to be reused.
        takeCentralWidget();
        m_current->setParent(this);
        m_current->hide();
        m_current->viewDidDisappear();
    }
    if (m_currentToolbar) {
        removeToolBar(m_currentToolbar);
        // m_current is still the old view here, so the toolbar returns to the view it came from.
        // This has to happen before m_current changes.
        m_currentToolbar->setParent(m_current ? m_current.data() : nullptr);
        m_currentToolbar = nullptr;
    }
    m_current = controller;
    controller->viewWillAppear();
    setCentralWidget(controller);
    controller->show();
    // A view may have no toolbar; the window then shows none.
    if (QToolBar* bar = controller->toolbar()) {
        addToolBar(Qt::TopToolBarArea, bar);
        bar->show();
        m_currentToolbar = bar;
    }
    controller->viewDidAppear();
    validateMenuItems();
}

void MainWindow::updateWithSettings(const SettingsModel& settings)
{
    if (!m_settingsManager)
        return;
    // The manager gets its own copy, so later edits of the caller's settings do not reach it.
    m_settingsManager->setCurrentSettings(settings.copy());
    m_mainView->setSettingsModel(settings);
    m_mainView->updateModePresentation();
}

bool MainWindow::isAbleToStartOptimizationForFilesList(const InputFilesList* list) const
{
    return list && OptimizationWindow::isPossibleToStartForFilesList(list);
}

// ---- adding files

void MainWindow::addFilesWithPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Before loading there is no view on show to take the files, so the paths wait for loadWindow
    // at the first show.
    if (m_loaded)
        addFilesInternal(paths);
    else
        m_filesToAddAfterLoad = paths;
}

void MainWindow::addFilesInternal(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Files are accepted only on the file view and with no sheet in existence. On the result view,
    // or during a job, the alert is shown instead and the paths are dropped.
    if (!m_current || m_current != m_mainView || m_optimizationWindow) {
        showOptimizationInProgressAlert();
        return;
    }
    m_mainView->addFilesWithPaths(paths);
}

void MainWindow::showOptimizationInProgressAlert()
{
    // One alert at a time, however many files are dropped during a job.
    if (m_inProgressAlertShown)
        return;
    AlertSpec a;
    a.style = AlertSpec::Warning;
    a.iconName = "warning_icon";
    a.message = localized("Can't handle file(s). Optimization process already running.", "MainWindowController");
    a.buttons << localized("OK", "MainWindowController");
    QWidget* on = nullptr;
    // The alert belongs on the progress sheet if there is one, otherwise on this window. If the
    // window is hidden, only a flag is set, and showEvent shows the alert later.
    if (m_optimizationWindow)
        on = m_optimizationWindow;
    else if (isVisible()) {
        on = this;
        m_showAlertAfterBecomeVisible = false;
    } else {
        m_showAlertAfterBecomeVisible = true;
        return;
    }
    m_inProgressAlertShown = true;
    // The answer can come after the window or the sheet is gone, so both are held by guarded
    // pointers.
    QPointer<QWidget> shownOn = on;
    QPointer<MainWindow> self = this;
    AlertPresenter::current().beginSheet(a, on, [self, shownOn](int) {
        if (!self)
            return;
        // An alert that went with the progress sheet is shown again by the end of the job.
        if (self->m_optimizationWindow && shownOn == self->m_optimizationWindow.data())
            return;
        self->m_inProgressAlertShown = false;
    });
}

// ---- jobs

bool MainWindow::mainViewIsAllowedToStartOptimization(MainView* sender)
{
    if (sender != m_mainView)
        return false;
    const InputFilesList& list = m_mainView->inputFileList();
    return isAbleToStartOptimizationForFilesList(&list);
}

void MainWindow::mainViewOptimizationRequest(MainView* sender)
{
    // An existing sheet refuses a second request, so one window runs one job at a time.
    if (sender != m_mainView || m_optimizationWindow || !m_settingsManager)
        return;
    SettingsModel* settings = m_settingsManager->currentSettings();
    if (!settings)
        return;
    // Asked before the sheet is created, so that a refusal leaves nothing to undo.
    if (!ReplaceOriginalFilesWarningHelper::canOptimizeWithSettings(settings, m_settingsManager.get()))
        return;
    const InputFilesList files = m_mainView->filesList();
    auto* window = new OptimizationWindow(m_jobFactory, this);
    // Stored before the start, because the finish signal may come during the start and its handler
    // accepts only the sheet stored here.
    m_optimizationWindow = window;
    window->setMissingFolderHandling(m_settingsManager.get(), this,
                                     [this](const SettingsModel& s) { updateWithSettings(s); });
    connect(window, &OptimizationWindow::didFinish, this, &MainWindow::optimizationWindowDidFinish);
    // Paired with windowDidEndSheet, which is called either by the finish handler or by the
    // refused start below.
    m_mainView->windowWillBeginSheet();
    window->startAsSheetForWindow(this, files, *settings);
    // Neither started nor finished means refused. A job that ended during the start has already
    // been through the finish handler; its sheet can still be asked here because deleteLater waits
    // for the event loop.
    if (!window->started() && !window->finished()) {
        // A check refused the start: forget the sheet so that a later request starts afresh.
        m_optimizationWindow = nullptr;
        window->deleteLater();
        m_mainView->windowDidEndSheet();
    }
    validateMenuItems();
}

void MainWindow::optimizationWindowDidFinish(OptimizationWindow* sender)
{
    if (sender != m_optimizationWindow)
        return;
    m_mainView->windowDidEndSheet();
    // Only a finished job leads to the result view. The output files are taken from the sheet
    // before it is given up, and the busy state ends once m_optimizationWindow is null.
    if (sender->finished()) {
        m_resultView->setOutputFiles(sender->outputFiles());
        presentViewController(m_resultView);
        m_optimizationWindow = nullptr;
        sender->deleteLater();
    }
    validateMenuItems();
    if (m_inProgressAlertShown) {
        // Reset first, because showOptimizationInProgressAlert returns at once while the flag is
        // set. With the finished sheet forgotten, the alert now goes on this window.
        m_inProgressAlertShown = false;
        showOptimizationInProgressAlert();
    }
}

// ---- profiles and preferences

void MainWindow::mainViewEditOptimizationProfileRequest(MainView* sender)
{
    if (sender != m_mainView || !m_settingsManager || !WindowHooks::shared().showProfileEditor)
        return;
    SettingsModel* settings = m_settingsManager->currentSettings();
    if (!settings)
        return;
    const OptimizationProfile profile = settings->currentOptimizationProfile().copy();
    QPointer<MainWindow> self = this;
    WindowHooks::shared().showProfileEditor(&profile, this, [self](std::optional<QString> name) {
        // No name means the editor was cancelled: nothing is saved and the view stays as it is.
        // The guarded pointer covers a window destroyed while the editor was open.
        if (!self || !name || !self->m_settingsManager)
            return;
        self->m_settingsManager->saveUserDefaults();
        if (SettingsModel* s = self->m_settingsManager->currentSettings())
            self->m_mainView->setSettingsModel(*s);
    });
}

void MainWindow::mainViewNewOptimizationProfileRequest(MainView* sender)
{
    if (sender != m_mainView || !m_settingsManager)
        return;
    QPointer<MainWindow> self = this;
    auto done = [self](std::optional<QString> name) {
        if (!self || !self->m_settingsManager)
            return;
        SettingsModel* s = self->m_settingsManager->currentSettings();
        // A new profile becomes the current one and is saved before the view is refreshed.
        if (name && s) {
            s->setCurrentProfileName(*name);
            self->m_settingsManager->saveUserDefaults();
        }
        // Also when cancelled: the pop-up goes back to the current profile.
        if (s)
            self->m_mainView->setSettingsModel(*s);
    };
    // Without an editor the request ends like a cancel, so the pop-up does not stay on its "new"
    // entry.
    if (WindowHooks::shared().showProfileEditor)
        WindowHooks::shared().showProfileEditor(nullptr, this, done);
    else
        done(std::nullopt);
}

void MainWindow::mainViewManageProfilesRequest(MainView* sender)
{
    if (sender == m_mainView)
        openManageProfilesWindow();
}

void MainWindow::openManageProfilesWindow()
{
    if (!WindowHooks::shared().runManageProfiles || !m_settingsManager)
        return;
    // The hook returns only after the modal window has closed, so the view can be refreshed
    // directly below.
    WindowHooks::shared().runManageProfiles(this);
    // Profiles may have been renamed or removed.
    if (SettingsModel* s = m_settingsManager->currentSettings())
        m_mainView->setSettingsModel(*s);
}

void MainWindow::openFilesPreferences()
{
    if (!WindowHooks::shared().showFilePreferences || !m_settingsManager)
        return;
    SettingsModel* s = m_settingsManager->currentSettings();
    if (!s)
        return;
    bringToFront(this);
    QPointer<MainWindow> self = this;
    // The preferences window is not modal and answers later, hence the guarded pointer. It works
    // on the settings handed over here, and nothing changes in the manager or the view unless
    // edited settings come back.
    WindowHooks::shared().showFilePreferences(this, *s, [self](std::optional<SettingsModel> edited) {
        if (!self || !edited || !self->m_settingsManager)
            return;
        self->m_settingsManager->setCurrentSettings(edited->copy());
        self->m_settingsManager->saveUserDefaults();
        self->m_mainView->setSettingsModel(*edited);
    });
}

void MainWindow::mainViewSettingsModelChanged(MainView* sender)
{
    // Carries changes from the view to the manager and to storage. Nothing is sent back to the
    // view, which already shows them.
    if (sender != m_mainView || !m_settingsManager || !m_mainView->settingsModel())
        return;
    m_settingsManager->setCurrentSettings(m_mainView->settingsModel()->copy());
    m_settingsManager->saveUserDefaults();
}

void MainWindow::showDetails(const std::optional<QString>& path)
{
    showDetailsWindowCenteredOn(path, this);
}

void MainWindow::mainViewViewDetailsRequest(MainView* sender, const std::optional<QString>& path)
{
    if (sender == m_mainView)
        showDetails(path);
}

// ---- results

void MainWindow::resultViewRestartRequest(ResultView* sender)
{
    if (sender != m_resultView)
        return;
    m_resultView->setOutputFiles(std::nullopt);
    const SettingsModel* s = m_settingsManager ? m_settingsManager->currentSettings() : nullptr;
    // After a job in one of the three replace modes the list is emptied. In the other modes, or
    // without settings, the files stay listed for another run.
    if (s && (s->saveFilesMode == SaveModeReplaceWithBackupInSameFolder ||
              s->saveFilesMode == SaveModeReplaceWithBackupInCustomFolder ||
              s->saveFilesMode == SaveModeReplaceWithoutBackup))
        m_mainView->clearAllFiles();
    presentViewController(m_mainView);
}

void MainWindow::resultViewCloseRequest(ResultView* sender)
{
    if (sender == m_resultView)
        close();
}

void MainWindow::resultViewViewDetailsRequest(ResultView* sender, const std::optional<QString>& path)
{
    if (sender == m_resultView)
        showDetails(path);
}

// ---- updates

void MainWindow::checkForUpdates()
{
    const auto& check = WindowHooks::shared().checkForUpdates;
    if (!check)
        return;
    const QString current = AppVersion::currentVersion().versionString();
    // The answer may arrive on a worker thread, so it is queued to the application object and the
    // alerts run on the GUI thread. Only strings are captured, not this window, so the window may
    // be closed while the check is under way.
    check([current](QString latest, QString link, QString error) {
        QMetaObject::invokeMethod(
            qApp,
            [current, latest, link, error] {
                if (!error.isEmpty()) {
                    // The reason goes with it, so that the user can tell a network problem from others.
                    Alerts::showAlert(localized("There was a problem when checking for updates"), error);
                    return;
                }
                // The parts are compared as numbers: 2.9.1 is older than 2.10.0, although a
                // comparison as text would say the opposite. An equal or older version, or text
                // without a leading number, falls through to the message that there is no update.
                if (!latest.isEmpty() && QVersionNumber::compare(QVersionNumber::fromString(current),
                                                                 QVersionNumber::fromString(latest)) < 0) {
                    QString address = link;
                    address.replace("${VERSION}", current);
                    if (WindowHooks::shared().showLink)
                        WindowHooks::shared().showLink(address);
                    return;
                }
                Alerts::showAlert(localized("No updates available at this time"));
            },
            Qt::QueuedConnection);
    });
}

} // namespace sda
