/*
 * Runs a list of files through the engine service, one task at a time. start prepares the job on a
 * thread of its own, then steps on a serial queue alternate between startNextTaskOrFinish and
 * finishCurrentTaskAndStartNextOrFinish until the list is used up and the results are published. A
 * second thread ticks the service and moves the job on when it is gone. m_lock guards the current
 * task, the service and the results; it is recursive because steps and callbacks nest. The
 * connection itself is shared by the whole process under gConnectionLock. Jobs must be owned by a
 * shared_ptr, as make returns them, since threads and steps hold references to them.
 */
#include "jobs/Optimizer.h"

#include <QDir>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Traces.h"
#include "foundation/FileSystemUtils.h"
#include "jobs/OutputFileStatus.h"

namespace sda {

namespace {

// The process's one connection to the service, guarded by the class lock.
std::mutex gConnectionLock;
std::shared_ptr<EngineServiceProxy> gConnection;
// Empty means that the service is searched for near the running program.
std::string gServiceExecutable;
// When set, it supplies the connections and no service executable is looked up.
std::function<std::shared_ptr<EngineServiceProxy>()> gServiceFactory;

constexpr const char* kServiceExecutableName = "sldc-engine-service";

// The regular file test is needed because a directory can pass the X_OK check too.
bool isExecutable(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string runningExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    return sldcfoundation::parentFolder(std::string(buffer, size_t(n)));
}

// The executable to start; the caller holds the class lock.
std::string serviceExecutableLocked()
{
    if (!gServiceExecutable.empty())
        return gServiceExecutable;
    const std::string folder = runningExecutableFolder();
    const std::string candidates[] = {
        folder + "/" + kServiceExecutableName,
        folder + "/../service/" + kServiceExecutableName,
        folder + "/../libexec/slimdoc-davodid/" + kServiceExecutableName,
    };
    for (const std::string& candidate : candidates)
        if (isExecutable(candidate))
            return candidate;
    // With no usable candidate the first path is still returned, leaving the failure to the
    // attempt to start it.
    return candidates[0];
}

// The caller holds the class lock.
std::shared_ptr<EngineServiceProxy> newServiceConnection()
{
    if (gServiceFactory)
        return gServiceFactory();
    std::string error;
    std::shared_ptr<EngineServiceConnection> connection =
        EngineServiceConnection::start(serviceExecutableLocked(), &error);
    if (!connection) {
        std::fprintf(stderr, "SDA cannot start the engine service sldc-engine-service: %s\n", error.c_str());
        return nullptr;
    }
    // The proxy reports itself invalid from now on, so the next request makes a new connection.
    connection->invalidationHandler = [] {
        // Every job ends its service, so this is the ordinary end of a connection: a trace line.
        sldcfoundation::traceLine("SDA connection to the engine service ended (the service may have exited or "
                                  "crashed). Its messages are on the standard error of process "
                                  "\"sldc-engine-service\".");
    };
    return connection;
}

// Wakes the liveness thread when the job ends; shared with the thread, which may outlive the job.
struct LivenessWake {
    std::mutex lock;
    std::condition_variable changed;
    // The waiting thread tests this as its wait condition, so a stop requested before the wait
    // begins is not missed.
    bool stop = false;
};

} // namespace

bool Optimizer::isAbleToOptimizeFilesFromList(const InputFilesList* list)
{
    return list && list->filesCount() > 0;
}

// Gives null for missing settings and for a missing or empty list, so a job begins with at least
// one file.
std::shared_ptr<Optimizer> Optimizer::make(const InputFilesList* inputFiles, const SettingsModel* settings)
{
    if (!settings || !isAbleToOptimizeFilesFromList(inputFiles))
        return nullptr;
    return std::shared_ptr<Optimizer>(new Optimizer(*inputFiles, *settings));
}

// The job works on its own copy of the entries, so later edits to the caller's list cannot shift
// the indexes it counts with.
Optimizer::Optimizer(const InputFilesList& inputFiles, const SettingsModel& settings)
    : m_inputFiles(inputFiles.copy()), m_settings(settings.copy()), m_queue(std::make_shared<SerialQueue>(kQueueLabel))
{
}

// Runs once no thread or queued step holds the job any more. Whatever is still in the temporary
// folder goes with it.
Optimizer::~Optimizer()
{
    if (!m_temporaryFolder.isEmpty())
        QDir(m_temporaryFolder).removeRecursively();
}

// Takes effect at the next new connection; a live one stays in use. An empty path brings back the
// search.
void Optimizer::setServiceExecutable(const std::string& path)
{
    std::lock_guard<std::mutex> guard(gConnectionLock);
    gServiceExecutable = path;
}

std::string Optimizer::serviceExecutable()
{
    std::lock_guard<std::mutex> guard(gConnectionLock);
    return serviceExecutableLocked();
}

// Dropping the current connection makes the next request go through the new factory. An empty
// function returns to the real service.
void Optimizer::setServiceFactory(std::function<std::shared_ptr<EngineServiceProxy>()> factory)
{
    std::lock_guard<std::mutex> guard(gConnectionLock);
    gServiceFactory = std::move(factory);
    gConnection.reset();
}

// The lock is held while the service starts, so two callers cannot start one each. The result is
// null when the start fails, and the next call tries again.
std::shared_ptr<EngineServiceProxy> Optimizer::sharedEngineService()
{
    std::lock_guard<std::mutex> guard(gConnectionLock);
    if (!gConnection || !gConnection->isValid())
        gConnection = newServiceConnection();
    return gConnection;
}

QString Optimizer::currentFileName() const
{
    std::optional<InputFile> file = m_inputFiles.inputFileAtIndex(m_currentFileIndex);
    return file ? file->name() : QString();
}

// Weighted by file size: with 400 bytes in total, 100 processed and a 200-byte file half done, the
// result is (100 + 100) / 400 = 0.5.
double Optimizer::currentProgress() const
{
    const uint64_t total = m_inputFiles.totalFilesSize();
    if (total == 0)
        return 0.0;
    double done = double(m_sizeOfProcessedFiles.load());
    // Read without the job's lock, which a step may hold while a request waits for the service.
    std::shared_ptr<OptimizerTask> task = std::atomic_load(&m_progressTask);
    if (task)
        done += double(task->inputFile().size()) * task->progress();
    return done / double(total);
}

// Has no value until the job has ended; results collected so far are not visible here.
std::optional<OutputFilesList> Optimizer::outputFiles() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_outputFiles;
}

