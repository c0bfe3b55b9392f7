// Reading the pictures of a spreadsheet drawing and writing their crops back.
#include <gtest/gtest.h>

#include "PartTestSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "WorkbookFixtures.h"
#include "base/Exception.h"
#include "ooxml/excel/XLSXDrawing.h"

using namespace sldctest;

namespace {

// Reads generated drawing parts through XLSXDrawing into recording objects, checks the crops and
// positions they collected, then writes changed crops and reads the part again. A read yields a
// list of uses: m_imageIndex names the picture of a use, and m_useIndex its place in that
// picture's recorded crops and targets. Writing finds the element again from what the use
// remembers, so a read has to come first. Crops are fractions in memory and thousandths of a
// percent in the part, so 0.25 stands for 25000.
const char kDrawing[] = "xl/drawings/drawing1.xml";
// The eight bytes of the PNG signature are followed by plain text, so there is no image to decode;
// these tests only look at how pictures are found and placed.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

// rId3 points at an entry that the package does not contain. The two media entries have equal
// bytes but different names and are expected to be read as two pictures.
std::vector<ZipFixtureEntry> drawingEntries(const std::string& anchors)
{
    return {{kDrawing, drawingPart(anchors)},
            {"xl/drawings/_rels/drawing1.xml.rels",
             relsPart(imageRel("rId1", "../media/image1.png") + imageRel("rId2", "../media/image2.png") +
                      imageRel("rId3", "../media/missing.png"))},
            {"xl/media/image1.png", kPng},
            {"xl/media/image2.png", kPng}};
}

// The lists and recorders live here and not in the drawing object, so the results can still be
// examined after read() has returned.
struct DrawingReading {
    TestSettings settings = settingsAt150DpiKeepingObjects();
    RecordingProgress progress;
    RecordingStream stream;
    RecordingFactory factory;
    std::vector<OXMLPicInfo> uses;
    std::vector<std::shared_ptr<NestedInfo>> nested;
    std::vector<OOEmbeddedInfo> objects, pictureObjects;

