/*
 * Runs a report through a chain of steps: a file path becomes JSON text, the text an object, and
 * the object a flat list of rows; a step that fails ends the chain with an empty list. Size
 * entries are first gathered into blocks, because they can be numbered only after sorting, while
 * properties keep the order of the report. One counter numbers the rows of both sections, so their
 * ids depend on what was shown before. The exporter then joins finished rows into text without
 * looking at the report again.
 */
#include "ui/details/ViewDetailsParser.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "jobs/FileAnalyzerBridge.h"
#include "jobs/Formatting.h"
#include "ui/help/LocalizedText.h"

namespace sda {

namespace {

const QString kMissingValue = QString(QChar(0x2014));

// A row that has no id yet. Ids are given after sorting, so that they follow the displayed order.
struct PendingDataRow {
    QString left;
    QString right;
    bool isIndented = false;
};

// One kind of content with the rows of its members. Sorting moves the block as a whole, which
// keeps the members below their heading.
struct ContentBlock {
    uint64_t sortSize = 0;
    bool isOther = false;
    std::vector<PendingDataRow> pendingRows;
};

// A missing key and a value of another type both give nullopt, but an empty string counts as
// present.
std::optional<QString> textAt(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Only real JSON numbers count; a number written as a string, such as "12", gives nullopt.
std::optional<double> numberAt(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// Sizes are byte counts: negative or non-finite numbers read as 0, huge ones saturate.
uint64_t unsignedOf(double number)
{
    // The range checks must come before the cast, since converting a double outside the target's
    // range is undefined. Fractions are cut off, so 0.9 becomes 0.
    if (!std::isfinite(number) || number <= 0)
        return 0;
    // As a double this constant rounds up to 2^64, so any number that passes the check fits the
    // type.
    if (number >= 18446744073709551615.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(number);
}

int64_t signedOf(double number)
{
    if (!std::isfinite(number))
        return 0;
    // Here too the constant rounds up, to 2^63, the first value that no longer fits.
    if (number >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(number);
}

uint64_t sizeAt(const QJsonObject& object)
{
    return unsignedOf(numberAt(object, "size").value_or(0));
}

// A single element that is not an object voids the whole array. An empty array gives an empty
// vector, not nullopt, so callers test for both.
std::optional<std::vector<QJsonObject>> arrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    std::vector<QJsonObject> objects;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        objects.push_back(element.toObject());
    }
    return objects;
}

QString byteCount(uint64_t count)
{
    return ByteCountFormattingService::defaultByteCountFormattingService().formattedStringForByteCount(count);
}

QString nameText(const QString& name)
{
    return LocalizedText::text("DataKey_" + name, QString(), name);
}

QString withCount(const QString& name, const QJsonValue& count)
{
    // A count of 0 is shown, while a negative or non-numeric one leaves the bare name. Fractions
    // are cut off: 2.7 shows as 2.
    if (!count.isDouble())
        return name;
    const int64_t value = signedOf(count.toDouble());
    if (value < 0)
        return name;
    // Passing both texts in one arg() call fills the places in a single pass, so a name that
    // contains "%2" is not replaced again.
    return LocalizedText::text("CountFormat").arg(name, QString::number(value));
}

// The numbers get one decimal and a point in any language: 11 becomes "11.0".
QString formatTwo(const char* key, double width, double height)
{
    return LocalizedText::text(key).arg(QString::number(width, 'f', 1), QString::number(height, 'f', 1));
}

// Sorts the ordinary items and the ones held back separately, then appends the latter, so their
// size never lifts them up. Equal items keep their input order.
template <typename T, typename Less>
std::vector<T> stableSplitSorted(const std::vector<T>& items, const std::function<bool(const T&)>& isLast, Less less)
{
    std::vector<T> first, last;
    for (const T& item : items)
        (isLast(item) ? last : first).push_back(item);
    std::stable_sort(first.begin(), first.end(), less);
    std::stable_sort(last.begin(), last.end(), less);
    first.insert(first.end(), last.begin(), last.end());
    return first;
}

} // namespace

bool ViewDetailsParser::isOtherName(const QString& name)
{
    return name.trimmed().compare(QLatin1String("other"), Qt::CaseInsensitive) == 0;
}

QString ViewDetailsParser::displayName(const QString& label, const QJsonValue& count)
{
    // Without a label there is nothing to attach a count to, so the result is empty even when a
    // count is given.
    if (label.isEmpty())
        return QString();
    return withCount(nameText(label), count);
}

std::vector<QJsonObject> ViewDetailsParser::sortBySizeDescendingOtherLast(const std::vector<QJsonObject>& items)
{
    // An item without a readable size sorts as 0, and one without a name is treated as ordinary.
    return stableSplitSorted<QJsonObject>(
        items, [](const QJsonObject& item) { return isOtherName(textAt(item, "name").value_or(QString())); },
        [](const QJsonObject& a, const QJsonObject& b) { return sizeAt(a) > sizeAt(b); });
}

std::vector<ViewDetailsRow> ViewDetailsParser::rowsFromRootDictionary(const QJsonObject& root)
{
    std::vector<ViewDetailsRow> rows;
    // With one summary entry and one property the ids are sec-0, cnt-1, tot-2, propsec-3 and
    // prop-4. Without a sizes section the properties start at propsec-0.
    uint64_t counter = 0;

    std::optional<std::vector<QJsonObject>> sizes = arrayOfObjects(root.value("sizes"));
    if (sizes && !sizes->empty()) {
        // The heading is added before any entry is examined, so a list whose entries are all
        // skipped still gives a heading and a total of 0 bytes.
        rows.push_back(ViewDetailsRow::sectionHeader("sec-0", LocalizedText::text("HeadingContentType"),
                                                     LocalizedText::text("HeadingSize")));
        uint64_t total = 0;
        std::vector<ContentBlock> blocks;
        for (const QJsonObject& entry : *sizes) {
            std::optional<QString> type = textAt(entry, "type");
            if (!type)
                continue;
            const QString name = textAt(entry, "name").value_or(QString());
            if (*type == QLatin1String("summary")) {
                std::optional<double> size = numberAt(entry, "size");
                // A size is tested after truncation, so 0.4 is left out just like 0.
                if (!size || unsignedOf(*size) == 0)
                    continue;
                const uint64_t bytes = unsignedOf(*size);
                total += bytes;
                ContentBlock block;
                block.sortSize = bytes;
                block.isOther = isOtherName(name);
                block.pendingRows.push_back({displayName(name, entry.value("count")), byteCount(bytes), false});
                blocks.push_back(std::move(block));
            } else if (*type == QLatin1String("categories")) {
                std::optional<std::vector<QJsonObject>> members = arrayOfObjects(entry.value("items"));
                if (!members || members->empty())
                    continue;
                uint64_t categorySize = 0;
                int64_t categoryCount = 0;
                for (const QJsonObject& member : *members) {
                    categorySize += sizeAt(member);
                    std::optional<double> count = numberAt(member, "count");
                    // A member without a count stands for one item: counts of 3, none and 2 add up
                    // to 6. Members of size 0 are counted too, although they get no row below.
                    categoryCount += count ? signedOf(*count) : 1;
                }
                if (categorySize == 0)
                    continue;
                total += categorySize;
                ContentBlock block;
                block.sortSize = categorySize;
                block.isOther = isOtherName(name);
                // A sum below 1 is passed on as a null value, which makes displayName() leave the
                // number out.
                const QJsonValue shownCount =
                    categoryCount >= 1 ? QJsonValue(static_cast<double>(categoryCount)) : QJsonValue();
                block.pendingRows.push_back({displayName(name, shownCount), byteCount(categorySize), false});
                for (const QJsonObject& member : sortBySizeDescendingOtherLast(*members)) {
                    std::optional<double> size = numberAt(member, "size");
                    if (!size || unsignedOf(*size) == 0)
                        continue;
                    const QString memberName = textAt(member, "name").value_or(QString());
                    const QString label =
                        memberName.isEmpty() ? QString() : withCount(nameText(memberName), member.value("count"));
                    // The indent is part of the text, so it survives in the copied form; the flag
                    // tells the view about it separately.
                    block.pendingRows.push_back({QStringLiteral("    ") + label, byteCount(unsignedOf(*size)), true});
                }
                blocks.push_back(std::move(block));
            }
        }
        // For images of 500, other of 900 and fonts of 700 bytes the order becomes fonts, images,
        // other.
        blocks = stableSplitSorted<ContentBlock>(
            blocks, [](const ContentBlock& block) { return block.isOther; },
            [](const ContentBlock& a, const ContentBlock& b) { return a.sortSize > b.sortSize; });
        // Starts at 1 because the heading already took number 0.
        counter = 1;
        for (const ContentBlock& block : blocks)
            for (const PendingDataRow& pending : block.pendingRows)
                rows.push_back(ViewDetailsRow::data("cnt-" + QString::number(counter++), pending.left, pending.right,
                                                    false, pending.isIndented));
        rows.push_back(ViewDetailsRow::data("tot-" + QString::number(counter++), LocalizedText::text("DataKey_total"),
                                            byteCount(total), true, false));
    }

    std::optional<std::vector<QJsonObject>> properties = arrayOfObjects(root.value("properties"));
    if (properties && !properties->empty()) {
        rows.push_back(ViewDetailsRow::sectionHeader("propsec-" + QString::number(counter++),
                                                     LocalizedText::text("HeadingProperties"),
                                                     LocalizedText::text("HeadingValue")));
        for (const QJsonObject& entry : *properties) {
            std::optional<QString> type = textAt(entry, "type");
            if (!type)
                continue;
            const QString name = textAt(entry, "name").value_or(QString());
            QString value;
            if (*type == QLatin1String("integer")) {
                std::optional<double> number = numberAt(entry, "value");
                value = number ? QString::number(signedOf(*number)) : kMissingValue;
            } else if (*type == QLatin1String("sizeBytes")) {
                std::optional<double> number = numberAt(entry, "value");
                // A size of 0 drops the property altogether, whereas a missing or unreadable
                // number keeps the row and shows a dash.
                if (number && unsignedOf(*number) == 0)
                    continue;
                value = number ? byteCount(unsignedOf(*number)) : kMissingValue;
            } else if (*type == QLatin1String("physicalDimensionsPoints")) {
                std::optional<double> width = numberAt(entry, "width");
                std::optional<double> height = numberAt(entry, "height");
                // A point is 1/72 inch, so 612 by 792 points gives 8.5 by 11.0. The macro only
                // marks the key for the translation tools and returns it unchanged; formatTwo()
                // does the lookup.
                value = width && height ? formatTwo(QT_TRANSLATE_NOOP("Localizable", "DimensionsInches"), *width / 72.0,
                                                    *height / 72.0)
                                        : kMissingValue;
            } else if (*type == QLatin1String("physicalDimensionsMm")) {
                std::optional<double> width = numberAt(entry, "width");
                std::optional<double> height = numberAt(entry, "height");
                value = width && height
                            ? formatTwo(QT_TRANSLATE_NOOP("Localizable", "DimensionsMillimetres"), *width, *height)
                            : kMissingValue;
            } else {
                // An unknown type adds no row and uses up no number.
                continue;
            }
            rows.push_back(
                ViewDetailsRow::data("prop-" + QString::number(counter++), nameText(name), value, false, false));
        }
    }
    return rows;
}

std::vector<ViewDetailsRow> ViewDetailsParser::rowsForJSONString(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Valid JSON whose top level is an array is turned away as well, since the rows are read from
    // an object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return rowsFromRootDictionary(document.object());
}

std::vector<ViewDetailsRow> ViewDetailsParser::rowsForFileURL(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return {};
    FileAnalyzerBridge::Error error;
    std::optional<QString> text = FileAnalyzerBridge::analyzeFileAtURL(*path, &error);
    // Blank output is treated like a failed analysis, before any parsing.
    if (!text || text->trimmed().isEmpty())
        return {};
    return rowsForJSONString(text->trimmed());
}

// The path forms the first line, then each row, headings included, gives one line with a tab
// between its two texts. The result is empty only when the path is empty and there are no rows.
QString ViewDetailsClipboardExporter::plainText(const QString& filePath, const std::vector<ViewDetailsRow>& rows)
{
    QStringList lines;
    lines << filePath;
    for (const ViewDetailsRow& row : rows)
        lines << row.left + QLatin1Char('\t') + row.right;
    return lines.join(QLatin1Char('\n'));
}

void ViewDetailsClipboardExporter::copyToPasteboard(const QString& filePath, const std::vector<ViewDetailsRow>& rows)
{
    const QString text = plainText(filePath, rows);
    if (text.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace sda
