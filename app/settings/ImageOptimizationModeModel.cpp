/*
 * Reads and writes a flat dictionary of image settings for presentations, PDF and JPEG, and turns
 * such a model into an optimisation profile. Display sizes are held as small integer codes, and
 * the width and height getters look them up in one fixed table. For a conversion, the helper
 * builds a profile from the model, fills each file type's part through a populate method, hands
 * the result to the profiles service and asks it to save.
 */
#include "settings/ImageOptimizationModeModel.h"

#include <map>

#include "settings/PlistValues.h"
#include "settings/ProfilesService.h"

namespace sda {

namespace {

} // namespace

ImageOptimizationModeModel::ImageOptimizationModeModel() = default;

// A key that is missing or holds no number gets the fallback given here. These fallbacks repeat
// the member initialisers in the header, so a change to one default has to be made in both places.
ImageOptimizationModeModel::ImageOptimizationModeModel(const QVariantMap& d)
{
    auto number = [&](const char* key, auto fallback) {
        const QVariant v = d.value(QString::fromLatin1(key));
        return isNumber(v) ? decltype(fallback)(numberValue(v)) : fallback;
    };
    auto flag = [&](const char* key, bool fallback) {
        const QVariant v = d.value(QString::fromLatin1(key));
        return isNumber(v) ? boolValue(v) : fallback;
    };
    custom = true;
    const QVariant m = d.value(QStringLiteral("imageOptimizationMode"));
    // Without a string the mode stays null, and a model with a null mode equals no other model,
    // not even itself.
    if (isString(m))
        mode = m.toString();
    jpegQualityPPT = number("jpegQualityPPT", uint64_t(7));
    resizeImagesForDisplayPPT = flag("resizeImagesForDisplayPPT", true);
    displaySizeModePPT = number("displaySizeModePPT", int32_t(15));
    deleteCroppedAreasOfPictures = flag("deleteCroppedAreasOfPictures", true);
    flattenEmbeddedDocuments = flag("flattenEmbeddedDocuments", true);
    jpegQualityPDF = number("jpegQualityPDF", uint64_t(7));
    resizeImagesForDisplayPDF = flag("resizeImagesForDisplayPDF", true);
    displaySizeModePDF = number("displaySizeModePDF", int32_t(15));
    deletePrivateApplicationData = flag("deletePrivateApplicationData", true);
    jpegQualityJPEG = number("jpegQualityJPEG", uint64_t(7));
    resizeImagesForDisplayJPEG = flag("resizeImagesForDisplayJPEG", false);
    displaySizeModeJPEG = number("displaySizeModeJPEG", int32_t(9));
    removeExifData = flag("removeExifData", false);
}

QVariantMap ImageOptimizationModeModel::dictionary() const
{
    QVariantMap d;
    // A null mode is left out, so reading the dictionary back gives a null mode again. The custom
    // flag and the localized name are not written at all.
    if (!mode.isNull())
        d.insert(QStringLiteral("imageOptimizationMode"), mode);
    // Naming qulonglong fixes the stored variant type, whichever integer type uint64_t stands for
    // on the platform.
    d.insert(QStringLiteral("jpegQualityPPT"), QVariant::fromValue<qulonglong>(jpegQualityPPT));
    d.insert(QStringLiteral("resizeImagesForDisplayPPT"), resizeImagesForDisplayPPT);
    d.insert(QStringLiteral("displaySizeModePPT"), displaySizeModePPT);
    d.insert(QStringLiteral("deleteCroppedAreasOfPictures"), deleteCroppedAreasOfPictures);
    d.insert(QStringLiteral("flattenEmbeddedDocuments"), flattenEmbeddedDocuments);
    d.insert(QStringLiteral("jpegQualityPDF"), QVariant::fromValue<qulonglong>(jpegQualityPDF));
    d.insert(QStringLiteral("resizeImagesForDisplayPDF"), resizeImagesForDisplayPDF);
    d.insert(QStringLiteral("displaySizeModePDF"), displaySizeModePDF);
    d.insert(QStringLiteral("deletePrivateApplicationData"), deletePrivateApplicationData);
    d.insert(QStringLiteral("jpegQualityJPEG"), QVariant::fromValue<qulonglong>(jpegQualityJPEG));
    d.insert(QStringLiteral("resizeImagesForDisplayJPEG"), resizeImagesForDisplayJPEG);
    d.insert(QStringLiteral("displaySizeModeJPEG"), displaySizeModeJPEG);
    d.insert(QStringLiteral("removeExifData"), removeExifData);
    return d;
}

void ImageOptimizationModeModel::setValuesFromImageOptimizationMode(const ImageOptimizationModeModel& o)
{
    // The assignment below overwrites every field, so the three that identify this model are saved
    // first and put back after it. Only the actual settings come from the other model.
    const bool keepCustom = custom;
    const QString keepMode = mode, keepName = localizedName;
    *this = o;
    custom = keepCustom;
    mode = keepMode;
    localizedName = keepName;
}

Resolution ImageOptimizationModeModel::sizeForResolution(int32_t mode)
{
    // The codes run against the size: 22 is the smallest entry, 320 x 240, and 0 the largest, 7680
    // x 4320. The default code 15 gives 1024 x 768 and the JPEG default 9 gives 1600 x 1200. Codes
    // are stored in dictionaries, so renumbering them would change the meaning of saved settings.
    static const std::map<int32_t, Resolution> resolutionsMap = {
        {22, {320, 240}},   {21, {480, 480}},  {20, {640, 480}},  {19, {720, 480}},  {18, {800, 600}},
        {17, {960, 540}},   {16, {960, 600}},  {15, {1024, 768}}, {14, {1280, 720}}, {13, {1280, 800}},
        {12, {1280, 1024}}, {11, {1366, 768}}, {10, {1440, 900}}, {9, {1600, 1200}}, {8, {1680, 1050}},
        {7, {1920, 1080}},  {6, {1920, 1200}}, {5, {2560, 1080}}, {4, {2560, 1440}}, {3, {2560, 1600}},
        {2, {2880, 1800}},  {1, {3840, 2160}}, {0, {7680, 4320}},
    };
    auto it = resolutionsMap.find(mode);
    if (it == resolutionsMap.end()) {
        qWarning("ASSERTION FAILED Can't map resolution %i", int(mode));
        return {};
    }
    return it->second;
}

bool CustomProfileMigrationHelper::saveOptimizationProfileFromImageOptimizationModeModel(
    const ImageOptimizationModeModel& model, ProfilesService& service)
{
    // The profile has to be in the service before the save, which writes the service's list. An
    // empty result from the save means success; a value in it counts as failure.
    service.addProfile(profileFromImageModeModel(model));
    return !service.saveProfilesSync().has_value();
}

OptimizationProfile CustomProfileMigrationHelper::profileFromImageModeModel(const ImageOptimizationModeModel& model)
{
    OptimizationProfile p;
    p.name = model.localizedName.isEmpty() ? QStringLiteral("Custom") : model.localizedName;
    // The populate methods set only the fields the old model knows; the others keep what the
    // OptimizationProfile constructor gave them. The old model has no separate Word or Excel
    // settings, so all three Office types take the presentation values.
    populatePDFOptimizationProfile(p.pdfProfile, model);
    populateMSOfficeOptimizationProfile(p.pptProfile, model);
    populateMSOfficeOptimizationProfile(p.excelProfile, model);
    populateMSOfficeOptimizationProfile(p.wordProfile, model);
    populateJpegOptimizationProfile(p.jpegProfile, model);
    return p;
}

void CustomProfileMigrationHelper::populatePDFOptimizationProfile(FileTypeOptimizationProfile& pdf,
                                                                  const ImageOptimizationModeModel& m)
{
    pdf.jpegQuality = m.jpegQualityPDF;
    pdf.allowResizing = m.resizeImagesForDisplayPDF;
    // The size comes from the fixed table, so it is not marked as custom, and
    // clampCustomResolution leaves it as it is.
    pdf.screenResolution = {m.displayWidthPDF(), m.displayHeightPDF(), false};
    pdf.deletePrivateAppData = m.deletePrivateApplicationData;
}

void CustomProfileMigrationHelper::populateMSOfficeOptimizationProfile(FileTypeOptimizationProfile& office,
                                                                       const ImageOptimizationModeModel& m)
{
    office.jpegQuality = m.jpegQualityPPT;
    office.allowResizing = m.resizeImagesForDisplayPPT;
    office.screenResolution = {m.displayWidthPPT(), m.displayHeightPPT(), false};
    office.flattenEmbeddedObjects = m.flattenEmbeddedDocuments;
    office.deleteCroppedAreas = m.deleteCroppedAreasOfPictures;
}

void CustomProfileMigrationHelper::populateJpegOptimizationProfile(FileTypeOptimizationProfile& jpeg,
                                                                   const ImageOptimizationModeModel& m)
{
    jpeg.jpegQuality = m.jpegQualityJPEG;
    jpeg.allowResizing = m.resizeImagesForDisplayJPEG;
    jpeg.screenResolution = {m.displayWidthJPEG(), m.displayHeightJPEG(), false};
    jpeg.removeEXIF = m.removeExifData;
}

} // namespace sda
