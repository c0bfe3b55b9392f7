/*
 * Drives an AppDelegate and its MainWindow through start-up, migration, the about window,
 * reopening and a second start, inside the test process. The fixture builds the pair, and launch()
 * starts it and processes events until the delegate reports itself launched. Tests play a restart
 * by calling drop() and then makeDelegate(), with the stored defaults as the state that carries
 * over. Two tests also run the real programs, which reach the delegate of this process over the
 * link. The jobs are fakes that a test finishes by hand.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <future>
#include <sys/stat.h>

#include "AppState.h"
#include "ProgramRun.h"
#include "UiTestSupport.h"
#include "delegate/AppDelegate.h"
#include "fast/CreateOptimizedCopyWindow.h"
#include "fast/FastOptimizationService.h"
#include "link/LaunchFlags.h"
#include "link/IPCServerManager.h"
#include "main/MainWindow.h"
#include "settings/AppVersion.h"
#include "settings/Migration.h"
#include "settings/ProfilesStorage.h"
#include "settings/SettingsManager.h"
#include "settings/SettingsModel.h"
#include "settings/UserDefaults.h"

namespace {

using sda::AppDelegate;
using sda::ExtensionCommandAdd;
using sda::ExtensionCommandOptimize;

class AppDelegateStart : public ::testing::Test {
protected:
    // Widgets need the application object, and the window reads the defaults, so both are prepared
    // before makeDelegate(). The runtime directory is set before it too, so that start-up code
    // looking it up finds this test's own.
    void SetUp() override
    {
        sldctest::uiApp();
        sldctest::resetAppState();
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        makeDelegate();
    }
    void TearDown() override { drop(); }
    void makeDelegate()
    {
        // The delegate gets a plain pointer to the window, so the window is built first here and
        // destroyed last in drop().
        m_window = std::make_unique<sda::MainWindow>(sda::UserDefaults::standard(), sldctest::fakeJobFactory(m_jobs));
        m_delegate = std::make_unique<AppDelegate>(m_window.get());
        m_delegate->extensionWaitSeconds = 0.2;
    }
    // The server is a shared instance that outlives the delegate, so it is stopped while the
    // delegate still exists. Resetting the delegate before the window keeps its window pointer
    // valid to the end.
    void drop()
    {
        sda::IPCServerManager::sharedInstance().stopServer();
        m_delegate.reset();
        m_window.reset();
    }
    // Start-up finishes from the event loop, not within the first call, hence the wait. A failed
    // ASSERT here leaves only launch(); the calling test goes on.
    void launch()
    {
        m_delegate->applicationDidFinishLaunching({});
        ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_delegate->applicationDidLaunch(); }));
    }
    // Reads the stored dictionary itself, not a settings object, so it shows what a migration
    // wrote. A missing key gives 0, which differs from both the 2 and the 4 the tests expect.
    static int storedSaveMode()
    {
        return sda::UserDefaults::standard()
            .objectForKey(sda::kSettingsDictionaryKey)
            .toMap()
            .value("saveFilesMode")
            .toInt();
    }

    // Members are destroyed in reverse order, so the scratch directories and the job record
    // outlast the window and the delegate.
    sldctest::ScratchDir m_runtime, m_files;
    std::shared_ptr<sldctest::FakeJob::Shared> m_jobs = std::make_shared<sldctest::FakeJob::Shared>();
    std::unique_ptr<sda::MainWindow> m_window;
    std::unique_ptr<AppDelegate> m_delegate;
};

// A store an earlier major version left: its last-run version, settings saved in mode 4 and a
// profile in that version's folder.
TEST_F(AppDelegateStart, MigratesAStoreOfAnEarlierVersionOnceBeforeTheSettingsAreRead)
{
    struct Row {
        const char* label;
        const char* stored; // null: none stored
        bool migrates;
    };
    const sda::AppVersion current = sda::AppVersion::currentVersion();
    // The versions are derived from the running one so that the rows stay right when it goes up.
    // If version() gave 11, the earlier store would be "10.2.1" and the same major "11.0.0".
    const std::string previousMajor = std::to_string(current.version() - 1) + ".2.1";
    const std::string sameMajor = std::to_string(current.version()) + ".0.0";
    for (const Row& row : {Row{"Earlier major", previousMajor.c_str(), true}, Row{"Never recorded", nullptr, true},
                           Row{"Same major", sameMajor.c_str(), false}}) {
        SCOPED_TRACE(row.label);
        // SetUp has already built a delegate. It goes before the store is reset, so that nothing
        // living holds settings from the old state.
        drop();
        sldctest::resetAppState();
        sda::UserDefaults& defaults = sda::UserDefaults::standard();
        // The null row leaves the key out altogether: a store with no recorded version counts as
        // an earlier one and is migrated too.
        if (row.stored)
            defaults.setObject(sda::kLastRunAppVersionKey, QString::fromLatin1(row.stored));
        defaults.setObject(sda::kSettingsDictionaryKey, QVariantMap{{"saveFilesMode", 4}});
        defaults.synchronize();
        const std::string earlier = sda::Preferences::applicationSupportPath() + "/Slimdoc Davodid 10/Profiles";
        // The folder name contains spaces, hence the quotes around the path for the shell.
        ASSERT_EQ(::system(("mkdir -p '" + earlier + "'").c_str()), 0);
        sldctest::writeFile(earlier + "/Mine.sdprofile", "<plist/>");

        makeDelegate();
        launch();
        const std::string copied = sda::Preferences::currentPath() + "/Mine.sdprofile";
        struct stat st;
        // stat() returns 0 when the file exists, so the profile has to be copied in the migrating
        // rows and must be absent in the other.
        EXPECT_EQ(::stat(copied.c_str(), &st) == 0, row.migrates);
        // Migration turns the stored mode 4 into 2; without one the 4 stays as it was written
        // above.
        EXPECT_EQ(storedSaveMode(), row.migrates ? 2 : 4);
        // The main window read its settings after the migration had changed them.
        ASSERT_NE(m_window->settingsManager(), nullptr);
        ASSERT_NE(m_window->settingsManager()->currentSettings(), nullptr);
        EXPECT_EQ(m_window->settingsManager()->currentSettings()->saveFilesMode, uint64_t(row.migrates ? 2 : 4));
        // The running version is recorded in every row, also where nothing was migrated: "11.0.0"
        // would give way to the full current string.
        EXPECT_EQ(defaults.objectForKey(sda::kLastRunAppVersionKey).toString(), current.versionString());

        // The next start of the same version migrates nothing.
        drop();
        // Both traces of a migration are undone, the mode by writing 4 again and the profile by
        // deleting the copy. A second migration would therefore show in either. In the row that
        // copied nothing the unlink simply fails.
        defaults.setObject(sda::kSettingsDictionaryKey, QVariantMap{{"saveFilesMode", 4}});
        defaults.synchronize();
        ::unlink(copied.c_str());
        makeDelegate();
        launch();
        EXPECT_EQ(storedSaveMode(), 4);
        EXPECT_NE(::stat(copied.c_str(), &st), 0);
    }
}

// Does without launch(): here the click on the about window's button completes the start. The
// checks right after the click process no events, so the deferred step has to run within it.
TEST_F(AppDelegateStart, ClosingTheAboutWindowRunsTheDeferredStep)
{
    // Files that arrived before start-up finished wait for the deferred step.
    const QString file = sldctest::writeTypedFile(m_files.file("a.pdf"), 2000);
    m_delegate->addURLs({file});
    m_delegate->orderFrontApplicationAboutPanel();
    sda::AboutWindowController* about = m_delegate->aboutWindowController();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(m_delegate->applicationDidLaunch());
    EXPECT_FALSE(m_window->isVisible());
    about->okButton()->click();
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(m_delegate->applicationDidLaunch());
    EXPECT_TRUE(m_window->isVisible());
    // The file is added to the list later than the window is shown, so this one check has to
    // process events.
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_window->mainView()->inputFileList().filesCount() == 1; }));
    // Opened again, the same window serves; another window's close is none of its business.
    m_delegate->orderFrontApplicationAboutPanel();
    EXPECT_EQ(m_delegate->aboutWindowController(), about);
    sda::AboutWindowController other;
    // With the main window hidden first, a deferred step run by mistake for the other controller
    // would show it again.
    m_window->hide();
    m_delegate->aboutWindowControllerDidFinish(&other);
    EXPECT_FALSE(m_window->isVisible());
}

// What a start without files shows while the application runs.
TEST_F(AppDelegateStart, ReopenShowsWhatTheStateCallsFor)
{
    // The first three fields set up the state before the reopen, the last two say which window
    // must be visible after it. Without a command window the last field is not checked.
    struct Row {
        const char* label;
        bool launched;
        sda::ExtensionCommand first;
        bool commandWindowOpen;
        bool mainShown;
        bool commandWindowShown;
    };
    const std::vector<Row> rows = {
        {"Running normally", true, sda::ExtensionCommandNone, false, true, false},
        {"After an add command", true, ExtensionCommandAdd, true, true, false},
        {"Started for an optimise command with its window", true, ExtensionCommandOptimize, true, false, true},
        // Nothing else would let a launcher reach the application.
        {"Started for an optimise command, no window left", true, ExtensionCommandOptimize, false, true, false},
        {"Not started yet", false, sda::ExtensionCommandNone, true, false, true},
    };
    {
        SCOPED_TRACE("Minimised");
        launch();
        m_window->showMinimized();
        // The answer is false in every case of this test, so only the windows tell the cases
        // apart.
        EXPECT_FALSE(m_delegate->applicationShouldHandleReopen());
        EXPECT_FALSE(m_window->isMinimized());
        EXPECT_TRUE(m_window->isVisible());
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        drop();
        makeDelegate();
        if (row.launched) {
            launch();
            // Start-up may have shown the window. Hidden here, it can be visible later only
            // because of the reopen.
            m_window->hide();
        }
        if (row.first != sda::ExtensionCommandNone)
            m_delegate->onReceiveFastOptimizationCommand(row.first);
        QWidget* command = nullptr;
        if (row.commandWindowOpen) {
            m_delegate->openFinderCommandWindow({}, sda::SettingsModel());
            // Exactly one controller makes taking the first element below valid and unambiguous.
            ASSERT_EQ(m_delegate->windowControllers().size(), 1u);
            command = *m_delegate->windowControllers().begin();
            command->hide();
        }
        EXPECT_FALSE(m_delegate->applicationShouldHandleReopen());
        EXPECT_EQ(m_window->isVisible(), row.mainShown);
        if (command) {
            EXPECT_EQ(command->isVisible(), row.commandWindowShown);
        }
    }
}

// The second start goes through the link to the running instance's reopen.
TEST_F(AppDelegateStart, ASecondStartWithoutFilesIsAReopen)
{
    launch();
    m_window->hide();
    // The offscreen platform lets the second process run without a display.
    const sldctest::ProgramResult second =
        sldctest::runProgram({SLDC_APPLICATION_PATH}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(sldctest::processEventsUntil([&] { return m_window->isVisible(); }, 10000));
    // The second start brought no files, so the reopen must leave the list empty.
    EXPECT_EQ(m_window->mainView()->inputFileList().filesCount(), 0u);
}

// The file manager started the application for a copy command; once the job is over, a start
// from a launcher (no files) brings up the main window.
TEST_F(AppDelegateStart, AfterAFileManagerJobAStartWithoutFilesShowsTheMainWindow)
{
    // The service gets a job record of its own, apart from m_jobs, so a job seen here can only be
    // the file manager's and not the main window's.
    auto jobs = std::make_shared<sldctest::FakeJob::Shared>();
    sda::FastOptimizationService::sharedService().jobFactory = sldctest::fakeJobFactory(jobs);
    // The flag has to be set before launch(), because start-up reads it to decide whether the main
    // window is shown.
    sda::FastOptimizationEnablingService::enableFastOptimization(true);
    launch();
    ASSERT_FALSE(m_window->isVisible());
    // The command runs without asking for a profile and a folder.
    sda::SettingsManager::defaultManager().currentSettings()->isSettingsWithFinderUsed = true;
    ASSERT_TRUE(sda::SettingsManager::defaultManager().saveUserDefaults());
    const QString file = sldctest::writeTypedFile(m_files.file("photo.jpg"), 20000);

    // The program runs on another thread because this one must keep processing events to serve its
    // command. Should an ASSERT below fail, the future's destructor still waits for the program,
    // so the captured file name stays valid.
    auto finder = std::async(std::launch::async, [&] {
        // /bin/false only exits with a failure. An application started from that path could do no
        // work, so the job has to come from the delegate in this process.
        return sldctest::runProgram({SLDC_FINDER_PATH, "run", "create-copies", "--", file.toStdString()},
                                    {{"SLDC_APPLICATION", "/bin/false"}});
    });
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return jobs->job != nullptr; }, 20000));
    sda::OutputFilesList results;
    results.addOutputFile(*sda::OutputFile::make(file, file, 20000, 256, 0, {}, false));
    jobs->job->finish(results);
    ASSERT_TRUE(sldctest::processEventsUntil(
        [] { return sda::FastOptimizationService::sharedService().runningTask() == nullptr; }));
    EXPECT_EQ(finder.get().exitCode, 0);
    // The next two checks expect nothing to happen, so a window that opens late is given time to
    // appear first.
    sldctest::processEventsFor(200);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_delegate->windowControllers().isEmpty());

    const sldctest::ProgramResult second =
        sldctest::runProgram({SLDC_APPLICATION_PATH}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(sldctest::processEventsUntil([&] { return m_window->isVisible(); }, 10000));
    // The service is shared by the whole process; the factory must not stay behind for later
    // tests.
    sda::FastOptimizationService::sharedService().jobFactory = nullptr;
}

} // namespace
