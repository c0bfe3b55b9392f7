/*
 * Checks how chart parts in an Office package are listed, read and cut loose from the workbooks
 * embedded for them. Each test builds a small package, hands its archive to ChartFlattening and
 * then looks at the result. In the second test the list of ChartInfo carries the data: Read fills
 * it from the chart parts and their relationship parts, Detach takes it, and IsDetached can then
 * answer for workbook paths.
 */
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "ooxml/ChartFlattening.h"

using namespace sldctest;

namespace {

std::string chartPart()
{
    return "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<c:externalData r:id=\"rId2\"/></c:chartSpace>";
}

} // namespace

TEST(ChartFlattening, ChartEntriesAreNamedChartInAChartsFolder)
{
    // Only the first and third names qualify: colors1.xml fails on the file name, ppt/Charts on
    // the case of the folder, and the .rels entry because it lies in _rels.
    PackageFixture package({{"ppt/charts/chart1.xml", "x"},
                            {"ppt/charts/colors1.xml", "x"},
                            {"xl/charts/chart12.xml", "x"},
                            {"ppt/Charts/chart2.xml", "x"},
                            {"ppt/charts/_rels/chart1.xml.rels", "x"}});
    // The stale entry must be gone afterwards: ListCharts replaces the list, whereas Read adds to
    // it.
    std::vector<sdstring> names{L"stale"};
    ChartFlattening::ListCharts(package.archive(), names);
    EXPECT_EQ(names, (std::vector<sdstring>{L"ppt/charts/chart1.xml", L"xl/charts/chart12.xml"}));
}

TEST(ChartFlattening, ReadAppendsAndDetachRemovesTheWorkbooks)
{
    // The chart names rId2, so the theme relationship must be passed over. The target is relative
    // to word/charts, so ../embeddings/Book1.xlsx becomes word/embeddings/Book1.xlsx.
    const std::string chartRels = relsPart(rel("rId1", "themeOverride", "../theme/override1.xml") +
                                           rel("rId2", "package", "../embeddings/Book1.xlsx"));
    PackageFixture package({{"word/charts/chart1.xml", chartPart()},
                            {"word/charts/_rels/chart1.xml.rels", chartRels},
                            {"word/embeddings/Book1.xlsx", "book"},
                            {"word/embeddings/Other.xlsx", "other"}});
    std::vector<ChartInfo> charts{ChartInfo{L"kept", L"", L"", L""}};
    ChartFlattening::Read(package.archive(), charts);
    ASSERT_EQ(charts.size(), 2u) << "the list is appended to";
    EXPECT_EQ(charts[1].sdstrRelId, L"rId2");
    EXPECT_EQ(charts[1].sdstrEmbeddedPath, L"word/embeddings/Book1.xlsx");

    // The made-up first entry has no paths, so only the entry that Read produced goes on to
    // Detach.
    charts.erase(charts.begin());
    ChartFlattening flattening;
    EXPECT_FALSE(flattening.IsDetached(L"word/embeddings/Book1.xlsx"));
    flattening.Detach(package.archive(), charts);
    EXPECT_TRUE(flattening.IsDetached(L"word/embeddings/Book1.xlsx"));
    EXPECT_FALSE(flattening.IsDetached(L"word/embeddings/Other.xlsx"));

    const std::string rels = package.writtenEntry("word/charts/_rels/chart1.xml.rels");
    EXPECT_NE(rels.find("Target=\"NULL\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("../theme/override1.xml"), std::string::npos) << "other relationships stay: " << rels;
    // The workbook entry itself is gone, not just the reference to it; Other.xlsx, which no chart
    // names, stays.
    EXPECT_THROW(readZipEntry(package.path(), "word/embeddings/Book1.xlsx"), std::runtime_error);
    EXPECT_EQ(readZipEntry(package.path(), "word/embeddings/Other.xlsx"), "other");
    EXPECT_EQ(readZipEntry(package.path(), "word/charts/chart1.xml"), chartPart()) << "the chart part is not changed";
}
