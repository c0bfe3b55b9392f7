// Optimisation profiles: a named set of settings with one sub-profile per kind of file, their
// dictionary form (the content of profile files) and the three built-in profiles.
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>

#include "settings/Resolution.h"

namespace sda {

extern const char* const kBalancedSettingsModelProfileName;
extern const char* const kStrongSettingsModelProfileName;
extern const char* const kBasicSettingsModelProfileName;

// Smallest and largest size and quality a loaded profile may carry.
constexpr uint64_t kMinimumResolutionSize = 200;
constexpr uint64_t kMaximumResolutionSize = 99999;
constexpr uint64_t kMinimumJpegQuality = 1;
constexpr uint64_t kMaximumJpegQuality = 9;

// One sub-profile. The kind decides which of the fields belong to it and are written.
struct FileTypeOptimizationProfile {
    enum Kind { PDF, Word, PPT, Excel, JPEG };

    explicit FileTypeOptimizationProfile(Kind kind = PDF);
    static FileTypeOptimizationProfile fromDictionary(Kind kind, const QVariantMap& dictionary);
    QVariantMap toDictionary();
    void clampCustomResolution();
    bool isMSOffice() const { return kind == Word || kind == PPT || kind == Excel; }
    bool isQuantizationAllowed() const { return kind == JPEG ? false : allowQuantization; }

    Kind kind;
    uint64_t jpegQuality = 7;
    Resolution screenResolution{1280, 800, false};
    bool allowResizing = true;
    bool allowJPEGConversion = true;
    // Office documents
    bool deleteCroppedAreas = true;
    bool flattenEmbeddedObjects = true;
    bool allowQuantization = true;
    bool preserveWord2007Compatibility = true;
    bool allowRemoveEmbeddedChartData = true;
    // PowerPoint
    bool optimizeImagesOnSlideMasters = true;
    // PDF
    bool deletePrivateAppData = true;
    bool subsetEmbeddedFonts = true;
    // JPEG files
    bool removeEXIF = false;
};

class OptimizationProfile {
public:
    OptimizationProfile();
    static OptimizationProfile fromDictionary(const QVariantMap& dictionary);
    QVariantMap toDictionary();
    // Pretty-printed JSON of the dictionary form.
    QByteArray jsonStringValue();

    static const OptimizationProfile& balancedProfile();
    static const OptimizationProfile& strongProfile();
    static const OptimizationProfile& basicProfile();
    static OptimizationProfile balancedProfileEditable();
    static OptimizationProfile strongProfileEditable();
    static OptimizationProfile basicProfileEditable();

    // A deep copy through the dictionary form, keeping name and editability.
    OptimizationProfile copy() const;
    QString localizedName() const;
    // Profiles are the same profile when their names are equal.
    bool operator==(const OptimizationProfile& o) const { return name == o.name; }
    // Ordering of the profile list: built-ins first (keeping their order), then by name as
    // people sort (case-insensitive, numbers by value). Negative, zero or positive.
    static int compareByName(const OptimizationProfile& a, const OptimizationProfile& b);

    static QVariantMap dictionaryFromArray(const QVariantList& array);
    static QVariantList arrayFromDictionary(const QVariantMap& dictionary);

    bool isEditable = true;
    uint64_t versionMajor = 2;
    uint64_t versionMinor = 0;
    bool allowJPEGConversion = true;
    FileTypeOptimizationProfile pdfProfile{FileTypeOptimizationProfile::PDF};
    FileTypeOptimizationProfile wordProfile{FileTypeOptimizationProfile::Word};
    FileTypeOptimizationProfile pptProfile{FileTypeOptimizationProfile::PPT};
    FileTypeOptimizationProfile excelProfile{FileTypeOptimizationProfile::Excel};
    FileTypeOptimizationProfile jpegProfile{FileTypeOptimizationProfile::JPEG};
    QString name;
};

} // namespace sda
