// The size report's elements and the exact JSON text they write.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "analyzer/JsonWriterWrapper.h"
#include "analyzer/Report.h"

using namespace AnalysisReport;

namespace {

// An element is only a fragment of JSON, so it is set inside an object to get a complete text. An
// element that writes a value gets the key "x" first; an array brings its own name as the key, and
// a second key before it would spoil the text.
std::string jsonOf(const ReportElement& element)
{
    JsonWriterWrapper writer;
    writer.StartObject();
    // Array elements write themselves as members, every other element as a value.
    if (dynamic_cast<const ArrayReportElement*>(&element) == nullptr)
        writer.Key("x");
    element.ToJson(writer);
    writer.EndObject();
    return writer.GetString();
}

// With a count the member "count" is written even when it is zero; the overload without one leaves
// the member out. The two forms must stay apart in the output, so choose the overload by what the
// row should show.
std::shared_ptr<SummaryReportElement> summary(const std::string& name, uint64_t size, int32_t count)
{
    return std::make_shared<SummaryReportElement>(name, size, count);
}

std::shared_ptr<SummaryReportElement> summary(const std::string& name, uint64_t size)
{
    return std::make_shared<SummaryReportElement>(name, size);
}

// The element sits behind a shared pointer to its base, so that one table can hold every kind and
// copies of a case share the same element. The text expected is the whole output of jsonOf, outer
// object included.
struct ElementCase {
    const char* label;
    std::shared_ptr<ReportElement> element;
    const char* json;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ElementCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ElementCase& c, std::ostream* os)
{
    *os << c.label;
}

class ElementJson : public ::testing::TestWithParam<ElementCase> { };

TEST_P(ElementJson, WritesTheExactText)
{
    EXPECT_EQ(jsonOf(*GetParam().element), GetParam().json);
}

// A group with nothing added must still write its "items" member, as an empty array.
std::shared_ptr<ReportElement> emptyCategories()
{
    return std::make_shared<CategoriesReportElement>("images");
}

// PNG goes in before JPEG although J sorts before P, so an output sorted by name would fail the
// comparison.
std::shared_ptr<ReportElement> twoCategories()
{
    auto images = std::make_shared<CategoriesReportElement>("images");
    images->AddCategory(summary("PNG", 812, 2));
    images->AddCategory(summary("JPEG", 301, 1));
    return images;
}

// Mixes two kinds of element, to show that each writes itself in its own form within one array.
std::shared_ptr<ReportElement> mixedArray()
{
    auto array = std::make_shared<ArrayReportElement>("list");
    array->AddElement(summary("a", 1));
    array->AddElement(std::make_shared<IntReportElement>("b", -2));
    return array;
}

INSTANTIATE_TEST_SUITE_P(
    Elements, ElementJson,
    ::testing::Values(
        ElementCase{"SummaryWithoutCount", summary("other", 45),
                    R"({"x":{"name":"other","type":"summary","size":45}})"},
        ElementCase{"SummaryWithCountZero", summary("audio", 0, 0),
                    R"({"x":{"name":"audio","type":"summary","count":0,"size":0}})"},
        ElementCase{"SummaryAboveFourGigabytes", summary("video", 4294967296ULL * 3 + 7, 2),
                    R"({"x":{"name":"video","type":"summary","count":2,"size":12884901895}})"},
        ElementCase{"SummaryLargestSize", summary("big", UINT64_MAX),
                    R"({"x":{"name":"big","type":"summary","size":18446744073709551615}})"},
        ElementCase{"CategoriesWithoutItems", emptyCategories(),
                    R"({"x":{"name":"images","type":"categories","items":[]}})"},
        ElementCase{"CategoriesInOrderAdded", twoCategories(),
                    R"({"x":{"name":"images","type":"categories","items":[)"
                    R"({"name":"PNG","type":"summary","count":2,"size":812},)"
                    R"({"name":"JPEG","type":"summary","count":1,"size":301}]}})"},
        ElementCase{"NegativeInteger", std::make_shared<IntReportElement>("pageCount", -5),
                    R"({"x":{"name":"pageCount","type":"integer","value":-5}})"},
        ElementCase{"ByteCount", std::make_shared<ByteCountReportElement>("sizePerPage", 5000000000ULL),
                    R"({"x":{"name":"sizePerPage","type":"sizeBytes","value":5000000000}})"},
        ElementCase{"IntegralDimensions", std::make_shared<PhysicalDimensionsReportElement>("pageSize", 612.f, 792.f),
                    R"({"x":{"name":"pageSize","type":"physicalDimensionsPoints","width":612.0,"height":792.0}})"},
        ElementCase{"FractionalDimensions",
                    std::make_shared<PhysicalDimensionsReportElement>("pageSize", 595.28f, 841.89f),
                    R"({"x":{"name":"pageSize","type":"physicalDimensionsPoints",)"
                    R"("width":595.280029296875,"height":841.8900146484375}})"},
        ElementCase{"NamedArray", mixedArray(),
                    R"({"list":[{"name":"a","type":"summary","size":1},{"name":"b","type":"integer","value":-2}]})"},
        ElementCase{"EscapedName", summary("a\"b\\c\n\x01", 1),
                    R"({"x":{"name":"a\"b\\c\n\u0001","type":"summary","size":1}})"},
        ElementCase{"UTF8AndOtherBytesUnchanged", summary("Bild\xC3\xA4/\x7F\xFF", 1),
                    "{\"x\":{\"name\":\"Bild\xC3\xA4/\x7F\xFF\",\"type\":\"summary\",\"size\":1}}"}),
    [](const ::testing::TestParamInfo<ElementCase>& info) { return std::string(info.param.label); });

