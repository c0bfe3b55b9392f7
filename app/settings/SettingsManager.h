// Moves the settings between memory and the settings dictionary of user defaults, makes the
// variants for commands from the file manager, and keeps stored profile names right when
// profiles are replaced or removed.
#pragma once

#include <QVariantMap>
#include <optional>

#include "settings/ProfilesService.h"
#include "settings/SettingsModel.h"

namespace sda {

class UserDefaults;

extern const char* const kSettingsDictionaryKey;

class SettingsManager : public ProfilesServiceDelegate {
public:
    static SettingsManager& defaultManager();
    // Registers itself as the profiles service's delegate and loads at once.
    explicit SettingsManager(UserDefaults& defaults);
    SettingsManager();
    ~SettingsManager() override;
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    bool canLoadSettings() const;
    void loadUserDefaults();
    // False when the store could not be written.
    bool saveUserDefaults();
    void dropUserDefaults();

    SettingsModel* currentSettings() { return m_currentSettings ? &*m_currentSettings : nullptr; }
    void setCurrentSettings(std::optional<SettingsModel> settings) { m_currentSettings = std::move(settings); }
    void migrateSaveProfileMode(uint64_t mode)
    {
        if (m_currentSettings)
            m_currentSettings->saveFilesMode = mode;
    }

    SettingsModel createFinderSettingsModel() const;
    SettingsModel createOptimizedCopiesFinderSettingsModel() const;
    SettingsModel createBackupFinderSettingsModel() const;
    SettingsModel createReplaceFinderSettingsModel() const;

    void optimizationProfilesServiceDidReplaceProfile(const OptimizationProfile& oldProfile,
                                                      const OptimizationProfile& newProfile) override;
    void optimizationProfilesServiceDidRemove(const OptimizationProfile& profile) override;

private:
    UserDefaults& m_defaults;
    SettingsModel m_defaultModel;
    std::optional<SettingsModel> m_currentSettings;
};

} // namespace sda
