#include "jobs/EngineSettingsSourceAdapter.h"

#include <algorithm>

namespace sda {

namespace {

// Engine file types as the service asks for them.
enum EngineFileType : int32_t {
    EnginePowerPoint97 = 1,
    EngineWord97 = 2,
    EngineExcel97 = 3,
    EnginePowerPointPackage = 4,
    EngineWordPackage = 5,
    EngineExcelPackage = 6,
    EngineJPEG = 7,
    EnginePDF = 9,
};

} // namespace

EngineSettingsSourceAdapter::EngineSettingsSourceAdapter() : EngineSettingsSourceAdapter(nullptr, QString()) { }

EngineSettingsSourceAdapter::EngineSettingsSourceAdapter(const SettingsModel* settings, const QString& filePath)
    : m_settings(settings ? *settings : SettingsModel::defaultSettings()), m_inputFilePath(filePath)
{
}

void EngineSettingsSourceAdapter::setCurrentFileType(int32_t type)
{
    const OptimizationProfile& p = profile();
    const FileTypeOptimizationProfile* sub = nullptr;
    switch (type) {
    case EnginePowerPoint97:
    case EnginePowerPointPackage:
        sub = &p.pptProfile;
        break;
    case EngineWordPackage:
        sub = &p.wordProfile;
        break;
    case EngineExcelPackage:
        sub = &p.excelProfile;
        break;
    case EngineJPEG:
        sub = &p.jpegProfile;
        break;
    case EnginePDF:
        sub = &p.pdfProfile;
        break;
    default:
        break;
    }
    if (sub) {
        // Profiles made in code are held to the same bounds as loaded ones.
        m_jpegQuality = std::clamp<uint64_t>(sub->jpegQuality, kMinimumJpegQuality, kMaximumJpegQuality);
        m_resize = sub->allowResizing;
        m_width = std::clamp<uint64_t>(sub->screenResolution.width, kMinimumResolutionSize, kMaximumResolutionSize);
        m_height = std::clamp<uint64_t>(sub->screenResolution.height, kMinimumResolutionSize, kMaximumResolutionSize);
        if (type == EngineJPEG) {
            m_crop = false;
            m_flattenEmbededData = sub->removeEXIF;
            m_allowJpeg = true;
        } else if (type == EnginePDF) {
            m_crop = true;
            m_flattenEmbededData = sub->deletePrivateAppData;
            m_allowJpeg = sub->allowJPEGConversion;
        } else {
            m_crop = sub->deleteCroppedAreas;
            m_flattenEmbededData = sub->flattenEmbeddedObjects;
            m_allowJpeg = sub->allowJPEGConversion;
        }
    }
    m_currentType = type;
    m_embeddedImagesDPI = std::max(targetWidth(), targetHeight()) / 8;
}

int32_t EngineSettingsSourceAdapter::dotsPerInch() const
{
    return m_currentType == EngineJPEG ? std::max(targetWidth(), targetHeight()) : m_embeddedImagesDPI;
}

int32_t EngineSettingsSourceAdapter::jpegQualityJPEG() const
{
    return int32_t(std::clamp<uint64_t>(profile().jpegProfile.jpegQuality, kMinimumJpegQuality, kMaximumJpegQuality));
}

bool EngineSettingsSourceAdapter::preserveJPEGMetadata() const
{
    return m_currentType == EngineJPEG && !profile().jpegProfile.removeEXIF;
}

bool EngineSettingsSourceAdapter::allowPowerPointSlideMasters() const
{
    return profile().pptProfile.optimizeImagesOnSlideMasters;
}

bool EngineSettingsSourceAdapter::allowQuantisation() const
{
    switch (m_currentType) {
    case EnginePowerPointPackage:
        return profile().pptProfile.allowQuantization;
    case EngineExcel97:
        return profile().excelProfile.allowQuantization;
    case EngineWord97:
        return profile().wordProfile.allowQuantization;
    default:
        return true;
    }
}

bool EngineSettingsSourceAdapter::preserveWord2007Compatibility() const
{
    return profile().wordProfile.preserveWord2007Compatibility;
}

bool EngineSettingsSourceAdapter::allowRemoveEmbeddedChartData() const
{
    switch (m_currentType) {
    case EnginePowerPoint97:
    case EnginePowerPointPackage:
        return profile().pptProfile.allowRemoveEmbeddedChartData;
    case EngineWord97:
    case EngineWordPackage:
        return profile().wordProfile.allowRemoveEmbeddedChartData;
    default:
        return false;
    }
}

bool EngineSettingsSourceAdapter::flattenEmbeddedObjectsPowerPoint() const
{
    return profile().pptProfile.flattenEmbeddedObjects;
}

bool EngineSettingsSourceAdapter::flattenEmbeddedObjectsWord() const
{
    return profile().wordProfile.flattenEmbeddedObjects;
}

bool EngineSettingsSourceAdapter::flattenEmbeddedObjectsExcel() const
{
    return profile().excelProfile.flattenEmbeddedObjects;
}

bool EngineSettingsSourceAdapter::pdfSubsetEmbeddedFonts() const
{
    return profile().pdfProfile.subsetEmbeddedFonts;
}

SDEngineSettings EngineSettingsSourceAdapter::engineSettings(int32_t fileType) const
{
    EngineSettingsSourceAdapter a(&m_settings, m_inputFilePath);
    a.setCurrentFileType(fileType);
    return SDEngineSettings(fileType, a.allowCropping(), a.allowResizing(), a.dotsPerInch(), a.flattenEmbeddedObjects(),
                            a.allowJpeg(), a.jpegFileMinPixelSize(), a.jpegQualityJPEG(), a.jpegQuality(),
                            a.jpegThreshold(), a.msOfficeOnly(), a.preserveJPEGMetadata(), a.targetHeight(),
                            a.targetWidth(), a.allowPowerPointSlideMasters(), a.allowQuantisation(),
                            a.preserveWord2007Compatibility(), a.allowRemoveEmbeddedChartData(),
                            a.flattenEmbeddedObjectsPowerPoint(), a.flattenEmbeddedObjectsWord(),
                            a.flattenEmbeddedObjectsExcel(), a.pdfSubsetEmbeddedFonts());
}

void EngineSettingsSourceAdapter::settingsWithFileType(
    int32_t fileType, const std::function<void(std::optional<SDEngineSettings>)>& reply) const
{
    if (!reply)
        return;
    reply(engineSettings(fileType));
}

} // namespace sda