// Returns false on timeout. Don't call it with m_lock held or from a queue step: the wait gives up
// only one level of the recursive lock, and a blocked queue cannot finish the job.
bool Optimizer::waitUntilFinished(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    return m_finishedChanged.wait_for(guard, timeout, [this] { return m_finished && m_outputFiles.has_value(); });
}

// The step holds a strong reference, so the job lives until it has run. Posting instead of calling
// also keeps the stack flat when thousands of files in a row are skipped.
void Optimizer::queueNext(std::function<void(Optimizer&)> step)
{
    std::shared_ptr<Optimizer> self = shared_from_this();
    m_queue->post([self, step] { step(*self); });
}

// Works once per job; a second call, or one after the end, does nothing.
void Optimizer::start()
{
    if (m_started || m_finished || m_canceled)
        return;
    m_started = true;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_listOfOutputFiles = OutputFilesList();
        m_service.reset();
    }
    // The job's own folder keeps its temporary outputs apart from every other job's.
    if (std::optional<std::string> path = sldcfoundation::temporaryFilePath()) {
        // mkdir fails on an existing path, so the folder that the destructor removes is one this
        // job created. On failure the name stays empty and nothing is removed.
        if (::mkdir(path->c_str(), 0700) == 0)
            m_temporaryFolder = QString::fromStdString(*path);
        else
            std::fprintf(stderr, "%s: %s\n", path->c_str(), std::strerror(errno));
    }
    std::shared_ptr<Optimizer> self = shared_from_this();
    // Starting the service and asking about collisions can both block, so they happen away from
    // the caller's thread and before the first step is queued.
    std::thread([self] {
        {
            std::lock_guard<std::recursive_mutex> guard(self->m_lock);
            if (!self->m_service)
                self->m_service = sharedEngineService();
        }
        self->checkDestinationCollisions();
        self->queueNext([](Optimizer& job) {
            job.startNextTaskOrFinish();
            // The service check begins only if the first step left the job running.
            if (!job.m_canceled && !job.m_finished) {
                job.m_shouldCheckServiceAlive = true;
                job.startServiceCheckLoop();
            }
        });
    }).detach();
}

