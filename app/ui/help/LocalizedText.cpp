/*
 * Finds the text for a key by trying the translation catalogue, then built-in English tables, then
 * the lookup shared with the main window, and at last the caller's fallback or the key itself. The
 * built-in tables are made on first use and can be changed at run time, so each access to them
 * takes one mutex. A table name selects a separate set of keys, and the empty name stands for the
 * main set.
 */
#include "ui/help/LocalizedText.h"

#include <QHash>

#include "alerts/Localized.h"
#include <mutex>

namespace sda {

namespace {

using Table = QHash<QString, QString>;

// Fills one inner table after another through a reference. Adding a table to the outer hash can
// move the earlier ones, so finish with main before title is created, and with title before about.
QHash<QString, Table> makeTables()
{
    QHash<QString, Table> tables;
    Table& main = tables[QString()];
    // Details window
    main["HeadingContentType"] = "Content";
    main["HeadingSize"] = "Size";
    main["HeadingProperties"] = "Properties";
    main["HeadingValue"] = "Value";
    main["DataKey_total"] = "Total";
    // The numbered places are filled with QString::arg: with 3 and 40 this gives "3 (40)". A
    // translation may change their order but has to keep both.
    main["CountFormat"] = "%1 (%2)";
    main["DimensionsInches"] = "%1 × %2 in";
    main["DimensionsMillimetres"] = "%1 × %2 mm";
    // The names an analysis report carries, looked up by name: marked for the catalogue here.
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_contentStreams")] = "Page contents";
    // The macro yields its second argument unchanged, so the stored key is plain DataKey_images.
    // The first argument only tells Qt's extraction tool the context. Names put together at run
    // time are invisible to that tool, so a new one needs the same marking.
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_images")] = "Pictures";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_AV1")] = "AVIF";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_BMP")] = "BMP";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_EMF")] = "EMF";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_FPX")] = "FlashPix";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_GIF")] = "GIF";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_HEIF")] = "HEIF";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_ICO")] = "ICO";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_JPEG")] = "JPEG";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_JPEG2000")] = "JPEG 2000";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_PNG")] = "PNG";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_SVG")] = "SVG";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_TIFF")] = "TIFF";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_WDP")] = "JPEG XR";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_WEBP")] = "WebP";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_WMF")] = "WMF";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_audio")] = "Audio";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_video")] = "Video";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_3dObjects")] = "3D objects";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_embeddedObjects")] = "Embedded objects";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_thumbnail")] = "Thumbnail";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_fonts")] = "Fonts";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_drawings")] = "Drawings";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_worksheets")] = "Worksheets";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_linkedSpreadsheets")] = "Linked spreadsheets";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_pivotCache")] = "Pivot table caches";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_slides")] = "Slides";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_mainDocument")] = "Document text";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_xml")] = "Document structure";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_other")] = "Other";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_pageCount")] = "Pages";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_pageSize")] = "Page size";
    main[QT_TRANSLATE_NOOP("Localizable", "DataKey_sizePerPage")] = "Size per page";
    main["WindowTitle"] = "Details";
    main["CopyToolTip"] = "Copy the details as text";
    main["HelpLinkText"] = "How to make files of this kind smaller";
    main["AnalysisErrorHeading"] = "The file could not be analysed";
    main["AnalysisError_AccessDenied"] =
        "The file cannot be read. It may be open in another application, or you may not have permission to read it.";
    main["AnalysisError_FileNotFound"] = "The file is no longer on disk.";
    main["AnalysisError_AnalysisFailed"] = "The file could not be analysed.";
    main["OK"] = "OK";
    main["Copy"] = "Copy";
    main["Cancel"] = "Cancel";
    // Profile editor and manage window
    main["New Optimize Profile"] = "New Optimize Profile";
    // Some keys are the English text itself. Rewording what the user sees means changing the right
    // side only; a changed key would no longer be found by its callers.
    main["Edit Optimize Profile"] = "Edit Optimize Profile";
    main["Name:"] = "Name:";
    main["AllowJPEGCompression"] = "Convert pictures to JPEG where smaller";
    main["ReducePNGColorDepth"] = "Reduce the color depth of PNG pictures";
    main["AllowRemoveEmbeddedChartData"] = "Remove the workbooks embedded in charts";
    main["MaintainCompatibilityWord2007"] = "Keep compatible with Word 2007";
    main["Manage Profiles"] = "Manage Profiles";
    // File preferences
    main["WarnReplacingCheckbox"] = "Do not warn before replacing original files";
    main["UseSettingsWithFinder"] = "Use this profile for commands from the file manager:";
    main["Finder"] = "File manager";
    // Help page paths below the help site
    main["HELP_SETTINGS_PROFILES"] = "/help/profile-editor";
    // The leading slash is needed, as HelpLinks joins the path to the base address without adding
    // one.
    main["HELP_MANAGE_PROFILES"] = "/help/manage-profiles";
    main["HELP_SETTINGS_PREFERENCES"] = "/help/preferences";
    main["HELP_ORVALE_LINK"] = "/legal";
    // A whole address, unlike the paths above, so it must not be put behind the help site base.
    main["CHECK_FOR_UPDATES_LINK"] = "https://updates.slimdoc-davodid.invalid/check";

    Table& title = tables["TitleProvider"];
    title["Slimdoc Davodid"] = "Slimdoc Davodid";
    // The key is matched literally, so its %@ stays as it is; only the %1 in the value is a place
    // for QString::arg.
    title["Version: %@ (Mac)"] = "Version: %1 (Linux)";

    Table& about = tables["AboutWindow"];
    // The built-in lookup does not go on from a named table to the main one, so this table carries
    // its own OK.
    about["OK"] = "OK";
    about["kViewLegalNoticesLink"] = "Legal notices";
    about["ShowLicense"] = "Licence Agreement…";
    return tables;
}

