/*
 * Finds the installed message catalogues, picks the one that best fits a list of wanted languages
 * and loads it into the application. install() drives the whole path: it takes the old catalogue
 * out, asks currentLocalization() for an identifier, then tries the folders in order until one
 * file loads. The folder and language overrides and the loaded translator are function-local
 * statics, so they last for the whole process and every caller shares them.
 */
#include "delegate/Localizations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "settings/UserDefaults.h"

namespace sda {

const char* const kAppleLanguagesKey = "AppleLanguages";

namespace {

const QString kCataloguePrefix = QStringLiteral("slimdoc-davodid_");
const QString kCatalogueSuffix = QStringLiteral(".qm");
const QString kDevelopmentLocalization = QStringLiteral("en");

QStringList& folderOverride()
{
    static QStringList folders;
    return folders;
}

QStringList& languagesOverride()
{
    static QStringList languages;
    return languages;
}

// "pt_BR", "pt-br" and "pt-BR" name one language.
QString normalized(const QString& identifier)
{
    return identifier.toLower().replace('_', '-');
}

// A preferred language asks for a localization that names it, or names its language only.
bool matches(const QString& preferred, const QString& localization)
{
    const QString p = normalized(preferred), l = normalized(localization);
    // The added '-' stops a short code from matching a longer one: "pt-BR" matches "pt", but "fil"
    // does not match "fi". The test runs one way only, so a preferred "pt" does not match "pt_BR".
    return p == l || p.startsWith(l + '-');
}

} // namespace

QString Localizations::catalogueFileName(const QString& identifier)
{
    return kCataloguePrefix + identifier + kCatalogueSuffix;
}

QStringList Localizations::catalogueFolders()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    const QString dir = QCoreApplication::applicationDirPath();
    // cleanPath resolves the ".." as text: an executable in "/usr/bin" gives
    // "/usr/share/slimdoc-davodid/translations".
    return {QDir(dir).filePath("translations"), QDir::cleanPath(dir + "/../share/slimdoc-davodid/translations")};
}

void Localizations::setCatalogueFolders(const QStringList& folders)
{
    folderOverride() = folders;
}

QStringList Localizations::localizations()
{
    QStringList found;
    for (const QString& folder : catalogueFolders()) {
        // A folder that does not exist lists no names, so the search simply moves on to the next
        // one.
        const QStringList names = QDir(folder).entryList({kCataloguePrefix + "*" + kCatalogueSuffix},
                                                         QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : names) {
            // Keeps what lies between prefix and suffix: "slimdoc-davodid_pt_BR.qm" has 24
            // characters, less 16 and 3 leaves the 5 of "pt_BR".
            const QString id =
                name.mid(kCataloguePrefix.size(), name.size() - kCataloguePrefix.size() - kCatalogueSuffix.size());
            if (!id.isEmpty() && !found.contains(id))
                found << id;
        }
        // The first folder that holds catalogues is the installation in use.
        if (!found.isEmpty())
            break;
    }
    // Sorting bare identifiers differs from file name order: "zh" comes before "zh-Hans", though
    // "zh-Hans.qm" comes before "zh.qm".
    found.sort();
    return found.isEmpty() ? QStringList{kDevelopmentLocalization} : found;
}

QStringList Localizations::systemPreferredLanguages()
{
    if (!languagesOverride().isEmpty())
        return languagesOverride();
    return QLocale::system().uiLanguages();
}

void Localizations::setSystemPreferredLanguages(const QStringList& languages)
{
    languagesOverride() = languages;
}

QStringList Localizations::preferredLanguages(UserDefaults& defaults)
{
    QStringList stored;
    const QVariant value = defaults.objectForKey(QString::fromLatin1(kAppleLanguagesKey));
    // A stored value that is not a list is ignored, and so are items that are empty or not
    // strings. If nothing usable is left, the system's languages apply.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        for (const QVariant& item : value.toList())
            if (item.typeId() == QMetaType::QString && !item.toString().isEmpty())
                stored << item.toString();
    return stored.isEmpty() ? systemPreferredLanguages() : stored;
}

QStringList Localizations::orderedLocalizations(const QStringList& localizations, const QStringList& preferred)
{
    QStringList remaining = localizations, ordered;
    for (const QString& language : preferred) {
        if (remaining.isEmpty())
            break;
        for (int i = 0; i < remaining.size(); ++i)
            if (matches(language, remaining[i])) {
                // Each language takes at most one entry, and taking it out prevents a second
                // listing. With de, en, fr and the preferences fr-CA, en-US the result is fr, en,
                // de.
                ordered << remaining.takeAt(i);
                break;
            }
    }
    return ordered + remaining;
}

QString Localizations::preferredLocalization(const QStringList& localizations, const QStringList& preferred)
{
    // The order of languages outranks the quality of the match: for "pt-BR", "de" with "de" and
    // "pt" installed, "pt" wins although "de" matches exactly.
    for (const QString& language : preferred) {
        // An exact match wins over a match of the language alone ("pt_BR" over "pt" for "pt-BR").
        for (const QString& l : localizations)
            if (normalized(language) == normalized(l))
                return l;
        for (const QString& l : localizations)
            if (matches(language, l))
                return l;
    }
    // An empty list must be answered here, because first() below needs at least one element.
    if (localizations.contains(kDevelopmentLocalization) || localizations.isEmpty())
        return kDevelopmentLocalization;
    return localizations.first();
}

QString Localizations::currentLocalization(UserDefaults& defaults)
{
    return preferredLocalization(localizations(), preferredLanguages(defaults));
}

QString Localizations::displayName(const QString& identifier)
{
    const QLocale locale(identifier);
    // QLocale turns a name it does not know into the C locale, which is how such identifiers are
    // recognised.
    if (identifier.isEmpty() || locale.language() == QLocale::C)
        return {};
    QString name = locale.nativeLanguageName();
    // Without a region English is just English, not the default region's variant of it.
    if (locale.language() == QLocale::English && !normalized(identifier).contains('-'))
        name = QLocale::languageToString(QLocale::English);
    bool wordStart = true;
    for (QChar& c : name) {
        // Only a letter at the very start or right after a space is raised. at(0) keeps one
        // character even where the upper case form has several, so the length of the name stays
        // the same.
        if (wordStart && c.isLetter())
            c = locale.toUpper(QString(c)).at(0);
        wordStart = c.isSpace();
    }
    return name;
}

namespace {

// The application does not own the translators installed in it, so this pointer keeps the current
// one alive.
std::unique_ptr<QTranslator>& installedTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

void Localizations::uninstall()
{
    std::unique_ptr<QTranslator>& installed = installedTranslator();
    if (installed) {
        // Taken out of the application before it is deleted. Afterwards the pointer is null, so a
        // second call does nothing.
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
}

QString Localizations::install(UserDefaults& defaults)
{
    // Done before the new choice is loaded, so a failed load leaves the texts of the code and not
    // the previous language.
    uninstall();
    std::unique_ptr<QTranslator>& installed = installedTranslator();
    const QString id = currentLocalization(defaults);
    for (const QString& folder : catalogueFolders()) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(catalogueFileName(id), folder))
            continue;
        QCoreApplication::installTranslator(translator.get());
        // Moving the pointer does not move the translator itself, so the address given to the
        // application stays valid.
        installed = std::move(translator);
        return id;
    }
    return {};
}

} // namespace sda