// Without a delegate, collisions are resolved by keeping both files. The delegate gets a pointer
// to a local variable, so it must answer before it returns; if it writes nothing, 0 is passed on.
void Optimizer::checkDestinationCollisions()
{
    m_destinationFilesInspector = std::make_unique<DestinationFilesInspector>(m_inputFiles, m_settings);
    int solution = CollisionKeepBoth;
    if (m_destinationFilesInspector->collisionsCount() != 0) {
        if (OptimizerDelegate* d = m_delegate) {
            solution = 0;
            d->optimizerDidFoundCollisions(*this, m_destinationFilesInspector->collisionsCount(),
                                           m_inputFiles.filesCount(), &solution);
        }
        m_destinationFilesInspector->resolveCollisionsWithSolutionType(solution);
    }
    // The first step then sees the flag and ends the job with the files recorded as cancelled.
    if (solution == CollisionCancel)
        m_canceled = true;
}

void Optimizer::startNextTaskOrFinish()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A task still in hand makes this a no-op, which keeps the job to one task at a time even if
    // the step is queued twice.
    if (!m_started || m_finished || m_currentTask)
        return;
    if (!m_canceled && m_nextFileIndex < m_inputFiles.filesCount()) {
        // The index moves on before the file is tried, so a file that fails is not tried again.
        // m_currentFileIndex must be set before a substitute result is added, which reads it.
        const uint64_t index = m_nextFileIndex++;
        m_currentFileIndex = index;
        std::optional<InputFile> file = m_inputFiles.inputFileAtIndex(index);
        if (file && file->skip) {
            addFakeFileForCurrentIndexWithStatus(StatusCancelled);
            queueNext([](Optimizer& job) { job.startNextTaskOrFinish(); });
            informProgress();
            return;
        }
        std::optional<SettingsModel> settings(m_settings);
        std::shared_ptr<OptimizerTask> task = OptimizerTask::make(file, settings, m_service);
        if (!task) {
            addFakeFileForCurrentIndexWithStatus(StatusUnexpected);
            queueNext([](Optimizer& job) { job.startNextTaskOrFinish(); });
            informProgress();
            return;
        }
        task->setOptimizerSerialQueue(m_queue);
        task->setTemporaryFolder(m_temporaryFolder);
        task->setAccessRequestPresenter(m_accessPresenter);
        task->setDelegate(shared_from_this());
        // Must come before start: optimizerTaskDidFinished ignores a task that is not the current
        // one, so an early end report would be lost.
        setCurrentTask(task);
        task->start();
        // A task that did not start reports no end, so the finishing step is queued for it here.
        if (!task->started())
            queueNext([](Optimizer& job) { job.finishCurrentTaskAndStartNextOrFinish(); });
        informProgress();
        return;
    }

    m_finished = true;
    // Files never begun still get a result. If 5 files are listed and the job is cancelled with
    // the next index at 2, files 2, 3 and 4 are recorded as cancelled.
    for (uint64_t i = m_nextFileIndex; i < m_inputFiles.filesCount(); ++i) {
        m_currentFileIndex = i;
        addFakeFileForCurrentIndexWithStatus(StatusCancelled);
    }
    m_nextFileIndex = m_inputFiles.filesCount();
    // Published before informEnd, because the delegate and waitUntilFinished look for the results
    // there.
    m_outputFiles = m_listOfOutputFiles;
    m_listOfOutputFiles = OutputFilesList();
    if (m_service) {
        m_service->exit();
        m_service.reset();
    }
    informEnd();
}

