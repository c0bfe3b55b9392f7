/*
 * Checks a link and passes it either to a replaceable opener or to the desktop, reporting success
 * as a bool. Help paths are first joined to a base address read from the user defaults, then take
 * the same route. The opener is shared state behind a mutex.
 */
#include "ui/help/HelpLinks.h"

#include <mutex>

#include "alerts/Alerts.h"
#include "alerts/Localized.h"
#include "alerts/Workspace.h"
#include "settings/UserDefaults.h"

namespace sda {

const char* const kHelpSiteBaseURLKey = "SDAHelpSiteBaseURL";
const char* const kDefaultHelpSiteBaseURL = "https://help.slimdoc-davodid.invalid";

namespace {

std::mutex& openerLock()
{
    static std::mutex lock;
    return lock;
}

HelpLinks::Opener& opener()
{
    static HelpLinks::Opener open;
    return open;
}

} // namespace

QString HelpLinks::helpSiteBaseURL()
{
    const QVariant value = UserDefaults::standard().objectForKey(kHelpSiteBaseURLKey);
    // A stored value of another type counts as absent, like an empty string, and the default is
    // used.
    QString base = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (base.isEmpty())
        base = kDefaultHelpSiteBaseURL;
    return base;
}

QUrl HelpLinks::helpLinkURL(const QString& path)
{
    // Nothing is put between the two parts, so the path brings its own leading slash. Strict mode
    // makes a malformed address invalid instead of repairing it.
    return QUrl(helpSiteBaseURL() + path, QUrl::StrictMode);
}

bool HelpLinks::showLink(const QString& link, bool alertOnFailure)
{
    const QUrl url(link, QUrl::StrictMode);
    Opener open;
    {
        std::lock_guard<std::mutex> guard(openerLock());
        // Copied under the lock and called after it is released, so an opener may itself call
        // setOpener without a deadlock.
        open = opener();
    }
    // A link from a setting or an answer is never handed to the desktop unless it is https.
    const bool secure = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    // With an opener set, failure is only returned; no alert is shown.
    if (open)
        return secure && open(url);
    QString reason;
    if (!secure)
        reason = localized("The address is not a secure web address (https).", "Workspace");
    else if (openWithDesktop(url.toString(), &reason))
        return true;
    if (alertOnFailure)
        Alerts::showAlert(localized("The page could not be opened.", "Workspace"),
                          reason + QStringLiteral("\n\n") + link);
    return false;
}

bool HelpLinks::showHelpLink(const QString& path, bool alertOnFailure)
{
    return showLink(helpSiteBaseURL() + path, alertOnFailure);
}

void HelpLinks::setOpener(Opener open)
{
    std::lock_guard<std::mutex> guard(openerLock());
    opener() = std::move(open);
}

} // namespace sda
