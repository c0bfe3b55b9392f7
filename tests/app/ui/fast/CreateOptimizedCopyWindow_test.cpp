/*
 * Tests the window that asks where optimised files go before a file-manager command runs. Most
 * tests build the window directly from a SettingsModel, act on its controls and read the outcome
 * from its settings or from a recording delegate. Folder panels and alerts are answered by fakes
 * whose answers are set beforehand. One test goes the whole way instead: a command sent over the
 * link reaches a running AppDelegate, which opens the window or starts the job at once, depending
 * on the stored settings.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "AppState.h"
#include "UiTestSupport.h"
#include "delegate/AppDelegate.h"
#include "fast/CreateOptimizedCopyWindow.h"
#include "fast/FastOptimizationService.h"
#include "link/IPCClientImplementation.h"
#include "link/IPCServerManager.h"
#include "link/LinkClientConnection.h"
#include "main/MainWindow.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"

namespace {

using sda::CreateOptimizedCopyWindow;

class RecordingDelegate : public sda::OptimizedCopyWindowDelegate {
public:
    // Agreeing lets the window close. The counter shows that it asked.
    bool windowShouldClose(CreateOptimizedCopyWindow*) override
    {
        ++closes;
        return true;
    }
    void optimize(CreateOptimizedCopyWindow*, const sda::SettingsModel& settings, const QStringList& urls) override
    {
        // The window passes a reference to its settings, so a copy is kept that later changes in
        // the window cannot reach.
        optimized.push_back(settings.copy());
        lastUrls = urls;
    }
    int closes = 0;
    std::vector<sda::SettingsModel> optimized;
    QStringList lastUrls;
};

class CreateOptimizedCopyWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sldctest::uiApp();
        sldctest::resetAppState();
        // The settings manager is shared and may still hold what an earlier test set. Loading
        // after the reset brings it in line with the fresh store.
        sda::SettingsManager::defaultManager().loadUserDefaults();
    }
    // Starts from the defaults, so a test names only the save mode and the folders it is about.
    static sda::SettingsModel settings(uint64_t mode, QStringList folders = {})
    {
        sda::SettingsModel s = sda::SettingsModel::defaultSettings();
        s.saveFilesMode = mode;
        s.customTargetPaths = folders;
        return s;
    }
    sldctest::ScratchDir m_dir;
    sldctest::FakePanelPresenter m_panels;
    sldctest::FakeAlertPresenter m_alerts;
};

// One row per save mode, with what the window must show for it.
struct AppearanceCase {
    const char* name;
    uint64_t mode;
    bool withFolder;
    const char* title;
    const char* label;
    int selectedTag; // -1: the pop-up is hidden
};

class CreateOptimizedCopyAppearance : public CreateOptimizedCopyWindowTest,
                                      public ::testing::WithParamInterface<AppearanceCase> { };

TEST_P(CreateOptimizedCopyAppearance, TitleLabelAndDestinationFollowTheSaveMode)
{
    const QStringList folders =
        GetParam().withFolder ? QStringList{QString::fromStdString(m_dir.path())} : QStringList{};
    CreateOptimizedCopyWindow window(settings(GetParam().mode, folders));
    EXPECT_EQ(window.windowTitle(), QString::fromLatin1(GetParam().title));
    // Replacing the original writes no second file, so there is no place to choose. isHidden() is
    // used because the window is never shown here: isVisible() would be false for every control,
    // while isHidden() is true only for those hidden on purpose.
    if (GetParam().selectedTag < 0) {
        EXPECT_TRUE(window.createBackupInPopupButton()->isHidden());
        EXPECT_TRUE(window.createBackupInLabel()->isHidden());
        return;
    }
    EXPECT_EQ(window.createBackupInLabel()->text(), QString::fromLatin1(GetParam().label));
    // Compares the tag stored with the selected entry, so the entry's position and wording do not
    // matter.
    EXPECT_EQ(window.createBackupInPopupButton()->currentData().toInt(), GetParam().selectedTag);
}

// Modes 0 and 2 keep to the file's own folder and select tag 13; modes 1 and 3 use the custom
// folder and select 15. Mode 4 is given a folder as well, to show that it does not bring the
// pop-up back. The names become part of the test names, where only letters, digits and underscores
// are allowed.
INSTANTIATE_TEST_SUITE_P(
    Modes, CreateOptimizedCopyAppearance,
    ::testing::Values(
        AppearanceCase{"backup_same_folder", 0, false, "Backup and replace original", "Create backup in:", 13},
        AppearanceCase{"backup_custom_folder", 1, true, "Backup and replace original", "Create backup in:", 15},
        AppearanceCase{"copies_same_folder", 2, false, "Create optimized copy", "Create copy in:", 13},
        AppearanceCase{"copies_custom_folder", 3, true, "Create optimized copy", "Create copy in:", 15},
        AppearanceCase{"replace", 4, true, "Replace original", "", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateOptimizedCopyWindowTest, ChoosingAFolderInCopyModeMakesItTheFirstCustomFolder)
{
    RecordingDelegate delegate;
    CreateOptimizedCopyWindow window(settings(2));
    window.setActionDelegate(&delegate);
    window.setUrls({"/a.jpg"});
    const QString folder = QString::fromStdString(m_dir.path());
    // The fake panel answers at once, so the folder has to be set before the entry is chosen.
    m_panels.folder = folder;
    // The handler takes a position in the pop-up, not a tag, so the tag is looked up first.
    window.createBackupInPopupButtonClicked(
        window.createBackupInPopupButton()->findData(int(CreateOptimizedCopyWindow::TagChooseFolder)));
    // Choosing a folder moves the mode from 2, copies beside the original, to 3, copies in a
    // custom folder.
    EXPECT_EQ(window.settingsModel().saveFilesMode, 3u);
    // value(0) gives an empty string for an empty list, so a missing folder fails the check and
    // does not crash the test.
    EXPECT_EQ(window.settingsModel().customTargetPaths.value(0), folder);
    EXPECT_TRUE(window.settingsModel().isFinderCustomPath);
    window.onOptimizeClick();
    ASSERT_EQ(delegate.optimized.size(), 1u);
    EXPECT_EQ(delegate.optimized[0].saveFilesMode, 3u);
    EXPECT_EQ(delegate.lastUrls, QStringList({"/a.jpg"}));
    // Stored for later commands.
    EXPECT_EQ(sda::SettingsManager::defaultManager().currentSettings()->customTargetPaths.value(0), folder);
    EXPECT_TRUE(sda::SettingsManager::defaultManager().currentSettings()->isFinderCustomPath);
}

TEST_F(CreateOptimizedCopyWindowTest, CancellingThePanelChangesNothing)
{
    CreateOptimizedCopyWindow window(settings(2));
    // No folder stands for a cancelled panel. The mode must stay 2, since mode 3 without a folder
    // would have no destination.
    m_panels.folder = std::nullopt;
    window.createBackupInPopupButtonClicked(
        window.createBackupInPopupButton()->findData(int(CreateOptimizedCopyWindow::TagChooseFolder)));
    EXPECT_EQ(window.settingsModel().saveFilesMode, 2u);
    EXPECT_TRUE(window.settingsModel().customTargetPaths.isEmpty());
}

TEST_F(CreateOptimizedCopyWindowTest, AMissingFolderStopsOptimizeUntilPressedAgain)
{
    RecordingDelegate delegate;
    // A path inside the scratch directory that is never created, so it is sure to be missing.
    const QString gone = QString::fromStdString(m_dir.file("gone"));
    CreateOptimizedCopyWindow window(settings(3, {gone}));
    window.setActionDelegate(&delegate);
    // The answer is queued before the click, so it is ready when the alert asks for it.
    m_alerts.answers.push_back(0);
    window.onOptimizeClick();
    // The time lets a late alert or a late call to the delegate arrive before the checks.
    sldctest::processEventsFor(50);
    EXPECT_TRUE(delegate.optimized.empty());
    ASSERT_FALSE(m_alerts.shown.empty());
}

TEST_F(CreateOptimizedCopyWindowTest, CancelAsksTheDelegate)
{
    RecordingDelegate delegate;
    CreateOptimizedCopyWindow window(settings(2));
    window.setActionDelegate(&delegate);
    window.show();
    window.onCancelClick();
    // At least one, because the window may ask again while it closes; what counts is that it asked
    // and then went.
    EXPECT_GE(delegate.closes, 1);
    EXPECT_FALSE(window.isVisible());
}

// The copy command of the file manager: the window unless the user chose to run without asking.
TEST_F(CreateOptimizedCopyWindowTest, TheCopyCommandOpensTheWindowUnlessRunWithoutAsking)
{
    sldctest::ScratchDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    auto jobs = std::make_shared<sldctest::FakeJob::Shared>();
    // The service and the main window share one job record, so made counts every job, whoever
    // starts it.
    sda::FastOptimizationService::sharedService().jobFactory = sldctest::fakeJobFactory(jobs);
    // Declared after the job record and before the delegate. Locals are destroyed in reverse
    // order, so the delegate goes first and the window it points to second.
    sda::MainWindow window(sda::UserDefaults::standard(), sldctest::fakeJobFactory(jobs));
    sda::AppDelegate delegate(&window);
    delegate.applicationDidFinishLaunching({});
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return delegate.applicationDidLaunch(); }));
    const std::string file = m_dir.file("photo.jpg");
    sldctest::writeFile(file, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(20000, 'x'));

    // Connects anew for every command, as each run of the file manager's program would. An ASSERT
    // inside leaves only the lambda.
    auto send = [&] {
        auto link = sda::LinkClientConnection::connect(
            std::make_shared<sda::IPCClientImplementation>(sda::IPCClientImplementation::clientVersion()));
        ASSERT_TRUE(link);
        QCborMap args;
        args.insert(QLatin1String(sda::kPathsKey),
                    sda::encodePathDictionary(
                        sda::LinkClientConnection::pathDictionaryForPaths({QString::fromStdString(file)})));
        // The application was already running, so the command does not claim to have started it.
        args.insert(QLatin1String(sda::kLaunchedKey), false);
        ASSERT_TRUE(link->connection().call(QLatin1String(sda::kCreateOptimizedCopiesOp), args));
    };
    send();
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return delegate.windowControllers().size() == 1; }));
    // Opening the window alone must not start a job; that waits for the user's choice.
    EXPECT_EQ(jobs->made, 0);
    // The delegate keeps plain widgets, so the cast also proves that this is the copy window and
    // not one for failed results.
    auto* copyWindow = dynamic_cast<CreateOptimizedCopyWindow*>(*delegate.windowControllers().begin());
    ASSERT_NE(copyWindow, nullptr);
    EXPECT_EQ(copyWindow->settingsModel().saveFilesMode, 2u);
    copyWindow->onOptimizeClick();
    // No events are processed after the click: the window is gone and the job made by the time it
    // returns.
    EXPECT_TRUE(delegate.windowControllers().isEmpty());
    EXPECT_EQ(jobs->made, 1);
    ASSERT_TRUE(jobs->job);
    // An empty list contains no failed file, so no results window opens to disturb the later check
    // for an empty set.
    jobs->job->finish(sda::OutputFilesList());
    // Waits until the service is idle, so that the second command does not meet a task still
    // running.
    sldctest::processEventsUntil([] { return sda::FastOptimizationService::sharedService().runningTask() == nullptr; });

    sda::SettingsManager::defaultManager().currentSettings()->isSettingsWithFinderUsed = true;
    ASSERT_TRUE(sda::SettingsManager::defaultManager().saveUserDefaults());
    send();
    // Counts on from the first job: 2 means that this command started its own, without a window in
    // between.
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return jobs->made == 2; }));
    EXPECT_TRUE(delegate.windowControllers().isEmpty());
    // Without the window the mode is still 2, the same one that the window offered.
    EXPECT_EQ(jobs->lastSaveMode, 2u);
    jobs->job->finish(sda::OutputFilesList());
    sldctest::processEventsUntil([] { return sda::FastOptimizationService::sharedService().runningTask() == nullptr; });
    // The server stops while the delegate and the window still exist; the locals go only when the
    // test returns.
    sda::IPCServerManager::sharedInstance().stopServer();
    sda::FastOptimizationService::sharedService().jobFactory = nullptr;
}

} // namespace

namespace {

// The paths given to the window and the exact text its label must show for them.
struct FilesLineCase {
    const char* name;
    QStringList urls;
    QString shown;
};

class CreateOptimizedCopyWindowFiles : public CreateOptimizedCopyWindowTest,
                                       public ::testing::WithParamInterface<FilesLineCase> { };

TEST_P(CreateOptimizedCopyWindowFiles, NamesTheCommandsFiles)
{
    CreateOptimizedCopyWindow window(settings(2));
    window.setUrls(GetParam().urls);
    EXPECT_EQ(window.filesLabel()->text(), GetParam().shown);
    // Only the label is shortened. The window keeps the full paths, which it later passes on to
    // its delegate.
    EXPECT_EQ(window.urls(), GetParam().urls);
}

// One and three files are listed by name, one to a line and without their folders. Five files give
// the count and the first three names, which keeps the label to one line.
INSTANTIATE_TEST_SUITE_P(Selections, CreateOptimizedCopyWindowFiles,
                         ::testing::Values(FilesLineCase{"one", {"/docs/deck.pptx"}, "deck.pptx"},
                                           FilesLineCase{"three",
                                                         {"/a/one.docx", "/b/two.pdf", "/c/three.jpg"},
                                                         "one.docx\ntwo.pdf\nthree.jpg"},
                                           FilesLineCase{"many",
                                                         {"/a/1.pdf", "/a/2.pdf", "/a/3.pdf", "/a/4.pdf", "/a/5.pdf"},
                                                         "5 files: 1.pdf, 2.pdf, 3.pdf and others"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateOptimizedCopyWindowTest, OffersTheFileManagersProfileAndHasAHelpButton)
{
    sda::SettingsModel s = settings(2);
    // The profile is stored by its localized name, so the test takes the name from the profile
    // itself and holds in any language. It has to be set before the window is built, as the window
    // takes its settings in the constructor.
    s.setFinderProfileName(sda::OptimizationProfile::strongProfile().localizedName());
    CreateOptimizedCopyWindow window(s);
    EXPECT_EQ(window.optimizationProfilePopupButton()->currentText(),
              sda::OptimizationProfile::strongProfile().localizedName());
    EXPECT_TRUE(window.helpButton() != nullptr);
}

} // namespace
