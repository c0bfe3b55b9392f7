#include "ui/help/HelpLinks.h"

#include <QDesktopServices>
#include <mutex>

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
    QString base = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (base.isEmpty())
        base = kDefaultHelpSiteBaseURL;
    return base;
}

QUrl HelpLinks::helpLinkURL(const QString& path)
{
    return QUrl(helpSiteBaseURL() + path, QUrl::StrictMode);
}

bool HelpLinks::showLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    // A link from a setting or an answer is never handed to the desktop unless it is https.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    Opener open;
    {
        std::lock_guard<std::mutex> guard(openerLock());
        open = opener();
    }
    if (open)
        return open(url);
    return QDesktopServices::openUrl(url);
}

bool HelpLinks::showHelpLink(const QString& path)
{
    return showLink(helpSiteBaseURL() + path);
}

void HelpLinks::setOpener(Opener open)
{
    std::lock_guard<std::mutex> guard(openerLock());
    opener() = std::move(open);
}

} // namespace sda
