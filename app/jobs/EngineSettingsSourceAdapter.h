// Answers the engine service's settings requests: the current profile of a settings model
// turned into the engine settings of one engine file type.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "sldcengine/Settings.h"
#include "protocol/SDEngineSettings.h"
#include "settings/SettingsModel.h"

namespace sda {

// Its getters are those of the settings record it fills; each file type's values are worked
// out once, when the type is set, from the settings model's own copy, which nothing changes.
class EngineSettingsSourceAdapter : public sldcengine::SettingsRecord {
public:
    EngineSettingsSourceAdapter();
    EngineSettingsSourceAdapter(const SettingsModel* settings, const QString& filePath);

    // Builds the record on a fresh adapter of the same settings; a null reply is ignored.
    void settingsWithFileType(int32_t fileType,
                              const std::function<void(std::optional<SDEngineSettings>)>& reply) const;
    SDEngineSettings engineSettings(int32_t fileType) const;

    void setCurrentFileType(int32_t fileType);

    const SettingsModel& settings() const { return m_settings; }
    const QString& inputFilePath() const { return m_inputFilePath; }

private:
    const OptimizationProfile& profile() const { return m_settings.currentOptimizationProfile(); }

    SettingsModel m_settings;
    int32_t m_currentType = 0;
    QString m_inputFilePath;
};

} // namespace sda
