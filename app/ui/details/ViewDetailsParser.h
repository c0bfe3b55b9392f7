// Turns a decoded analysis report into the ordered rows of the details window: the sizes
// section (largest kinds first, the remainder last, then the total) and the properties section.
// Anything it cannot read is skipped; it never fails.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

#include "ui/details/ViewDetailsRow.h"

namespace sda {

class ViewDetailsParser {
public:
    ViewDetailsParser() = delete;
    static std::vector<ViewDetailsRow> rowsFromRootDictionary(const QJsonObject& root);
    static std::vector<ViewDetailsRow> rowsForJSONString(const QString& json);
    // Asks the analysis bridge and waits; any failure gives no rows.
    static std::vector<ViewDetailsRow> rowsForFileURL(const std::optional<QString>& path);
    // The label's display name, with the count when it is a number of 0 or more.
    static QString displayName(const QString& label, const QJsonValue& count);
    static bool isOtherName(const QString& name);
    static std::vector<QJsonObject> sortBySizeDescendingOtherLast(const std::vector<QJsonObject>& items);
};

// The text form of the rows, and putting it on the clipboard.
class ViewDetailsClipboardExporter {
public:
    ViewDetailsClipboardExporter() = delete;
    static QString plainText(const QString& filePath, const std::vector<ViewDetailsRow>& rows);
    // Leaves the clipboard alone when the text is empty.
    static void copyToPasteboard(const QString& filePath, const std::vector<ViewDetailsRow>& rows);
};

} // namespace sda
