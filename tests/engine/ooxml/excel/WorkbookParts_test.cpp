// The workbook's sheet list and the rich-value chain from a cell to its picture.
#include <gtest/gtest.h>

#include <stdexcept>

#include "OOXMLTestSupport.h"
#include "WorkbookFixtures.h"
#include "base/Exception.h"
#include "ooxml/excel/XLSXLocalImageHelper.h"
#include "ooxml/excel/XLSXWorkBook.h"

using namespace sldctest;

namespace {

// Loads small workbook packages and follows the links inside them: from a sheet entry through the
// relationships to an archive path, and from a cell's vm number through the metadata and the rich
// values to a picture relationship. richValueWorkbook() supplies a complete chain, and the tests
// replace one part of it to bend or break a single link. A broken link shows itself in one of
// three ways, which the tests keep apart: an exception, an empty or -1 answer, or a helper that
// reports itself invalid.
std::string workbookPart(const std::string& sheets)
{
    return std::string("<workbook xmlns=\"") + kSmlNs + "\" xmlns:r=\"" + kRelNs + "\"><sheets>" + sheets +
           "</sheets></workbook>";
}

TEST(XLSXWorkBook, ListsSheetsInWorkbookOrder)
{
    // The list puts rId2 and sheetId 2 first, so sorting by either would show up as Summary before
    // Data. One target is relative to the workbook's folder and the other starts at the package
    // root; both must come out as paths without a leading slash.
    PackageFixture package(
        {{"xl/workbook.xml", workbookPart("<sheet name=\"Data\" sheetId=\"2\" r:id=\"rId2\"/>"
                                          "<sheet name=\"Summary\" sheetId=\"1\" r:id=\"rId1\"/>")},
         {"xl/_rels/workbook.xml.rels", relsPart(rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                                 rel("rId2", "worksheet", "/xl/worksheets/data.xml"))},
         {"xl/other.xml", workbookPart("<sheet name=\"More\" r:id=\"rId1\"/>")},
         {"xl/_rels/other.xml.rels", relsPart(rel("rId1", "worksheet", "worksheets/more.xml"))}});
    XLSXWorkBook workbook;
    workbook.Load(package.archive(), L"xl/workbook.xml");
    // The stale entry shows that the list is replaced: appending would give three entries instead
    // of two.
    std::vector<XLSXSheetInfo> sheets{{L"stale", L"stale", L"stale"}};
    workbook.GetSheetInfos(&sheets);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(toUTF8(sheets[0].sdstrArchivePath), "xl/worksheets/data.xml");
    EXPECT_EQ(toUTF8(sheets[0].sdstrSheetName), "Data");
    EXPECT_EQ(toUTF8(sheets[0].sdstrRelId), "rId2");
    EXPECT_EQ(toUTF8(sheets[1].sdstrArchivePath), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(toUTF8(sheets[1].sdstrSheetName), "Summary");
    EXPECT_EQ(XLSXSheetInfo::GetArchivePaths(sheets).size(), 2u);

    // A second part adds its sheets, resolved through its own relationships.
    workbook.Load(package.archive(), L"xl/other.xml");
    workbook.GetSheetInfos(&sheets);
    // Loading adds to what the object already holds, so the first two sheets stay in front. Both
    // parts use the id rId1 for different sheets, so resolving it through the first part's
    // relationships would give sheet1.xml again.
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(toUTF8(sheets[2].sdstrArchivePath), "xl/worksheets/more.xml");
    EXPECT_THROW(workbook.GetSheetInfos(nullptr), Exception);
}

TEST(XLSXWorkBook, EmptyAndDanglingSheetLists)
{
    // The first workbook has no relationships part at all, which is fine as long as it lists no
    // sheets. The second has one, but it knows only rId1 and not the rId9 that the sheet asks for.
    PackageFixture package({{"xl/workbook.xml", workbookPart("")},
                            {"xl/bad.xml", workbookPart("<sheet name=\"Lost\" r:id=\"rId9\"/>")},
                            {"xl/_rels/bad.xml.rels", relsPart(rel("rId1", "worksheet", "worksheets/sheet1.xml"))}});
    XLSXWorkBook empty;
    empty.Load(package.archive(), L"xl/workbook.xml");
    std::vector<XLSXSheetInfo> sheets;
    empty.GetSheetInfos(&sheets);
    EXPECT_TRUE(sheets.empty());
    XLSXWorkBook dangling;
    EXPECT_THROW(dangling.Load(package.archive(), L"xl/bad.xml"), std::out_of_range);
}

// Replacements are matched by name against the rich-value parts alone: a name that is not among
// them is silently ignored, and the workbook and styles parts are added too late to be replaced.
// An empty rels argument leaves the styles relationship as the only one.
std::vector<ZipFixtureEntry> richValueWorkbook(const std::vector<ZipFixtureEntry>& replaced = {},
                                               const std::string& rels = richValueWorkbookRels())
{
    std::vector<ZipFixtureEntry> entries =
        richValueParts({"rId1", "rId2"}, {"../media/image1.png", "../media/image2.png"});
    for (const ZipFixtureEntry& change : replaced)
        for (ZipFixtureEntry& entry : entries)
            if (entry.name == change.name)
                entry.bytes = change.bytes;
    entries.push_back({"xl/workbook.xml", workbookPart("")});
    entries.push_back({"xl/_rels/workbook.xml.rels", relsPart(rels + rel("rIdSt", "styles", "styles.xml"))});
    entries.push_back({"xl/styles.xml", stylesPart(12)});
    return entries;
}

TEST(XLSXLocalImageHelper, ValueMetadataLeadsToTheRelationship)
{
    PackageFixture package(richValueWorkbook());
    XLSXLocalImageHelper helper;
    helper.Load(package.archive(), L"xl/workbook.xml");
    // The lookups below mean something only on a valid helper, so the test stops here otherwise.
    ASSERT_TRUE(helper.IsValid());
    EXPECT_EQ(toUTF8(helper.GetLocation()), "xl/richData/richValueRel.xml");
    EXPECT_DOUBLE_EQ(helper.GetNormalFontSize(), 12);
    EXPECT_EQ(toUTF8(helper.GetRelId(1)), "rId1");
    EXPECT_EQ(toUTF8(helper.GetRelId(2)), "rId2");
    EXPECT_EQ(toUTF8(helper.GetTarget(2)), "../media/image2.png");
    // vm counts from 1 and selects nothing beyond the blocks.
    EXPECT_EQ(toUTF8(helper.GetRelId(0)), "");
    EXPECT_EQ(toUTF8(helper.GetRelId(3)), "");
}

TEST(XLSXLocalImageHelper, MissingPartsOrStructuresLeaveItInvalid)
{
    // This structure has the right key under another type name, and the next has the right type
    // name with another key, so each shows that one half of the match is not enough.
    const std::string otherStructure =
        "<rvStructures xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\"><s t=\"_webImage\">"
        "<k n=\"_rvRel:LocalImageIdentifier\"/></s></rvStructures>";
    const std::string otherKey =
        "<rvStructures xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\"><s t=\"_localImage\">"
        "<k n=\"CalcOrigin\"/></s></rvStructures>";
    struct Case {
        const char* name;
        std::vector<ZipFixtureEntry> entries;
    } cases[] = {
        {"no rich value relationships", richValueWorkbook({}, "")},
        {"no local image structure", richValueWorkbook({{"xl/richData/rdrichvaluestructure.xml", otherStructure}})},
        {"no identifier key", richValueWorkbook({{"xl/richData/rdrichvaluestructure.xml", otherKey}})},
    };
    for (const Case& c : cases) {
        PackageFixture package(c.entries);
        XLSXLocalImageHelper helper;
        helper.Load(package.archive(), L"xl/workbook.xml");
        EXPECT_FALSE(helper.IsValid()) << c.name;
        // An invalid helper can still be asked: it answers with an empty id and does not throw.
        EXPECT_EQ(toUTF8(helper.GetRelId(1)), "") << c.name;
    }
}

TEST(XLSXLocalImageHelper, RichValueTextsAreStrictIntegers)
{
    // Only the first rich value varies. The second stays a correct reference to index 1, so it can
    // show whether a bad neighbour does harm.
    auto values = [](const std::string& s, const std::string& v) {
        return "<rvData xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\"><rv s=\"" + s +
               "\"><v>" + v + "</v></rv><rv s=\"0\"><v>1</v></rv></rvData>";
    };
    // Indexes count from 0, so "+1" selects the second relationship, rId2. Numbers that parse but
    // select nothing, such as -5 and 7, give an empty id, while text that is not a whole 32-bit
    // number throws; 4294967296 is 2 to the power of 32.
    struct Case {
        const char* name;
        std::string values;
        const char* relId;
        bool fails;
    } cases[] = {
        {"plus sign", values("0", "+1"), "rId2", false},  {"other structure", values("1", "0"), "", false},
        {"negative index", values("0", "-5"), "", false}, {"index beyond the list", values("0", "7"), "", false},
        {"decimal point", values("0", "1.0"), "", true},  {"leading space", values("0", " 1"), "", true},
        {"empty structure", values("", "1"), "", true},   {"beyond 32 bits", values("0", "4294967296"), "", true},
    };
    for (const Case& c : cases) {
        PackageFixture package(richValueWorkbook({{"xl/richData/rdrichvalue.xml", c.values}}));
        XLSXLocalImageHelper helper;
        helper.Load(package.archive(), L"xl/workbook.xml");
        ASSERT_TRUE(helper.IsValid()) << c.name;
        if (c.fails) {
            // The helper was valid after loading, so malformed text comes to light only when the
            // id is asked for.
            EXPECT_ANY_THROW(helper.GetRelId(1)) << c.name;
            continue;
        }
        EXPECT_EQ(toUTF8(helper.GetRelId(1)), c.relId) << c.name;
        EXPECT_EQ(toUTF8(helper.GetRelId(2)), "rId2") << c.name;
    }
}

TEST(XLSXMetadata, LaterFutureMetadataDecidesWhenTheFirstHasNoIndex)
{
    // The XLDAPR block is passed over because of its name, and the first XLRICHVALUE block because
    // its entry has no index. The last one decides, and its entries are counted from 1 on their
    // own: 1 gives 3 and 2 gives 4, unshifted by the entry without an index.
    const std::string metadata =
        std::string("<metadata xmlns=\"") + kSmlNs +
        "\" xmlns:xlrd=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\">"
        "<futureMetadata name=\"XLDAPR\"><bk><xlrd:rvb i=\"7\"/></bk></futureMetadata>"
        "<futureMetadata name=\"XLRICHVALUE\"><bk><xlrd:rvb/></bk></futureMetadata>"
        "<futureMetadata name=\"XLRICHVALUE\"><bk><xlrd:rvb i=\"3\"/></bk><bk><xlrd:rvb i=\"4\"/></bk></futureMetadata>"
        "</metadata>";
    PackageFixture package({{"xl/metadata.xml", metadata}});
    XLSXMetadata part;
    part.Load(package.archive(), L"xl/metadata.xml");
    EXPECT_EQ(part.GetRichValueIndex(1), 3);
    EXPECT_EQ(part.GetRichValueIndex(2), 4);
    // Numbers on either side of the two entries give -1 and do not throw.
    EXPECT_EQ(part.GetRichValueIndex(3), -1);
    EXPECT_EQ(part.GetRichValueIndex(0), -1);
}

} // namespace
