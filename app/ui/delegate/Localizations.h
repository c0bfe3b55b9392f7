// The interface languages: the message catalogues installed beside the application, the
// languages the user prefers, and the one catalogue loaded at start.
#pragma once

#include <QString>
#include <QStringList>

namespace sda {

class UserDefaults;

// The key of the stored interface-language choice (a list of identifiers, most wanted first).
extern const char* const kAppleLanguagesKey;

class Localizations {
public:
    // Catalogues are named "slimdoc-davodid_<identifier>.qm"; identifiers use "_" before a region.
    static QString catalogueFileName(const QString& identifier);
    // Where the catalogues are looked for: "translations" beside the executable, then the
    // installed data folder. Tests give their own folders; an empty list restores these.
    static QStringList catalogueFolders();
    static void setCatalogueFolders(const QStringList& folders);
    // The identifiers of the installed catalogues, each once, in name order; "en" when none is
    // installed, since the texts in the code are English.
    static QStringList localizations();

    // The desktop's preferred interface languages (the locale's languages); tests set their own,
    // an empty list restores the desktop's.
    static QStringList systemPreferredLanguages();
    static void setSystemPreferredLanguages(const QStringList& languages);
    // The application's preferred languages: the stored choice, else the desktop's.
    static QStringList preferredLanguages(UserDefaults& defaults);
    // The localizations in the order of the preferred languages that match one of them (each
    // once), then the rest in name order.
    static QStringList orderedLocalizations(const QStringList& localizations, const QStringList& preferred);
    // The first localization the preferred languages ask for, else "en" when installed, else
    // the first installed.
    static QString preferredLocalization(const QStringList& localizations, const QStringList& preferred);
    static QString currentLocalization(UserDefaults& defaults);

    // The identifier's language named in that language, each word capitalised; empty for an
    // identifier no locale knows.
    static QString displayName(const QString& identifier);

    // Loads the catalogue of the current localization into the application (replacing one
    // loaded before); answers the identifier, or empty when no catalogue could be loaded.
    static QString install(UserDefaults& defaults);
    // Takes the loaded catalogue out again: texts are those of the code.
    static void uninstall();
};

} // namespace sda