    void read(ZipCompression* zip)
    {
        XLSXDrawing drawing(wide(kDrawing), &settings, &progress);
        drawing.Read(&stream, zip, &uses, nested, objects, pictureObjects, &factory);
    }
};

TEST(XLSXDrawing, ReadsPicturesAndShapeFills)
{
    // The part has five picture elements and one shape fill. The first picture has no relationship
    // id and the second leads to the missing file, so both are skipped.
    const std::string anchors =
        anchoredPic(2, "", 0, 0, 1, 1) + anchoredPic(3, "rId3", 0, 0, 1, 1) +
        anchoredPic(4, "rId1", 1, 2, 3, 2, "<a:srcRect l=\"10000\" b=\"25000\"/>", imageFormula("Sheet1!$B$3")) +
        anchoredPic(5, "rId1", 0.5, 0.5, 2, 1) + oneCellAnchor(filledShape(6, "rId2", 4, 1, 2, 2), 4, 1, 2, 2) +
        oneCellAnchor(groupShape(picElement(8, "rId2", 0, 0, 1, 1), 1, 1, 2, 2, 1, 1), 1, 1, 2, 2);
    PackageFixture package(drawingEntries(anchors));
    DrawingReading reading;
    reading.read(package.archive());

    // Six elements less the two skipped leave four uses, and these share two media entries, hence
    // two pictures.
    ASSERT_EQ(reading.uses.size(), 4u);
    ASSERT_EQ(reading.stream.pictures.size(), 2u);
    const OXMLPicInfo& cropped = reading.uses[0];
    EXPECT_EQ(toUTF8(cropped.m_mediaPath), "xl/media/image1.png");
    EXPECT_EQ(toUTF8(cropped.m_partPath), kDrawing);
    EXPECT_EQ(cropped.m_type, eInsertedPic);
    // Positions among all picture elements, the skipped ones included.
    EXPECT_EQ(cropped.m_elementIndex, 2);
    EXPECT_EQ(cropped.m_elementCount, 5);
    EXPECT_EQ(toUTF8(cropped.m_cellLocation.sdstrSheet), "Sheet1");
    // The dollar signs of $B$3 are dropped, so the cell name has the plain form.
    EXPECT_EQ(toUTF8(cropped.m_cellLocation.sdstrCell), "B3");
    // Two pictures of one entry are two uses of one picture.
    EXPECT_EQ(reading.uses[1].m_imageIndex, cropped.m_imageIndex);
    EXPECT_EQ(reading.uses[1].m_useIndex, 1);
    EXPECT_TRUE(reading.uses[1].m_cellLocation.sdstrSheet.empty());
    RecordingPicture* first = reading.stream.picture(cropped.m_imageIndex);
    // The rectangles are given as left, top, right, bottom: l=10000 becomes 0.1 and b=25000
    // becomes 0.25. In the target the last two are edges and not sizes, so a picture at 1, 2 that
    // is 3 wide and 2 high ends at 4, 4.
    EXPECT_TRUE(sameRect(first->crops[0], SDRectangle<double>(0.1, 0, 0, 0.25)));
    EXPECT_TRUE(sameRect(first->targets[0], SDRectangle<double>(1, 2, 4, 4)));
    // The picture inside the group is placed through the group's transform.
    const OXMLPicInfo& grouped = reading.uses[2];
    EXPECT_EQ(grouped.m_elementIndex, 4);
    RecordingPicture* second = reading.stream.picture(grouped.m_imageIndex);
    // The group maps a child space of 1 by 1 onto 2 by 2 at position 1, 1. The picture fills the
    // child space, so it is doubled and ends at 3, 3.
    EXPECT_TRUE(sameRect(second->targets[grouped.m_useIndex], SDRectangle<double>(1, 1, 3, 3)));
    // The shape fill is counted among the fills.
    const OXMLPicInfo& fill = reading.uses[3];
    // The fill comes last in the list although its anchor stands before the group's: pictures are
    // listed first, then fills.
    EXPECT_EQ(toUTF8(fill.m_elementName), "blipFill");
    EXPECT_EQ(fill.m_elementIndex, 0);
    EXPECT_TRUE(sameRect(second->targets[fill.m_useIndex], SDRectangle<double>(4, 1, 6, 3)));
    EXPECT_TRUE(reading.objects.empty());
    EXPECT_TRUE(reading.nested.empty());
}

TEST(XLSXDrawing, ShapeFillsOfShapesAndGroupsOnly)
{
    const std::string groupFill =
        "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"20\" name=\"G\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr><xdr:grpSpPr>" +
        xfrm(1, 1, 2, 2) + "<a:blipFill><a:blip r:embed=\"rId1\"/><a:tile/></a:blipFill></xdr:grpSpPr></xdr:grpSp>";
    const std::string textFill =
        "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"7\" name=\"T\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>" + xfrm(0, 0, 1, 1) +
        "</xdr:spPr><xdr:txBody><a:bodyPr/><a:p><a:r><a:rPr><a:blipFill><a:blip r:embed=\"rId2\"/></a:blipFill>"
        "</a:rPr><a:t>x</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
    std::string transparent = filledShape(6, "rId2", 0, 0, 2, 1, "<a:srcRect l=\"5000\"/>");
    // The text sought is exactly 16 characters long and ends the empty blip element. The
    // replacement opens the element instead, so that the colour change can stand inside it.
    transparent.replace(transparent.find("r:embed=\"rId2\"/>"), 16,
                        "r:embed=\"rId2\"><a:clrChange><a:clrFrom><a:srgbClr val=\"FFFFFF\"/></a:clrFrom><a:clrTo>"
                        "<a:srgbClr val=\"FFFFFF\"><a:alpha val=\"0\"/></a:srgbClr></a:clrTo></a:clrChange></a:blip>");
    PackageFixture package(drawingEntries(oneCellAnchor(textFill, 0, 0, 1, 1) + oneCellAnchor(groupFill, 1, 1, 2, 2) +
                                          oneCellAnchor(transparent, 0, 0, 2, 1)));
    DrawingReading reading;
    reading.read(package.archive());
    ASSERT_EQ(reading.uses.size(), 2u);
    // The part holds three fills in document order: text, group, shape. The text fill is no use of
    // its own but still counts for the position, so the group's fill has index 1 of 3.
    EXPECT_EQ(reading.uses[0].m_elementIndex, 1);
    EXPECT_EQ(reading.uses[0].m_elementCount, 3);
    EXPECT_TRUE(reading.stream.picture(reading.uses[0].m_imageIndex)->tiled);
    RecordingPicture* filled = reading.stream.picture(reading.uses[1].m_imageIndex);
    // The colour change turns white into a colour with alpha 0, and this must mark the picture as
    // transparent.
    EXPECT_TRUE(filled->transparent);
    EXPECT_TRUE(sameRect(filled->crops[reading.uses[1].m_useIndex], SDRectangle<double>(0.05, 0, 0, 0)));
}

TEST(XLSXDrawing, FillRectanglesScaleOrStopResizing)
{
    const std::string inset = "<a:stretch><a:fillRect l=\"25000\" r=\"25000\"/></a:stretch>";
    std::string stretched = picElement(2, "rId1", 0, 0, 4, 2);
    // The default stretch element is 36 characters long. If the helper wrote it differently,
    // find() would return npos and replace() would throw, so the change cannot be lost silently.
    stretched.replace(stretched.find("<a:stretch><a:fillRect/></a:stretch>"), 36, inset);
    std::string both = picElement(3, "rId2", 0, 0, 4, 2, "<a:srcRect l=\"10000\"/>");
    both.replace(both.find("<a:stretch><a:fillRect/></a:stretch>"), 36, inset);
    PackageFixture package(drawingEntries(oneCellAnchor(stretched, 0, 0, 4, 2) + oneCellAnchor(both, 0, 0, 4, 2)));
    DrawingReading reading;
    reading.read(package.archive());
    ASSERT_EQ(reading.uses.size(), 2u);
    RecordingPicture* scaled = reading.stream.picture(reading.uses[0].m_imageIndex);
    EXPECT_TRUE(scaled->maxAspect);
    EXPECT_FALSE(scaled->noResize);
    // Insets of 25% on the left and the right leave half of the width of 4, so the target is 2 by
    // 2. It starts at 0 and not at the inset position 1: the size is adjusted, the position is
    // not.
    EXPECT_TRUE(sameRect(scaled->targets[0], SDRectangle<double>(0, 0, 2, 2)));
    RecordingPicture* kept = reading.stream.picture(reading.uses[1].m_imageIndex);
    // With a crop and an inset on one picture, resizing is ruled out and the crop is recorded as
    // zero in spite of the 10% in the part.
    EXPECT_TRUE(kept->noResize);
    EXPECT_TRUE(sameRect(kept->crops[0], SDRectangle<double>(0, 0, 0, 0)));
}

TEST(XLSXDrawing, GroupWithoutChildExtentMapsUnscaled)
{
    PackageFixture package(
        drawingEntries(oneCellAnchor(groupShape(picElement(2, "rId1", 0.5, 0.5, 1, 1), 2, 1, 3, 3, 0, 0), 2, 1, 3, 3)));
    DrawingReading reading;
    reading.read(package.archive());
    ASSERT_EQ(reading.uses.size(), 1u);
    // A child extent of zero offers nothing to divide by, so the group only shifts its picture:
    // 0.5 becomes 2.5 and 1.5, and the size stays 1 by 1.
    EXPECT_TRUE(sameRect(reading.stream.picture(0)->targets[0], SDRectangle<double>(2.5, 1.5, 3.5, 2.5)));
}

TEST(XLSXDrawing, ImageFormulas)
{
    // The quotes around a sheet name are kept. A formula needs both a sheet and a cell: when
    // either half is missing, both come back empty.
    const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
        {"Sheet1!$B$3", {"Sheet1", "B3"}},
        {"'My Sheet'!A1", {"'My Sheet'", "A1"}},
        {"!A1", {"", ""}},
        {"Sheet1!", {"", ""}},
        {"A1", {"", ""}},
        {"", {"", ""}},
    };
    for (const auto& c : cases) {
        PackageFixture package(drawingEntries(anchoredPic(2, "rId1", 0, 0, 1, 1, "", imageFormula(c.first))));
        DrawingReading reading;
        reading.read(package.archive());
        ASSERT_EQ(reading.uses.size(), 1u);
        EXPECT_EQ(toUTF8(reading.uses[0].m_cellLocation.sdstrSheet), c.second.first) << c.first;
        EXPECT_EQ(toUTF8(reading.uses[0].m_cellLocation.sdstrCell), c.second.second) << c.first;
    }
    // Two formulas name no cell.
    PackageFixture two(
        drawingEntries(anchoredPic(2, "rId1", 0, 0, 1, 1, "", imageFormula("Sheet1!A1") + imageFormula("Sheet1!A2"))));
    DrawingReading reading;
    reading.read(two.archive());
    EXPECT_TRUE(reading.uses[0].m_cellLocation.sdstrCell.empty());
}

