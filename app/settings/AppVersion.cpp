/*
 * Holds a version as four numbers plus a text, for comparison and display. One constructor formats
 * the text from the numbers, the other parses the numbers out of the text and keeps that text as
 * given. Equality looks only at the numbers, so "10.2" and "10.2.0" are equal although their
 * version strings differ.
 */
#include "settings/AppVersion.h"

#include <QRegularExpression>
#include <QStringList>

#ifndef SLDC_APP_VERSION
#define SLDC_APP_VERSION "0.0.0"
#endif
#ifndef SLDC_APP_BUILD
#define SLDC_APP_BUILD "0"
#endif

namespace sda {

namespace {

// The integer value of a text read by its leading digits (after an optional sign), 0 without.
int64_t leadingInteger(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    int64_t value = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        // Stops before another digit could overflow; the digits read so far stand as the value and
        // the rest are ignored.
        if (value > (INT64_MAX - 9) / 10)
            break;
        value = value * 10 + (t[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

} // namespace

AppVersion::AppVersion(int64_t version, int64_t major, int64_t minor, int64_t build)
    : m_versionString(QStringLiteral("%1.%2.%3").arg(version).arg(major).arg(minor)), m_version(version),
      m_major(major), m_minor(minor), m_build(build)
{
}

AppVersion::AppVersion(const QString& shortVersionString, const QString& buildNumberString)
    : m_versionString(shortVersionString)
{
    static const QRegularExpression separators(QStringLiteral("[.() ]"));
    // "10.2.3(45)" splits into 10, 2, 3, 45 and an empty part. Only the first three are used,
    // because the build comes from the second argument; missing parts count as 0.
    const QStringList parts = shortVersionString.split(separators);
    auto part = [&](int i) { return i < parts.size() ? leadingInteger(parts[i]) : 0; };
    m_version = part(0);
    m_major = part(1);
    m_minor = part(2);
    m_build = leadingInteger(buildNumberString);
}

AppVersion AppVersion::appVersionFromShortVersionString(const QString& text)
{
    return AppVersion(text, QStringLiteral("0"));
}

const AppVersion& AppVersion::currentVersion()
{
    static const AppVersion current(QStringLiteral(SLDC_APP_VERSION), QStringLiteral(SLDC_APP_BUILD));
    return current;
}

QString AppVersion::description() const
{
    return QStringLiteral("%1.%2.%3(%4)").arg(m_version).arg(m_major).arg(m_minor).arg(m_build);
}

bool AppVersion::isEqualToVersion(const AppVersion& o) const
{
    return m_version == o.m_version && m_major == o.m_major && m_minor == o.m_minor && m_build == o.m_build;
}

} // namespace sda
