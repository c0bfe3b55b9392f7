/*
 * Feeds small JSON reports to the parser and compares the rows it returns: a sizes section with
 * heading, entries and total, then a properties section, with one running number through all the
 * row ids. The same rows are then turned into clipboard text. The last tests tie the parser to the
 * analyzer, first with a fixed list of names and then by running the real tool on generated files,
 * so that a reported name without a display text fails here.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>

#include "AppState.h"
#include "PdfBuilder.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "jobs/Formatting.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/details/ViewDetailsParser.h"
#include "ui/help/LocalizedText.h"

using namespace sda;
using namespace sldctest;

namespace {

// Text that is not a JSON object becomes an empty object, so a typing error in a test report looks
// like a report without sections.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Expected sizes go through the shared formatter, so the tests check which number is shown and not
// how it is written.
QString bytes(uint64_t n)
{
    return ByteCountFormattingService::defaultByteCountFormattingService().formattedStringForByteCount(n);
}

QStringList ids(const std::vector<ViewDetailsRow>& rows)
{
    QStringList out;
    for (const ViewDetailsRow& r : rows)
        out << r.id;
    return out;
}

QStringList lefts(const std::vector<ViewDetailsRow>& rows)
{
    QStringList out;
    for (const ViewDetailsRow& r : rows)
        out << r.left;
    return out;
}

QStringList rights(const std::vector<ViewDetailsRow>& rows)
{
    QStringList out;
    for (const ViewDetailsRow& r : rows)
        out << r.right;
    return out;
}

const QString kDash = QString(QChar(0x2014));

} // namespace

// An empty sizes array gives no heading and no total, the same as a missing one. Text that is an
// array or no JSON at all gives no rows either, instead of an error.
TEST(ViewDetailsParser, EmptyReportsGiveNoRows)
{
    EXPECT_TRUE(ViewDetailsParser::rowsFromRootDictionary(parse("{}")).empty());
    EXPECT_TRUE(ViewDetailsParser::rowsFromRootDictionary(parse(R"({"sizes": []})")).empty());
    EXPECT_TRUE(ViewDetailsParser::rowsForJSONString("[1, 2]").empty());
    EXPECT_TRUE(ViewDetailsParser::rowsForJSONString("not json").empty());
}

// The three entries are dropped for different reasons: no type, a size of 0 and an unknown type.
// The array itself is not empty, though, so its heading and a total of 0 bytes remain.
TEST(ViewDetailsParser, AllEntriesSkippedStillGiveHeadingAndZeroTotal)
{
    const auto rows = ViewDetailsParser::rowsFromRootDictionary(
        parse(R"({"sizes": [{"name": "a"}, {"type": "summary", "name": "b", "size": 0}, {"type": "bogus"}]})"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], ViewDetailsRow::sectionHeader("sec-0", LocalizedText::text("HeadingContentType"),
                                                     LocalizedText::text("HeadingSize")));
    EXPECT_EQ(rows[1], ViewDetailsRow::data("tot-1", LocalizedText::text("DataKey_total"), bytes(0), true, false));
}

// Entries are sorted by size, largest first, and equal sizes keep the order of the report: second
// and third both have 300 and stay in that order. The remainder goes last although its 900 is the
// largest. It is recognised in spite of the spaces around it, yet shown untrimmed. The total is
// 100 + 300 + 900 + 300 = 1600.
TEST(ViewDetailsParser, LargestFirstRemainderLastAndStable)
{
    const auto rows = ViewDetailsParser::rowsFromRootDictionary(parse(R"({"sizes": [
        {"type": "summary", "name": "first", "size": 100},
        {"type": "summary", "name": "second", "size": 300},
        {"type": "summary", "name": " Other\n", "size": 900},
        {"type": "summary", "name": "third", "size": 300}]})"));
    EXPECT_EQ(ids(rows), QStringList({"sec-0", "cnt-1", "cnt-2", "cnt-3", "cnt-4", "tot-5"}));
    EXPECT_EQ(lefts(rows).mid(1, 4), QStringList({"second", "third", "first", QString(" Other\n")}));
    EXPECT_EQ(rights(rows).mid(1), QStringList({bytes(300), bytes(300), bytes(100), bytes(900), bytes(1600)}));
    EXPECT_TRUE(rows.back().isTotal);
}

// A category row sums its members, and the members follow it indented, largest first. GIF has size
// 0 and gets no row of its own, but its count still goes into the category: 2 for JPEG, 1 for PNG,
// which has no count, and 4 for GIF make 7. The size is 500 + 700 = 1200.
TEST(ViewDetailsParser, CategoryRowsAndMembers)
{
    const auto rows = ViewDetailsParser::rowsFromRootDictionary(parse(R"({"sizes": [
        {"type": "categories", "name": "images", "items": [
            {"name": "JPEG", "size": 500, "count": 2},
            {"name": "PNG", "size": 700},
            {"name": "GIF", "size": 0, "count": 4}]},
        {"type": "categories", "name": "fonts", "items": [{"name": "TTF", "size": 0}]}]})"));
    // Heading, images, PNG, JPEG and total. Fonts sums to 0 bytes, so neither the category nor its
    // member has a row.
    ASSERT_EQ(rows.size(), 5u);
    const QString name = LocalizedText::text("DataKey_images");
    EXPECT_EQ(rows[1], ViewDetailsRow::data("cnt-1", LocalizedText::text("CountFormat").arg(name, "7"), bytes(1200),
                                            false, false));
    EXPECT_EQ(rows[2], ViewDetailsRow::data("cnt-2", "    PNG", bytes(700), false, true));
    EXPECT_EQ(rows[3], ViewDetailsRow::data("cnt-3", "    " + LocalizedText::text("CountFormat").arg("JPEG", "2"),
                                            bytes(500), false, true));
    EXPECT_EQ(rows[4].right, bytes(1200)); // the empty fonts category adds nothing
}

// PNG without a count stands for one item, so 2 + 1 gives 3.
TEST(ViewDetailsParser, CategoryCountAddsOneForMembersWithoutCount)
{
    const auto rows = ViewDetailsParser::rowsFromRootDictionary(parse(R"({"sizes": [
        {"type": "categories", "name": "images", "items": [{"name": "JPEG", "size": 500, "count": 2},
                                                            {"name": "PNG", "size": 700}]}]})"));
    EXPECT_EQ(rows[1].left, LocalizedText::text("CountFormat").arg(LocalizedText::text("DataKey_images"), "3"));
}

struct CountCase {
    const char* name;
    const char* json;
    bool shown;
};

// Found by GoogleTest through the argument type, so a failure prints the case name and not the raw
// bytes of the struct.
inline void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << '"' << c.name << '"';
}

class ViewDetailsCount : public ::testing::TestWithParam<CountCase> { };

// A count appears in the label when it is a number of 0 or more. A negative number, a number given
// as text or a missing count leaves the plain name, and the row itself stays in each of these
// cases.
TEST_P(ViewDetailsCount, SummaryCountShownWhenZeroOrMore)
{
    const auto rows = ViewDetailsParser::rowsFromRootDictionary(parse(GetParam().json));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].left, GetParam().shown ? LocalizedText::text("CountFormat").arg("thing", "0") : QString("thing"));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ViewDetailsCount,
    ::testing::Values(
        CountCase{"Zero", R"({"sizes": [{"type": "summary", "name": "thing", "size": 5, "count": 0}]})", true},
        CountCase{"Negative", R"({"sizes": [{"type": "summary", "name": "thing", "size": 5, "count": -1}]})", false},
        CountCase{"Text", R"({"sizes": [{"type": "summary", "name": "thing", "size": 5, "count": "3"}]})", false},
        CountCase{"Missing", R"({"sizes": [{"type": "summary", "name": "thing", "size": 5}]})", false}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Property ids carry on from the sizes section, so its three rows push the properties heading to
// 3. Dropped entries use up no number: of the nine properties, the zero size, the untyped one and
// the one of unknown type vanish and six rows remain, 4 to 9.
TEST(ViewDetailsParser, PropertiesAndIds)
{
    const auto rows = ViewDetailsParser::rowsFromRootDictionary(parse(R"({
        "sizes": [{"type": "summary", "name": "xml", "size": 20000}],
        "properties": [
            {"type": "integer", "name": "pageCount", "value": 3},
            {"type": "sizeBytes", "name": "zero", "value": 0},
            {"type": "sizeBytes", "name": "sizePerPage", "value": 4000},
            {"type": "physicalDimensionsPoints", "name": "pageSize", "width": 612, "height": 792},
            {"type": "physicalDimensionsMm", "name": "paper", "width": 210},
            {"type": "integer", "name": "missing"},
            {"name": "untyped", "value": 1},
            {"type": "unknown", "name": "skipped"},
            {"type": "integer", "name": "", "value": 1}]})"));
    EXPECT_EQ(ids(rows), QStringList({"sec-0", "cnt-1", "tot-2", "propsec-3", "prop-4", "prop-5", "prop-6", "prop-7",
                                      "prop-8", "prop-9"}));
    EXPECT_EQ(rows[3], ViewDetailsRow::sectionHeader("propsec-3", LocalizedText::text("HeadingProperties"),
                                                     LocalizedText::text("HeadingValue")));
    EXPECT_EQ(rows[4].left, LocalizedText::text("DataKey_pageCount"));
    EXPECT_EQ(rows[4].right, "3");
    EXPECT_EQ(rows[5].right, bytes(4000));
    // There are 72 points to an inch: 612 / 72 = 8.5 and 792 / 72 = 11.0.
    EXPECT_EQ(rows[6].right, LocalizedText::text("DimensionsInches").arg("8.5", "11.0"));
    // A known type with a missing part keeps its row and shows a dash: this paper has no height,
    // and the next entry has no value.
    EXPECT_EQ(rows[7].right, kDash);
    EXPECT_EQ(rows[8].right, kDash);
    // An empty name does not drop a property. Its label is looked up under the bare prefix.
    EXPECT_EQ(rows[9].left, LocalizedText::text("DataKey_"));
}

// A sizes value that is not an array counts as absent, so it adds no rows and the numbering starts
// with the properties heading.
TEST(ViewDetailsParser, PropertiesWithoutSizesStartAtZero)
{
    const auto rows = ViewDetailsParser::rowsFromRootDictionary(
        parse(R"({"sizes": "wrong", "properties": [{"type": "integer", "name": "pageCount", "value": 1}]})"));
    EXPECT_EQ(ids(rows), QStringList({"propsec-0", "prop-1"}));
}

// One element of the wrong kind discards the whole array, including the valid entry before it, so
// no partial total can appear.
TEST(ViewDetailsParser, ArrayWithAnyNonObjectIsAbsent)
{
    EXPECT_TRUE(ViewDetailsParser::rowsFromRootDictionary(
                    parse(R"({"sizes": [{"type": "summary", "name": "a", "size": 4}, 3]})"))
                    .empty());
}

struct OtherCase {
    const char* name;
    bool other;
};

inline void PrintTo(const OtherCase& c, std::ostream* os)
{
    *os << '"' << c.name << '"';
}

class ViewDetailsOtherName : public ::testing::TestWithParam<OtherCase> { };

// The whole trimmed name must match, whatever its case. Longer words that contain it, such as
// "others" and "another", are ordinary names and are sorted by size like the rest.
TEST_P(ViewDetailsOtherName, TrimmedCaseInsensitive)
{
    EXPECT_EQ(ViewDetailsParser::isOtherName(QString::fromUtf8(GetParam().name)), GetParam().other);
}

INSTANTIATE_TEST_SUITE_P(Names, ViewDetailsOtherName,
                         ::testing::Values(OtherCase{"other", true}, OtherCase{"OTHER", true},
                                           OtherCase{"  Other\n", true}, OtherCase{"others", false},
                                           OtherCase{"another", false}, OtherCase{"", false}),
                         [](const ::testing::TestParamInfo<OtherCase>& info) {
                             // Numbered, because GoogleTest accepts no empty names, spaces or line
                             // breaks in a test name and the cases contain all of these.
                             return "Case" + std::to_string(info.index);
                         });

// An empty label stays empty even with a value of 3 beside it. A name without a display text is
// shown as it stands in the report.
TEST(ViewDetailsParser, DisplayNameOfEmptyLabelIsEmpty)
{
    EXPECT_EQ(ViewDetailsParser::displayName("", QJsonValue(3)), QString());
    EXPECT_EQ(ViewDetailsParser::displayName("unknownKind", QJsonValue()), "unknownKind");
}

// The text form is the full path on the first line, then one line for each row with a tab between
// its two columns. Headings and the total are included, and the indent of member rows is kept.
TEST(ViewDetailsClipboard, TextFormAndClipboard)
{
    const std::vector<ViewDetailsRow> rows = {ViewDetailsRow::sectionHeader("sec-0", "Content", "Size"),
                                              ViewDetailsRow::data("cnt-1", "    PNG", "2 KB", false, true),
                                              ViewDetailsRow::data("tot-2", "Total", "2 KB", true, false)};
    const QString text = ViewDetailsClipboardExporter::plainText("/a/b/report.docx", rows);
    EXPECT_EQ(text, "/a/b/report.docx\nContent\tSize\n    PNG\t2 KB\nTotal\t2 KB");
    EXPECT_EQ(ViewDetailsClipboardExporter::plainText("", {}), QString());

    // The known text shows whether the call touched the clipboard: with neither file nor rows it
    // must stay as it was.
    QGuiApplication::clipboard()->setText("keep");
    ViewDetailsClipboardExporter::copyToPasteboard("", {});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep");
    ViewDetailsClipboardExporter::copyToPasteboard("/a/b/report.docx", rows);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    // With no file but rows, the first line is empty.
    ViewDetailsClipboardExporter::copyToPasteboard("", rows);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("\nContent\tSize"));
}

// Every name the analyzer reports has a display text: the package categories, the picture
// formats the pictures are counted under, the PDF summaries, the properties and the remainder.
class ViewDetailsReportNames : public ::testing::TestWithParam<const char*> { };

TEST_P(ViewDetailsReportNames, HaveADisplayText)
{
    const QString name = QString::fromLatin1(GetParam());
    ASSERT_TRUE(LocalizedText::hasKey("DataKey_" + name)) << GetParam();
    const QString shown = LocalizedText::text("DataKey_" + name);
    const auto rows = ViewDetailsParser::rowsFromRootDictionary(
        QJsonDocument::fromJson(
            QStringLiteral(R"({"sizes": [{"type": "summary", "name": "%1", "size": 10}]})").arg(name).toUtf8())
            .object());
    // Heading, the one entry and total. The size of 10 matters, as an entry of size 0 would be
    // dropped.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].left, shown);
    // A name made of words ("contentStreams") is never shown as it is written.
    if (name != name.toUpper()) {
        // Names without small letters, such as "PNG" or "JPEG2000", equal their upper-case form
        // and skip this check, since their display text may be the same.
        EXPECT_NE(shown, name);
    }
}

INSTANTIATE_TEST_SUITE_P(AnalyzerNames, ViewDetailsReportNames,
                         ::testing::Values("contentStreams", "images", "audio", "video", "3dObjects", "embeddedObjects",
                                           "thumbnail", "fonts", "drawings", "worksheets", "linkedSpreadsheets",
                                           "pivotCache", "slides", "mainDocument", "other", "pageCount", "sizePerPage",
                                           "pageSize", "AV1", "BMP", "EMF", "FPX", "GIF", "HEIF", "ICO", "JPEG",
                                           "JPEG2000", "PNG", "SVG", "TIFF", "WDP", "WEBP", "WMF"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Every name in the reports of the real analyzer, over a package with a part of every kind and a
// picture of every format, and over a PDF file.
QStringList reportedNames(const QJsonValue& value)
{
    // The names come depth first, an object's own name before those of its members. A missing key
    // yields an undefined value, which is neither array nor object, so the recursion ends there
    // with an empty list.
    QStringList names;
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            names << reportedNames(item);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.value("name").isString())
            names << object.value("name").toString();
        for (const QString& key : {QStringLiteral("sizes"), QStringLiteral("properties"), QStringLiteral("items")})
            names << reportedNames(object.value(key));
    }
    return names;
}

TEST(ViewDetailsReportNames, EveryNameOfTheAnalyzersReportsHasADisplayText)
{
    ScratchDir dir;
    std::vector<ZipFixtureEntry> entries = {{"[Content_Types].xml", "<Types/>"}};
    for (const char* part :
         {"word/document.xml", "docProps/thumbnail.jpeg", "word/fonts/font1.odttf", "xl/drawings/drawing1.xml",
          "xl/worksheets/sheet1.xml", "xl/externalLinks/link1.xml", "xl/pivotCache/cache1.xml", "ppt/slides/slide1.xml",
          "word/embeddings/object1.bin", "word/media/sound.mp3", "word/media/movie.mp4", "word/media/model.glb"})
        entries.push_back({part, std::string(100, 'x')});
    for (const char* extension :
         {"avif", "bmp", "emf", "fpx", "gif", "heic", "ico", "jpg", "jp2", "png", "svg", "tif", "wdp", "webp", "wmf"})
        entries.push_back({std::string("word/media/image.") + extension, std::string(100, 'x')});
    const std::string package = dir.file("every-kind.docx");
    buildZip(package, entries);
    // One page that draws a tiny grey picture, so the report has both a picture and page contents
    // to name. The resource name in the page dictionary must match the one in the drawing
    // commands.
    PdfBuilder pdf;
    const std::string image = pdf.image(2, 2, 8, "/DeviceGray", patternSamples(2, 2, 1, 8));
    pdf.page("/XObject << /Im1 " + image + " >>", "q 10 0 0 10 0 0 cm /Im1 Do Q");
    const std::string document = dir.file("page.pdf");
    pdf.write(document);

    QStringList names;
    for (const std::string& path : {package, document}) {
        std::string json;
        // The tool runs as its own process, and what it prints is parsed as the report. A failing
        // exit code ends the test and shows that output.
        ASSERT_EQ(runCommand(shellQuote(SLDC_ANALYZE_TOOL_PATH) + " " + shellQuote(path), &json), 0) << json;
        names << reportedNames(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object());
    }
    // Without these samples an empty or unreadable report would pass, as the last loop would have
    // no names to check.
    for (const char* expected : {"contentStreams", "pageSize", "mainDocument", "JPEG2000", "3dObjects"})
        EXPECT_TRUE(names.contains(expected)) << expected;
    // A name used in both reports is then reported once when its text is missing.
    names.removeDuplicates();
    for (const QString& name : names)
        EXPECT_TRUE(LocalizedText::hasKey("DataKey_" + name)) << name.toStdString();
}