TEST(SummaryReportElement, WithoutCountStoresMinusOne)
{
    // The missing count is kept as a marker value, which the writer has to tell from a real count
    // of zero.
    EXPECT_EQ(summary("x", 3)->GetCount(), SummaryReportElement::kNoCount);
    EXPECT_EQ(summary("x", 3)->GetSize(), 3u);
    EXPECT_EQ(summary("x", 3)->GetName(), "x");
}

TEST(Report, WithoutElementsIsAnEmptyObject)
{
    // No arrays are made up for a report that was given none.
    EXPECT_EQ(Report().ToJson(), "{}");
}

TEST(Report, PackageExampleByteExact)
{
    // The rows come out in the order they are added here, so moving a line changes the expected
    // text. Rows with nothing in them are written too, as "count":0,"size":0 or, without a count,
    // as "size":0 alone.
    auto sizes = std::make_shared<ArrayReportElement>("sizes");
    // A group sits among the plain rows as a value with its own "name" and "items", and it has no
    // total of its own.
    sizes->AddElement(twoCategories());
    sizes->AddElement(summary("mainDocument", 158));
    sizes->AddElement(summary("thumbnail", 22));
    sizes->AddElement(summary("audio", 0, 0));
    sizes->AddElement(summary("video", 0, 0));
    sizes->AddElement(summary("3dObjects", 0, 0));
    sizes->AddElement(summary("embeddedObjects", 0, 0));
    sizes->AddElement(summary("fonts", 0));
    sizes->AddElement(summary("drawings", 0));
    sizes->AddElement(summary("worksheets", 0, 0));
    sizes->AddElement(summary("linkedSpreadsheets", 0));
    sizes->AddElement(summary("pivotCache", 0));
    sizes->AddElement(summary("slides", 0, 0));
    sizes->AddElement(summary("other", 45));
    Report report;
    report.Add(sizes);
    EXPECT_EQ(
        report.ToJson(),
        R"({"sizes":[{"name":"images","type":"categories","items":[{"name":"PNG","type":"summary","count":2,"size":812},{"name":"JPEG","type":"summary","count":1,"size":301}]},{"name":"mainDocument","type":"summary","size":158},{"name":"thumbnail","type":"summary","size":22},{"name":"audio","type":"summary","count":0,"size":0},{"name":"video","type":"summary","count":0,"size":0},{"name":"3dObjects","type":"summary","count":0,"size":0},{"name":"embeddedObjects","type":"summary","count":0,"size":0},{"name":"fonts","type":"summary","size":0},{"name":"drawings","type":"summary","size":0},{"name":"worksheets","type":"summary","count":0,"size":0},{"name":"linkedSpreadsheets","type":"summary","size":0},{"name":"pivotCache","type":"summary","size":0},{"name":"slides","type":"summary","count":0,"size":0},{"name":"other","type":"summary","size":45}]})");
}

// Two arrays added to one report become two members of the same object, in the order added.
TEST(Report, PdfExampleByteExact)
{
    auto sizes = std::make_shared<ArrayReportElement>("sizes");
    sizes->AddElement(summary("images", 900, 3));
    sizes->AddElement(summary("fonts", 300, 2));
    sizes->AddElement(summary("contentStreams", 80, 4));
    sizes->AddElement(summary("other", 120));
    auto properties = std::make_shared<ArrayReportElement>("properties");
    properties->AddElement(std::make_shared<IntReportElement>("pageCount", 4));
    // The figures fit each other: 900 + 300 + 80 + 120 = 1400 bytes over 4 pages is 350 a page.
    // The element only writes the number it is given, so a change to the sizes above does not
    // alter it.
    properties->AddElement(std::make_shared<ByteCountReportElement>("sizePerPage", 350));
    properties->AddElement(std::make_shared<PhysicalDimensionsReportElement>("pageSize", 612.f, 792.f));
    Report report;
    report.Add(sizes);
    report.Add(properties);
    EXPECT_EQ(
        report.ToJson(),
        R"({"sizes":[{"name":"images","type":"summary","count":3,"size":900},{"name":"fonts","type":"summary","count":2,"size":300},{"name":"contentStreams","type":"summary","count":4,"size":80},{"name":"other","type":"summary","size":120}],"properties":[{"name":"pageCount","type":"integer","value":4},{"name":"sizePerPage","type":"sizeBytes","value":350},{"name":"pageSize","type":"physicalDimensionsPoints","width":612.0,"height":792.0}]})");
}

} // namespace
