// Reading a worksheet: drawings, embedded objects and packages, in-cell pictures and the
// size of the cells they fill.
#include <gtest/gtest.h>

#include <cmath>

#include "PartTestSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "WorkbookFixtures.h"
#include "base/Exception.h"
#include "ooxml/excel/XLSXLocalImageHelper.h"
#include "ooxml/excel/XLSXSheet.h"
#include "ooxml/excel/XLSXWorkBook.h"

using namespace sldctest;

namespace {

// Feeds small hand-built worksheet packages to the sheet reader and checks what it reports. Read
// fills caller-owned lists of drawing paths, picture uses, nested documents and embedded objects,
// while a recording stream and factory note the pictures and nested files registered on the way.
// Fixture functions build the packages, and a shared struct holds the lists and the settings for
// one reading. In-cell pictures also need the workbook's rich value data, which has to be loaded
// into the local image helper before the sheet is read. Cell sizes are checked both directly and
// through the target rectangles given to those pictures.
const char kSheet[] = "xl/worksheets/sheet1.xml";
// The eight signature bytes are enough for the data to be taken as a PNG, but there is no image
// behind them to decode. The length is passed explicitly, so the count must be changed along with
// the literal.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

// Holds everything one call of Read writes to, so each test starts with empty lists. The settings
// map stores the address of this object's own settings, so a copy would still point to the
// settings of the object it was copied from.
struct SheetReading {
    TestSettings settings = settingsAt150DpiKeepingObjects();
    SettingsMap settingsMap{
        {ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    RecordingProgress progress;
    RecordingStream stream;
    RecordingFactory factory;
    std::vector<sdstring> drawings;
    std::vector<OXMLPicInfo> uses;
    std::vector<std::shared_ptr<NestedInfo>> nested;
    std::vector<OOEmbeddedInfo> objects;
    XLSXLocalImageHelper localImages;

    // The sheet object is gone when this returns, so tests see just what landed in the lists. A
    // test that wants to question the sheet itself has to construct its own. The name is what cell
    // locations report as their sheet; it is independent of the part path.
    void read(ZipCompression* zip, const std::string& path = kSheet, const std::string& name = "Sheet1")
    {
        XLSXSheet sheet(wide(path), zip, &settings, settingsMap, &progress);
        XLSXSheetInfo info(wide(path), wide(name), L"rId1");
        sheet.Read(&stream, &drawings, &uses, nested, objects, localImages, info, &factory);
    }
};

// A worksheet part with the given sheet format, columns, rows and merges.
std::string geometrySheet(const std::string& format, const std::string& cols, const std::string& rows,
                          const std::string& merges = "")
{
    // The parts follow the schema order of a worksheet: format, columns, rows, merges. Empty
    // columns or merges leave out the whole element, whereas sheetData is written even without
    // rows.
    return std::string("<worksheet xmlns=\"") + kSmlNs + "\">" + format +
           (cols.empty() ? "" : "<cols>" + cols + "</cols>") + "<sheetData>" + rows + "</sheetData>" +
           (merges.empty() ? "" : "<mergeCells>" + merges + "</mergeCells>") + "</worksheet>";
}

// Expected sizes are in inches: row heights are points divided by 72, and widths are column
// characters times 11 divided by 75. When known is false, both sizes are expected to be zero.
struct SizeCase {
    const char* name;
    std::string sheet;
    const char* cell;
    bool known;
    double width, height;
};

TEST(XLSXSheet, CellDimensions)
{
    const std::string rows = "<row r=\"2\" ht=\"20\"/><row r=\"3\" ht=\"30\"/>";
    const std::string cols = "<col min=\"2\" max=\"2\" width=\"8\"/><col min=\"3\" max=\"3\" width=\"12\"/>";
    // For the merge B2:C3 the columns add up to 8 + 12 = 20 characters and the rows to 20 + 30 =
    // 50 points. E lies outside the listed columns, so it takes defaultColWidth, or 10 if that is
    // absent. Row 7 is not listed and takes the default 15. With row 3 listed before row 2, both
    // rows are expected to count with the default height, 15 + 15 and not 30 + 20. Without
    // sheetFormatPr there is no size at all, although B2's column and row are listed.
    const SizeCase cases[] = {
        {"merged range",
         geometrySheet("<sheetFormatPr defaultRowHeight=\"15\"/>", cols, rows, "<mergeCell ref=\"B2:C3\"/>"), "B2",
         true, 11.0 * 20 / 75, 50.0 / 72},
        {"one cell", geometrySheet("<sheetFormatPr defaultRowHeight=\"15\"/>", cols, rows), "C3", true, 11.0 * 12 / 75,
         30.0 / 72},
        {"uncovered column, default width",
         geometrySheet("<sheetFormatPr defaultRowHeight=\"15\" defaultColWidth=\"9\"/>", cols, rows), "E2", true,
         11.0 * 9 / 75, 20.0 / 72},
        {"uncovered column, width 10", geometrySheet("<sheetFormatPr defaultRowHeight=\"15\"/>", cols, rows), "E7",
         true, 11.0 * 10 / 75, 15.0 / 72},
        {"rows out of order",
         geometrySheet("<sheetFormatPr defaultRowHeight=\"15\"/>", cols,
                       "<row r=\"3\" ht=\"30\"/><row r=\"2\" ht=\"20\"/>", "<mergeCell ref=\"B2:B3\"/>"),
         "B2", true, 11.0 * 8 / 75, (15.0 + 15.0) / 72},
        {"no sheet format", geometrySheet("", cols, rows), "B2", false, 0, 0},
    };
    for (const SizeCase& c : cases) {
        PackageFixture package({{kSheet, c.sheet}});
        SheetReading reading;
        reading.read(package.archive());
        // The size query needs a sheet that has already been read, because columns, rows and
        // merges are collected by Read. The sheet is therefore kept here, with a second set of
        // lists for its results.
        XLSXSheet sheet(wide(kSheet), package.archive(), &reading.settings, reading.settingsMap, &reading.progress);
        SheetReading again;
        sheet.Read(&again.stream, &again.drawings, &again.uses, again.nested, again.objects, again.localImages,
                   XLSXSheetInfo(wide(kSheet), L"Sheet1", L"rId1"), &again.factory);
        // Starting from -1 shows that the outputs are written in the unknown case too: they must
        // come back as 0, not be left alone.
        double width = -1, height = -1;
        EXPECT_EQ(sheet.calculateCellDimensions(wide(c.cell), 11, &width, &height), c.known) << c.name;
        EXPECT_NEAR(width, c.width, 1e-9) << c.name;
        EXPECT_NEAR(height, c.height, 1e-9) << c.name;
    }
}

// The sheet names rId2 before rId1, while the relationships part lists them the other way round.
// The expected result, drawing2 and then drawing1, proves that the order of the sheet's elements
// counts.
TEST(XLSXSheet, DrawingPathsInDocumentOrder)
{
    PackageFixture package(
        {{kSheet, sheetPart("<drawing r:id=\"rId2\"/><drawing r:id=\"rId1\"/>")},
         {"xl/worksheets/_rels/sheet1.xml.rels", relsPart(rel("rId1", "drawing", "../drawings/drawing1.xml") +
                                                          rel("rId2", "drawing", "../drawings/drawing2.xml"))}});
    SheetReading reading;
    // Read appends to the list, so an entry from an earlier sheet must stay at index 0.
    reading.drawings.push_back(L"xl/drawings/earlier.xml");
    reading.read(package.archive());
    ASSERT_EQ(reading.drawings.size(), 3u);
    EXPECT_EQ(toUTF8(reading.drawings[1]), "xl/drawings/drawing2.xml");
    EXPECT_EQ(toUTF8(reading.drawings[2]), "xl/drawings/drawing1.xml");
}

// Offers relationships for four embedded files, and the caller picks the ones its objects refer
// to. The object list stands before legacyDrawing, so the VML part with the previews is named only
// after the objects that need it. The deck differs from the others by its "package" relationship
// type, and the EMF entry holds plain text so that its format is not recognised.
std::vector<ZipFixtureEntry> objectSheet(const std::string& objects, const std::string& shapes)
{
    return {{kSheet, sheetPart(objects + "<legacyDrawing r:id=\"rIdV\"/>")},
            {"xl/worksheets/_rels/sheet1.xml.rels", relsPart(rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                                                             rel("rId1", "oleObject", "../embeddings/oleObject1.bin") +
                                                             rel("rId2", "oleObject", "../embeddings/oleObject2.bin") +
                                                             rel("rId3", "package", "../embeddings/Deck.pptx") +
                                                             rel("rId4", "oleObject", "../embeddings/oleObject4.bin"))},
            {"xl/drawings/vmlDrawing1.vml", vmlDrawingPart(shapes)},
            {"xl/drawings/_rels/vmlDrawing1.vml.rels",
             relsPart(imageRel("rIdP1", "../media/image1.png") + imageRel("rIdP2", "../media/image2.emf"))},
            {"xl/media/image1.png", kPng},
            {"xl/media/image2.emf", "not a known picture"},
            {"xl/embeddings/oleObject1.bin", "one"},
            {"xl/embeddings/oleObject2.bin", "two"},
            {"xl/embeddings/oleObject4.bin", "four"},
            {"xl/embeddings/Deck.pptx", "deck bytes"}};
}

TEST(XLSXSheet, EmbeddedObjectsAndPackages)
{
    // Object elements are numbered from zero in document order, and both branches of the alternate
    // content count: rId1 is 0, rId2 is 1 in the choice and 2 in the fallback, rId3 is 3 and rId4
    // is 4.
    const std::string objects = "<oleObjects>" + oleObjectElement("rId1", 1025, "Package2") +
                                "<mc:AlternateContent><mc:Choice Requires=\"x14\">" +
                                oleObjectElement("rId2", 1026, "Package") + "</mc:Choice><mc:Fallback>" +
                                oleObjectElement("rId2", 1026, "Package") + "</mc:Fallback></mc:AlternateContent>" +
                                oleObjectElement("rId3", 1027, "PowerPoint.Show.12") +
                                oleObjectElement("rId4", 1028, "AcroExch.Document.DC") + "</oleObjects>";
    // The crop is a fixed-point fraction of 65536, so 6554f is 6554 / 65536, about 0.1. Three
    // shapes share the PNG preview, and the last one uses the EMF entry.
    const std::string shapes = vmlObjectShape("_x0000_s1025", "rIdP1", 72, 72, " cropleft=\"6554f\"") +
                               vmlObjectShape("_x0000_s1026", "rIdP1", 144, 72) +
                               vmlObjectShape("_x0000_s1027", "rIdP1", 72, 144) +
                               vmlObjectShape("_x0000_s1028", "rIdP2", 400, 400);
    PackageFixture package(objectSheet(objects, shapes));
    SheetReading reading;
    reading.read(package.archive());

    // Five object elements give three entries: the choice and its fallback are reported once, and
    // the presentation goes to the nested list instead.
    ASSERT_EQ(reading.objects.size(), 3u);
    const OOEmbeddedInfo& icon = reading.objects[0];
    EXPECT_TRUE(icon.m_icon);
    EXPECT_FALSE(icon.m_pdfObject);
    EXPECT_EQ(icon.m_objectIndex, 0);
    // Two part paths are kept apart: the object belongs to the worksheet, but its preview is
    // referenced from the VML drawing.
    EXPECT_EQ(toUTF8(icon.m_objectPartPath), kSheet);
    EXPECT_EQ(toUTF8(icon.m_dataPath), "xl/embeddings/oleObject1.bin");
    // The numeric shapeId 1025 of the object has been matched to the VML shape with the id
    // _x0000_s1025.
    EXPECT_EQ(toUTF8(icon.m_shapeId), "_x0000_s1025");
    EXPECT_EQ(toUTF8(icon.m_picInfo.m_partPath), "xl/drawings/vmlDrawing1.vml");
    EXPECT_EQ(toUTF8(icon.m_picInfo.m_mediaPath), "xl/media/image1.png");
    EXPECT_NEAR(icon.m_crop.left, 0.1, 1e-4);
    // The object in the fallback counts after the one in the choice.
    const OOEmbeddedInfo& plain = reading.objects[1];
    EXPECT_FALSE(plain.m_icon);
    EXPECT_EQ(plain.m_objectIndex, 2);
    // One preview entry is one picture with two uses, never cropped.
    ASSERT_EQ(reading.stream.pictures.size(), 1u);
    EXPECT_EQ(plain.m_picInfo.m_imageIndex, icon.m_picInfo.m_imageIndex);
    // Uses are counted from zero per picture, so the icon has use 0 and this object use 1.
    EXPECT_EQ(plain.m_picInfo.m_useIndex, 1);
    EXPECT_EQ(reading.stream.picture(0)->crops.size(), 2u);
    // A preview in a format the engine does not know registers nothing.
    const OOEmbeddedInfo& acrobat = reading.objects[2];
    EXPECT_TRUE(acrobat.m_pdfObject);
    EXPECT_EQ(acrobat.m_objectIndex, 4);

    // A presentation is registered with the stream as a document of its own, with its bytes and
    // the same settings map, compared here by address. The deck's preview adds no third use to the
    // PNG picture above.
    ASSERT_EQ(reading.nested.size(), 1u);
    ASSERT_EQ(reading.stream.nestedCalls.size(), 1u);
    EXPECT_EQ(toUTF8(reading.stream.nestedCalls[0].entryPath), "xl/embeddings/Deck.pptx");
    EXPECT_EQ(reading.stream.nestedCalls[0].bytes, "deck bytes");
    EXPECT_EQ(reading.stream.nestedCalls[0].settingsMap, &reading.settingsMap);
    EXPECT_EQ(reading.nested[0]->m_position.m_index, 3);
    EXPECT_EQ(toUTF8(reading.nested[0]->m_position.m_partPath), kSheet);
    // The shape's top is 144 points, and the box is in inches: 144 / 72 = 2.
    EXPECT_NEAR(reading.nested[0]->m_position.m_box.top, 2, 1e-9);
}

// "Package2" counts as an icon without any aspect given, while plain "Package" does not. Both
// Acrobat spellings mark a PDF object, whatever version follows the name. The icon aspect wins
// over the program: an Acrobat object shown as an icon is not flagged as PDF.
TEST(XLSXSheet, ObjectFlagsFromAspectAndProgram)
{
    struct Case {
        std::string object;
        bool icon, pdf;
    } cases[] = {
        {oleObjectElement("rId1", 1025, "Package2"), true, false},
        {oleObjectElement("rId1", 1025, "Package"), false, false},
        {oleObjectElement("rId1", 1025, "Acrobat Document"), false, true},
        {oleObjectElement("rId1", 1025, "AcroExch.Document.11"), false, true},
        {oleObjectElement("rId1", 1025, "Acrobat Document", "DVASPECT_ICON"), true, false},
    };
    for (const Case& c : cases) {
        PackageFixture package(
            objectSheet("<oleObjects>" + c.object + "</oleObjects>", vmlObjectShape("_x0000_s1025", "rIdP1")));
        SheetReading reading;
        reading.read(package.archive());
        ASSERT_EQ(reading.objects.size(), 1u) << c.object;
        EXPECT_EQ(reading.objects[0].m_icon, c.icon) << c.object;
        EXPECT_EQ(reading.objects[0].m_pdfObject, c.pdf) << c.object;
    }
}

// The object has a valid relationship, a shape and a preview, so its place in extLst instead of
// oleObjects is the one reason to skip it. Its preview must not be registered either, which the
// empty picture list confirms.
TEST(XLSXSheet, ObjectsOutsideTheirListAreIgnored)
{
    PackageFixture package(objectSheet("<extLst>" + oleObjectElement("rId1", 1025, "Package") + "</extLst>",
                                       vmlObjectShape("_x0000_s1025", "rIdP1")));
    SheetReading reading;
    reading.read(package.archive());
    EXPECT_TRUE(reading.objects.empty());
    EXPECT_TRUE(reading.stream.pictures.empty());
}

// The given cells all go into row 2, which is 30 points high. Columns A to C are 10 characters
// wide, and columns beyond them have no width of their own. Three rich values lead to two PNG
// entries and one entry that is no picture.
std::vector<ZipFixtureEntry> cellPictureWorkbook(const std::string& cells, const std::string& merges = "",
                                                 bool withStyles = true)
{
    std::vector<ZipFixtureEntry> entries = richValueParts(
        {"rId1", "rId2", "rId3"}, {"../media/image1.png", "../media/image2.png", "../media/strange.bin"});
    entries.push_back({kSheet, std::string("<worksheet xmlns=\"") + kSmlNs +
                                   "\"><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"3\" "
                                   "width=\"10\"/></cols><sheetData><row r=\"2\" ht=\"30\">" +
                                   cells + "</row></sheetData>" + merges + "</worksheet>"});
    entries.push_back({"xl/workbook.xml", std::string("<workbook xmlns=\"") + kSmlNs + "\"/>"});
    // Leaving out styles removes just the relationship; the styles part itself stays in the
    // package but can't be reached from the workbook.
    entries.push_back({"xl/_rels/workbook.xml.rels",
                       relsPart(richValueWorkbookRels() + (withStyles ? rel("rIdSt", "styles", "styles.xml") : ""))});
    entries.push_back({"xl/styles.xml", stylesPart(11)});
    entries.push_back({"xl/media/image1.png", kPng});
    entries.push_back({"xl/media/image2.png", kPng});
    entries.push_back({"xl/media/strange.bin", "no picture"});
    return entries;
}

TEST(XLSXSheet, InCellPictures)
{
    // The vm attribute counts from one. A2 and B3 show image1 and C2 shows image2. B2 has no vm,
    // D2 leads to data that is no picture, and 9 lies beyond the three values, so these cells
    // yield nothing and three uses remain.
    PackageFixture package(cellPictureWorkbook(
        "<c r=\"A2\" vm=\"1\"/><c r=\"B2\"/><c r=\"C2\" vm=\"2\"/><c r=\"D2\" vm=\"3\"/><c r=\"E2\" vm=\"9\"/>"
        "<c r=\"B3\" vm=\"1\"/>",
        "<mergeCells><mergeCell ref=\"C2:D2\"/></mergeCells>"));
    SheetReading reading;
    // This must come before the sheet is read, since the cells carry just a number that the helper
    // resolves to a media entry.
    reading.localImages.Load(package.archive(), L"xl/workbook.xml");
    ASSERT_TRUE(reading.localImages.IsValid());
    reading.read(package.archive(), kSheet, "Data");

    ASSERT_EQ(reading.uses.size(), 3u);
    const OXMLPicInfo& first = reading.uses[0];
    EXPECT_EQ(first.m_type, eInsertedCellPic);
    EXPECT_EQ(toUTF8(first.m_mediaPath), "xl/media/image1.png");
    // The reference is held by the rich value relationships part, not by the worksheet, so that
    // part and its relationship id identify the use.
    EXPECT_EQ(toUTF8(first.m_partPath), "xl/richData/richValueRel.xml");
    EXPECT_EQ(toUTF8(first.m_relId), "rId1");
    EXPECT_EQ(toUTF8(first.m_cellLocation.sdstrSheet), "Data");
    EXPECT_EQ(toUTF8(first.m_cellLocation.sdstrCell), "A2");
    RecordingPicture* picture = reading.stream.picture(first.m_imageIndex);
    EXPECT_TRUE(picture->maxAspect);
    // The target is the size of the cell in inches: 11 * 10 / 75 is about 1.47 wide and 30 / 72
    // about 0.42 high.
    EXPECT_TRUE(sameRect(picture->targets[0], SDRectangle<double>(0, 0, 11.0 * 10 / 75, 30.0 / 72)));
    // The merged cell spans two columns.
    RecordingPicture* merged = reading.stream.picture(reading.uses[1].m_imageIndex);
    // C has width 10 and D, outside the listed columns, falls back to 10 as well, which makes 20
    // characters for C2:D2.
    EXPECT_TRUE(sameRect(merged->targets[0], SDRectangle<double>(0, 0, 11.0 * 20 / 75, 30.0 / 72)));
    // The second cell of the first picture is a second use of it.
    EXPECT_EQ(reading.uses[2].m_imageIndex, first.m_imageIndex);
    // Both PNG entries hold the same bytes and still count as two pictures, so pictures are told
    // apart by their entry and not by content.
    EXPECT_EQ(reading.stream.pictures.size(), 2u);
}

// Without styles the width of a cell can't be worked out, so no target size is given. The use is
// still reported, and the picture is marked to keep its size.
TEST(XLSXSheet, InCellPicturesWithoutStylesAreNotResized)
{
    PackageFixture package(cellPictureWorkbook("<c r=\"A2\" vm=\"1\"/>", "", false));
    SheetReading reading;
    reading.localImages.Load(package.archive(), L"xl/workbook.xml");
    reading.read(package.archive());
    ASSERT_EQ(reading.uses.size(), 1u);
    EXPECT_TRUE(reading.stream.picture(0)->noResize);
    EXPECT_TRUE(reading.stream.picture(0)->targets.empty());
}

// The drawings list and the stream are passed as pointers, and Read throws if either is null. Each
// call leaves out just one of them, so that one alone must cause the exception.
TEST(XLSXSheet, ReadNeedsItsLists)
{
    PackageFixture package({{kSheet, sheetPart("")}});
    SheetReading reading;
    XLSXSheet sheet(wide(kSheet), package.archive(), &reading.settings, reading.settingsMap, &reading.progress);
    XLSXSheetInfo info(wide(kSheet), L"Sheet1", L"rId1");
    EXPECT_THROW(sheet.Read(&reading.stream, nullptr, &reading.uses, reading.nested, reading.objects,
                            reading.localImages, info, &reading.factory),
                 Exception);
    EXPECT_THROW(sheet.Read(nullptr, &reading.drawings, &reading.uses, reading.nested, reading.objects,
                            reading.localImages, info, &reading.factory),
                 Exception);
}

} // namespace