// Closes the current task in one of three ways: a running one is only told to cancel, a finished
// one gives its output, and one that never started is recorded as cancelled.
void Optimizer::finishCurrentTaskAndStartNextOrFinish()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_started || m_finished || !m_currentTask)
        return;
    std::shared_ptr<OptimizerTask> task = m_currentTask;
    if (task->started() && !task->finished()) {
        task->cancel(); // it reports its end, and this step runs again
        return;
    }
    if (task->finished()) {
        if (std::optional<OutputFile> output = task->outputFile()) {
            addEndedFile(*output);
            m_sizeOfProcessedFiles += output->inputSize();
        } else {
            addFakeFileForCurrentIndexWithStatus(StatusUnexpected); // the service refused the request
        }
    } else {
        addFakeFileForCurrentIndexWithStatus(StatusCancelled);
    }
    // Detached first, so the task has no delegate to report to once the job has dropped it.
    task->setDelegate(nullptr);
    // Clearing the current task is what lets the queued startNextTaskOrFinish go on.
    setCurrentTask(nullptr);
    informProgress();
    queueNext([](Optimizer& job) { job.startNextTaskOrFinish(); });
}

// Call with m_lock held. The second, atomically stored pointer exists for currentProgress, which
// reads it without that lock; change both only through here.
void Optimizer::setCurrentTask(std::shared_ptr<OptimizerTask> task)
{
    m_currentTask = task;
    std::atomic_store(&m_progressTask, std::move(task));
}

// Records the file at m_currentFileIndex with its own path as the output path. Its size counts as
// processed, so progress can still reach the total when files are skipped or fail.
void Optimizer::addFakeFileForCurrentIndexWithStatus(int64_t status)
{
    std::optional<InputFile> file = m_inputFiles.inputFileAtIndex(m_currentFileIndex);
    if (!file)
        return;
    std::optional<OutputFile> fake =
        OutputFile::make(file->path(), file->path(), file->size(), status, 0, QString(), false);
    if (!fake)
        return;
    addEndedFile(*fake);
    m_sizeOfProcessedFiles += file->size();
}

// The delegate is called with m_lock held. It may call back into the job on this thread, but must
// not wait for another thread that needs the lock.
void Optimizer::addEndedFile(const OutputFile& file)
{
    m_listOfOutputFiles.addOutputFile(file);
    if (OptimizerDelegate* d = m_delegate)
        d->optimizerDidEndFile(*this, file);
}

