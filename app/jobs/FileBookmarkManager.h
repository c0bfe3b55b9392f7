// Bookmarks of every file and folder the user handed over, kept by path in user defaults and
// found again for a path or its nearest parent folder.
#pragma once

#include <QByteArray>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ServiceError.h"

namespace sda {

class UserDefaults;

extern const char* const kFileBookmarkManagerErrorDomain;
constexpr int kFileBookmarkVolumeNotMounted = 100;

class FileBookmarkManager {
public:
    using Dictionary = std::map<std::string, QByteArray>;

    static FileBookmarkManager& defaultManager();
    // A manager over a store of its own; loads it at once.
    explicit FileBookmarkManager(UserDefaults& defaults);

    // A path below a removable-media root (/media, /run/media, /mnt) counts as on a mounted
    // volume only while the mount table lists a mount at or above it below that root.
    static bool isPathOnMountedVolume(const std::string& path);
    static bool isPathOnMountedVolume(const std::string& path, const std::vector<std::string>& mountPoints);
    static std::vector<std::string> mountPoints();

    // Writes the shared manager's dictionary to user defaults.
    static void saveDefault();
    void save();

    Dictionary fileBookmarkDictionary() const;
    bool addFileBookmarkWithPath(const std::string& path, const std::string& itemPath);
    bool addDocumentBookmarkWithPath(const std::string& path, const std::string& itemPath);
    bool addDocumentBookmarkWithURL(const std::string& itemPath);
    // Stores bookmark data received from elsewhere; false (nothing stored) without data.
    bool addFileBookmarkWithPath(const std::string& path, const QByteArray& bookmarkData);

    struct Found {
        std::string bookmarkedPath; // the key the bookmark is stored under
        std::string resolvedPath;
        QByteArray bookmark;
    };
    // The nearest stored bookmark at or above the path that still resolves.
    std::optional<Found> defaultBookmarked(const std::string& path,
                                           sldcfoundation::ServiceError* error = nullptr) const;

private:
    void load();

    UserDefaults& m_defaults;
    mutable std::mutex m_lock;
    Dictionary m_dictionary;
};

} // namespace sda
