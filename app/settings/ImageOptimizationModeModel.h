// The image optimisation mode of versions before profiles, and its one-time conversion into a
// user profile.
#pragma once

#include <QString>
#include <QVariantMap>
#include <cstdint>

#include "settings/OptimizationProfile.h"

namespace sda {

class ImageOptimizationModeModel {
public:
    ImageOptimizationModeModel();
    explicit ImageOptimizationModeModel(const QVariantMap& dictionary);
    QVariantMap dictionary() const;
    void setValuesFromImageOptimizationMode(const ImageOptimizationModeModel& other);
    // The size of a display size mode; 0 x 0 (with a logged assertion) for an unknown mode.
    static Resolution sizeForResolution(int32_t mode);

    uint64_t displayWidthPPT() const { return sizeForResolution(displaySizeModePPT).width; }
    uint64_t displayHeightPPT() const { return sizeForResolution(displaySizeModePPT).height; }
    uint64_t displayWidthPDF() const { return sizeForResolution(displaySizeModePDF).width; }
    uint64_t displayHeightPDF() const { return sizeForResolution(displaySizeModePDF).height; }
    uint64_t displayWidthJPEG() const { return sizeForResolution(displaySizeModeJPEG).width; }
    uint64_t displayHeightJPEG() const { return sizeForResolution(displaySizeModeJPEG).height; }
    // Two models are the same mode when both have a mode and the modes are equal.
    bool operator==(const ImageOptimizationModeModel& o) const
    {
        return !mode.isNull() && !o.mode.isNull() && mode == o.mode;
    }

    bool custom = true;
    QString mode;
    QString localizedName;
    uint64_t jpegQualityPPT = 7;
    bool resizeImagesForDisplayPPT = true;
    int32_t displaySizeModePPT = 15;
    bool deleteCroppedAreasOfPictures = true;
    bool flattenEmbeddedDocuments = true;
    uint64_t jpegQualityPDF = 7;
    bool resizeImagesForDisplayPDF = true;
    int32_t displaySizeModePDF = 15;
    bool deletePrivateApplicationData = true;
    uint64_t jpegQualityJPEG = 7;
    bool resizeImagesForDisplayJPEG = false;
    int32_t displaySizeModeJPEG = 9;
    bool removeExifData = false;
};

class ProfilesService;

class CustomProfileMigrationHelper {
public:
    // Adds the converted profile to the service and saves the list; true when the save succeeded.
    static bool saveOptimizationProfileFromImageOptimizationModeModel(const ImageOptimizationModeModel& model,
                                                                      ProfilesService& service);
    static OptimizationProfile profileFromImageModeModel(const ImageOptimizationModeModel& model);
    static void populatePDFOptimizationProfile(FileTypeOptimizationProfile& pdf, const ImageOptimizationModeModel& m);
    static void populateMSOfficeOptimizationProfile(FileTypeOptimizationProfile& office,
                                                    const ImageOptimizationModeModel& m);
    static void populateJpegOptimizationProfile(FileTypeOptimizationProfile& jpeg, const ImageOptimizationModeModel& m);
};

} // namespace sda
