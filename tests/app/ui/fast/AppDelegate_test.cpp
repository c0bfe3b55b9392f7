/*
 * Checks when AppDelegate shows the main window, how it runs commands, and which window it opens
 * when a file-manager job leaves failed files. The first fixture starts a delegate with fake jobs
 * and optional documents. The second builds on it: its SetUp runs a whole job with one failed and
 * one optimised file and hands the tests the window that results. Shared state it replaces, the
 * service's job factory and the window hooks, is put back in TearDown before the base fixture
 * goes.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include "AppState.h"
#include "UiTestSupport.h"
#include "delegate/AppDelegate.h"
#include "fast/FastOptimizationService.h"
#include "jobs/OutputFileStatus.h"
#include "link/IPCServerManager.h"
#include "link/LaunchFlags.h"
#include "main/MainWindow.h"
#include "main/WindowHooks.h"
#include "settings/UserDefaults.h"
#include "ui/about/ApplicationTitleProvider.h"
#include "views/OutputFilesView.h"
#include "views/ResultView.h"
#include "widgets/CellGeometry.h"
#include "widgets/ClickableTableView.h"
#include "widgets/ToolbarItems.h"

namespace {

using sda::AppDelegate;
using sda::FastOptimizationEnablingService;

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sldctest::uiApp();
        sldctest::resetAppState();
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        // Order matters as the delegate keeps to a window it does not own: the window is built
        // before it and released after it.
        m_window = std::make_unique<sda::MainWindow>(sda::UserDefaults::standard(), sldctest::fakeJobFactory(m_jobs));
        m_delegate = std::make_unique<AppDelegate>(m_window.get());
        m_delegate->extensionWaitSeconds = 0.2;
    }
    // The shared server is stopped first, while the delegate that started it is still there.
    void TearDown() override
    {
        sda::IPCServerManager::sharedInstance().stopServer();
        m_delegate.reset();
        m_window.reset();
    }
    // The documents are handed over after the start call but before any event is processed, so
    // they arrive while start-up is still pending. The wait then lets it complete. A failed ASSERT
    // returns from here only, not from the test.
    void launch(const QStringList& files = {})
    {
        m_delegate->applicationDidFinishLaunching({});
        m_delegate->addURLs(files);
        ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_delegate->applicationDidLaunch(); }));
    }
    // Writes a JPEG start marker of 4 bytes and 20000 bytes of filler, 20004 in all. The explicit
    // length takes exactly the four marker bytes.
    QString document(const std::string& name)
    {
        sldctest::writeFile(m_files.file(name), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(20000, 'x'));
        return QString::fromStdString(m_files.file(name));
    }

    // The directories and the job record are declared first and so destroyed last, after the
    // window and the delegate that use them.
    sldctest::ScratchDir m_runtime, m_files;
    std::shared_ptr<sldctest::FakeJob::Shared> m_jobs = std::make_shared<sldctest::FakeJob::Shared>();
    std::unique_ptr<sda::MainWindow> m_window;
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(AppDelegateTest, AnOrdinaryStartShowsTheMainWindowAndServesTheLink)
{
    launch();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(sda::IPCServerManager::sharedInstance().isListening());
}

// The flag is good for one start: it is set before launch(), remembered by the delegate and
// cleared in the store, so the next ordinary start is not taken for one by the extension.
TEST_F(AppDelegateTest, AFastOptimisationStartWithoutFilesShowsNoWindowAndConsumesTheFlag)
{
    FastOptimizationEnablingService::enableFastOptimization(true);
    const auto before = std::chrono::steady_clock::now();
    launch();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_delegate->applicationLaunchedByFastOptimization());
    EXPECT_FALSE(FastOptimizationEnablingService::isFastOptimizationEnabled());
    // The start may wait for the extension, which the fixture limits to 0.2 seconds. The bound of
    // 3 leaves room for a slow machine and still catches a wait that ignores the setting.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
}

// A document to open outweighs the request to keep the main window away, and the request is used
// up all the same.
TEST_F(AppDelegateTest, ASuppressedStartWithADocumentToOpenShowsTheMainWindow)
{
    FastOptimizationEnablingService::setExtensionLaunchSuppressMainWindow(true);
    launch({document("a.jpg")});
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(FastOptimizationEnablingService::isExtensionLaunchSuppressMainWindow());
}

TEST_F(AppDelegateTest, AnOptimiseCommandOfARunningApplicationRunsAtOnceWithoutTheMainWindow)
{
    launch();
    // Start-up has shown the window, so it is hidden to make sure that only the command could
    // bring it back.
    m_window->hide();
    int ran = 0;
    m_delegate->performCommand(
        sda::ExtensionCommandOptimize, [&] { ++ran; }, false);
    // No events are processed in between, so the action has to run inside performCommand() itself,
    // and just once.
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_delegate->firstFastOptimizationCommand(), uint64_t(sda::ExtensionCommandOptimize));
}

// Same steps as for the optimise command, but viewing details needs the main window, so here it
// has to come back.
TEST_F(AppDelegateTest, ADetailsCommandOfARunningApplicationShowsTheMainWindow)
{
    launch();
    m_window->hide();
    int ran = 0;
    m_delegate->performCommand(
        sda::ExtensionCommandViewDetails, [&] { ++ran; }, false);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(AppDelegateTest, ACommandFromTheExtensionThatStartedTheApplicationKeepsTheWindowHidden)
{
    FastOptimizationEnablingService::enableFastOptimization(true);
    launch();
    int ran = 0;
    // The last argument is true only here: the command comes from the extension that started the
    // application. The main window was never shown, and the command must not change that.
    m_delegate->performCommand(
        sda::ExtensionCommandOptimize, [&] { ++ran; }, true);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(m_window->isVisible());
    // Only the first command counts.
    m_delegate->performCommand(
        sda::ExtensionCommandAdd, [] {}, false);
    EXPECT_EQ(m_delegate->firstFastOptimizationCommand(), uint64_t(sda::ExtensionCommandOptimize));
}

TEST_F(AppDelegateTest, FilesOpenedBeforeLaunchingAreAddedOnceAfterIt)
{
    m_delegate->applicationDidFinishLaunching({});
    // Two separate calls, both before the event loop has run, as when files are opened one after
    // another during start-up.
    m_delegate->addURLs({document("a.jpg")});
    m_delegate->addURLs({document("b.jpg")});
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_delegate->applicationDidLaunch(); }));
    EXPECT_TRUE(m_window->isVisible());
}

// The failed files of a file-manager job reach the window the delegate opens for them.
class FailedResultsWindow : public AppDelegateTest {
protected:
    // The replacements are in place before launch(), and the job runs after it, since the delegate
    // has to be running to open a window for the results. If an ASSERT fails here, the test body
    // is skipped and TearDown still runs.
    void SetUp() override
    {
        AppDelegateTest::SetUp();
        sda::FastOptimizationService::sharedService().jobFactory = sldctest::fakeJobFactory(m_jobs);
        // Keeps a copy of the hooks, so that TearDown can undo the replacement below.
        m_hooks = sda::WindowHooks::shared();
        // Records each request and returns a bare widget. The widget gets no parent, so m_details
        // alone owns it, and a second request destroys the first one. The lambda uses the fixture,
        // so it must not outlive it in the shared hooks.
        sda::WindowHooks::shared().createDetailsWindow = [this](const std::optional<QString>& path,
                                                                QWidget* parent) -> QWidget* {
            m_detailsAsked.push_back({path, parent});
            m_details = std::make_unique<QWidget>();
            m_details->resize(200, 100);
            return m_details.get();
        };
        launch();
        // Names as long as documents have; the window is narrow.
        m_failed = sldctest::writeTypedFile(m_files.file("quarterly-report-2024.docx"), 20004);
        m_optimised = sldctest::writeTypedFile(m_files.file("tracemonkey-pldi-09.jpg"), 20004);
        sda::SettingsModel settings = sda::SettingsModel::defaultSettings();
        settings.saveFilesMode = 2;
        ASSERT_TRUE(sda::FastOptimizationService::sharedService().createOptimizedCopiesForURLs({m_failed, m_optimised},
                                                                                               settings));
        // The job exists as soon as the call returns, so it can be finished without waiting.
        ASSERT_TRUE(m_jobs->job);
        // One result of each kind: the failed one makes the delegate open a window, and the
        // optimised one shows that the window lists the whole job.
        sda::OutputFilesList results;
        results.addOutputFile(*sda::OutputFile::make(m_failed, m_failed, 20004, sda::StatusNotReduced, 0, {}, false));
        results.addOutputFile(
            *sda::OutputFile::make(m_optimised, m_optimised, 20004, sda::StatusSuccess, 0, {}, false));
        m_jobs->job->finish(results);
        ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_delegate->windowControllers().size() == 1; }));
        // The size was just checked to be 1, so the first element exists. The window and the view
        // found in it are borrowed pointers; the fixture never deletes them.
        m_failureWindow = qobject_cast<QMainWindow*>(*m_delegate->windowControllers().begin());
        ASSERT_NE(m_failureWindow, nullptr);
        m_view = m_failureWindow->findChild<sda::ResultView*>();
        ASSERT_NE(m_view, nullptr);
    }
    // Undone before the base TearDown. The service's factory and the hooks refer to members of
    // this fixture and would dangle after it.
    void TearDown() override
    {
        sda::FastOptimizationService::sharedService().jobFactory = nullptr;
        sda::WindowHooks::shared() = m_hooks;
        AppDelegateTest::TearDown();
    }
    // Asks the delegate and not the window, because a closed window may already be deleted.
    bool closed() const { return m_delegate->windowControllers().isEmpty(); }
    // Searches by status, so the tests do not depend on how the table sorts its rows. Gives -1 if
    // no row failed, which callers must check before using the result.
    int failedRow() const
    {
        for (int row = 0; row < m_view->outputFilesView()->model()->rowCount(); ++row)
            if (m_view->outputFilesView()->model()->fileForRow(row)->status() == sda::StatusNotReduced)
                return row;
        return -1;
    }

    sldctest::FakeAlertPresenter m_alerts;
    sda::WindowHooks m_hooks;
    QString m_failed, m_optimised;
    QMainWindow* m_failureWindow = nullptr;
    sda::ResultView* m_view = nullptr;
    std::vector<std::pair<std::optional<QString>, QWidget*>> m_detailsAsked;
    std::unique_ptr<QWidget> m_details;
};

TEST_F(FailedResultsWindow, QuitClosesTheWindow)
{
    EXPECT_TRUE(m_failureWindow->isVisible());
    // Both files are listed, not just the failed one.
    EXPECT_EQ(m_view->outputFiles()->filesCount(), 2u);
    // Back has nothing to go back to here.
    m_view->backButton()->click();
    EXPECT_FALSE(closed());
    m_view->quitButton()->click();
    // The delegate lets go of the window from the event loop, after the click has returned.
    EXPECT_TRUE(sldctest::processEventsUntil([&] { return closed(); }));
}

TEST_F(FailedResultsWindow, QuitTakesTheKeyboard)
{
    // A key press needs a focused button in an active window; Space then presses it as a click
    // would.
    m_failureWindow->activateWindow();
    m_view->quitButton()->setFocus();
    QTest::keyClick(m_view->quitButton(), Qt::Key_Space);
    EXPECT_TRUE(sldctest::processEventsUntil([&] { return closed(); }));
}

TEST_F(FailedResultsWindow, ShowsTheResultViewsToolbar)
{
    QToolBar* bar = m_view->toolbar();
    ASSERT_NE(bar, nullptr);
    // The bar belongs to the window although the view supplies it, so it sits in the window's top
    // tool bar area and takes no height from the view.
    EXPECT_EQ(bar->parentWidget(), m_failureWindow);
    EXPECT_EQ(m_failureWindow->toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(sda::toolbarIdentifiers(bar),
              (QStringList{"kSendByEmailToolbarItemIdentifier", "kOpenToolbarItemIdentifier",
                           "kShowInFolderToolbarItemIdentifier", "kViewDetailsToolbarItemIdentifier",
                           "kSelectAllToolbarItemIdentifier", "kMoreOptionsToolbarItemIdentifier"}));
    // The content keeps the whole 400 x 400 under the toolbar.
    EXPECT_EQ(m_failureWindow->width(), 400);
    // One pixel of slack, so 399 still passes.
    EXPECT_GE(m_view->height(), 400 - 1);
}

TEST_F(FailedResultsWindow, TakesItsTitleFromATitleProvider)
{
    const QString title = sda::ApplicationTitleProvider().applicationTitleWithMode();
    EXPECT_EQ(m_failureWindow->windowTitle(), title);
    // The title must be more than the bare name, otherwise the comparison above would also pass
    // for a provider that adds nothing.
    EXPECT_NE(title, QStringLiteral("Slimdoc Davodid"));
}

TEST_F(FailedResultsWindow, AFailedRowsDetailsOpenOverIt)
{
    const int row = failedRow();
    ASSERT_GE(row, 0);
    // By the toolbar item, with the failed row selected.
    m_view->outputFilesView()->tableView()->selectRow(row);
    sda::CustomToolbarItem* details = m_view->toolbarItem("kViewDetailsToolbarItemIdentifier");
    ASSERT_NE(details, nullptr);
    // A disabled item would ignore the click, and the count below would fail without saying why.
    ASSERT_TRUE(details->isItemEnabled());
    details->click();
    ASSERT_EQ(m_detailsAsked.size(), 1u);
    EXPECT_EQ(m_detailsAsked[0].first, std::optional<QString>(m_failed));
    EXPECT_EQ(m_detailsAsked[0].second, m_failureWindow);
    // Centred, give or take the rounding of odd sizes.
    EXPECT_LE((m_details->frameGeometry().center() - m_failureWindow->frameGeometry().center()).manhattanLength(), 4);
    // By the link of its status line.
    m_view->outputFilesView()->selectAllAction();
    // All rows are selected by now, so the path must come from the row passed in and not from the
    // selection.
    m_view->outputFilesView()->clickableElementClicked(0, row);
    ASSERT_EQ(m_detailsAsked.size(), 2u);
    EXPECT_EQ(m_detailsAsked[1].first, std::optional<QString>(m_failed));
    EXPECT_EQ(m_detailsAsked[1].second, m_failureWindow);
}

TEST_F(FailedResultsWindow, TheNamesTakeWhatTheValuesDoNotNeed)
{
    sda::OutputFilesView* table = m_view->outputFilesView();
    QHeaderView* header = table->tableView()->horizontalHeader();
    // Measured on the viewport, which leaves out the frame and a scroll bar, as that is the width
    // the columns share.
    const int width = table->tableView()->viewport()->width();
    const int name = header->sectionSize(sda::OutputFilesModel::NameColumn);
    EXPECT_EQ(name + header->sectionSize(sda::OutputFilesModel::SizeColumn) +
                  header->sectionSize(sda::OutputFilesModel::PercentColumn) +
                  header->sectionSize(sda::OutputFilesModel::OptimizedColumn),
              width);
    // The names get at least half: in a viewport 380 wide, the name column must have 190 or more.
    EXPECT_GE(2 * name, width);
    // Each value still fits its column on one line.
    const QFontMetrics metrics(table->tableView()->font());
    for (int column : {sda::OutputFilesModel::SizeColumn, sda::OutputFilesModel::OptimizedColumn})
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QString value = table->model()->index(row, column).data().toString();
            // The text needs its own width plus a border on either side. With a text of 50 and
            // borders of 4, the column must be at least 58 wide. The value is printed if the check
            // fails.
            EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(value) + 2 * sda::kCellHorizontalBorders)
                << value.toStdString();
        }
}

} // namespace
