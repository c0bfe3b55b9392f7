/*
 * Drives single optimisation tasks and whole jobs against a service that lives in the test process
 * and plays back scripted outcomes, so failures, refusals, hangs and dead services can be staged.
 * Scene prepares files, a list and settings. JobRun installs a factory that hands the job one
 * scripted service after another, then starts the job and waits for it. Service threads report
 * through the progress delegate, the job passes its events to a recording delegate, and the tests
 * compare statuses, request counts and files on disk. The factory is shared by all jobs, so a test
 * that sets it clears it again.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "AppState.h"
#include "jobs/Optimizer.h"
#include "jobs/OptimizerTask.h"
#include "jobs/OutputFileStatus.h"
#include "settings/SettingsModel.h"

using namespace sda;
using namespace sldctest;
using namespace std::chrono_literals;

namespace {

// What the stand-in service does with one request.
struct Outcome {
    // The rows below fill this struct by position, so the order of the fields is part of its use.
    // When accept is false the other fields have no effect, because optimize returns before it
    // starts a thread.
    bool accept = true;
    // 1 ends in success and 2 in a failure whose status comes from error. The tests also send 3,
    // which has to end as StatusUnexpected.
    int state = 1;
    int error = 0;
    std::optional<SLDCOptimizationInfo> info{};
    bool complete = true; // false: never answers (a service that hangs or dies mid-file)
    bool writeOutput = true;
};

// A service in the test process: answers requests from a script, writes a smaller output.
class ScriptedService : public EngineServiceProxy {
public:
    // One outcome is used up per request. After the last one, requests get a default Outcome,
    // which succeeds.
    explicit ScriptedService(std::deque<Outcome> script) : m_script(std::move(script)) { }
    ~ScriptedService() override
    {
        // The job may let go of the service from one of the service's own threads, which then
        // only has its captures left to end.
        for (std::thread& t : m_threads) {
            // A thread cannot join itself: the attempt throws, and an exception leaving a
            // destructor ends the program.
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else if (t.joinable())
                t.join();
        }
    }
    void setSettingsSource(std::shared_ptr<EngineSettingsSource> source) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_source = source;
    }
    void setProgressDelegate(std::shared_ptr<EngineProgressDelegate> delegate) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_delegate = std::move(delegate);
    }
    // Has three answers: nullopt when the service is no longer valid, false for a refused request,
    // and true once a thread has been started that plays the outcome.
    std::optional<bool> optimize(const std::optional<QByteArray>&, const std::optional<QByteArray>& inputPath,
                                 const std::optional<QByteArray>& outputFile, const std::optional<QByteArray>&) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_valid)
            return std::nullopt;
        // Counted before the script is looked at, so refused requests are included.
        ++requests;
        Outcome o = m_script.empty() ? Outcome() : m_script.front();
        if (!m_script.empty())
            m_script.pop_front();
        if (!o.accept)
            return false;
        // The members are weak, so both are locked here and captured as shared pointers. That
        // keeps them alive until the thread is done with them.
        auto delegate = m_delegate.lock();
        auto source = m_source.lock();
        const std::string in = inputPath->toStdString(), out = outputFile->toStdString();
        m_threads.emplace_back([this, o, delegate, source, in, out] {
            bool answered = false;
            source->settingsWithFileType(7, [&](std::optional<SDEngineSettings> s) { answered = s.has_value(); });
            // Once a request gets no settings this stays false, whatever later requests receive.
            settingsAnswered = settingsAnswered && answered;
            delegate->setJobSize(100, false);
            delegate->updateProgressSize(50, false);
            if (!o.complete) {
                // Like the engine, a file that runs on ends at the next cancel it sees.
                std::lock_guard<std::mutex> g(m_lock);
                // Stored in a weak pointer, so a hanging file does not keep its task alive after
                // the job has dropped it.
                m_pending = delegate;
                return;
            }
            std::this_thread::sleep_for(5ms);
            // Half of the input is written, for example 500 bytes for a 1000-byte file, so the
            // result really is smaller and can count as a success.
            if (o.state == 1 && o.writeOutput)
                writeFile(out, readFile(in).substr(0, readFile(in).size() / 2));
            delegate->completedOptimization(o.state, o.error, o.info);
        });
        return true;
    }
    // The return value says whether the service still lives. An invalid service returns before it
    // reaches the pending file, so after die a hanging file gets no completion from here.
    bool tickWithCancel(bool cancel) override
    {
        if (cancel)
            cancelTicks++;
        if (!m_valid)
            return false;
        std::shared_ptr<EngineProgressDelegate> pending;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (cancel) {
                // Taken out under the lock and cleared, so repeated cancel ticks complete the
                // hanging file only once.
                pending = m_pending.lock();
                m_pending.reset();
            }
            // The completion runs on a thread of its own, so it does not call back into the task
            // from inside the caller's tick or while m_lock is held.
            if (pending)
                m_threads.emplace_back([pending] { pending->completedOptimization(2, 7, std::nullopt); });
        }
        return true;
    }
    void exit() override
    {
        exits++;
        m_valid = false;
    }
    bool isValid() const override { return m_valid; }
    // Leaves exits untouched, so a service that died can be told from one the job ended properly.
    void die() { m_valid = false; }

    // These counters are atomic because the tests read them while job and service threads may
    // still change them.
    std::atomic<int> requests{0};
    std::atomic<int> cancelTicks{0};
    std::atomic<int> exits{0};
    std::atomic<bool> settingsAnswered{true};

private:
    std::mutex m_lock;
    std::deque<Outcome> m_script;
    // Held weakly, as the real proxy holds them.
    std::weak_ptr<EngineSettingsSource> m_source;
    std::weak_ptr<EngineProgressDelegate> m_delegate;
    std::weak_ptr<EngineProgressDelegate> m_pending;
    // Atomic because tickWithCancel, exit, isValid and die use it without taking m_lock.
    std::atomic<bool> m_valid{true};
    std::vector<std::thread> m_threads;
};

// Records what the job reports and answers the collision question.
class RecordingDelegate : public OptimizerDelegate {
public:
    void optimizerProgressDidChanged(Optimizer& job) override
    {
        progressCalls++;
        if (onProgress)
            onProgress(job);
    }
    void optimizerDidFinish(Optimizer&) override { finishCalls++; }
    void optimizerDidEndFile(Optimizer&, const OutputFile& file) override
    {
        ended.push_back(file.status());
        // Sticks once set, so a single file reported after the finish is enough to fail the check.
        endedAfterFinish = endedAfterFinish || finishCalls > 0;
    }
    void optimizerDidFoundCollisions(Optimizer&, uint64_t count, uint64_t total, int* solution) override
    {
        collisions = count;
        files = total;
        *solution = answer;
    }
    // Has to be set before the job starts, since nothing guards it against a progress call on
    // another thread.
    std::function<void(Optimizer&)> onProgress;
    std::atomic<int> progressCalls{0}, finishCalls{0};
    // Each file's status as the job told its end, and whether one came after the finish.
    std::vector<int64_t> ended;
    bool endedAfterFinish = false;
    uint64_t collisions = 0, files = 0;
    // Tests that set no answer, such as KeepBothNumbersTheNewCopy, rely on this default.
    int answer = CollisionKeepBoth;
};

struct Scene {
    ScratchDir dir;
    InputFilesList list;
    SettingsModel settings = SettingsModel::defaultSettings();

    explicit Scene(int count, uint64_t mode = SaveModeCopyInSameFolder)
    {
        resetAppState();
        settings.saveFilesMode = mode;
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const std::string path = dir.file("file" + std::to_string(i + 1) + ".jpg");
            // Each file has its own size and letter: file1 holds 1000 times a, file2 2000 times b,
            // and so on.
            writeFile(path, std::string(1000 * (i + 1), char('a' + i)));
            paths << QString::fromStdString(path);
        }
        list = InputFilesList(paths);
    }
};

std::vector<int64_t> statuses(const OutputFilesList& list)
{
    std::vector<int64_t> out;
    list.enumerateFiles([&](const OutputFile& f, size_t) { out.push_back(f.status()); });
    return out;
}

// Runs a job on stand-in services, a new one each time the job asks for one.
struct JobRun {
    std::vector<std::shared_ptr<ScriptedService>> services;
    std::vector<std::deque<Outcome>> scripts;
    RecordingDelegate delegate;
    std::shared_ptr<Optimizer> job;

    // The first service gets the first script, the second service the second. Further services get
    // an empty script and thus succeed on each request.
    explicit JobRun(std::vector<std::deque<Outcome>> perService) : scripts(std::move(perService))
    {
        // The lambda captures this, so the factory must not outlive the JobRun; the destructor
        // removes it.
        Optimizer::setServiceFactory([this]() -> std::shared_ptr<EngineServiceProxy> {
            std::deque<Outcome> script =
                services.size() < scripts.size() ? scripts[services.size()] : std::deque<Outcome>();
            services.push_back(std::make_shared<ScriptedService>(script));
            return services.back();
        });
    }
    ~JobRun()
    {
        // The job reports to the delegate member and asks the factory for services, so it has to
        // come to rest and be released before either goes away.
        if (job)
            job->waitUntilFinished(10s);
        job.reset();
        Optimizer::setServiceFactory(nullptr);
    }
    OutputFilesList go(Scene& scene)
    {
        job = Optimizer::make(&scene.list, &scene.settings);
        EXPECT_TRUE(job);
        job->setDelegate(&delegate);
        job->start();
        EXPECT_TRUE(job->waitUntilFinished(30s));
        // A job without results gives an empty list, so the comparison of statuses fails instead
        // of the test crashing.
        return job->outputFiles().value_or(OutputFilesList());
    }
};

} // namespace

TEST(OptimizerTask, EngineErrorsBecomeTheStatusesOfTheTable)
{
    // The mapping is no plain offset. Errors 1 to 8 give 512 to 519, but 9 gives 1024, so 10
    // continues with 520. Values outside the table, such as 0, 27 and -1, all give 546.
    const std::vector<std::pair<int, int64_t>> rows = {
        {1, 512},  {2, 513},  {3, 514},  {4, 515},  {5, 516},   {6, 517},   {7, 518},   {8, 519},
        {9, 1024}, {10, 520}, {11, 521}, {12, 522}, {13, 523},  {14, 524},  {15, 525},  {16, 526},
        {17, 527}, {18, 528}, {19, 529}, {20, 530}, {21, 1028}, {22, 1025}, {23, 1026}, {24, 1027},
        {25, 531}, {26, 535}, {0, 546},  {27, 546}, {-1, 546},
    };
    for (const auto& [error, status] : rows)
        EXPECT_EQ(OptimizerTask::outputFileStatusFromEngineError(error), status) << "engine error " << error;
}

TEST(OptimizerTask, IsMadeOnlyFromAllThreeParts)
{
    Scene scene(1);
    auto service = std::make_shared<ScriptedService>(std::deque<Outcome>{});
    EXPECT_FALSE(OptimizerTask::make(std::nullopt, scene.settings, service));
    EXPECT_FALSE(OptimizerTask::make(scene.list.inputFileAtIndex(0), std::nullopt, service));
    EXPECT_FALSE(OptimizerTask::make(scene.list.inputFileAtIndex(0), scene.settings, nullptr));
    auto task = OptimizerTask::make(scene.list.inputFileAtIndex(0), scene.settings, service);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->progress(), 0.0);
    // Progress before the start changes nothing.
    task->setJobSize(10, false);
    task->updateProgressSize(5, false);
    task->fillBar();
    EXPECT_EQ(task->progress(), 0.0);
}

namespace {

struct TaskRow {
    const char* name;
    Outcome outcome;
    // When set, cancel is called before start, and the outcome is still played afterwards.
    bool cancelFirst;
    int64_t status;
    int64_t code;
    const char* message;
};

void PrintTo(const TaskRow& row, std::ostream* os)
{
    *os << row.name;
}

class TaskOutcome : public ::testing::TestWithParam<TaskRow> { };

// Waits for the task's end on its queue.
class EndWaiter : public OptimizerTaskDelegate {
public:
    void optimizerTaskDidFinished(OptimizerTask&) override
    {
        // ended changes under the same lock that wait holds while testing it, so the wake-up
        // cannot slip in between the test and the sleep.
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        changed.notify_all();
    }
    void optimizerTaskProgressDidChanged(OptimizerTask&) override { progress++; }
    bool wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, 10s, [&] { return ended; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    std::atomic<int> progress{0};
};

} // namespace

TEST_P(TaskOutcome, EndsWithTheStatusOfTheEngineOutcome)
{
    const TaskRow& row = GetParam();
    Scene scene(1);
    // Kept to prove at the end that the input file was not touched.
    const std::string original = readFile(scene.list.inputFileAtIndex(0)->path().toStdString());
    DestinationFilesInspector names(scene.list, scene.settings);
    auto service = std::make_shared<ScriptedService>(std::deque<Outcome>{row.outcome});
    auto task = OptimizerTask::make(scene.list.inputFileAtIndex(0), scene.settings, service);
    ASSERT_TRUE(task);
    auto queue = std::make_shared<SerialQueue>("test");
    auto waiter = std::make_shared<EndWaiter>();
    task->setOptimizerSerialQueue(queue);
    task->setDelegate(waiter);
    task->setTemporaryFolder(QString::fromStdString(scene.dir.file("tmp")));
    if (row.cancelFirst) {
        // The cancel lands before the engine answers.
        service.reset();
        auto slow = std::make_shared<ScriptedService>(std::deque<Outcome>{row.outcome});
        task = OptimizerTask::make(scene.list.inputFileAtIndex(0), scene.settings, slow);
        task->setOptimizerSerialQueue(queue);
        task->setDelegate(waiter);
        task->cancel();
        // The cancel reaches the service at once, even though the task has not been started.
        EXPECT_EQ(slow->cancelTicks, 1);
        service = slow;
    }
    task->start();
    task->start(); // a second start does nothing
    ASSERT_TRUE(waiter->wait());
    // Two requests here would mean that the second start got through.
    EXPECT_EQ(service->requests, 1);
    EXPECT_TRUE(service->settingsAnswered);
    EXPECT_TRUE(task->finished());
    ASSERT_TRUE(task->outputFile());
    EXPECT_EQ(task->outputFile()->status(), row.status);
    EXPECT_EQ(task->outputFile()->additionalStatusCode(), row.code);
    EXPECT_EQ(task->outputFile()->additionalStatusMessage().toStdString(), row.message);
    // Progress ends at 1 for failed and cancelled files too, not only for successful ones.
    EXPECT_EQ(task->progress(), 1.0);
    // Without a usable result the output entry points back at the input file, so its path still
    // names something that exists.
    if (row.status != StatusSuccess) {
        EXPECT_EQ(task->outputFile()->path(), task->inputFile().path());
        EXPECT_EQ(scene.list.inputFileAtIndex(0)->path(), task->outputFile()->inputPath());
    }
    // The original is never changed in the copy mode, and the temporary output is gone.
    EXPECT_EQ(readFile(scene.list.inputFileAtIndex(0)->path().toStdString()), original);
    EXPECT_FALSE(QFileInfo::exists(task->pathForResult()));
}

// Code and message come from the optional info, so rows without one expect 0 and an empty text. In
// the last row the engine reports success and writes its output, but the earlier cancel decides
// the status.
INSTANTIATE_TEST_SUITE_P(
    Rows, TaskOutcome,
    ::testing::Values(
        TaskRow{"done", Outcome{}, false, StatusSuccess, 0, ""},
        TaskRow{"failedWithDetail", Outcome{true, 2, 9, SLDCOptimizationInfo(false, 77, QString("disk said no"))},
                false, StatusError, 77, "disk said no"},
        TaskRow{"failedNotSupported", Outcome{true, 2, 8, std::nullopt}, false, StatusTypeNotSupported, 0, ""},
        TaskRow{"failedUnknownError", Outcome{true, 2, 27, std::nullopt}, false, StatusUnexpected, 0, ""},
        TaskRow{"notHandled", Outcome{true, 3, 0, std::nullopt}, false, StatusUnexpected, 0, ""},
        TaskRow{"cancelledThoughDone", Outcome{}, true, StatusCancelled, 0, ""}),
    [](const ::testing::TestParamInfo<TaskRow>& info) { return std::string(info.param.name); });

TEST(OptimizerTask, RefusedRequestFinishesWithoutResult)
{
    Scene scene(1);
    // The service answers false, so no completion will ever arrive and the task has to end itself.
    // It then has no output file; a whole job records such a file as StatusUnexpected.
    auto service = std::make_shared<ScriptedService>(std::deque<Outcome>{Outcome{false}});
    auto task = OptimizerTask::make(scene.list.inputFileAtIndex(0), scene.settings, service);
    auto waiter = std::make_shared<EndWaiter>();
    task->setOptimizerSerialQueue(std::make_shared<SerialQueue>("test"));
    task->setDelegate(waiter);
    task->start();
    ASSERT_TRUE(waiter->wait());
    EXPECT_TRUE(task->finished());
    EXPECT_FALSE(task->outputFile());
}

TEST(Optimizer, NeedsAListWithFilesAndSettings)
{
    Scene scene(1);
    InputFilesList empty;
    EXPECT_FALSE(Optimizer::isAbleToOptimizeFilesFromList(nullptr));
    EXPECT_FALSE(Optimizer::isAbleToOptimizeFilesFromList(&empty));
    EXPECT_TRUE(Optimizer::isAbleToOptimizeFilesFromList(&scene.list));
    EXPECT_FALSE(Optimizer::make(&empty, &scene.settings));
    EXPECT_FALSE(Optimizer::make(&scene.list, nullptr));
    EXPECT_FALSE(Optimizer::make(nullptr, &scene.settings));
    auto job = Optimizer::make(&scene.list, &scene.settings);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->countOfFiles(), 1u);
    EXPECT_EQ(job->currentProgress(), 0.0);
    EXPECT_EQ(job->currentFileName(), "file1.jpg");
}

TEST(Optimizer, CurrentProgressIsZeroWhenTheFilesHaveNoBytes)
{
    ScratchDir dir;
    resetAppState();
    // The total size is zero, so a plain division of done by total bytes would give no number. The
    // expected progress is 0.
    writeFile(dir.file("empty.jpg"), "");
    InputFilesList list(QStringList{QString::fromStdString(dir.file("empty.jpg"))});
    SettingsModel settings = SettingsModel::defaultSettings();
    auto job = Optimizer::make(&list, &settings);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->currentProgress(), 0.0);
}

TEST(Optimizer, RecordsOneResultPerFileInOrderAndEndsTheService)
{
    Scene scene(4);
    // One service serves all four files: a success, an unsupported type, a refusal and state 3.
    // Neither the refusal nor the failures make the job ask for a new service.
    JobRun run({{Outcome{}, Outcome{true, 2, 8, std::nullopt}, Outcome{false}, Outcome{true, 3}}});
    OutputFilesList results = run.go(scene);
    EXPECT_EQ(statuses(results),
              (std::vector<int64_t>{StatusSuccess, StatusTypeNotSupported, StatusUnexpected, StatusUnexpected}));
    ASSERT_EQ(run.services.size(), 1u);
    EXPECT_EQ(run.services[0]->exits, 1);
    EXPECT_EQ(run.delegate.finishCalls, 1);
    EXPECT_GT(run.delegate.progressCalls, 0);
    // Each file's end was told as it came, before the job finished.
    EXPECT_EQ(run.delegate.ended, statuses(results));
    EXPECT_FALSE(run.delegate.endedAfterFinish);
    EXPECT_TRUE(run.job->finished());
    for (size_t i = 0; i < results.filesCount(); ++i)
        EXPECT_EQ(results.outputFileAtIndex(i)->inputPath(), scene.list.inputFileAtIndex(i)->path());
    EXPECT_DOUBLE_EQ(run.job->currentProgress(), 1.0);
    // A finished job does not start again.
    run.job->start();
    EXPECT_EQ(run.services[0]->requests, 4);
}

TEST(Optimizer, CancelDuringTheThirdFileKeepsEarlierResults)
{
    Scene scene(5);
    Outcome runsOn;
    runsOn.complete = false;
    JobRun run({{Outcome{}, Outcome{}, runsOn, Outcome{}, Outcome{}}});
    std::atomic<bool> cancelled{false};
    run.delegate.onProgress = [&](Optimizer& job) {
        // Index 2 is the third file. Progress can be reported many times, so the exchange makes
        // sure that cancel is called only once.
        if (job.currentFileIndex() == 2 && !cancelled.exchange(true))
            job.cancel();
    };
    OutputFilesList results = run.go(scene);
    EXPECT_EQ(statuses(results),
              (std::vector<int64_t>{StatusSuccess, StatusSuccess, StatusCancelled, StatusCancelled, StatusCancelled}));
    EXPECT_TRUE(run.job->canceled());
    // The files cancelled at the end of the job are told too.
    EXPECT_EQ(run.delegate.ended, statuses(results));
    // The fourth and fifth file never reach the service; the job marks them as cancelled itself.
    EXPECT_EQ(run.services.at(0)->requests, 3);
    EXPECT_EQ(run.services.at(0)->exits, 1);
}

TEST(Optimizer, AServiceThatDiesMidFileCostsThatFileOnly)
{
    Scene scene(5);
    Outcome dies;
    dies.complete = false;
    // The second script starts with the fourth file, because the file that was running when the
    // service died is not tried again.
    JobRun run({{Outcome{}, Outcome{}, dies}, {Outcome{true, 2, 8, std::nullopt}, Outcome{}}});
    std::atomic<bool> killed{false};
    run.delegate.onProgress = [&](Optimizer& job) {
        if (job.currentFileIndex() == 2 && !killed.exchange(true))
            run.services.at(0)->die();
    };
    OutputFilesList results = run.go(scene);
    EXPECT_EQ(statuses(results), (std::vector<int64_t>{StatusSuccess, StatusSuccess, StatusUnexpected,
                                                       StatusTypeNotSupported, StatusSuccess}));
    ASSERT_EQ(run.services.size(), 2u);
    EXPECT_EQ(run.services[1]->requests, 2);
    EXPECT_EQ(run.services[1]->exits, 1);
}

TEST(Optimizer, NoServiceMeansEveryFileIsUnexpected)
{
    Scene scene(2);
    Optimizer::setServiceFactory([] { return std::shared_ptr<EngineServiceProxy>(); });
    // No delegate is set here, so the job also has to run without one.
    auto job = Optimizer::make(&scene.list, &scene.settings);
    job->start();
    ASSERT_TRUE(job->waitUntilFinished(30s));
    EXPECT_EQ(statuses(*job->outputFiles()), (std::vector<int64_t>{StatusUnexpected, StatusUnexpected}));
    Optimizer::setServiceFactory(nullptr);
}

namespace {

// The first file's optimised copy exists already.
void makeCollision(Scene& scene)
{
    // This is the name the job would choose first in the copy mode that Scene uses by default.
    writeFile(scene.dir.file(std::string("file1") + kDefaultNamingAddTextOptimized + ".jpg"), "earlier copy");
}

} // namespace

TEST(Optimizer, CancelInTheCollisionQuestionOptimisesNothing)
{
    Scene scene(3);
    makeCollision(scene);
    JobRun run(std::vector<std::deque<Outcome>>{});
    run.delegate.answer = CollisionCancel;
    OutputFilesList results = run.go(scene);
    EXPECT_EQ(run.delegate.collisions, 1u);
    EXPECT_EQ(run.delegate.files, 3u);
    // Cancel applies to the whole job, so the two files without a collision are cancelled as well.
    EXPECT_EQ(statuses(results), (std::vector<int64_t>{StatusCancelled, StatusCancelled, StatusCancelled}));
    ASSERT_EQ(run.services.size(), 1u);
    // A service is created even so, gets no file and is still told to exit.
    EXPECT_EQ(run.services[0]->requests, 0);
    EXPECT_EQ(run.services[0]->exits, 1);
    EXPECT_EQ(readFile(scene.dir.file(std::string("file1") + kDefaultNamingAddTextOptimized + ".jpg")), "earlier copy");
}

TEST(Optimizer, SkipRecordsTheCollidingFilesAsCancelled)
{
    Scene scene(3);
    makeCollision(scene);
    // Two outcomes are enough for three files, since the skipped one is not sent to the service.
    JobRun run({{Outcome{}, Outcome{}}});
    run.delegate.answer = CollisionSkip;
    OutputFilesList results = run.go(scene);
    EXPECT_EQ(statuses(results), (std::vector<int64_t>{StatusCancelled, StatusSuccess, StatusSuccess}));
    EXPECT_EQ(run.services[0]->requests, 2);
    EXPECT_EQ(readFile(scene.dir.file(std::string("file1") + kDefaultNamingAddTextOptimized + ".jpg")), "earlier copy");
}

TEST(Optimizer, KeepBothNumbersTheNewCopy)
{
    Scene scene(1);
    makeCollision(scene);
    JobRun run({{Outcome{}}});
    OutputFilesList results = run.go(scene);
    ASSERT_EQ(statuses(results), (std::vector<int64_t>{StatusSuccess}));
    EXPECT_EQ(readFile(scene.dir.file(std::string("file1") + kDefaultNamingAddTextOptimized + ".jpg")), "earlier copy");
    // The number follows the added text and precedes the extension, and the earlier copy keeps its
    // name and content.
    EXPECT_EQ(results.outputFileAtIndex(0)->name().toStdString(),
              std::string("file1") + kDefaultNamingAddTextOptimized + "(1).jpg");
}

TEST(Optimizer, EachJobHasItsOwnTemporaryFolderRemovedWithIt)
{
    Scene scene(1);
    QString folder;
    {
        // The inner block ends the JobRun, and with it the test's hold on the job, before the
        // folder is checked again. Until then the folder must exist, even though the job has
        // finished.
        JobRun run({{Outcome{}}});
        run.go(scene);
        folder = run.job->temporaryFolder();
        EXPECT_FALSE(folder.isEmpty());
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // The liveness thread may hold the job for up to one interval.
    for (int i = 0; i < 300 && QFileInfo::exists(folder); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(QFileInfo::exists(folder));
}
