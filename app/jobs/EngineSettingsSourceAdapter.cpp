/*
 * Turns the current optimisation profile into the flat settings record for one engine file type.
 * settingsWithFileType calls engineSettings, which sets the type on a fresh adapter and packs the
 * resulting values. setCurrentFileType does the conversion: it first fills the values that come
 * from the type's sub-profile, then those derived from them or read from the profile as a whole.
 */
#include "jobs/EngineSettingsSourceAdapter.h"

#include <algorithm>

namespace sda {

namespace {

// Engine file types as the service asks for them.
enum EngineFileType : int32_t {
    // The numbers are part of the exchange with the service and must not be renumbered. 8 has no
    // entry and is handled like an unknown type.
    EnginePowerPoint97 = 1,
    EngineWord97 = 2,
    EngineExcel97 = 3,
    EnginePowerPointPackage = 4,
    EngineWordPackage = 5,
    EngineExcelPackage = 6,
    EngineJPEG = 7,
    EnginePDF = 9,
};

const FileTypeOptimizationProfile* subProfileOf(const OptimizationProfile& p, int32_t type)
{
    switch (type) {
    case EnginePowerPoint97:
    case EnginePowerPointPackage:
        return &p.pptProfile;
    case EngineWordPackage:
        return &p.wordProfile;
    case EngineExcelPackage:
        return &p.excelProfile;
    case EngineJPEG:
        return &p.jpegProfile;
    case EnginePDF:
        return &p.pdfProfile;
    // EngineWord97 and EngineExcel97 end up here too, so setCurrentFileType leaves their
    // sub-profile values untouched; on the fresh adapter of engineSettings those are 0 and false.
    default:
        return nullptr;
    }
}

bool quantisationOf(const OptimizationProfile& p, int32_t type)
{
    switch (type) {
    case EnginePowerPointPackage:
        return p.pptProfile.allowQuantization;
    case EngineExcel97:
        return p.excelProfile.allowQuantization;
    case EngineWord97:
        return p.wordProfile.allowQuantization;
    // Types not listed, EngineWordPackage among them, get true whatever the profile says.
    default:
        return true;
    }
}

bool chartDataRemovalOf(const OptimizationProfile& p, int32_t type)
{
    switch (type) {
    case EnginePowerPoint97:
    case EnginePowerPointPackage:
        return p.pptProfile.allowRemoveEmbeddedChartData;
    case EngineWord97:
    case EngineWordPackage:
        return p.wordProfile.allowRemoveEmbeddedChartData;
    default:
        return false;
    }
}

} // namespace

EngineSettingsSourceAdapter::EngineSettingsSourceAdapter() : EngineSettingsSourceAdapter(nullptr, QString()) { }

// A null settings pointer selects the default settings.
EngineSettingsSourceAdapter::EngineSettingsSourceAdapter(const SettingsModel* settings, const QString& filePath)
    : m_settings(settings ? *settings : SettingsModel::defaultSettings()), m_inputFilePath(filePath)
{
    // No type yet: the sub-profile values stay 0 and false, the profile-wide ones are read.
    setCurrentFileType(0);
}

void EngineSettingsSourceAdapter::setCurrentFileType(int32_t type)
{
    using sldcengine::clampedSetting;
    using V = sldcengine::SettingsValues;
    const OptimizationProfile& p = profile();
    V& v = m_values;
    // An unknown type leaves the sub-profile values as they were.
    if (const FileTypeOptimizationProfile* sub = subProfileOf(p, type)) {
        // Profiles made in code are held to the table's ranges, as loaded ones are.
        v.jpegQuality = clampedSetting(&V::jpegQuality, sub->jpegQuality);
        v.allowResizing = sub->allowResizing;
        v.targetWidth = clampedSetting(&V::targetWidth, sub->screenResolution.width);
        v.targetHeight = clampedSetting(&V::targetHeight, sub->screenResolution.height);
        // flattenEmbeddedObjects carries a different switch by type: EXIF removal for JPEG,
        // deletion of private application data for PDF, and the flattening option itself for
        // documents.
        if (type == EngineJPEG) {
            v.allowCropping = false;
            v.flattenEmbeddedObjects = sub->removeEXIF;
            v.allowJpeg = true;
        } else if (type == EnginePDF) {
            v.allowCropping = true;
            v.flattenEmbeddedObjects = sub->deletePrivateAppData;
            v.allowJpeg = sub->allowJPEGConversion;
        } else {
            v.allowCropping = sub->deleteCroppedAreas;
            v.flattenEmbeddedObjects = sub->flattenEmbeddedObjects;
            v.allowJpeg = sub->allowJPEGConversion;
        }
    }
    m_currentType = type;
    // JPEG files are sized by the screen; pictures in documents at an eighth of it per inch.
    const int32_t larger = std::max(v.targetWidth, v.targetHeight);
    // Worked out from the sizes as clamped above: 1920 by 1080 gives 1920 for a JPEG file and 240
    // for a document. Integer division drops the rest, so a larger side of 1366 gives 170.
    v.dotsPerInch = type == EngineJPEG ? larger : larger / 8;
    v.jpegFileMinPixelSize = 0;
    // Comes from the JPEG profile whatever the type, while jpegQuality above comes from the type's
    // own sub-profile.
    v.jpegQualityJPEG = clampedSetting(&V::jpegQualityJPEG, p.jpegProfile.jpegQuality);
    v.jpegThreshold = 0.1;
    v.msOfficeOnly = false;
    // For JPEG this is the opposite of flattenEmbeddedObjects, as both come from removeEXIF; for
    // other types it is false.
    v.preserveJPEGMetadata = type == EngineJPEG && !p.jpegProfile.removeEXIF;
    v.allowPowerPointSlideMasters = p.pptProfile.optimizeImagesOnSlideMasters;
    v.allowQuantisation = quantisationOf(p, type);
    v.preserveWord2007Compatibility = p.wordProfile.preserveWord2007Compatibility;
    v.allowRemoveEmbeddedChartData = chartDataRemovalOf(p, type);
    // Filled whatever the type, so a record for a Word file also holds the PowerPoint and Excel
    // choices.
    v.flattenEmbeddedObjectsPowerPoint = p.pptProfile.flattenEmbeddedObjects;
    v.flattenEmbeddedObjectsWord = p.wordProfile.flattenEmbeddedObjects;
    v.flattenEmbeddedObjectsExcel = p.excelProfile.flattenEmbeddedObjects;
    v.pdfSubsetEmbeddedFonts = p.pdfProfile.subsetEmbeddedFonts;
}

SDEngineSettings EngineSettingsSourceAdapter::engineSettings(int32_t fileType) const
{
    // A fresh adapter keeps this one unchanged and stops values of an earlier type from showing
    // through where a type has no sub-profile.
    EngineSettingsSourceAdapter a(&m_settings, m_inputFilePath);
    a.setCurrentFileType(fileType);
    return SDEngineSettings(fileType, a.values());
}

void EngineSettingsSourceAdapter::settingsWithFileType(
    int32_t fileType, const std::function<void(std::optional<SDEngineSettings>)>& reply) const
{
    if (!reply)
        return;
    // The reply is called before this method returns, on the caller's thread.
    reply(engineSettings(fileType));
}

} // namespace sda