TEST(XLSXDrawing, ReadNeedsItsArguments)
{
    // The drawing has no anchors, so the exceptions can only come from the null factory and the
    // null stream.
    PackageFixture package(drawingEntries(""));
    DrawingReading reading;
    XLSXDrawing drawing(wide(kDrawing), &reading.settings, &reading.progress);
    EXPECT_THROW(drawing.Read(&reading.stream, package.archive(), &reading.uses, reading.nested, reading.objects,
                              reading.pictureObjects, nullptr),
                 Exception);
    EXPECT_THROW(drawing.Read(nullptr, package.archive(), &reading.uses, reading.nested, reading.objects,
                              reading.pictureObjects, &reading.factory),
                 Exception);
}

// Reads the drawing, writes the crops of the chosen uses and answers the staged part.
struct CropWrite {
    // Reading happens in the constructor, so the uses that write() refers to by position exist
    // from the start.
    explicit CropWrite(const std::string& anchors) : package(drawingEntries(anchors))
    {
        reading.read(package.archive());
    }
    // Each pair names a use by its position in the reading. The lookup with at() throws for a
    // position that does not exist. A new drawing object does the writing, so the uses alone must
    // carry what is needed to find the elements.
    void write(const std::vector<std::pair<size_t, SDRectangle<double>>>& crops)
    {
        std::vector<std::pair<OXMLPicInfo, SDRectangle<double>>> pairs;
        for (const auto& crop : crops)
            pairs.emplace_back(reading.uses.at(crop.first), crop.second);
        XLSXDrawing drawing(wide(kDrawing), &reading.settings, &reading.progress);
        drawing.Write(package.archive(), pairs);
    }
    // The crop attributes of each picture element, then of each fill.
    std::vector<std::string> crops()
    {
        std::vector<std::string> result;
        DOMImpl loader;
        TempFile file;
        // The text is taken from the archive after the write and passes through a temporary file,
        // because the loader takes a file name.
        writeFile(toUTF8(file.name()), entryText(package.archive(), kDrawing));
        adapter::DOMDocument* document = loader.Load(file.name());
        // Picture elements come before shapes in the result, whatever their order in the drawing,
        // so the expected lists below follow the family first.
        for (const char* name : {"pic", "sp"})
            for (adapter::DOMElement* element : CommonUtilityXML::Elements(document, OOXMLUtils::sdzNS_XDR, wide(name)))
                result.push_back(srcRectAttributes(element));
        return result;
    }
    PackageFixture package;
    DrawingReading reading;
};

