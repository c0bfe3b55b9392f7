// Checks before a file is sent to the engine service: the folders the save mode writes to
// exist and are writable, and the input exists and is readable. Where access may be granted,
// the presenter asks the user.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "jobs/InputFile.h"

namespace sda {

class SettingsModel;

class AccessRequestPresenter {
public:
    virtual ~AccessRequestPresenter() = default;
    // The item the user chose to grant access to ("Grant Access"), or nothing when cancelled.
    virtual std::optional<QString> requestUserAccess(const QString& path, bool isFolder) = 0;
};

class AccessChecks {
public:
    // 0 when the request may be sent, else the status that ends the task. Without a presenter
    // nobody is asked.
    static int64_t canOptimizeFile(const InputFile& input, const SettingsModel& settings,
                                   AccessRequestPresenter* presenter = nullptr);

private:
    static int64_t checkFolders(const InputFile& input, const SettingsModel& settings,
                                AccessRequestPresenter* presenter, int depth);
    static int64_t checkInputFile(const InputFile& input, const SettingsModel& settings,
                                  AccessRequestPresenter* presenter, int depth);
    static bool requestUserAccess(const QString& path, bool isFolder, AccessRequestPresenter* presenter);
};

} // namespace sda
