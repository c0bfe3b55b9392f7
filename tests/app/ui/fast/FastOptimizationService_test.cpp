/*
 * Exercises the queue of a fast optimisation service with fake jobs, so that no file is really
 * optimised. Requests go in through the service's public calls, the job factory records what it
 * was asked for in the shared state behind m_jobs, and a test ends the running job by hand with
 * finishRunning(). Starting a request can happen inside the call itself, but moving on after a
 * finished job needs the event loop, which is why those steps wait with processEventsUntil(). Jobs
 * are made once start() has been called, and requests may come before it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "AppState.h"
#include "UiTestSupport.h"
#include "fast/FastOptimizationService.h"
#include "jobs/OutputFileStatus.h"
#include "main/OptimizationWindow.h"

namespace {

using sda::FastOptimizationService;
using sldctest::FakeJob;

class FastOptimizationServiceTest : public ::testing::Test {
protected:
    // The factory is set before a test can queue anything, because the service makes its jobs
    // through it. It shares m_jobs with the test, which is how made, lastCount and lastSaveMode
    // become visible here.
    void SetUp() override
    {
        sldctest::uiApp();
        sldctest::resetAppState();
        m_service.jobFactory = sldctest::fakeJobFactory(m_jobs);
    }
    // The name decides whether the file passes: the bytes are those of a JPEG, so "a.jpg" is
    // accepted while "photo.pdf" or "notes.txt" contradicts its content.
    QString document(const std::string& name)
    {
        const std::string path = m_dir.file(name);
        // The list checks the content against the extension: these start as JPEG files do.
        sldctest::writeFile(path, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(20000, 'x'));
        return QString::fromStdString(path);
    }
    sda::SettingsModel settings(uint64_t saveMode, bool finderUsed = false)
    {
        sda::SettingsModel s = sda::SettingsModel::defaultSettings();
        s.saveFilesMode = saveMode;
        s.isSettingsWithFinderUsed = finderUsed;
        // The replace warning has its own tests; here it would wait for an answer.
        s.isWarnReplacingOriginalFileSuppressed = true;
        return s;
    }
    // Builds a result list with one entry, in which input and output are the same path and the
    // status is the part that a test varies.
    static sda::OutputFilesList results(const QString& input, int64_t status)
    {
        sda::OutputFilesList list;
        list.addOutputFile(*sda::OutputFile::make(input, input, 20000, status, 0, QString(), false));
        return list;
    }
    // ASSERT_TRUE leaves this helper and not the calling test, so after a failure here the test
    // goes on to its next line.
    void finishRunning(std::optional<sda::OutputFilesList> list)
    {
        ASSERT_TRUE(m_jobs->job);
        m_jobs->job->finish(std::move(list));
    }

    // Members are destroyed in reverse order, so the service goes first, while the job state, the
    // alert presenter and the folder it may still use exist.
    sldctest::ScratchDir m_dir;
    sldctest::FakeAlertPresenter m_alerts;
    std::shared_ptr<FakeJob::Shared> m_jobs = std::make_shared<FakeJob::Shared>();
    FastOptimizationService m_service;
};

TEST_F(FastOptimizationServiceTest, JobsRunOneAtATimeInArrivalOrder)
{
    m_service.start();
    const QString a = document("a.jpg"), b = document("b.jpg");
    ASSERT_TRUE(m_service.createOptimizedCopiesForURLs({a}, settings(2)));
    ASSERT_TRUE(m_service.createOptimizedCopiesForURLs({a, b}, settings(2)));
    // The first request starts at once and leaves the queue, so of two requests one is running and
    // one is counted as queued. The lastCount of 1 belongs to the first request; it becomes 2 when
    // the request with both files starts.
    EXPECT_EQ(m_jobs->made, 1);
    EXPECT_EQ(m_jobs->lastCount, 1u);
    EXPECT_EQ(m_service.queuedTasksCount(), 1u);
    finishRunning(results(a, sda::StatusSuccess));
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_jobs->made == 2; }));
    EXPECT_EQ(m_jobs->lastCount, 2u);
    EXPECT_EQ(m_service.queuedTasksCount(), 0u);
}

TEST_F(FastOptimizationServiceTest, JobsQueuedBeforeTheStartWaitForIt)
{
    const QString a = document("a.jpg");
    // The same file is requested twice on purpose: the requests are not merged, so two jobs have
    // to follow one another after the start.
    ASSERT_TRUE(m_service.replaceOriginalsForURLs({a}, settings(2)));
    ASSERT_TRUE(m_service.replaceOriginalsForURLs({a}, settings(2)));
    EXPECT_EQ(m_jobs->made, 0);
    m_service.start();
    EXPECT_EQ(m_jobs->made, 1);
    finishRunning(results(a, sda::StatusSuccess));
    EXPECT_TRUE(sldctest::processEventsUntil([&] { return m_jobs->made == 2; }));
}

// Three ways to have nothing left to do: an empty list, JPEG bytes under a text name, and a folder
// in place of a file. The return value is false and no job is made.
TEST_F(FastOptimizationServiceTest, RequestsWithoutFilesThatPassAreDeclined)
{
    m_service.start();
    EXPECT_FALSE(m_service.addURLsForFastOptimizationAndZip({}));
    EXPECT_FALSE(m_service.replaceOriginalsForURLs({document("notes.txt")}, settings(4)));
    EXPECT_FALSE(m_service.replaceOriginalsForURLs({m_dir.path().c_str()}, settings(4)));
    EXPECT_EQ(m_jobs->made, 0);
}

// One row of the save mode table: given is the mode in the settings passed in, runsWith the mode
// the job must receive.
struct ModeCase {
    const char* name;
    FastOptimizationService::Kind kind;
    uint64_t given;
    bool finderUsed;
    uint64_t runsWith;
};

class FastOptimizationModes : public FastOptimizationServiceTest, public ::testing::WithParamInterface<ModeCase> { };

TEST_P(FastOptimizationModes, EachKindRunsWithItsSaveMode)
{
    m_service.start();
    // The job is made inside enqueTask() because the service is started and idle, so the mode can
    // be read on the next line without running the event loop.
    ASSERT_TRUE(
        m_service.enqueTask(GetParam().kind, {document("a.jpg")}, settings(GetParam().given, GetParam().finderUsed)));
    EXPECT_EQ(m_jobs->lastSaveMode, GetParam().runsWith);
}

// With the finder flag set, copies turn mode 3 into 2 and backup turns 1 into 0; without it,
// copies keep 3. Replacing turns 0 into 4, a plain job leaves 1 alone, and mailing and zip run
// with 3 whether they were given 0 or 4.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FastOptimizationModes,
    ::testing::Values(
        ModeCase{"copies_finder_folder", FastOptimizationService::Kind::CreateOptimizedCopies, 3, true, 2},
        ModeCase{"copies_asked", FastOptimizationService::Kind::CreateOptimizedCopies, 3, false, 3},
        ModeCase{"backup_finder_folder", FastOptimizationService::Kind::BackupAndReplaceOriginals, 1, true, 0},
        ModeCase{"replace_always", FastOptimizationService::Kind::ReplaceOriginals, 0, false, 4},
        ModeCase{"plain_unchanged", FastOptimizationService::Kind::Plain, 1, false, 1},
        ModeCase{"mail_into_a_folder", FastOptimizationService::Kind::Mailing, 0, false, 3},
        ModeCase{"zip_into_a_folder", FastOptimizationService::Kind::Zip, 4, false, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FastOptimizationServiceTest, AMailJobWithoutResultsSendsNothingAndRemovesItsFolder)
{
    m_service.start();
    ASSERT_TRUE(m_service.addURLsForFastOptimization({document("a.jpg")}, true));
    auto* task = dynamic_cast<sda::FastOptimizationServiceTaskWithMailing*>(m_service.runningTask());
    ASSERT_NE(task, nullptr);
    // The path is taken while the task is still the running one, because the task pointer is not
    // used again once the job has ended.
    const QString folder = task->internalTemporaryPath();
    ASSERT_TRUE(QFileInfo(folder).isDir());
    // An empty list stands for a job that ended without output, which differs from passing no list
    // at all.
    finishRunning(sda::OutputFilesList());
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_service.runningTask() == nullptr; }));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(FastOptimizationServiceTest, FailedFilesReachTheFailureBlock)
{
    int failures = 0;
    m_service.onOptimizationFailedBlock = [&](const sda::OutputFilesList& list) {
        ++failures;
        EXPECT_TRUE(list.isContainFailedOptimizedFiles());
    };
    m_service.start();
    const QString a = document("a.jpg");
    ASSERT_TRUE(m_service.replaceOriginalsForURLs({a}, settings(4)));
    finishRunning(results(a, sda::StatusPasswordProtected));
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return failures == 1; }));
}

// The file manager offers files by their names: an empty one runs (and its result tells why it
// is not optimised), one whose content is of another type is explained, not dropped silently.
TEST_F(FastOptimizationServiceTest, AnEmptyFileRunsAndOneOfAnotherTypeIsExplained)
{
    m_service.start();
    const std::string empty = m_dir.file("empty.docx");
    sldctest::writeFile(empty, "");
    // The zero-byte file has no content that could contradict its extension, so it gets as far as
    // a job, and the failed status alone raises no alert.
    ASSERT_TRUE(m_service.createOptimizedCopiesForURLs({QString::fromStdString(empty)}, settings(2)));
    EXPECT_EQ(m_jobs->lastCount, 1u);
    finishRunning(results(QString::fromStdString(empty), sda::StatusTypeNotSupported));
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_service.runningTask() == nullptr; }));
    EXPECT_TRUE(m_alerts.shown.empty());

    const QString renamed = document("photo.pdf"); // JPEG bytes
    // Both files hold JPEG bytes under other extensions, so nothing remains to run and made stays
    // at 1 from the empty file. A single alert, shown later from the event loop, names both.
    EXPECT_FALSE(m_service.createOptimizedCopiesForURLs({renamed, document("other.docx")}, settings(2)));
    EXPECT_EQ(m_jobs->made, 1);
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_alerts.shown.size() == 1; }));
    EXPECT_EQ(m_alerts.shown[0].message, "Some files were not added");
    EXPECT_TRUE(m_alerts.shown[0].informative.contains("photo.pdf"));
    EXPECT_TRUE(m_alerts.shown[0].informative.contains("other.docx"));
}

TEST_F(FastOptimizationServiceTest, AJobWhoseWindowRefusesToStartIsDroppedAndTheNextStarts)
{
    // The answer is queued in advance because the question about the folder comes up inside the
    // request call, with no event processing in between.
    m_alerts.answers.push_back(1); // keep the missing folder
    m_service.start();
    sda::SettingsModel missing = settings(3);
    missing.customTargetPaths = {QString::fromStdString(m_dir.file("gone"))};
    const QString a = document("a.jpg");
    // True means that the request was accepted, even though its job is dropped before the factory
    // is called. The service must be idle again afterwards, or the next request would stay queued.
    EXPECT_TRUE(m_service.createOptimizedCopiesForURLs({a}, missing));
    EXPECT_EQ(m_jobs->made, 0);
    EXPECT_EQ(m_service.runningTask(), nullptr);
    EXPECT_TRUE(m_service.createOptimizedCopiesForURLs({a}, settings(2)));
    EXPECT_EQ(m_jobs->made, 1);
}

} // namespace
