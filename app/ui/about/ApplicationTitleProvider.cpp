/*
 * Builds the title and version strings on first request from localized text and the current
 * AppVersion, and hands out references to the kept copies.
 */
#include "ui/about/ApplicationTitleProvider.h"

#include "settings/AppVersion.h"
#include "ui/help/LocalizedText.h"

namespace sda {

const char* const kSDAApplicationTitleProviderTitleChangedNotification =
    "kSDAApplicationTitleProviderTitleChangedNotification";

const QString& ApplicationTitleProvider::applicationTitle() const
{
    // Once filled, the copy is never rebuilt, so a later call returns the same text even after the
    // change signal.
    if (!m_title)
        m_title = QStringLiteral("%1 %2")
                      .arg(LocalizedText::text("Slimdoc Davodid", "TitleProvider"))
                      .arg(static_cast<qlonglong>(AppVersion::currentVersion().version()));
    return *m_title;
}

const QString& ApplicationTitleProvider::applicationVersion() const
{
    if (!m_version)
        m_version =
            LocalizedText::text("Version: %@ (Mac)", "TitleProvider").arg(AppVersion::currentVersion().versionString());
    return *m_version;
}

void ApplicationTitleProvider::postChangedNotification()
{
    emit titleChanged(this);
}

} // namespace sda
