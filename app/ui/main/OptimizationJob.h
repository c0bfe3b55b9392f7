// What the progress window needs of a running job; the real one runs over the engine service,
// tests give their own.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "jobs/InputFilesList.h"
#include "jobs/OutputFilesList.h"
#include "settings/SettingsModel.h"

namespace sda {

class OptimizationJob {
public:
    // Every event arrives on the main thread; the collision question waits for its answer (a
    // CollisionSolution).
    struct Events {
        std::function<void()> progressChanged;
        std::function<void()> finished;
        std::function<int(uint64_t filesWithSameName, uint64_t optimizingFilesCount)> collisions;
    };
    virtual ~OptimizationJob() = default;
    virtual void start(Events events) = 0;
    virtual void cancel() = 0;
    // For a window being closed: ends the job now.
    virtual void cancelImmediate() = 0;
    virtual bool started() const = 0;
    virtual bool finished() const = 0;
    virtual uint64_t currentFileIndex() const = 0;
    virtual size_t countOfFiles() const = 0;
    virtual QString currentFileName() const = 0;
    virtual double currentProgress() const = 0;
    virtual std::optional<OutputFilesList> outputFiles() const = 0;
};

using OptimizationJobFactory =
    std::function<std::unique_ptr<OptimizationJob>(const InputFilesList& files, const SettingsModel& settings)>;

// The job over the engine service (the application's own); none when the list is empty.
std::unique_ptr<OptimizationJob> makeServiceOptimizationJob(const InputFilesList& files, const SettingsModel& settings);

} // namespace sda
