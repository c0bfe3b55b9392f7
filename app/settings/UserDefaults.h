// The per-user store of typed values: one XML property list in the user's configuration folder,
// replaced atomically on every synchronise so a crash leaves the old or the new file, never half.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <mutex>
#include <string>

namespace sda {

class UserDefaults {
public:
    // The store of this user: $XDG_CONFIG_HOME (or ~/.config) / slimdoc-davodid / defaults.plist.
    static UserDefaults& standard();
    // A store over a file of its own (tests, the launch flags).
    explicit UserDefaults(std::string path);

    QVariant objectForKey(const QString& key) const;
    void setObject(const QString& key, const QVariant& value);
    void removeObject(const QString& key);
    // Writes the file when something changed; false when it could not be written.
    bool synchronize();
    // Forgets the values in memory and reads the file again.
    void reset();
    const std::string& path() const { return m_path; }

    static std::string defaultPath();

private:
    void load();

    std::string m_path;
    mutable std::mutex m_lock;
    QVariantMap m_values;
    bool m_dirty = false;
};

// The XML property-list codec shared by the store and the launch flags. Values: maps, lists,
// strings, booleans, integers, reals and byte arrays.
class PropertyList {
public:
    static QByteArray encode(const QVariantMap& root);
    // Nothing (an invalid QVariant) for text that is not a property list.
    static QVariant decode(const QByteArray& xml);
};

// Writes the bytes to a temporary file beside the path, syncs it, renames it over the path and
// syncs the folder. False when any step failed; the old file then stays as it was.
bool writeFileAtomically(const std::string& path, const QByteArray& bytes);

} // namespace sda
