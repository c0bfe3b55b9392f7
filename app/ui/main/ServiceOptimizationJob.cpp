/*
 * Adapts an Optimizer to the OptimizationJob interface and carries its delegate calls to the main
 * thread. The handle forwards commands and queries straight to the optimizer, while a separate
 * bridge receives the delegate calls. Progress and finish are queued and not waited for; a
 * collision question blocks the calling thread until it is answered. The bridge can outlive the
 * handle, which empties the callbacks when it is destroyed.
 */
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <mutex>

#include "jobs/Optimizer.h"
#include "main/OptimizationJob.h"

namespace sda {

namespace {

// The job's delegate. It outlives the window's handle until the job has ended, so that a call
// already under way never reaches a freed object.
class OptimizerBridge : public OptimizerDelegate, public std::enable_shared_from_this<OptimizerBridge> {
public:
    explicit OptimizerBridge(std::shared_ptr<Optimizer> job) : m_job(std::move(job)) { }

    void attach(OptimizationJob::Events events)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events = std::move(events);
        // The optimizer is given only a raw pointer, so from here the bridge keeps itself alive
        // until the finish event has been handled.
        m_self = shared_from_this();
    }
    // Events already queued look up their callback when they run, so after this they find none and
    // do nothing.
    void detach()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events = {};
    }
    Optimizer& job() { return *m_job; }

    void optimizerProgressDidChanged(Optimizer&) override { post(false); }
    void optimizerDidFinish(Optimizer&) override { post(true); }
    void optimizerDidFoundCollisions(Optimizer&, uint64_t sameName, uint64_t count, int* solution) override
    {
        std::function<int(uint64_t, uint64_t)> ask;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Copied under the lock and called outside it, as the question can stay open long and
            // detach() needs the same lock meanwhile.
            ask = m_events.collisions;
        }
        if (!ask || !solution)
            return;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // A blocking queued call to the thread it is made from would deadlock, so on the main
        // thread the question is asked directly.
        if (QThread::currentThread() == app->thread()) {
            *solution = ask(sameName, count);
            return;
        }
        int answer = 0;
        QMetaObject::invokeMethod(
            app, [&] { answer = ask(sameName, count); }, Qt::BlockingQueuedConnection);
        *solution = answer;
    }

private:
    void post(bool end)
    {
        std::shared_ptr<OptimizerBridge> self = shared_from_this();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, end] {
                // The callback runs without the lock: it may lead to the handle being destroyed,
                // and detach() would then wait for a mutex its own thread holds.
                std::function<void()> call;
                {
                    std::lock_guard<std::mutex> lock(self->m_lock);
                    call = end ? self->m_events.finished : self->m_events.progressChanged;
                }
                if (call)
                    call();
                if (end) {
                    std::lock_guard<std::mutex> lock(self->m_lock);
                    // Drops the self-reference only after the callback. The captured pointer still
                    // holds the bridge, so the mutex is not destroyed while locked.
                    self->m_self.reset();
                }
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<Optimizer> m_job;
    // Guards m_events and m_self, which the main thread and the optimizer's calls may reach at the
    // same time.
    std::mutex m_lock;
    OptimizationJob::Events m_events;
    std::shared_ptr<OptimizerBridge> m_self;
};

class ServiceOptimizationJob : public OptimizationJob {
public:
    explicit ServiceOptimizationJob(std::shared_ptr<Optimizer> job)
        : m_job(job), m_bridge(std::make_shared<OptimizerBridge>(job))
    {
        job->setDelegate(m_bridge.get());
    }
    ~ServiceOptimizationJob() override
    {
        // Detached before the cancel, so that events the cancel brings about no longer reach the
        // owner.
        m_bridge->detach();
        if (m_job->started() && !m_job->finished())
            m_job->cancel();
    }
    void start(Events events) override
    {
        // The callbacks must be in place before the optimizer runs, or its first events would be
        // lost.
        m_bridge->attach(std::move(events));
        m_job->start();
    }
    void cancel() override { m_job->cancel(); }
    void cancelImmediate() override { m_job->cancelImmediate(); }
    bool started() const override { return m_job->started(); }
    bool finished() const override { return m_job->finished(); }
    uint64_t currentFileIndex() const override { return m_job->currentFileIndex(); }
    size_t countOfFiles() const override { return m_job->countOfFiles(); }
    QString currentFileName() const override { return m_job->currentFileName(); }
    double currentProgress() const override { return m_job->currentProgress(); }
    std::optional<OutputFilesList> outputFiles() const override { return m_job->outputFiles(); }

private:
    std::shared_ptr<Optimizer> m_job;
    std::shared_ptr<OptimizerBridge> m_bridge;
};

} // namespace

std::unique_ptr<OptimizationJob> makeServiceOptimizationJob(const InputFilesList& files, const SettingsModel& settings)
{
    auto job = Optimizer::make(&files, &settings);
    // The null result passes through to the window, whose start() then returns false before
    // anything is shown.
    if (!job)
        return nullptr;
    return std::make_unique<ServiceOptimizationJob>(std::move(job));
}

} // namespace sda
