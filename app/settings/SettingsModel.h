// How a run of optimisations places and names its results and which profile it uses. Windows
// and jobs each work on a copy.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "settings/ImageOptimizationModeModel.h"
#include "settings/OptimizationProfile.h"

namespace sda {

// Values of saveFilesMode.
enum SaveFilesMode : uint64_t {
    SaveModeReplaceWithBackupInSameFolder = 0,
    SaveModeReplaceWithBackupInCustomFolder = 1,
    SaveModeCopyInSameFolder = 2,
    SaveModeCopyInCustomFolder = 3,
    SaveModeReplaceWithoutBackup = 4,
};

// Where a naming text goes, as the settings store it.
enum NamingAddTextMode : uint64_t { NamingTextAfterName = 0, NamingTextBeforeName = 1 };

constexpr int kMaximumCustomTargetPaths = 5;
extern const char* const kDefaultNamingAddTextBackup;
extern const char* const kDefaultNamingAddTextOptimized;

class SettingsModel {
public:
    // Every number 0, every flag false, every text and list absent.
    SettingsModel() = default;
    static SettingsModel defaultSettings();
    // A copy that resolves its profile again from its name.
    SettingsModel copy() const;

    void setCurrentProfileName(const QString& name);
    const QString& currentProfileName() const { return m_currentProfileName; }
    void setFinderProfileName(const QString& name) { m_finderProfileName = name; }
    const QString& finderProfileName() const { return m_finderProfileName; }
    // Never absent: without a known profile, the Balanced built-in.
    const OptimizationProfile& currentOptimizationProfile() const;
    bool hasResolvedProfile() const { return m_currentProfile.has_value(); }
    std::vector<OptimizationProfile> profiles() const;

    void addCustomTargetPath(const QString& path);
    void removeCustomTargetPath(const QString& path, bool updateSaveFilesMode);
    // "originalFolder", "backupFolder", "optimizeFolder" as the save mode gives them.
    QMap<QString, QString> currentFoldersPathsWithOriginalFilePath(const QString& filePath) const;
    // The first custom folder in modes 1 and 3, "" in mode 2, null otherwise.
    QString currentModeCustomFolder() const;
    static QString exampleFileNameForAddition(const QString& text, uint64_t placement);
    QString sampleNameBackup() const;
    QString sampleNameOptimized() const;

    uint64_t saveFilesMode = 0;
    QString temporaryPath;
    QStringList customTargetPaths;
    bool preserveOriginalFileTimestamp = false;
    bool keepOriginalFilenamesWhenSavingToNewFolder = false;
    bool isWarnReplacingOriginalFileSuppressed = false;
    bool isSettingsWithFinderUsed = false;
    QString namingAddTextBackup;
    QString namingAddTextOptimized;
    uint64_t namingOptimizedFileAddTextMode = 0;
    uint64_t namingBackupFileAddTextMode = 0;
    bool isFinderCustomPath = false;
    std::optional<ImageOptimizationModeModel> customImageOptimizationMode;

private:
    QString m_currentProfileName;
    QString m_finderProfileName;
    std::optional<OptimizationProfile> m_currentProfile;
};

// The folder path as the settings keep it: a leading tilde expanded.
QString settingsPath(const QString& path);

class SaveFilesModeToUIRepresentation {
public:
    // The sentence of the save mode; null for mode 4 and unknown modes.
    static QString uiRepresentationOfSaveFileModeForSettings(const SettingsModel* settings);
};

} // namespace sda
