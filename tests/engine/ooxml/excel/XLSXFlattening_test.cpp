// The flattening path of the Excel stream, reached through a stream that answers that
// flattening is allowed; the engine's own stream never takes it.
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "OfficeRender.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "WorkbookFixtures.h"
#include "ooxml/excel/OODrawingXML.h"
#include "ooxml/excel/XLSX.h"

using namespace sldctest;

namespace {

// Builds a small workbook with two embedded objects, sends it through read, flatten, optimize and
// write, and then inspects the parts of the written package. The subclass answers false where the
// stream asks whether flattening is disabled, and the rest of its behaviour is inherited. One
// fixture function supplies the input with or without a drawing on the sheet, so both extending a
// drawing and creating one are covered. The last test needs no package and checks how single items
// are cut out of anchor text.
class FlatteningXLSX : public XLSX {
public:
    using XLSX::XLSX;
    bool IsFlatteningDisabled() const override { return false; }
};

// Without withDrawing the sheet has just the VML drawing, so any DrawingML part in the output was
// created by the run. With it, a drawing with its own picture is already there and has to be
// extended.
std::vector<ZipFixtureEntry> objectsWorkbook(bool withDrawing)
{
    // The two objects differ in their program: the first becomes a picture, while "Package2"
    // counts as an icon and stays an object. Their data differ just in the filler letter, so the
    // different outcomes come from the markup.
    const std::string objects = "<oleObjects>" + oleObjectElement("rId1", 1025, "Paint.Picture") +
                                oleObjectElement("rId2", 1026, "Package2") + "</oleObjects>";
    std::string sheetRels = rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                            rel("rId1", "oleObject", "../embeddings/oleObject1.bin") +
                            rel("rId2", "oleObject", "../embeddings/oleObject2.bin");
    // Both shapes show the same preview through rIdP1. Flattening the first object must therefore
    // leave that image usable for the second.
    std::vector<ZipFixtureEntry> extra = {
        {"xl/drawings/vmlDrawing1.vml", vmlDrawingPart(vmlObjectShape("_x0000_s1025", "rIdP1", 36, 36) +
                                                       vmlObjectShape("_x0000_s1026", "rIdP1", 360, 36))},
        {"xl/drawings/_rels/vmlDrawing1.vml.rels", relsPart(imageRel("rIdP1", "../media/image1.png"))},
        {"xl/media/image1.png", photoPNG(1600, 1200, 5)},
        {"xl/embeddings/oleObject1.bin", std::string(20000, 'x')},
        {"xl/embeddings/oleObject2.bin", std::string(20000, 'y')}};
    std::string body = "<legacyDrawing r:id=\"rIdV\"/>" + objects;
    std::string types;
    if (withDrawing) {
        // The drawing element goes in front of legacyDrawing because the worksheet schema fixes
        // the order of these children.
        body = "<drawing r:id=\"rIdD\"/>" + body;
        sheetRels += rel("rIdD", "drawing", "../drawings/drawing1.xml");
        extra.push_back({"xl/drawings/drawing1.xml", drawingPart(anchoredPic(4, "rId1", 5, 5, 1, 1))});
        // This rId1 does not clash with the sheet's rId1 for the first object, since relationship
        // ids are scoped to the part that owns them.
        extra.push_back({"xl/drawings/_rels/drawing1.xml.rels", relsPart(imageRel("rId1", "../media/image2.png"))});
        extra.push_back({"xl/media/image2.png", diagramPNG(200, 200)});
        types = drawingContentType("xl/drawings/drawing1.xml");
    }
    return workbookPackage({{"Sheet1", sheetPart(body), sheetRels}}, extra, "", types);
}

TEST(XLSXFlattening, ObjectsBecomeDrawingPictures)
{
    for (bool withDrawing : {false, true}) {
        ScratchDir dir;
        buildZip(dir.file("in.xlsx"), objectsWorkbook(withDrawing));
        TestSettings settings = settingsAt150DpiKeepingObjects();
        settings.values().flattenEmbeddedObjects = true;
        RecordingProgress progress;
        SettingsMap map{
            {ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
        FlatteningXLSX stream(wide(dir.file("in.xlsx")), wide(dir.file("out.xlsx")), ISettings::Excel, map, &progress,
                              false);
        // The order matters: flattening works on what Read collected, Optimize then shrinks the
        // preview now used by the drawing, and the checks below need the file that Write produces.
        stream.Read();
        ASSERT_TRUE(stream.FlattenEO()) << withDrawing;
        ASSERT_TRUE(stream.Optimize(&settings, &progress));
        stream.Write();
        EXPECT_TRUE(stream.HiddenContentRemoved());

        const std::string out = dir.file("out.xlsx");
        EXPECT_TRUE(zipTests(out)) << withDrawing;
        // The picture object's data is gone; the one shown as an icon stays an object.
        EXPECT_FALSE(hasEntry(out, "xl/embeddings/oleObject1.bin")) << withDrawing;
        EXPECT_TRUE(hasEntry(out, "xl/embeddings/oleObject2.bin")) << withDrawing;
        const std::string sheet = readZipEntry(out, "xl/worksheets/sheet1.xml");
        EXPECT_EQ(sheet.find("shapeId=\"1025\""), std::string::npos) << sheet;
        EXPECT_NE(sheet.find("shapeId=\"1026\""), std::string::npos) << sheet;
        // The opening bracket and lower-case d keep this from matching the legacyDrawing element,
        // which stays in the sheet for the icon.
        EXPECT_NE(sheet.find("<drawing"), std::string::npos) << sheet;
        const std::string sheetRels = readZipEntry(out, "xl/worksheets/_rels/sheet1.xml.rels");
        EXPECT_EQ(sheetRels.find("oleObject1.bin"), std::string::npos) << sheetRels;
        EXPECT_NE(sheetRels.find("drawings/drawing1.xml"), std::string::npos) << sheetRels;

        // The drawing holds the picture, anchored like the object, through a relationship
        // to the (smaller) preview.
        const std::string drawing = readZipEntry(out, "xl/drawings/drawing1.xml");
        EXPECT_NE(drawing.find("twoCellAnchor"), std::string::npos) << drawing;
        EXPECT_NE(drawing.find("<xdr:col>5</xdr:col>"), std::string::npos) << drawing;
        EXPECT_NE(drawing.find("<xdr:row>15</xdr:row>"), std::string::npos) << drawing;
        const std::string drawingRels = readZipEntry(out, "xl/drawings/_rels/drawing1.xml.rels");
        // Optimizing may re-encode the PNG as JPEG and rename the entry, so either name is
        // accepted, but the relationship must point to the one that exists.
        std::string media = hasEntry(out, "xl/media/image1.jpeg") ? "image1.jpeg" : "image1.png";
        EXPECT_NE(drawingRels.find("../media/" + media), std::string::npos) << drawingRels;
        EXPECT_LT(pictureSize(readZipEntry(out, "xl/media/" + media)).width, 1600);
        // In the run without a drawing the input declared no type for this part, so the entry must
        // have been added together with it.
        EXPECT_NE(readZipEntry(out, "[Content_Types].xml").find("/xl/drawings/drawing1.xml"), std::string::npos);
        // The icon's shape is still in the VML drawing, the flattened one's is not.
        const std::string vml = readZipEntry(out, "xl/drawings/vmlDrawing1.vml");
        EXPECT_EQ(vml.find("_x0000_s1025"), std::string::npos);
        EXPECT_NE(vml.find("_x0000_s1026"), std::string::npos);
    }
}

TEST(OODrawingXML, AnchorTextItems)
{
    // Items are counted from zero and the leading word is dropped: item 0 is 3, item 2 is 2 and
    // item 7 is 4. The missing space before the last number checks that blanks are optional.
    const sdstring anchor = L"Anchor 3, 15, 2, 10, 7, 0, 12,4";
    EXPECT_EQ(toUTF8(OODrawingXML::FromCol(anchor)), "3");
    EXPECT_EQ(toUTF8(OODrawingXML::Value(2, anchor)), "2");
    EXPECT_EQ(toUTF8(OODrawingXML::Value(7, anchor)), "4");
    // Offsets are scaled, unlike plain values: item 1 is 15, and 15 * 9600 = 144000.
    EXPECT_EQ(toUTF8(OODrawingXML::Offset(1, anchor)), "144000");
    EXPECT_EQ(toUTF8(OODrawingXML::Offset(5, anchor)), "0");
}

} // namespace
