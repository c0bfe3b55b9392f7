// The one list of optimisation profiles of the application: built-ins first, then the user's
// profiles by name; lookup, name checks, add, replace, remove, load and save.
#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/ServiceError.h"
#include "settings/OptimizationProfile.h"
#include "settings/ProfilesStorage.h"

namespace sda {

class ProfilesServiceDelegate {
public:
    virtual ~ProfilesServiceDelegate() = default;
    virtual void optimizationProfilesServiceDidReplaceProfile(const OptimizationProfile& oldProfile,
                                                              const OptimizationProfile& newProfile) = 0;
    virtual void optimizationProfilesServiceDidRemove(const OptimizationProfile& profile) = 0;
};

class ProfileNameValidator {
public:
    virtual ~ProfileNameValidator() = default;
    virtual bool profileWithNameExists(const QString& name) const = 0;
    virtual bool profileWithNameCanBeStored(const QString& name) const = 0;
};

class ProfilesService : public ProfileNameValidator {
public:
    // The shared service, loaded on first use.
    static ProfilesService& sharedInstance();
    explicit ProfilesService(std::unique_ptr<ProfilesStorage> storage);

    void setDelegate(ProfilesServiceDelegate* delegate);
    ProfilesServiceDelegate* delegate() const;

    std::vector<OptimizationProfile> profiles() const;
    std::optional<OptimizationProfile> profileWithName(const QString& name) const;
    void addProfile(const OptimizationProfile& profile);
    void removeProfile(const OptimizationProfile& profile);
    // False (and nothing changed) when the old profile is not in the list.
    bool replaceProfile(const OptimizationProfile& oldProfile, const OptimizationProfile& newProfile);

    std::vector<OptimizationProfile> loadProfilesSync(std::optional<sldcfoundation::ServiceError>* error = nullptr);
    std::optional<sldcfoundation::ServiceError> saveProfilesSync();

    // Nothing when the edited profile may be stored; the error otherwise (empty domain, code -1).
    std::optional<sldcfoundation::ServiceError> validateEditedProfile(const OptimizationProfile& edited,
                                                                      const OptimizationProfile* original) const;
    bool profileWithNameExists(const QString& name) const override;
    bool profileWithNameCanBeStored(const QString& name) const override;
    const ProfilesStorage& storage() const { return *m_storage; }

private:
    void sortLocked();
    std::optional<OptimizationProfile> profileWithNameLocked(const QString& name) const;

    mutable std::recursive_mutex m_lock;
    ProfilesServiceDelegate* m_delegate = nullptr;
    std::vector<OptimizationProfile> m_profiles;
    std::unique_ptr<ProfilesStorage> m_storage;
};

class ProfileNameGenerator {
public:
    static QString duplicateNameFromOriginalName(const QString& originalName, const ProfileNameValidator& validator);
};

} // namespace sda
