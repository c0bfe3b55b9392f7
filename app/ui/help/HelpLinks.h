// Opens web pages of the maker's site: any link, or a help page given as a path below the help
// site. The site's base address is a setting; only https addresses are opened.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace sda {

extern const char* const kHelpSiteBaseURLKey; // user defaults key of the help site base address
extern const char* const kDefaultHelpSiteBaseURL;

class HelpLinks {
public:
    HelpLinks() = delete;
    // Opens the link with the desktop; false when it is not an https address or could not open,
    // which an alert then explains unless the caller has a fallback of its own.
    static bool showLink(const QString& link, bool alertOnFailure = true);
    // The help site base address followed directly by the path.
    static bool showHelpLink(const QString& path, bool alertOnFailure = true);
    static QString helpSiteBaseURL();
    static QUrl helpLinkURL(const QString& path);

    // Replaces how links are opened (tests); an empty function restores the desktop's opener.
    using Opener = std::function<bool(const QUrl&)>;
    static void setOpener(Opener opener);
};

} // namespace sda