void Optimizer::startServiceCheckLoop()
{
    auto wake = std::make_shared<LivenessWake>();
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Weak, so the check does not keep an abandoned job alive. The strong reference taken in
        // each round is released before the sleep.
        std::weak_ptr<Optimizer> weak = shared_from_this();
        std::thread([weak, wake] {
            for (;;) {
                {
                    std::shared_ptr<Optimizer> job = weak.lock();
                    if (!job || !job->m_shouldCheckServiceAlive || job->m_finished)
                        return;
                    bool alive = false;
                    {
                        std::lock_guard<std::recursive_mutex> guard(job->m_lock);
                        // The tick also carries the cancel flag to the service. Having no service
                        // at all counts as not alive.
                        alive = job->m_service && job->m_service->tickWithCancel(job->m_canceled);
                    }
                    sldcfoundation::traceLine("tick");
                    if (!alive) {
                        std::fprintf(stderr, "Service exception : the engine service is gone\n");
                        {
                            std::lock_guard<std::recursive_mutex> guard(job->m_lock);
                            // The job may have ended since the tick. A missing service is then its
                            // normal end, and a new one must not be started.
                            if (job->m_finished)
                                return;
                            // exit comes before sharedEngineService, which hands back the old
                            // connection for as long as that one reports itself valid.
                            if (job->m_service)
                                job->m_service->exit();
                            job->m_service = sharedEngineService();
                        }
                        auto done = std::make_shared<std::promise<void>>();
                        std::future<void> moved = done->get_future();
                        job->m_queue->post([job, done] {
                            job->goToNextTask();
                            done->set_value();
                        });
                        // Waits for the step, so one loss is handled before the next tick. m_lock
                        // must be free here, because goToNextTask takes it on the queue.
                        moved.wait();
                    }
                }
                std::unique_lock<std::mutex> sleep(wake->lock);
                if (wake->changed.wait_for(sleep, kServiceCheckInterval, [&] { return wake->stop; }))
                    return;
            }
        }).detach();
        // Holds only the wake object, not the job, so storing it in the job makes no reference
        // cycle.
        m_stopLiveness = [wake] {
            {
                std::lock_guard<std::mutex> guard(wake->lock);
                wake->stop = true;
            }
            wake->changed.notify_all();
        };
    }
}

// The file in hand when the service was lost is recorded as unexpected and not retried. The next
// task starts with the replacement connection already in m_service.
void Optimizer::goToNextTask()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_finished || !m_currentTask)
        return;
    // A task whose engine run completed ends by itself, whatever happened to the service since.
    if (m_currentTask->completed() || m_currentTask->finished())
        return;
    addFakeFileForCurrentIndexWithStatus(StatusUnexpected);
    m_currentTask->setDelegate(nullptr);
    setCurrentTask(nullptr);
    startNextTaskOrFinish();
}

// Comparing addresses drops late reports from a task the job has already let go.
void Optimizer::optimizerTaskDidFinished(OptimizerTask& task)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (&task != m_currentTask.get())
            return;
    }
    finishCurrentTaskAndStartNextOrFinish();
}

void Optimizer::optimizerTaskProgressDidChanged(OptimizerTask& task)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (&task != m_currentTask.get())
            return;
    }
    // Unlike the calls made from the queue steps, this one reaches the delegate after the method
    // has released its own hold on m_lock.
    informProgress();
}

// The task is cancelled outside m_lock, which a step may be holding while it waits for the
// service. Only the first call on a running job queues the finishing step; before start,
// m_canceled stays unset.
void Optimizer::cancel()
{
    std::shared_ptr<OptimizerTask> task;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        task = m_currentTask;
    }
    if (task)
        task->cancel();
    if (m_started && !m_finished && !m_canceled.exchange(true))
        queueNext([](Optimizer& job) { job.finishCurrentTaskAndStartNextOrFinish(); });
}

// Ends the job without waiting for the running task. The results hold just the files ended so far;
// the running file and those after it are not added, unlike with cancel.
void Optimizer::cancelImmediate()
{
    cancel();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_finished && m_outputFiles)
        return;
    // Steps still in the queue see this flag and return, so the published list does not change
    // afterwards.
    m_finished = true;
    m_outputFiles = m_listOfOutputFiles;
    m_listOfOutputFiles = OutputFilesList();
    if (m_currentTask) {
        m_currentTask->setDelegate(nullptr);
        setCurrentTask(nullptr);
    }
    informEnd();
}

void Optimizer::informProgress()
{
    if (OptimizerDelegate* d = m_delegate)
        d->optimizerProgressDidChanged(*this);
}

// Both callers hold m_lock, so a thread in waitUntilFinished returns only after the delegate has
// been told and the lock released.
void Optimizer::informEnd()
{
    m_shouldCheckServiceAlive = false;
    if (m_stopLiveness)
        m_stopLiveness();
    if (OptimizerDelegate* d = m_delegate)
        d->optimizerDidFinish(*this);
    m_finishedChanged.notify_all();
}

} // namespace sda