TEST(XLSXDrawing, WritesCropsInThousandthsOfAPercent)
{
    CropWrite run(anchoredPic(2, "rId1", 0, 0, 2, 2, "<a:srcRect t=\"500\" r=\"3000\"/>") +
                  anchoredPic(3, "rId2", 2, 0, 2, 2, "<a:srcRect l=\"7000\"/>") + anchoredPic(4, "rId1", 4, 0, 2, 2));
    // The new crop replaces the old one as a whole: t and r vanish from the first picture, and a
    // zero crop clears the second. The third would be 0.4 thousandths of a percent, which rounds
    // to 0, so its missing crop element does no harm.
    run.write({{0, SDRectangle<double>(0.1, 0, 0, 0.25)},
               {1, SDRectangle<double>(0, 0, 0, 0)},
               {2, SDRectangle<double>(0.000004, 0, 0, 0)}});
    EXPECT_EQ(run.crops(), (std::vector<std::string>{"b=25000 l=10000", "none", "none"}));
}

TEST(XLSXDrawing, NewCropWithoutCropElementFails)
{
    CropWrite run(anchoredPic(2, "rId1", 0, 0, 2, 2));
    // Here 0.1 comes to 10000, which has to be stored, but the picture has no a:srcRect to take
    // it. The write fails and does not add one.
    EXPECT_THROW(run.write({{0, SDRectangle<double>(0.1, 0, 0, 0)}}), Exception);
}

