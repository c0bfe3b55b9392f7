// Profile files: one pretty-printed JSON file per user profile in the profiles folder.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ServiceError.h"
#include "settings/OptimizationProfile.h"

namespace sda {

extern const char* const kProfileExtension;
extern const char* const kProfileStorageErrorDomain;

class Preferences {
public:
    // $XDG_DATA_HOME (or ~/.local/share) / "Slimdoc Davodid 11" / "Profiles".
    static std::string currentPath();
    // The data folder that stands for the user's application support folder.
    static std::string applicationSupportPath();
};

class ProfilesStorageHelper {
public:
    std::optional<OptimizationProfile> readProfileAtPath(const std::string& path) const;
    // Writes through a temporary file renamed over the path, so a failed write leaves the old file.
    bool writeProfile(OptimizationProfile profile, const std::string& path) const;
};

class ProfilesStorage {
public:
    explicit ProfilesStorage(std::string pathToStorage = Preferences::currentPath());

    struct LoadResult {
        std::vector<OptimizationProfile> profiles;
        std::optional<sldcfoundation::ServiceError> error;
    };
    // The built-ins (Balanced, Strong, Basic) followed by every profile file below the folder.
    LoadResult loadProfiles() const;
    // Writes every editable profile, then deletes the profile files no longer in the list.
    // Nothing is deleted unless every write succeeded; the error names the profiles not written.
    std::optional<sldcfoundation::ServiceError> saveProfiles(const std::vector<OptimizationProfile>& profiles) const;

    std::optional<sldcfoundation::ServiceError> validatePathToStorage() const;
    uint64_t maxProfileNameLength() const { return m_maxProfileNameLength; }
    const std::string& pathToStorage() const { return m_pathToStorage; }
    static uint64_t calculateMaxProfileNameLength(const std::string& folder);

private:
    std::string m_pathToStorage;
    uint64_t m_maxProfileNameLength;
    ProfilesStorageHelper m_helper;
};

} // namespace sda
