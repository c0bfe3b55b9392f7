/*
 * Tests the window that runs one optimization job, either as a sheet over another window or
 * standing alone. A start either raises a question through the fake alert presenter or has the
 * factory make a job, and the counters in the shared record show which of the two happened. The
 * test moves the fake job along by hand, so progress, cancelling and the end come at known points.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>

#include "AppState.h"
#include "UiTestSupport.h"
#include "jobs/DestinationCollisions.h"
#include "main/OptimizationWindow.h"

using namespace sda;
using namespace sldctest;

namespace {

class OptimizationWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppState();
        shared = std::make_shared<FakeJob::Shared>();
        // The order matters: b.pdf is the second file, which the progress text in the first test
        // depends on.
        files.addFiles({writeTypedFile(dir.file("a.docx"), 100), writeTypedFile(dir.file("b.pdf"), 100)});
    }
    UiApp app;
    ScratchDir dir;
    InputFilesList files;
    std::shared_ptr<FakeJob::Shared> shared;
};

TEST_F(OptimizationWindowTest, ShowsProgressAndCancels)
{
    QWidget parent;
    parent.show();
    OptimizationWindow window(fakeJobFactory(shared));
    EXPECT_EQ(window.statusText(), "0%");
    int finished = 0;
    QObject::connect(&window, &OptimizationWindow::didFinish, [&](OptimizationWindow*) { ++finished; });
    window.startAsSheetForWindow(&parent, files, SettingsModel::defaultSettings());
    ASSERT_TRUE(window.started());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.statusText(), "0%");
    // The index counts from 0, so 1 reads as "file 2 of 2". The fraction 0.5 appears both as the
    // bar value and as "50%".
    shared->job->advance(1, "b.pdf", 0.5);
    EXPECT_EQ(window.progressText(), "Optimizing file 2 of 2");
    EXPECT_EQ(window.fileNameText(), "b.pdf");
    EXPECT_DOUBLE_EQ(window.barValue(), 0.5);
    EXPECT_EQ(window.statusText(), "50%");
    window.cancelButton()->click();
    EXPECT_EQ(shared->cancels, 1);
    // Cancelling only passes the request to the job, which must still finish. The status then
    // jumps from 50% to 100%, even though the run was cancelled.
    shared->job->finish(OutputFilesList());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.statusText(), "100%");
    EXPECT_TRUE(window.progressText().isEmpty());
}

TEST_F(OptimizationWindowTest, AnOverflowingListAsksFirstAndTheSecondButtonStartsNothing)
{
    // Sets the flag by hand, since two files would not exceed a limit by themselves.
    files.setCountConstraintOverload(true);
    FakeAlertPresenter alerts;
    // Answers are button indexes from 0, so 1 presses the second button, which declines.
    alerts.answers = {1};
    OptimizationWindow window(fakeJobFactory(shared));
    window.startAsSheetForWindow(nullptr, files, SettingsModel::defaultSettings());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "Trying to add too many files");
    EXPECT_EQ(shared->made, 0);
    EXPECT_FALSE(window.started());
}

// Closing uses the immediate form of cancelling, counted apart from the one behind the cancel
// button.
TEST_F(OptimizationWindowTest, ClosingTheStandAloneWindowEndsTheJobAtOnce)
{
    OptimizationWindow window(fakeJobFactory(shared));
    window.startAsStandAloneWindow(files, SettingsModel::defaultSettings());
    ASSERT_TRUE(window.started());
    window.close();
    EXPECT_EQ(shared->immediateCancels, 1);
}

TEST_F(OptimizationWindowTest, CollisionsAreAskedWithFourAnswers)
{
    FakeAlertPresenter alerts;
    OptimizationWindow window(fakeJobFactory(shared));
    window.startAsStandAloneWindow(files, SettingsModel::defaultSettings());
    alerts.answers = {1};
    // The call waits for the answer and returns it: button 1 of the four means skip. The title is
    // built from the first number, 2.
    EXPECT_EQ(shared->job->askCollisions(2, 5), CollisionSkip);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].buttons.size(), 4);
    EXPECT_EQ(alerts.shown[0].message, CollisionPresenter::titleText(2));
    alerts.answers = {-1}; // closed otherwise: cancel
    EXPECT_EQ(shared->job->askCollisions(1, 1), CollisionCancel);
}

TEST_F(OptimizationWindowTest, ASecondStartWhileTheFolderAlertIsOpenShowsNoSecondAlert)
{
    FakeAlertPresenter alerts;
    alerts.holdSheets = true;
    SettingsModel s = SettingsModel::defaultSettings();
    const QString gone = QString::fromStdString(dir.file("missing"));
    QDir().mkpath(gone);
    s.addCustomTargetPath(gone);
    s.saveFilesMode = SaveModeCopyInCustomFolder;
    // Removed only after it was added to the settings, so the start finds a chosen folder that no
    // longer exists.
    QDir(gone).removeRecursively();
    QWidget host;
    OptimizationWindow window(fakeJobFactory(shared));
    window.setMissingFolderHandling(nullptr, &host, nullptr);
    window.startAsSheetForWindow(&host, files, s);
    // Repeats the start before the event loop has run, so the window must already know that an
    // alert is on its way.
    window.startAsSheetForWindow(&host, files, s);
    // Gives a wrongly raised second alert the time to appear before the count is checked.
    processEventsFor(50);
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(window.isMissingFolderAlertOpen());
    alerts.endSheet(0);
    EXPECT_FALSE(window.isMissingFolderAlertOpen());
    EXPECT_EQ(shared->made, 0);
    // Modes without a custom folder never ask.
    s.isWarnReplacingOriginalFileSuppressed = true; // mode 4 would ask the replace question
    for (uint64_t mode : {0, 2, 4}) {
        s.saveFilesMode = mode;
        // A fresh window per mode keeps the starts independent. The settings still name the
        // missing folder, yet the alert count stays at 1.
        OptimizationWindow other(fakeJobFactory(shared));
        other.startAsStandAloneWindow(files, s);
        EXPECT_TRUE(other.started()) << mode;
    }
    EXPECT_EQ(alerts.shown.size(), 1u);
}

} // namespace
