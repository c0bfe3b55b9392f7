/*
 * Looks up a visible text in three steps: the installed translation for the table, then a built-in
 * English text for keys that are not readable themselves, then the key. The first step is also
 * available alone through catalogueText, whose null result tells a caller that no translation was
 * found.
 */
#include "alerts/Localized.h"

#include <QCoreApplication>
#include <QHash>

namespace sda {

namespace {

// Keys that are not already their English text.
const QHash<QString, QString>& fallbacks()
{
    // Values use the %1 form that QString::arg fills, even where the key has %u or %@. "Total
    // files added: %u" thus becomes "Total files added: %1", ready for arg. The keys must match
    // the callers' strings exactly, including line breaks.
    static const QHash<QString, QString> map = {
        {"IDS_TOOLTIP_VIEWDETAILS", "View details"},
        {"Context menu Open", "Open"},
        {"Context menu Show in folder", "Show in folder"},
        {"Context menu Remove", "Remove"},
        {"MoreOptionsOpenOriginal", "Open original"},
        {"MoreOptionsShowInFolderOriginal", "Show original in folder"},
        {"MoreOptionsExportCSV", "Export results (CSV)..."},
        {"Total files added: %u", "Total files added: %1"},
        {"Slimdoc Progress Menu", "Slimdoc Davodid"},
        {"FilesCountLimitInformative", "For stability, Slimdoc Davodid is limited to 10000 files per run."},
        {"Slimdoc was unable to optimize a file due to an error.",
         "Slimdoc was unable to optimize a file due to an error.\nWe are sorry for any inconvenience."},
        {"ContextMenuEmail", "Send by email"},
        {"ContextMenuZip", "Add to Zip"},
        {"ContextMenuOpen", "Open"},
        {"ContextMenuShowInFolder", "Show in folder"},
        {"ContextMenuOpenOriginal", "Open original"},
        {"ContextMenuShowInFolderOriginal", "Show original in folder"},
        {"HelpPageLink", "https://help.slimdoc-davodid.invalid/"},
        {"Input file: %@", "Input file: %1"},
        {"Error description:\n%@", "Error description:\n%1"},
        {"HELP_MENU_LINK", "help"},
        {"HELP_CONTACT_SUPPORT", "contact-support"},
        {"HELP_RESULTS_LINK", "results"},
        {"HELP_ERRORS", "errors"},
        {"HELP_REPLACE_ORIGINALS", "replace-originals"},
        {"HELP_EXPLORER_WORKFLOW", "file-manager"},
    };
    return map;
}

} // namespace

QString catalogueText(const char* key, const char* table)
{
    const QString k = QString::fromUtf8(key);
    // A null and an empty table name both select "Localizable".
    const QString text = QCoreApplication::translate(table && *table ? table : "Localizable", key);
    // Qt returns the source text when it finds no translation, so a result equal to the key counts
    // as missing. A translation that is identical to its key is therefore reported as null too.
    return text == k ? QString() : text;
}

QString localized(const char* key, const char* table)
{
    const QString translated = catalogueText(key, table);
    // Only null means missing; an empty but non-null translation is returned as it is.
    if (!translated.isNull())
        return translated;
    const QString k = QString::fromUtf8(key);
    auto it = fallbacks().find(k);
    // An unknown key is its own text, which suits keys written as plain English.
    return it == fallbacks().end() ? k : it.value();
}

} // namespace sda
