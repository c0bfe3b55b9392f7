/*
 * Keeps a map from path to bookmark bytes in memory and mirrors it in one user defaults entry. The
 * constructor loads and filters that entry, the add methods change only the map, and save() writes
 * the whole map back, so an added bookmark lasts beyond the process only after a save. Lookups
 * work on a copy of the map and climb from a path towards the root until a bookmark resolves. The
 * mutex guards the map alone and is not held during file system work or writes to the store.
 */
#include "jobs/FileBookmarkManager.h"

#include <QVariantMap>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/Bookmark.h"
#include "foundation/FileSystemUtils.h"
#include "foundation/Traces.h"
#include "settings/PlistValues.h"
#include "settings/UserDefaults.h"

namespace sda {

const char* const kFileBookmarkManagerErrorDomain = "SDAFileBookmarkManagerErrorDomain";

namespace {

const char* const kDefaultsKey = "defaultFileBookmarkDictionary";
// The trailing slash matters: these are matched as plain prefixes, and without it "/mnt" would
// also match "/mntdata/a.pdf".
const char* const kVolumeRoots[] = {"/media/", "/run/media/", "/mnt/"};

// The mount table writes blanks and some other characters as a backslash and three octal digits.
// "\040" becomes 0 * 64 + 4 * 8 + 0 = 32, a space, and the loop then skips the three digits.
// Without this step a mount point with a space in its name would never match a real path.
std::string unescapeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7') {
            out.push_back(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else
            out.push_back(field[i]);
    }
    return out;
}

// The slash check stops a sibling from passing as a child: "/media/usb2/a" starts with
// "/media/usb", but the character after the prefix is "2", so the answer is false.
bool isAtOrBelow(const std::string& path, const std::string& folder)
{
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

std::vector<uint8_t> bytes(const QByteArray& a)
{
    return std::vector<uint8_t>(a.begin(), a.end());
}

} // namespace

// The instance is created, and the stored bookmarks resolved, at the first call; later calls
// return the same object.
FileBookmarkManager& FileBookmarkManager::defaultManager()
{
    static FileBookmarkManager manager(UserDefaults::standard());
    return manager;
}

FileBookmarkManager::FileBookmarkManager(UserDefaults& defaults) : m_defaults(defaults)
{
    load();
}

std::vector<std::string> FileBookmarkManager::mountPoints()
{
    std::vector<std::string> points;
    std::ifstream table("/proc/self/mounts");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (fields >> device >> point)
            points.push_back(unescapeMountField(point));
    }
    return points;
}

// Reads the mount table only for paths below one of the removable roots; other paths count as
// mounted without any file access.
bool FileBookmarkManager::isPathOnMountedVolume(const std::string& path)
{
    for (const char* root : kVolumeRoots)
        if (path.rfind(root, 0) == 0)
            return isPathOnMountedVolume(path, mountPoints());
    return true;
}

bool FileBookmarkManager::isPathOnMountedVolume(const std::string& path, const std::vector<std::string>& points)
{
    for (const char* rootText : kVolumeRoots) {
        const std::string root = rootText;
        if (path.rfind(root, 0) != 0)
            continue;
        // The mount has to lie below the root itself. For "/media/usb/a.pdf" a mount at
        // "/media/usb" gives true, while a table listing just "/" gives false, because that only
        // shows that the folder exists on the system disk.
        for (const std::string& point : points)
            if (point.size() > root.size() && point.rfind(root, 0) == 0 && isAtOrBelow(path, point))
                return true;
        return false;
    }
    return true;
}

