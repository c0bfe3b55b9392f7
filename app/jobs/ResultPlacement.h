// Places an engine result as the save mode says: an optimised copy, or the original replaced
// with or without a backup. Every file under a final name is complete when it gets that name,
// and the original is replaced only by one atomic rename of a finished file.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

#include "jobs/InputFile.h"
#include "jobs/OutputFileStatus.h"

namespace sda {

class SettingsModel;

struct PlacementResult {
    int64_t status = StatusUnexpected;
    int64_t additionalStatusCode = 0;
    QString additionalStatusMessage;
    QString resultPath; // empty: nothing placed
};

class ResultPlacement {
public:
    // Which step failed, choosing how an error becomes a status.
    enum class Step { ReadOriginalAttributes, MakeBackup, SetBackupDates, ReplaceOriginal, MoveCopy, SetCopyDates };

    ResultPlacement(InputFile& inputFile, const SettingsModel& settings, const std::atomic<bool>* cancelled = nullptr);

    PlacementResult placeResult(const QString& pathForResult);
    PlacementResult createOptimizedCopy(const QString& temporaryOutput, bool preserveDateTime);
    PlacementResult replaceOriginal(const QString& temporaryOutput, bool createBackup, bool preserveDateTime);

    // The original's path with the first free ".N" appended, created exclusively (open file
    // descriptor returned in fd); empty when none could be made.
    static QString uniqueFileFromOriginalFile(const QString& path, int* fd);
    // The status of a failed step for a system error number.
    static int64_t statusForError(Step step, int error, int64_t* code, QString* message);

private:
    // The approved destination, or the next numbered name while something that cannot be
    // replaced stands there (the input itself is never replaced).
    QString freeDestination();
    bool cancelled() const { return m_cancelled && m_cancelled->load(); }

    InputFile& m_input;
    const SettingsModel& m_settings;
    const std::atomic<bool>* m_cancelled;
};

} // namespace sda
