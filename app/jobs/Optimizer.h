// One optimisation job: a copy of an input list optimised file by file, one task at a time,
// against the engine service. It names every destination first and lets the delegate settle
// collisions, checks once a second that the service is alive, records one result per input
// file in input order, hands the result list over and ends the service process.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "jobs/DestinationCollisions.h"
#include "jobs/EngineServiceProxy.h"
#include "jobs/InputFilesList.h"
#include "jobs/OptimizerTask.h"
#include "jobs/OutputFilesList.h"
#include "foundation/SerialQueue.h"
#include "settings/SettingsModel.h"

namespace sda {

using sldcfoundation::SerialQueue;

class AccessRequestPresenter;
class Optimizer;

// Progress and the end arrive on the job's serial queue; the collision question on the job's
// background thread, which waits for the answer (a window hops to its own thread and back).
class OptimizerDelegate {
public:
    virtual ~OptimizerDelegate() = default;
    virtual void optimizerProgressDidChanged(Optimizer& optimizer) = 0;
    virtual void optimizerDidFinish(Optimizer& optimizer) = 0;
    // Each file's result as soon as the job records it, in input order (a file cancelled at
    // the end of the job included).
    virtual void optimizerDidEndFile(Optimizer&, const OutputFile&) { }
    // Sets solution to a CollisionSolution (1 keep both, 2 skip, 3 replace, 4 cancel); it
    // starts at 0, which counts as keep both.
    virtual void optimizerDidFoundCollisions(Optimizer& optimizer, uint64_t filesWithSameName,
                                             uint64_t optimizingFilesCount, int* solution) = 0;
};

class Optimizer : public OptimizerTaskDelegate, public std::enable_shared_from_this<Optimizer> {
public:
    static constexpr const char* kQueueLabel = "com.Orvale.Slimdoc-Davodid.SDAOptimizer.queue";
    static constexpr const char* kServiceName = "com.Orvale.Slimdoc-Davodid.SDEngineXPCService";
    static constexpr std::chrono::milliseconds kServiceCheckInterval{1000};

    static bool isAbleToOptimizeFilesFromList(const InputFilesList* list);
    // Nothing unless both are given and the list holds a file; both are copied.
    static std::shared_ptr<Optimizer> make(const InputFilesList* inputFiles, const SettingsModel* settings);
    ~Optimizer() override;

    // Once, on the caller's thread; the work goes on in the background.
    void start();
    // Ends the running file as cancelled and the files not yet taken as cancelled.
    void cancel();
    // For a window being closed: cancels and ends the job now, without telling the service to exit.
    void cancelImmediate();
    // Waits until the job finished; false on time-out.
    bool waitUntilFinished(std::chrono::milliseconds timeout) const;

    size_t countOfFiles() const { return m_inputFiles.filesCount(); }
    QString currentFileName() const;
    double currentProgress() const;

    const InputFilesList& inputFiles() const { return m_inputFiles; }
    // The result list, once the job ended.
    std::optional<OutputFilesList> outputFiles() const;
    const SettingsModel& settings() const { return m_settings; }
    uint64_t currentFileIndex() const { return m_currentFileIndex; }
    bool started() const { return m_started; }
    bool finished() const { return m_finished; }
    bool canceled() const { return m_canceled; }

    // The delegate must outlive the job or be cleared first.
    OptimizerDelegate* delegate() const { return m_delegate; }
    void setDelegate(OptimizerDelegate* delegate) { m_delegate = delegate; }
    const std::shared_ptr<SerialQueue>& optimizerSerialQueue() const { return m_queue; }
    // Who is asked when access may be granted during the tasks.
    void setAccessRequestPresenter(AccessRequestPresenter* presenter) { m_accessPresenter = presenter; }
    // The job's own folder for temporary outputs; removed when the job is destroyed.
    const QString& temporaryFolder() const { return m_temporaryFolder; }

    // The process's one connection to the engine service, made on first use and made anew
    // once the service has gone or was told to exit.
    static std::shared_ptr<EngineServiceProxy> sharedEngineService();
    // The service executable: the one set here, else sldc-engine-service beside the running
    // executable or in the build tree's service folder.
    static void setServiceExecutable(const std::string& path);
    static std::string serviceExecutable();
    // Replaces how a new service proxy is made (tests); an empty function restores the default.
    static void setServiceFactory(std::function<std::shared_ptr<EngineServiceProxy>()> factory);

    // From the running task.
    void optimizerTaskDidFinished(OptimizerTask& task) override;
    void optimizerTaskProgressDidChanged(OptimizerTask& task) override;

private:
    Optimizer(const InputFilesList& inputFiles, const SettingsModel& settings);
    void checkDestinationCollisions();
    void startNextTaskOrFinish();
    void finishCurrentTaskAndStartNextOrFinish();
    void addFakeFileForCurrentIndexWithStatus(int64_t status);
    // Records the file's result and tells the delegate.
    void addEndedFile(const OutputFile& file);
    void startServiceCheckLoop();
    void goToNextTask();
    void informProgress();
    void informEnd();
    void queueNext(std::function<void(Optimizer&)> step);
    void setCurrentTask(std::shared_ptr<OptimizerTask> task);

    InputFilesList m_inputFiles;
    SettingsModel m_settings;
    OptimizerDelegate* m_delegate = nullptr;
    AccessRequestPresenter* m_accessPresenter = nullptr;
    std::shared_ptr<SerialQueue> m_queue;
    QString m_temporaryFolder;

    // Guards the fields below that several threads touch; the job's steps run one at a time
    // on the serial queue.
    mutable std::recursive_mutex m_lock;
    mutable std::condition_variable_any m_finishedChanged;
    std::optional<OutputFilesList> m_outputFiles;
    OutputFilesList m_listOfOutputFiles;
    std::shared_ptr<OptimizerTask> m_currentTask;
    std::shared_ptr<OptimizerTask> m_progressTask; // the same task, for progress read from any thread
    std::shared_ptr<EngineServiceProxy> m_service;
    std::unique_ptr<DestinationFilesInspector> m_destinationFilesInspector;
    std::atomic<uint64_t> m_currentFileIndex{0};
    uint64_t m_nextFileIndex = 0;
    std::atomic<uint64_t> m_sizeOfProcessedFiles{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_shouldCheckServiceAlive{false};
    std::function<void()> m_stopLiveness; // wakes the liveness thread to end
};

} // namespace sda