// A shape fill's crop goes into that fill, never into the picture element that happens
// to stand at the fill's index among the pictures.
TEST(XLSXDrawing, ShapeFillCropsStayInTheirFamily)
{
    CropWrite run(anchoredPic(2, "rId1", 0, 0, 2, 2, "<a:srcRect l=\"20000\"/>") +
                  oneCellAnchor(filledShape(3, "rId2", 2, 0, 2, 2, "<a:srcRect t=\"20000\"/>"), 2, 0, 2, 2));
    ASSERT_EQ(run.reading.uses.size(), 2u);
    // The fill is the first a:blipFill; the first picture element must not get its crop.
    ASSERT_EQ(run.reading.uses[1].m_elementIndex, 0);
    run.write({{1, SDRectangle<double>(0, 0.05, 0, 0)}});
    EXPECT_EQ(run.crops(), (std::vector<std::string>{"l=20000", "t=5000"}));
    // This second write works on the result of the first: the fill's t=5000 gives way to b=50000,
    // and both families are changed in one call.
    run.write({{0, SDRectangle<double>(0.02, 0, 0, 0)}, {1, SDRectangle<double>(0, 0, 0, 0.5)}});
    EXPECT_EQ(run.crops(), (std::vector<std::string>{"l=2000", "b=50000"}));
}

TEST(XLSXDrawing, ChangedPictureCountFindsByRelationship)
{
    // The part holds a single picture, and the copied use is altered field by field to steer how
    // the write looks for its element.
    CropWrite run(anchoredPic(2, "rId1", 0, 0, 2, 2, "<a:srcRect l=\"20000\"/>"));
    OXMLPicInfo use = run.reading.uses[0];
    XLSXDrawing drawing(wide(kDrawing), &run.reading.settings, &run.reading.progress);
    // Fewer pictures read than the part has: found by its relationship id.
    use.m_elementCount = 0;
    drawing.Write(run.package.archive(), {{use, SDRectangle<double>(0.5, 0, 0, 0)}});
    EXPECT_EQ(run.crops(), (std::vector<std::string>{"l=50000"}));
    // The count still differs from the part, so the search goes by id, and no picture has this
    // one.
    use.m_relId = L"rId9";
    try {
        drawing.Write(run.package.archive(), {{use, SDRectangle<double>(0.5, 0, 0, 0)}});
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        // The message is checked too, since other faults in a write raise the same exception
        // class.
        EXPECT_NE(toUTF8(e.description()).find("XLSXDrawing: no 'pic' element found."), std::string::npos);
    }
    // More pictures read than the part has.
    use = run.reading.uses[0];
    // The relationship id would still match here, but a part with fewer pictures than were read is
    // refused and not searched by id.
    use.m_elementCount = 2;
    EXPECT_THROW(drawing.Write(run.package.archive(), {{use, SDRectangle<double>(0.5, 0, 0, 0)}}), Exception);
    use.m_elementCount = 1;
    // The count is right again, so the VML type is the only thing wrong with this use: it does not
    // belong to a drawing part.
    use.m_type = eInsertedVMLPic;
    EXPECT_THROW(drawing.Write(run.package.archive(), {{use, SDRectangle<double>(0.5, 0, 0, 0)}}), Exception);
    // An empty list is refused as well, so callers must skip drawings that have no crops to write.
    EXPECT_THROW(drawing.Write(run.package.archive(), {}), Exception);
}

} // namespace