// Works on a local map and takes the lock only to put the result in place. Entries dropped here
// leave the stored dictionary as it is until the next save().
void FileBookmarkManager::load()
{
    const QVariant stored = m_defaults.objectForKey(QString::fromLatin1(kDefaultsKey));
    Dictionary loaded;
    if (isDictionary(stored)) {
        const QVariantMap m = stored.toMap();
        // Values that are not byte arrays are passed over, so a damaged entry does not spoil the
        // rest.
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it.value().typeId() == QMetaType::QByteArray)
                loaded[it.key().toStdString()] = it.value().toByteArray();
    }
    size_t removed = 0;
    for (auto it = loaded.begin(); it != loaded.end();) {
        const std::string& path = it->first;
        bool drop = false;
        if (!isPathOnMountedVolume(path)) {
            qWarning("SDAFileBookmarkManager: Skipping bookmark for unmounted volume path: %s", path.c_str());
            drop = true;
        } else {
            sldcfoundation::ServiceError error;
            auto resolved = sldcfoundation::resolveBookmark(bytes(it->second), 0, &error);
            if (!resolved) {
                // Kept, and met again at every start (a file replaced in place, say): a trace line.
                sldcfoundation::traceLine("SDAFileBookmarkManager: Failed to resolve bookmark for path: %s, error: %d",
                                          path.c_str(), error.code);
                // With an empty mount list the check is false exactly for paths below a removable
                // root. An unresolvable bookmark there is dropped, while one elsewhere is kept
                // even though it fails now.
                drop = !isPathOnMountedVolume(path, {});
            } else
                sldcfoundation::SecurityScope::startAccessing(*resolved);
        }
        // erase() returns the following entry, so the iterator is advanced by hand only when the
        // entry stays.
        if (drop) {
            it = loaded.erase(it);
            ++removed;
        } else
            ++it;
    }
    if (removed)
        qWarning("SDAFileBookmarkManager: Removed %zu bookmarks for unavailable volumes", removed);
    std::lock_guard<std::mutex> g(m_lock);
    m_dictionary = std::move(loaded);
}

void FileBookmarkManager::saveDefault()
{
    defaultManager().save();
}

// Replaces the stored dictionary as a whole. The loop runs over a copy, so other threads can add
// bookmarks meanwhile; those wait for the next save.
void FileBookmarkManager::save()
{
    QVariantMap m;
    for (const auto& [path, data] : fileBookmarkDictionary())
        m.insert(QString::fromStdString(path), data);
    m_defaults.setObject(QString::fromLatin1(kDefaultsKey), m);
    m_defaults.synchronize();
}

FileBookmarkManager::Dictionary FileBookmarkManager::fileBookmarkDictionary() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_dictionary;
}

// The bookmark is made for itemPath but stored under path, which is the key lookups use. An
// existing entry under that key is replaced; on failure it stays untouched.
bool FileBookmarkManager::addFileBookmarkWithPath(const std::string& path, const std::string& itemPath)
{
    int posixError = 0;
    auto bookmark = sldcfoundation::Bookmark::create(itemPath, true, &posixError);
    if (!bookmark) {
        qWarning("%s: %s", itemPath.c_str(), strerror(posixError));
        return false;
    }
    const std::vector<uint8_t> data = bookmark->encode();
    std::lock_guard<std::mutex> g(m_lock);
    m_dictionary[path] = QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    return true;
}

bool FileBookmarkManager::addDocumentBookmarkWithPath(const std::string& path, const std::string& itemPath)
{
    // A document-relative bookmark is the same record here: path and identity of the item.
    return addFileBookmarkWithPath(path, itemPath);
}

bool FileBookmarkManager::addDocumentBookmarkWithURL(const std::string& itemPath)
{
    return addDocumentBookmarkWithPath(itemPath, itemPath);
}

bool FileBookmarkManager::addFileBookmarkWithPath(const std::string& path, const QByteArray& bookmarkData)
{
    if (bookmarkData.isEmpty()) {
        qWarning("ASSERTION FAILED Invalid parameter not satisfying: bookmarkData != nil");
        return false;
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_dictionary[path] = bookmarkData;
    return true;
}

// Climbs one folder at a time: "/home/u/a.pdf", "/home/u", "/home", then stops at "/". The last
// failed resolve is left in error even when a folder further up succeeds, and error stays
// untouched when no key matches, so callers must go by the returned value.
std::optional<FileBookmarkManager::Found>
FileBookmarkManager::defaultBookmarked(const std::string& path, sldcfoundation::ServiceError* error) const
{
    if (!isPathOnMountedVolume(path)) {
        if (error) {
            error->domain = kFileBookmarkManagerErrorDomain;
            error->code = kFileBookmarkVolumeNotMounted;
            error->description = "Volume is not mounted";
        }
        return std::nullopt;
    }
    const Dictionary dictionary = fileBookmarkDictionary();
    std::string current = path;
    while (!current.empty() && current != "/") {
        auto it = dictionary.find(current);
        if (it != dictionary.end()) {
            sldcfoundation::ServiceError e;
            if (auto resolved = sldcfoundation::resolveBookmark(bytes(it->second), 0, &e))
                return Found{current, *resolved, it->second};
            if (error)
                *error = e;
        }
        // A parent equal to the current path, or ".", means there is nothing further up; without
        // this exit the loop would not end.
        std::string parent = sldcfoundation::parentFolder(current);
        if (parent == current || parent == ".")
            break;
        current = parent;
    }
    return std::nullopt;
}

} // namespace sda