std::mutex& tableLock()
{
    static std::mutex lock;
    return lock;
}

// Call it, and use the reference it returns, only while holding tableLock: setText may change the
// tables from another thread.
QHash<QString, Table>& tables()
{
    static QHash<QString, Table> all = makeTables();
    return all;
}

} // namespace

// The first source that knows the key wins. For an unknown key "Foo" with fallback "Bar" the
// result is "Bar"; without a fallback it is "Foo", so the caller gets something to show as long as
// the key is not empty.
QString LocalizedText::text(const QString& key, const QString& table, const QString& fallback)
{
    // Both byte arrays are kept in locals because the lookups below receive bare pointers into
    // them.
    const QByteArray utf8 = key.toUtf8();
    const QByteArray tableName = table.toUtf8();
    const QString translated = catalogueText(utf8.constData(), table.isEmpty() ? nullptr : tableName.constData());
    // Tests for null, not empty: a translation that is deliberately empty is still used.
    if (!translated.isNull())
        return translated;
    {
        // The lock covers only the search in the built-in tables; the text is copied out before it
        // is released.
        std::lock_guard<std::mutex> guard(tableLock());
        auto t = tables().constFind(table);
        if (t != tables().constEnd()) {
            auto found = t->constFind(key);
            if (found != t->constEnd())
                return *found;
        }
    }
    // The main window's table holds the texts the two sides share (the help page base).
    const QString shared = localized(utf8.constData(), table.isEmpty() ? nullptr : tableName.constData());
    // A result equal to the key is taken as not found, which lets the caller's fallback come into
    // play.
    if (shared != key)
        return shared;
    return fallback.isEmpty() ? key : fallback;
}

// Looks only in the built-in tables. A key known just to the catalogue or the shared lookup gives
// false, although text would find it.
bool LocalizedText::hasKey(const QString& key, const QString& table)
{
    std::lock_guard<std::mutex> guard(tableLock());
    auto t = tables().constFind(table);
    return t != tables().constEnd() && t->contains(key);
}

// Adds or replaces an entry, and creates the table if the name is new. A catalogue translation of
// the same key still comes first in text, so the new entry shows only where there is none.
void LocalizedText::setText(const QString& key, const QString& text, const QString& table)
{
    std::lock_guard<std::mutex> guard(tableLock());
    tables()[table][key] = text;
}

} // namespace sda
