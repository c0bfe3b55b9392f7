/*
 * Keeps the profile list in memory behind one recursive mutex and hands out copies, so callers
 * hold no references into it. Loading fills the list from the storage; adding, replacing and
 * removing change memory only, and the caller must then save to bring the files in line. Replacing
 * and removing also tell the delegate, after the lock is released.
 */
#include "settings/ProfilesService.h"

#include <algorithm>

namespace sda {

// The list is loaded inside the static initialiser, so no caller gets the service before its first
// load. The object is not deleted, which lets destructors that run at exit still call it.
ProfilesService& ProfilesService::sharedInstance()
{
    static ProfilesService* service = [] {
        auto* s = new ProfilesService(std::make_unique<ProfilesStorage>());
        s->loadProfilesSync();
        return s;
    }();
    return *service;
}

ProfilesService::ProfilesService(std::unique_ptr<ProfilesStorage> storage) : m_storage(std::move(storage)) { }

void ProfilesService::setDelegate(ProfilesServiceDelegate* delegate)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_delegate = delegate;
}

ProfilesServiceDelegate* ProfilesService::delegate() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_delegate;
}

std::vector<OptimizationProfile> ProfilesService::profiles() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_profiles;
}

// The caller must hold m_lock. Stable sorting keeps profiles that compare as 0 in their present
// order.
void ProfilesService::sortLocked()
{
    std::stable_sort(m_profiles.begin(), m_profiles.end(),
                     [](const OptimizationProfile& a, const OptimizationProfile& b) {
                         return OptimizationProfile::compareByName(a, b) < 0;
                     });
}

// The caller must hold m_lock. Both the displayed and the stored name match, and the first hit in
// list order wins.
std::optional<OptimizationProfile> ProfilesService::profileWithNameLocked(const QString& name) const
{
    for (const OptimizationProfile& p : m_profiles)
        if (p.localizedName() == name || p.name == name)
            return p;
    return std::nullopt;
}

std::optional<OptimizationProfile> ProfilesService::profileWithName(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return profileWithNameLocked(name);
}

// Does nothing when the name is already in use, whether as a stored or as a displayed name.
void ProfilesService::addProfile(const OptimizationProfile& profile)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (profileWithNameLocked(profile.name))
        return;
    m_profiles.push_back(profile);
    sortLocked();
}

void ProfilesService::removeProfile(const OptimizationProfile& profile)
{
    ProfilesServiceDelegate* d;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // Equality compares names only, so the argument may differ from the listed profile in its
        // settings and still remove it.
        m_profiles.erase(std::remove(m_profiles.begin(), m_profiles.end(), profile), m_profiles.end());
        d = m_delegate;
    }
    // Called without the lock, so other threads can use the service while the delegate does its
    // work. The call is made even if nothing matched.
    if (d)
        d->optimizationProfilesServiceDidRemove(profile);
}

bool ProfilesService::replaceProfile(const OptimizationProfile& oldProfile, const OptimizationProfile& newProfile)
{
    ProfilesServiceDelegate* d;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        auto it = std::find(m_profiles.begin(), m_profiles.end(), oldProfile);
        // If no stored name equals the old one, the old name is also tried as a displayed name.
        if (it == m_profiles.end())
            it = std::find_if(m_profiles.begin(), m_profiles.end(), [&](const OptimizationProfile& p) {
                return p.localizedName() == oldProfile.name || p.name == oldProfile.name;
            });
        if (it == m_profiles.end()) {
            qWarning("ASSERTION FAILED Invalid parameter not satisfying: index != NSNotFound");
            return false;
        }
        *it = newProfile;
        // A new name can change the position, so the list is sorted again; the iterator must not
        // be used afterwards.
        sortLocked();
        d = m_delegate;
    }
    if (d)
        d->optimizationProfilesServiceDidReplaceProfile(oldProfile, newProfile);
    return true;
}

// Files are read before the lock is taken, so readers are not held up by the disk. The loaded list
// replaces the one in memory, unsaved changes included. The returned copy is in storage order, not
// sorted, and a null error pointer is allowed.
std::vector<OptimizationProfile> ProfilesService::loadProfilesSync(std::optional<sldcfoundation::ServiceError>* error)
{
    ProfilesStorage::LoadResult loaded = m_storage->loadProfiles();
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_profiles = loaded.profiles;
        sortLocked();
    }
    if (error)
        *error = loaded.error;
    return loaded.profiles;
}

std::optional<sldcfoundation::ServiceError> ProfilesService::saveProfilesSync()
{
    // Held during the whole write, so the list cannot change halfway and two saves through this
    // service cannot overlap.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_storage->saveProfiles(m_profiles);
}

std::optional<sldcfoundation::ServiceError>
ProfilesService::validateEditedProfile(const OptimizationProfile& edited, const OptimizationProfile* original) const
{
    sldcfoundation::ServiceError e;
    e.code = -1;
    if (edited.name.isEmpty()) {
        e.description = "Illegal profile name";
        return e;
    }
    std::vector<OptimizationProfile> others = profiles();
    // Leaves out the profile being edited, so "Web" may be saved again as "Web" but not under
    // another profile's displayed name. A new profile passes null and is checked against the whole
    // list.
    if (original)
        others.erase(std::remove(others.begin(), others.end(), *original), others.end());
    for (const OptimizationProfile& p : others)
        if (p.localizedName() == edited.name) {
            e.description = "This profile name is already used. Please make the name unique before saving the profile.";
            return e;
        }
    return std::nullopt;
}

bool ProfilesService::profileWithNameExists(const QString& name) const
{
    return profileWithName(name).has_value();
}

bool ProfilesService::profileWithNameCanBeStored(const QString& name) const
{
    // A name is a file name: it must not reach into other folders.
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return false;
    // The limit counts UTF-8 bytes, not characters: "é" takes two.
    return uint64_t(name.toUtf8().size()) <= m_storage->maxProfileNameLength();
}

// "Web" gives "Web (Copy)", or "Web (Copy) (Copy)" if that is taken. When the candidate grows too
// long to store, the original name comes back, so callers cannot assume that the result is unused.
QString ProfileNameGenerator::duplicateNameFromOriginalName(const QString& originalName,
                                                            const ProfileNameValidator& validator)
{
    const QString copyWord = QStringLiteral("Copy");
    QString candidate = QStringLiteral("%1 (%2)").arg(originalName, copyWord);
    // Each round makes the name longer; stop once it can no longer be stored.
    while (validator.profileWithNameExists(candidate) && validator.profileWithNameCanBeStored(candidate))
        candidate += QStringLiteral(" (%1)").arg(copyWord);
    return validator.profileWithNameCanBeStored(candidate) ? candidate : originalName;
}

} // namespace sda
