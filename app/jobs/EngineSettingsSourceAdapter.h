// Answers the engine service's settings requests: the current profile of a settings model
// turned into the engine settings of one engine file type.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "protocol/SDEngineSettings.h"
#include "settings/SettingsModel.h"

namespace sda {

class EngineSettingsSourceAdapter {
public:
    EngineSettingsSourceAdapter();
    EngineSettingsSourceAdapter(const SettingsModel* settings, const QString& filePath);

    // Builds the record on a fresh adapter of the same settings; a null reply is ignored.
    void settingsWithFileType(int32_t fileType,
                              const std::function<void(std::optional<SDEngineSettings>)>& reply) const;
    SDEngineSettings engineSettings(int32_t fileType) const;

    void setCurrentFileType(int32_t fileType);

    bool allowCropping() const { return m_crop; }
    bool allowResizing() const { return m_resize; }
    int32_t dotsPerInch() const;
    bool flattenEmbeddedObjects() const { return m_flattenEmbededData; }
    bool allowJpeg() const { return m_allowJpeg; }
    int32_t jpegFileMinPixelSize() const { return 0; }
    int32_t jpegQualityJPEG() const;
    int32_t jpegQuality() const { return int32_t(m_jpegQuality); }
    double jpegThreshold() const { return 0.1; }
    bool msOfficeOnly() const { return false; }
    bool preserveJPEGMetadata() const;
    int32_t targetHeight() const { return int32_t(m_height); }
    int32_t targetWidth() const { return int32_t(m_width); }
    bool allowPowerPointSlideMasters() const;
    bool allowQuantisation() const;
    bool preserveWord2007Compatibility() const;
    bool allowRemoveEmbeddedChartData() const;
    bool flattenEmbeddedObjectsPowerPoint() const;
    bool flattenEmbeddedObjectsWord() const;
    bool flattenEmbeddedObjectsExcel() const;
    bool pdfSubsetEmbeddedFonts() const;

    const SettingsModel& settings() const { return m_settings; }
    const QString& inputFilePath() const { return m_inputFilePath; }

private:
    const OptimizationProfile& profile() const { return m_settings.currentOptimizationProfile(); }

    SettingsModel m_settings;
    uint64_t m_jpegQuality = 0;
    bool m_resize = false;
    uint64_t m_width = 0;
    uint64_t m_height = 0;
    bool m_crop = false;
    bool m_flattenEmbededData = false;
    int32_t m_currentType = 0;
    bool m_allowJpeg = false;
    int32_t m_embeddedImagesDPI = 0;
    QString m_inputFilePath;
};

} // namespace sda
