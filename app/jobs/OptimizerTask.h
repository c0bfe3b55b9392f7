// One input file optimised through the engine service: a temporary output path, the access
// checks, the request with bookmarks, progress and cancellation, the engine's outcome turned
// into a status, the result placed as the save mode says, and one result record.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "jobs/EngineServiceProxy.h"
#include "jobs/InputFile.h"
#include "jobs/OutputFile.h"
#include "foundation/SerialQueue.h"
#include "settings/SettingsModel.h"

namespace sda {

using sldcfoundation::SerialQueue;

class AccessRequestPresenter;
class OptimizerTask;

// Every call arrives on the task's serial queue.
class OptimizerTaskDelegate {
public:
    virtual ~OptimizerTaskDelegate() = default;
    virtual void optimizerTaskDidFinished(OptimizerTask& task) = 0;
    virtual void optimizerTaskProgressDidChanged(OptimizerTask& task) = 0;
};

class OptimizerTask : public EngineProgressDelegate, public std::enable_shared_from_this<OptimizerTask> {
public:
    // Nothing unless all three are given. The input file and the settings are copied.
    static std::shared_ptr<OptimizerTask> make(const std::optional<InputFile>& inputFile,
                                               const std::optional<SettingsModel>& settings,
                                               std::shared_ptr<EngineServiceProxy> service);
    ~OptimizerTask() override;

    // Once: the checks run and the request is sent on the calling thread.
    void start();
    // Marks the task cancelled and tells the service at once.
    void cancel();
    // 1.0 once the engine asked for a full bar, 0.0 while no size was announced.
    double progress() const;

    const InputFile& inputFile() const { return m_inputFile; }
    const SettingsModel& settings() const { return m_settings; }
    const std::shared_ptr<EngineServiceProxy>& service() const { return m_service; }
    bool started() const { return m_started; }
    bool finished() const { return m_finished; }
    bool canceled() const { return m_canceled; }
    // The engine's completion arrived; the task ends by itself from here (placement may still run).
    bool completed() const { return m_completed; }
    // The result record; nothing until the task stopped (and for a refused request).
    std::optional<OutputFile> outputFile() const;
    std::chrono::system_clock::time_point startTime() const { return m_startTime; }
    std::chrono::system_clock::time_point endTime() const { return m_endTime; }
    const QString& pathForResult() const { return m_pathForResult; }

    std::shared_ptr<OptimizerTaskDelegate> delegate() const;
    void setDelegate(std::shared_ptr<OptimizerTaskDelegate> delegate);
    const std::shared_ptr<SerialQueue>& optimizerSerialQueue() const { return m_queue; }
    void setOptimizerSerialQueue(std::shared_ptr<SerialQueue> queue) { m_queue = std::move(queue); }
    // The folder that holds the temporary output (a job's own folder); the process's
    // temporary folder when empty.
    void setTemporaryFolder(const QString& folder) { m_temporaryFolder = folder; }
    // Who is asked when access may be granted; nobody when not set.
    void setAccessRequestPresenter(AccessRequestPresenter* presenter) { m_accessPresenter = presenter; }

    static int64_t outputFileStatusFromEngineError(int error);

    // The single stop step: records the result and tells the delegate (progress, then end).
    void internalStopWithStatus(int64_t status, const QString& resultPath, int64_t additionalStatusCode,
                                const QString& additionalStatusMessage, bool flattened);

    // From the service.
    void fillBar() override;
    void setJobSize(uint64_t size, bool isZip) override;
    void updateProgressSize(uint64_t size, bool isZip) override;
    void completedOptimization(int state, int error, const std::optional<SLDCOptimizationInfo>& info) override;

private:
    OptimizerTask(const InputFile& inputFile, const SettingsModel& settings,
                  std::shared_ptr<EngineServiceProxy> service);
    void internalStart();
    void sendRequest();
    void placeResultToTheRightPlace(bool flattened);
    void informProgress();
    void informEnd();
    void onQueue(std::function<void()> block);

    InputFile m_inputFile;
    SettingsModel m_settings;
    std::shared_ptr<EngineServiceProxy> m_service;
    std::shared_ptr<SerialQueue> m_queue;
    QString m_temporaryFolder;
    AccessRequestPresenter* m_accessPresenter = nullptr;
    std::shared_ptr<EngineSettingsSource> m_settingsSource; // the service holds it weakly

    mutable std::mutex m_lock;
    std::shared_ptr<OptimizerTaskDelegate> m_delegate;
    std::optional<OutputFile> m_outputFile;

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_internalStarted{false};
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_completed{false};
    std::atomic<bool> m_fillBar{false};
    std::atomic<uint64_t> m_processedSize{0};
    std::atomic<uint64_t> m_jobSize{0};
    QString m_pathForResult;
    std::chrono::system_clock::time_point m_startTime;
    std::chrono::system_clock::time_point m_endTime;
};

} // namespace sda
