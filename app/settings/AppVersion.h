// A version of the application: version, major, minor and build, from the build or a dotted text.
#pragma once

#include <QString>
#include <cstdint>

namespace sda {

class AppVersion {
public:
    AppVersion(int64_t version, int64_t major, int64_t minor, int64_t build);
    AppVersion(const QString& shortVersionString, const QString& buildNumberString);
    static AppVersion appVersionFromShortVersionString(const QString& text);
    // The running application's version, made once.
    static const AppVersion& currentVersion();

    const QString& versionString() const { return m_versionString; }
    int64_t version() const { return m_version; }
    int64_t major() const { return m_major; }
    int64_t minor() const { return m_minor; }
    int64_t buildNumber() const { return m_build; }
    QString description() const;
    bool isEqualToVersion(const AppVersion& o) const;
    bool operator==(const AppVersion& o) const { return isEqualToVersion(o); }

private:
    QString m_versionString;
    int64_t m_version = 0;
    int64_t m_major = 0;
    int64_t m_minor = 0;
    int64_t m_build = 0;
};

} // namespace sda
