// Optimise commands from the file manager become jobs on this shared queue, which runs one at a
// time; each job shows its own progress window and, when it ends, may mail or zip its results.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "jobs/InputFilesList.h"
#include "jobs/OutputFilesList.h"
#include "main/OptimizationJob.h"
#include "settings/SettingsModel.h"

namespace sda {

class OptimizationWindow;
class FastOptimizationService;

// One job: the base runs with its settings unchanged and keeps its results.
class FastOptimizationServiceTask : public QObject {
    Q_OBJECT
public:
    FastOptimizationServiceTask(const InputFilesList& files, const SettingsModel& settings);
    ~FastOptimizationServiceTask() override;

    // Told once when the job is over.
    std::function<void(FastOptimizationServiceTask*)> delegate;
    OptimizationJobFactory jobFactory;

    // Shows the progress window and starts the job; only once.
    void start();
    bool started() const { return m_started; }
    bool finished() const { return m_finished; }
    virtual bool hasOptimizedFiles() const;
    bool hasFailedFiles() const;
    virtual SettingsModel settingsToUse();
    const std::optional<OutputFilesList>& outputFiles() const { return m_outputFiles; }
    const InputFilesList& inputFiles() const { return m_inputFiles; }
    OptimizationWindow* progressWindow() const { return m_window; }

protected:
    virtual void optimizationFinishedWithOutputFiles(const OutputFilesList& results, std::function<void()> completion);
    static void onMainQueue(std::function<void()> step);
    SettingsModel m_settings;
    std::optional<OutputFilesList> m_outputFiles;

private:
    void optimizationWindowDidFinish(OptimizationWindow* sender);

    InputFilesList m_inputFiles;
    QPointer<OptimizationWindow> m_window;
    bool m_started = false;
    bool m_finished = false;
};

// Copies into a fresh temporary folder, then a new mail with them attached.
class FastOptimizationServiceTaskWithMailing : public FastOptimizationServiceTask {
    Q_OBJECT
public:
    using FastOptimizationServiceTask::FastOptimizationServiceTask;
    ~FastOptimizationServiceTaskWithMailing() override;
    bool hasOptimizedFiles() const override { return m_succeed; }
    SettingsModel settingsToUse() override;
    const QString& internalTemporaryPath();
    void cleanUpTemporaryPath();

protected:
    void optimizationFinishedWithOutputFiles(const OutputFilesList& results, std::function<void()> completion) override;
    static QStringList resultPaths(const OutputFilesList& results);
    QString m_internalTemporaryPath;
    bool m_succeed = false;
};

// As the mailing job, but the copies go into a zip file the user chooses.
class FastOptimizationServiceTaskWithZip : public FastOptimizationServiceTaskWithMailing {
    Q_OBJECT
public:
    using FastOptimizationServiceTaskWithMailing::FastOptimizationServiceTaskWithMailing;

protected:
    void optimizationFinishedWithOutputFiles(const OutputFilesList& results, std::function<void()> completion) override;
};

class FastOptimizationServiceTaskCreateOptimizedCopies : public FastOptimizationServiceTask {
    Q_OBJECT
public:
    using FastOptimizationServiceTask::FastOptimizationServiceTask;
    SettingsModel settingsToUse() override;
};

class FastOptimizationServiceTaskBackupAndReplaceOriginals : public FastOptimizationServiceTask {
    Q_OBJECT
public:
    using FastOptimizationServiceTask::FastOptimizationServiceTask;
    SettingsModel settingsToUse() override;
};

class FastOptimizationServiceTaskReplaceOriginals : public FastOptimizationServiceTask {
    Q_OBJECT
public:
    using FastOptimizationServiceTask::FastOptimizationServiceTask;
    SettingsModel settingsToUse() override;
};

class FastOptimizationService {
public:
    enum class Kind { Plain, Mailing, Zip, CreateOptimizedCopies, BackupAndReplaceOriginals, ReplaceOriginals };

    static FastOptimizationService& sharedService();
    FastOptimizationService();
    ~FastOptimizationService();

    // Until the first start, jobs only wait.
    void start();
    bool isStarted() const { return m_started; }

    bool addURLsForFastOptimizationAndZip(const QStringList& paths);
    bool addURLsForFastOptimization(const QStringList& paths, bool mailAfterFinish);
    bool createOptimizedCopiesForURLs(const QStringList& paths, const SettingsModel& settings);
    bool backupAndReplaceOriginalsForURLs(const QStringList& paths, const SettingsModel& settings);
    bool replaceOriginalsForURLs(const QStringList& paths, const SettingsModel& settings);
    // The common path: false (nothing queued) without files that pass the list's constraints.
    bool enqueTask(Kind kind, const QStringList& paths, const std::optional<SettingsModel>& settings);

    // Called with the results of a job that ended with failed files.
    std::function<void(const OutputFilesList&)> onOptimizationFailedBlock;
    // The job each progress window runs (the engine service's unless a test gives another).
    OptimizationJobFactory jobFactory;

    size_t queuedTasksCount() const { return m_queueOfTasksToStart.size(); }
    FastOptimizationServiceTask* runningTask() const
    {
        return m_startedTasks.empty() ? nullptr : m_startedTasks.front().get();
    }

private:
    void startStep();
    void fastOptimizationServiceTaskDidFinished(FastOptimizationServiceTask* task);

    std::vector<std::unique_ptr<FastOptimizationServiceTask>> m_queueOfTasksToStart;
    std::vector<std::unique_ptr<FastOptimizationServiceTask>> m_startedTasks;
    InputFilesList::Constraints m_constraints;
    bool m_started = false;
};

} // namespace sda
