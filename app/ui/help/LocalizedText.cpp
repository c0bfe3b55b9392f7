#include "ui/help/LocalizedText.h"

#include <QHash>

#include "alerts/Localized.h"
#include <mutex>

namespace sda {

namespace {

using Table = QHash<QString, QString>;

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
    main["CountFormat"] = "%1 (%2)";
    main["DimensionsInches"] = "%1 × %2 in";
    main["DimensionsMillimetres"] = "%1 × %2 mm";
    main["DataKey_images"] = "Pictures";
    main["DataKey_audio"] = "Audio";
    main["DataKey_video"] = "Video";
    main["DataKey_3dObjects"] = "3D objects";
    main["DataKey_embeddedObjects"] = "Embedded objects";
    main["DataKey_thumbnail"] = "Thumbnail";
    main["DataKey_fonts"] = "Fonts";
    main["DataKey_drawings"] = "Drawings";
    main["DataKey_worksheets"] = "Worksheets";
    main["DataKey_linkedSpreadsheets"] = "Linked spreadsheets";
    main["DataKey_pivotCache"] = "Pivot table caches";
    main["DataKey_slides"] = "Slides";
    main["DataKey_mainDocument"] = "Document text";
    main["DataKey_xml"] = "Document structure";
    main["DataKey_other"] = "Other";
    main["DataKey_pageCount"] = "Pages";
    main["DataKey_pageSize"] = "Page size";
    main["DataKey_sizePerPage"] = "Size per page";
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
    main["HELP_MANAGE_PROFILES"] = "/help/manage-profiles";
    main["HELP_SETTINGS_PREFERENCES"] = "/help/preferences";
    main["HELP_ORVALE_LINK"] = "/legal";
    main["CHECK_FOR_UPDATES_LINK"] = "https://updates.slimdoc-davodid.invalid/check";

    Table& title = tables["TitleProvider"];
    title["Slimdoc Davodid"] = "Slimdoc Davodid";
    title["Version: %@ (Mac)"] = "Version: %1 (Linux)";

    Table& about = tables["AboutWindow"];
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

QHash<QString, Table>& tables()
{
    static QHash<QString, Table> all = makeTables();
    return all;
}

} // namespace

QString LocalizedText::text(const QString& key, const QString& table, const QString& fallback)
{
    const QByteArray utf8 = key.toUtf8();
    const QByteArray tableName = table.toUtf8();
    const QString translated = catalogueText(utf8.constData(), table.isEmpty() ? nullptr : tableName.constData());
    if (!translated.isNull())
        return translated;
    {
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
    if (shared != key)
        return shared;
    return fallback.isEmpty() ? key : fallback;
}

bool LocalizedText::hasKey(const QString& key, const QString& table)
{
    std::lock_guard<std::mutex> guard(tableLock());
    auto t = tables().constFind(table);
    return t != tables().constEnd() && t->contains(key);
}

void LocalizedText::setText(const QString& key, const QString& text, const QString& table)
{
    std::lock_guard<std::mutex> guard(tableLock());
    tables()[table][key] = text;
}

} // namespace sda
