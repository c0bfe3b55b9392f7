/*
 * Stores profiles as JSON files in one folder, where the file name and not the content decides the
 * profile's name. Loading starts from the three built-ins and adds the profile files that can be
 * read, passing over the others. Saving writes the editable profiles first and only then deletes
 * leftover files. Both create the folder when it is missing.
 */
#include "settings/ProfilesStorage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileSystemUtils.h"
#include "settings/UserDefaults.h"

namespace sda {

const char* const kProfileExtension = "sdprofile";
const char* const kProfileStorageErrorDomain = "com.orvale.optimizationprofilestorage";

namespace {

// Creates missing parents first by calling itself; the walk up ends at a folder that exists or has
// no other parent. An existing path that is not a directory gives false.
bool makeFolderTree(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = sldcfoundation::parentFolder(folder);
    if (parent != folder && !parent.empty() && !makeFolderTree(parent))
        return false;
    // EEXIST counts as success because another process may create the folder between the stat and
    // the mkdir.
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

bool hasProfileExtension(const std::string& path)
{
    const std::string suffix = std::string(".") + kProfileExtension;
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name must be longer than the suffix, so a file called just ".sdprofile" is refused and a
    // loaded profile does not end up with an empty name.
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

sldcfoundation::ServiceError storageError(const std::string& description)
{
    sldcfoundation::ServiceError e;
    e.domain = kProfileStorageErrorDomain;
    e.code = -1;
    e.description = description;
    return e;
}

} // namespace

std::string Preferences::applicationSupportPath()
{
    // A relative XDG_DATA_HOME is ignored and HOME is tried next.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        return x;
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share";
    return "/tmp";
}

std::string Preferences::currentPath()
{
    return applicationSupportPath() + "/Slimdoc Davodid 11/Profiles";
}

std::optional<OptimizationProfile> ProfilesStorageHelper::readProfileAtPath(const std::string& path) const
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Profile files are a few kilobytes; refuse anything that could not be one.
    if (f.size() > 4 * 1024 * 1024)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return std::nullopt;
    OptimizationProfile p = OptimizationProfile::fromDictionary(doc.object().toVariantMap());
    std::string name = path.substr(path.find_last_of('/') + 1);
    // Cuts the dot and the extension: "Web.sdprofile" has 13 bytes, less 10 leaves "Web". The path
    // must end in the extension, which loadProfiles checks first; a shorter name would make the
    // subtraction wrap.
    name.resize(name.size() - std::string(kProfileExtension).size() - 1);
    p.name = QString::fromStdString(name);
    return p;
}

// Takes the profile by value because jsonStringValue is not const and cannot be called on a const
// reference.
bool ProfilesStorageHelper::writeProfile(OptimizationProfile profile, const std::string& path) const
{
    const QByteArray json = profile.jsonStringValue();
    if (json.isEmpty())
        return false;
    return writeFileAtomically(path, json);
}

// The limit is computed from the member, not from the moved-from parameter. This relies on
// m_pathToStorage being declared before m_maxProfileNameLength.
ProfilesStorage::ProfilesStorage(std::string pathToStorage)
    : m_pathToStorage(std::move(pathToStorage)), m_maxProfileNameLength(calculateMaxProfileNameLength(m_pathToStorage))
{
}

// Works in bytes. The extension and its dot take 10, leaving at most 245. A folder path of 900
// bytes plus its slash leaves 1024 - 901 - 10 = 113, which then becomes the limit.
uint64_t ProfilesStorage::calculateMaxProfileNameLength(const std::string& folder)
{
    const uint64_t e = 1 + std::string(kProfileExtension).size();
    const uint64_t d = folder.size() + 1;
    uint64_t limit = 255 - e;
    // Without this test the unsigned subtraction would wrap to a huge number for very long folder
    // paths.
    if (d + e <= 1024)
        limit = std::min<uint64_t>(limit, 1024 - d - e);
    return limit;
}

std::optional<sldcfoundation::ServiceError> ProfilesStorage::validatePathToStorage() const
{
    if (makeFolderTree(m_pathToStorage))
        return std::nullopt;
    return storageError("Can't create directory at path:: " + m_pathToStorage);
}

ProfilesStorage::LoadResult ProfilesStorage::loadProfiles() const
{
    LoadResult result;
    result.error = validatePathToStorage();
    // Filled in before the error check, so a caller has the built-ins even when the folder cannot
    // be created.
    result.profiles = {OptimizationProfile::balancedProfile(), OptimizationProfile::strongProfile(),
                       OptimizationProfile::basicProfile()};
    if (result.error)
        return result;
    sldcfoundation::enumerateFiles(m_pathToStorage, [&](const std::string& item) {
        if (!hasProfileExtension(item))
            return;
        if (auto p = m_helper.readProfileAtPath(item))
            result.profiles.push_back(std::move(*p));
    });
    return result;
}

std::optional<sldcfoundation::ServiceError>
ProfilesStorage::saveProfiles(const std::vector<OptimizationProfile>& profiles) const
{
    if (auto error = validatePathToStorage())
        return error;
    // Compared as plain text with the enumerated paths below, so the path built here must be
    // spelled just as the enumeration reports it, or a new file would count as stale.
    std::set<std::string> written;
    std::string failed;
    for (const OptimizationProfile& p : profiles) {
        if (!p.isEditable)
            continue;
        const std::string path = m_pathToStorage + "/" + p.name.toStdString() + "." + kProfileExtension;
        // A slash in the name would place the file in another folder. After a failure the loop
        // goes on, so the remaining profiles are still written and the error can list all that
        // failed.
        if (p.name.isEmpty() || p.name.contains(u'/') || !m_helper.writeProfile(p, path)) {
            failed += (failed.empty() ? "" : ", ") + p.name.toStdString();
            continue;
        }
        written.insert(path);
    }
    // Stale files go only once the whole list is safely on disk, so a failed save never
    // leaves the user with fewer profiles than before.
    if (!failed.empty())
        return storageError("Can't save profiles: " + failed);
    std::vector<std::string> stale;
    sldcfoundation::enumerateFiles(m_pathToStorage, [&](const std::string& item) {
        struct stat st;
        // lstat does not follow links, so a symbolic link is judged, and later removed, as the
        // link itself. Directories with a matching name are kept.
        if (hasProfileExtension(item) && !written.count(item) && ::lstat(item.c_str(), &st) == 0 &&
            !S_ISDIR(st.st_mode))
            stale.push_back(item);
    });
    // Deleting waits until the enumeration has ended, so the folder does not change while it is
    // being read.
    for (const std::string& item : stale)
        ::unlink(item.c_str());
    return std::nullopt;
}

} // namespace sda
