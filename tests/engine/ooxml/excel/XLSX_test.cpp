// Excel packages through the engine entry and through the stream itself: pictures,
// renames, crops, in-cell pictures, objects, nested packages and mostly-XML workbooks.
#include <gtest/gtest.h>

#include <memory>

#include "OOXMLTestSupport.h"
#include "EngineRun.h"
#include "OfficeRender.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "WorkbookFixtures.h"
#include "PresentationFixtures.h"
#include "sldcengine/Application.h"
#include "ooxml/excel/XLSX.h"

using namespace sldctest;

namespace {

using State = sldcengine::EngineState;
// The entry's error codes as the tests meet them.
const int kNoError = 0;
// Expected together with STATE_FAILED when the output would be no smaller than the input, as for a
// workbook that is merely copied.
const int kNotReduced = 5;
// Expected for a package that the type detection does not take for a workbook, for example one
// without its workbook part.
const int kNotSupported = 8;
// Expected when the package is detected as a workbook but one of its parts is absent or cannot be
// read.
const int kFailed = 9;

// One workbook in a scratch directory of its own. The constructor writes the input package; a test
// then calls run() for the whole engine entry or stream() for the package class alone, and looks
// into the output with entry() and has(). Settings have to be changed before either call.
struct WorkbookRun {
    explicit WorkbookRun(const std::vector<ZipFixtureEntry>& entries) { buildZip(input(), entries); }
    std::string input() const { return dir.file("in.xlsx"); }
    std::string output() const { return dir.file("out.xlsx"); }
    std::string entry(const std::string& name) const { return readZipEntry(output(), name); }
    bool has(const std::string& name) const { return hasEntry(output(), name); }
    EngineResult run()
    {
        // The bytes are kept in a field and not in a local, because tests also compare the output
        // size with them afterwards.
        before = readFile(input());
        EngineResult result = runEngine(input(), output(), settings);
        EXPECT_EQ(readFile(input()), before) << "the input changed";
        return result;
    }
    // Through the stream alone, without the entry's size check.
    XLSX& stream()
    {
        // The map holds addresses of this object's own settings, so a change made to them before
        // stream() is seen by the optimiser.
        map = {{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
        // A second call would replace the stream, so a reference returned earlier is good just
        // until then, and at the latest until the run is destroyed.
        m_stream.reset(new XLSX(wide(input()), wide(output()), ISettings::Excel, map, &progress, false));
        m_stream->Read();
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void. Write
        // therefore runs even if Optimize reports failure.
        EXPECT_TRUE(m_stream->Optimize(&settings, &progress));
        m_stream->Write();
        return *m_stream;
    }

    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    RecordingProgress progress;
    SettingsMap map;
    // Filled by run() alone; after stream() it is still empty and no use for size comparisons.
    std::string before;

private:
    // Declared last, so it is destroyed first, while the settings, map and progress it was given
    // still exist.
    std::unique_ptr<XLSX> m_stream;
};

// Finds a picture whose extension may have changed by conversion. The PNG name is tried first, and
// an empty string means that neither name is in the output. Callers drop "xl/media/" with
// substr(9), which throws on an empty string, so a test has to be sure of the result before
// cutting it.
std::string mediaOf(const WorkbookRun& run, const std::string& stem)
{
    for (const char* extension : {".png", ".jpeg"})
        if (run.has(stem + extension))
            return stem + extension;
    return std::string();
}

TEST(XLSX, PicturesBecomeSmallerAndKeepTheirPlaces)
{
    // Crop values count in 1/100000 of the picture, so 25000 on the left and right hides a quarter
    // on each side and leaves the middle half.
    const std::string cut = "<a:srcRect l=\"25000\" r=\"25000\"/>";
    // The first picture is shown twice with the same crop, 3 and 1.5 inches wide. The larger
    // display decides how many pixels are needed; going by the smaller one would blur the other.
    const std::string anchors = anchoredPic(2, "rId1", 0.5, 0.5, 3, 4.5, cut) +
                                anchoredPic(3, "rId1", 4, 0.5, 1.5, 2.25, cut) +
                                anchoredPic(4, "rId2", 0.5, 5.5, 2, 1.5);
    // Both relationships belong to the one drawing, so its .rels part has to follow two renames.
    WorkbookRun run(drawingWorkbook(
        anchors, imageRel("rId1", "../media/image1.png") + imageRel("rId2", "../media/image2.png"),
        {{"xl/media/image1.png", photoPNG(1600, 1200, 1)}, {"xl/media/image2.png", photoPNG(1200, 900, 2)}}));
    EngineResult result = run.run();
    ASSERT_EQ(result.state, State::STATE_DONE) << result.error << " " << result.detail;
    EXPECT_EQ(result.error, kNoError);
    // The output has to be less than a third of the input, which plain repacking of PNG data would
    // not reach.
    EXPECT_LT(readFile(run.output()).size() * 3, run.before.size());

    // The photos became JPEG pictures under the same names, and every reference follows.
    const std::string rels = run.entry("xl/drawings/_rels/drawing1.xml.rels");
    for (const char* stem : {"xl/media/image1", "xl/media/image2"}) {
        std::string media = mediaOf(run, stem);
        // Fatal, because the next line cuts nine characters off this name and would throw on an
        // empty one.
        ASSERT_FALSE(media.empty()) << stem;
        // Relationship targets are relative to the drawing's folder, so "xl/media/image1.jpeg" has
        // to appear there as "../media/image1.jpeg".
        EXPECT_NE(rels.find("../media/" + media.substr(9)), std::string::npos) << rels;
    }
    // The old entry must be gone as well; left behind, it would take up space with nothing
    // pointing to it.
    EXPECT_FALSE(run.has("xl/media/image1.png"));
    // The package started with PNG pictures, so the JPEG type has to be declared for the new
    // extension or the part would have no content type.
    EXPECT_NE(run.entry("[Content_Types].xml").find("image/jpeg"), std::string::npos);
    // The picture cut the same way twice lost its hidden sides and is as wide as 150
    // pixels per inch of its largest display; so is the one shown whole.
    PictureSize first = pictureSize(run.entry(mediaOf(run, "xl/media/image1")));
    // Worked through: 1600 pixels less a quarter on each side leaves 800, and 3 inches at 150
    // pixels per inch need 450.
    EXPECT_EQ(first.width, 450);
    const std::string drawing = run.entry("xl/drawings/drawing1.xml");
    // Once the hidden sides are gone from the pixels the crop has to go from the markup too, or
    // the picture would be cut a second time.
    EXPECT_EQ(drawing.find("l=\"25000\""), std::string::npos) << drawing;
    PictureSize second = pictureSize(run.entry(mediaOf(run, "xl/media/image2")));
    // 2 inches at 150 pixels per inch are 300; one pixel either way is allowed for rounding.
    EXPECT_LE(second.width, 301);
    EXPECT_GE(second.width, 299);
}

// Converting image1.png would give image1.jpeg, but another picture already has that name. The
// converted one has to move on to image2.jpeg without overwriting its neighbour.
TEST(XLSX, ConvertedPictureTakesTheNextFreeNameWhenItsOwnIsTaken)
{
    WorkbookRun run(drawingWorkbook(
        anchoredPic(2, "rId1", 0, 0, 2, 1.5) + anchoredPic(3, "rId2", 2, 0, 1, 1),
        imageRel("rId1", "../media/image1.png") + imageRel("rId2", "../media/image1.jpeg"),
        {{"xl/media/image1.png", photoPNG(1200, 900, 3)},
         {"xl/media/image1.jpeg", std::string("\xFF\xD8\xFF\xD9", 4) /* a JPEG with no picture: kept as it is */}}));
    // The size check of the entry is bypassed, so the names can be tested whatever the package
    // weighs.
    run.stream();
    EXPECT_TRUE(run.has("xl/media/image1.jpeg"));
    EXPECT_FALSE(run.has("xl/media/image1.png"));
    EXPECT_TRUE(run.has("xl/media/image2.jpeg"));
    const std::string rels = run.entry("xl/drawings/_rels/drawing1.xml.rels");
    // Both targets are looked for, since a rename applied to the wrong relationship would still
    // leave the right entries in the package.
    EXPECT_NE(rels.find("Target=\"../media/image2.jpeg\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("Target=\"../media/image1.jpeg\""), std::string::npos) << rels;
}

// One media entry shown by the drawings of two sheets gets one new name, and both
// drawings' relationships name it.
TEST(XLSX, SharedPictureOfTwoDrawingsIsRenamedOnce)
{
    // Relationship ids are local to their part, so both drawings can use rId7 and both sheets
    // rIdD. What the drawings have in common is the media path behind the id.
    std::vector<ZipFixtureEntry> extra;
    std::vector<SheetFixture> sheets;
    for (const char* n : {"1", "2"}) {
        std::string drawing = std::string("xl/drawings/drawing") + n + ".xml";
        extra.push_back({drawing, drawingPart(anchoredPic(2, "rId7", 0, 0, 2, 1.5))});
        extra.push_back({std::string("xl/drawings/_rels/drawing") + n + ".xml.rels",
                         relsPart(imageRel("rId7", "../media/image1.png"))});
        sheets.push_back({std::string("Sheet") + n, sheetPart("<drawing r:id=\"rIdD\"/>"),
                          rel("rIdD", "drawing", std::string("../drawings/drawing") + n + ".xml")});
    }
    extra.push_back({"xl/media/image1.png", photoPNG(1200, 900, 11)});
    WorkbookRun run(workbookPackage(sheets, extra, "",
                                    drawingContentType("xl/drawings/drawing1.xml") +
                                        drawingContentType("xl/drawings/drawing2.xml")));
    // If each drawing triggered its own conversion, the second would find the PNG gone or the JPEG
    // name taken.
    run.stream();
    ASSERT_TRUE(run.has("xl/media/image1.jpeg"));
    EXPECT_FALSE(run.has("xl/media/image1.png"));
    for (const char* rels : {"xl/drawings/_rels/drawing1.xml.rels", "xl/drawings/_rels/drawing2.xml.rels"})
        EXPECT_NE(run.entry(rels).find("Target=\"../media/image1.jpeg\""), std::string::npos) << run.entry(rels);
}

// A picture that a part without readers shows too (here a chart) is neither cut nor
// made smaller in size; it may still be recompressed.
TEST(XLSX, MediaShownByUnreadPartsKeepsItsCropAndSize)
{
    // Seen from the drawing alone, the picture could lose a quarter of its width and shrink to the
    // 150 pixels that 1 inch needs. The chart's relationship to the same entry has to prevent
    // both.
    std::vector<ZipFixtureEntry> entries = drawingWorkbook(
        anchoredPic(2, "rId1", 0, 0, 1, 0.75, "<a:srcRect l=\"25000\"/>"), imageRel("rId1", "../media/image1.png"),
        {{"xl/media/image1.png", photoPNG(1600, 1200, 4)},
         {"xl/charts/chart1.xml", "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/>"},
         {"xl/charts/_rels/chart1.xml.rels", relsPart(imageRel("rId1", "../media/image1.png"))}});
    WorkbookRun run(entries);
    run.stream();
    EXPECT_NE(run.entry("xl/drawings/drawing1.xml").find("l=\"25000\""), std::string::npos);
    // All 1600 pixels have to be there, though the name may have changed, hence the lookup through
    // mediaOf.
    EXPECT_EQ(pictureSize(run.entry(mediaOf(run, "xl/media/image1"))).width, 1600);
    const std::string chartRels = run.entry("xl/charts/_rels/chart1.xml.rels");
    // The chart part itself is not read, but its relationships still have to follow a rename or
    // the chart would lose its picture.
    EXPECT_NE(chartRels.find(mediaOf(run, "xl/media/image1").substr(9)), std::string::npos) << chartRels;
}

// A workbook with image1.png shown inside cell B3 through rich value parts and image2.png shown by
// a drawing with its left quarter cropped. A formula, if given, is written into the drawing
// picture and names a cell; an empty one leaves it out. Both pictures use rId1, each in the
// relationships of its own part.
std::vector<ZipFixtureEntry> cellAndDrawingWorkbook(const std::string& formula)
{
    std::vector<ZipFixtureEntry> extra = richValueParts({"rId1"}, {"../media/image1.png"});
    extra.push_back(
        {"xl/drawings/drawing1.xml", drawingPart(anchoredPic(2, "rId1", 0, 0, 3, 2.25, "<a:srcRect l=\"25000\"/>",
                                                             formula.empty() ? "" : imageFormula(formula)))});
    extra.push_back({"xl/drawings/_rels/drawing1.xml.rels", relsPart(imageRel("rId1", "../media/image2.png"))});
    extra.push_back({"xl/media/image1.png", photoPNG(900, 600, 5)});
    extra.push_back({"xl/media/image2.png", photoPNG(1600, 1200, 6)});
    // The vm attribute ties the cell to its rich value. The cell has to stay B3, because the
    // pairing test names it in its formula.
    const std::string cells = "<row r=\"3\"><c r=\"B3\" vm=\"1\"/></row>";
    return workbookPackage({{"Sheet1", sheetPart("<drawing r:id=\"rIdD\"/>", "", cells),
                             rel("rIdD", "drawing", "../drawings/drawing1.xml")}},
                           extra, richValueWorkbookRels(), drawingContentType("xl/drawings/drawing1.xml"));
}

// The two workbooks differ in the formula alone, so a crop that survives in the second must come
// from the pairing.
TEST(XLSX, InCellPictureIsPairedWithTheDrawingPictureThatNamesItsCell)
{
    // Without the pairing the drawing picture is cut to what it shows.
    WorkbookRun alone(cellAndDrawingWorkbook(""));
    alone.stream();
    EXPECT_EQ(alone.entry("xl/drawings/drawing1.xml").find("srcRect l="), std::string::npos);
    // Paired, it keeps its crop.
    WorkbookRun paired(cellAndDrawingWorkbook("Sheet1!$B$3"));
    XLSX& stream = paired.stream();
    // Fatal, because the next line reads the first element. Two entries are expected, one for the
    // cell and one for the drawing, with the cell's first.
    ASSERT_EQ(stream.PicInfos().size(), 2u);
    EXPECT_EQ(stream.PicInfos()[0].m_type, eInsertedCellPic);
    EXPECT_NE(paired.entry("xl/drawings/drawing1.xml").find("l=\"25000\""), std::string::npos);
    // The in-cell picture was made smaller through its rich value relationships.
    std::string media = mediaOf(paired, "xl/media/image1");
    ASSERT_FALSE(media.empty());
    // The cell has no picture markup of its own; its media is reached through this relationships
    // part, which therefore has to name the new file.
    EXPECT_NE(paired.entry("xl/richData/_rels/richValueRel.xml.rels").find(media.substr(9)), std::string::npos);
}

// A sheet with one embedded object. Shape number 1025 joins the sheet's object element to the VML
// shape "_x0000_s1025", rId1 leads to the object's data and rIdP1 to its preview picture. The data
// is plain filler, so these tests rely on the progId and the wiring, not on the object's content.
std::vector<ZipFixtureEntry> objectWorkbook(const std::string& progId)
{
    const std::string objects = "<oleObjects>" + oleObjectElement("rId1", 1025, progId) + "</oleObjects>";
    // In VML the suffix f means 65536ths, so a cropleft of 6554f hides about a tenth of the
    // preview's left side.
    return workbookPackage(
        {{"Sheet1", sheetPart("<legacyDrawing r:id=\"rIdV\"/>" + objects),
          rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
              rel("rId1", "oleObject", "../embeddings/oleObject1.bin")}},
        {{"xl/drawings/vmlDrawing1.vml",
          vmlDrawingPart(vmlObjectShape("_x0000_s1025", "rIdP1", 72, 72, " cropleft=\"6554f\""))},
         {"xl/drawings/_rels/vmlDrawing1.vml.rels", relsPart(imageRel("rIdP1", "../media/image1.png"))},
         {"xl/media/image1.png", photoPNG(1600, 1200, 7)},
         {"xl/embeddings/oleObject1.bin", std::string(4000, 'o')}});
}

TEST(XLSX, ObjectsStayObjectsEvenWhenFlatteningIsAsked)
{
    WorkbookRun run(objectWorkbook("Paint.Picture"));
    // Set before run(), which hands the settings to the engine by reference.
    run.settings.values().flattenEmbeddedObjects = true;
    EngineResult result = run.run();
    ASSERT_EQ(result.state, State::STATE_DONE) << result.error << " " << result.detail;
    // Flattening would drop the object's data and report it here, so the flag has to stay false.
    EXPECT_FALSE(result.hiddenContentRemoved);
    EXPECT_TRUE(run.has("xl/embeddings/oleObject1.bin"));
    EXPECT_NE(run.entry("xl/worksheets/sheet1.xml").find("oleObject"), std::string::npos);
    // The preview got smaller but keeps its crop, since previews are never cut.
    std::string media = mediaOf(run, "xl/media/image1");
    ASSERT_FALSE(media.empty());
    // Just an upper bound: the preview must have fewer than its original 1600 pixels across.
    EXPECT_LT(pictureSize(run.entry(media)).width, 1600);
    const std::string vml = run.entry("xl/drawings/vmlDrawing1.vml");
    EXPECT_NE(vml.find("cropleft=\"6554f\""), std::string::npos) << vml;
    EXPECT_NE(run.entry("xl/drawings/_rels/vmlDrawing1.vml.rels").find(media.substr(9)), std::string::npos);

    // The tagged output is skipped the second time, with flattening asked for or not (the tag
    // records it as off, since workbooks are never flattened); stronger settings run again.
    struct Again {
        const char* name;
        bool flatten;
        int quality;
        bool skipped;
    } rows[] = {
        {"flattening asked", true, 7, true}, {"flattening off", false, 7, true}, {"lower quality", true, 5, false}};
    for (const Again& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy for each row, so one row's values cannot leak into the next or into the first
        // run's settings.
        TestSettings settings = run.settings;
        settings.values().flattenEmbeddedObjects = row.flatten;
        settings.values().jpegQuality = row.quality;
        const std::string again = run.dir.file("again.xlsx");
        // The first run's output is the input now, as the tag is stored in that file.
        EngineResult second = runEngine(run.output(), again, settings);
        if (row.skipped) {
            EXPECT_EQ(second.state, State::STATE_FAILED);
            EXPECT_EQ(second.error, sldcengine::ERROR_ALREADY_OPTIMIZED);
        } else {
            // Whether a further pass can still shrink the file is left open; what counts is that
            // the tag does not stop it.
            EXPECT_NE(second.error, sldcengine::ERROR_ALREADY_OPTIMIZED);
        }
        // Clears the way for the next row, which writes to the same path. For a skipped row there
        // may be nothing to remove, and the result is ignored.
        std::remove(again.c_str());
    }
}

// The same workbook as in the previous test apart from the progId, so the progId alone has to keep
// the preview from being changed.
TEST(XLSX, AcrobatPreviewsAreLeftAlone)
{
    WorkbookRun run(objectWorkbook("AcroExch.Document.DC"));
    const std::string original = readZipEntry(run.input(), "xl/media/image1.png");
    run.stream();
    // Compares the unpacked bytes, so even recompression at full size would fail here.
    EXPECT_EQ(run.entry("xl/media/image1.png"), original);
}

TEST(XLSX, EmbeddedPresentationIsOptimisedAsItsOwnPackage)
{
    // The deck is built as a real package on disk and read back as bytes, to become a single entry
    // of the workbook.
    ScratchDir scratch;
    buildZip(scratch.file("deck.pptx"), presentationPackage({{slidePart(picShape(2, "rId2", 1, 1, 2, 1.5)),
                                                              rel("rId2", "image", "../media/image1.png")}},
                                                            {{"ppt/media/image1.png", photoPNG(1200, 900, 10)}}));
    const std::string deck = readFile(scratch.file("deck.pptx"));
    const std::string objects = "<oleObjects>" + oleObjectElement("rId1", 1025, "PowerPoint.Show.12") + "</oleObjects>";
    // The deck is stored without compression, so its size inside the workbook is its own size and
    // any gain comes from optimising it.
    WorkbookRun run(workbookPackage(
        {{"Sheet1", sheetPart("<legacyDrawing r:id=\"rIdV\"/>" + objects),
          rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
              rel("rId1", "package", "../embeddings/Microsoft_PowerPoint_Presentation1.pptx")}},
        {{"xl/drawings/vmlDrawing1.vml", vmlDrawingPart(vmlObjectShape("_x0000_s1025", "rIdP1", 72, 72))},
         {"xl/drawings/_rels/vmlDrawing1.vml.rels", relsPart(imageRel("rIdP1", "../media/image1.emf"))},
         {"xl/media/image1.emf", std::string(2000, 'e')},
         {"xl/embeddings/Microsoft_PowerPoint_Presentation1.pptx", deck, kStored}}));
    EngineResult result = run.run();
    ASSERT_EQ(result.state, State::STATE_DONE) << result.error << " " << result.detail;
    const std::string nested = run.entry("xl/embeddings/Microsoft_PowerPoint_Presentation1.pptx");
    // Less than half the bytes may remain; the deck is mostly one photo of 1200 by 900 pixels
    // shown 2 inches wide.
    EXPECT_LT(nested.size() * 2, deck.size());
    // The zip helpers take paths, so the nested package is written out before it can be checked as
    // an archive.
    writeFile(run.dir.file("nested.pptx"), nested);
    EXPECT_TRUE(zipTests(run.dir.file("nested.pptx")));
    EXPECT_TRUE(hasEntry(run.dir.file("nested.pptx"), "ppt/media/image1.jpeg") ||
                hasEntry(run.dir.file("nested.pptx"), "ppt/media/image1.png"));
    // The object's preview in a format the engine does not read stays as it was.
    EXPECT_EQ(run.entry("xl/media/image1.emf"), std::string(2000, 'e'));
}

TEST(XLSX, MostlyXmlWorkbooksAreCopiedByteForByte)
{
    // Stored entries: compressed sizes are the sizes. 9000 of 10000 bytes of markup is
    // exactly 90 %, which is optimised; 9001 is more and copied.
    auto workbook = [](size_t markup, const std::string& markupName) {
        // The base parts count as markup too. The padding makes up the difference to the wanted
        // amount, and the media entry fills up to 10000 bytes. For 9001 that gives 999 bytes of
        // media. The wanted markup must be at least the size of the base parts, as the unsigned
        // subtraction would wrap otherwise.
        std::vector<ZipFixtureEntry> entries = workbookPackage({{"Sheet1", sheetPart("")}});
        size_t used = 0;
        for (ZipFixtureEntry& entry : entries) {
            entry.method = kStored;
            used += entry.bytes.size();
        }
        entries.push_back({markupName, std::string(markup - used, ' '), kStored});
        entries.push_back({"xl/media/unused.bin", std::string(10000 - markup, 'm'), kStored});
        return entries;
    };
    // With the upper-case name the padding drops out of the markup count, leaving just the base
    // parts, so the same 9001 bytes stay below the limit.
    struct Case {
        const char* name;
        size_t markup;
        std::string markupName;
        bool copied;
    } cases[] = {
        {"exactly 90 %", 9000, "xl/padding.xml", false},
        {"above 90 %", 9001, "xl/padding.xml", true},
        {"VML counts", 9001, "xl/drawings/padding.vml", true},
        {"upper-case XML does not count", 9001, "xl/padding.XML", false},
    };
    for (const Case& c : cases) {
        WorkbookRun run(workbook(c.markup, c.markupName));
        XLSX& stream = run.stream();
        EXPECT_EQ(stream.IsMostlyXml(), c.copied) << c.name;
        // A copy has to match the whole file, including entry order and zip headers; an optimised
        // package is merely required to be a valid archive.
        if (c.copied)
            EXPECT_EQ(readFile(run.output()), readFile(run.input())) << c.name;
        else
            EXPECT_TRUE(zipTests(run.output())) << c.name;
    }
    // Through the entry a plain copy is no smaller: the file ends as not reduced.
    WorkbookRun run(workbook(9500, "xl/padding.xml"));
    EngineResult result = run.run();
    EXPECT_EQ(result.state, State::STATE_FAILED);
    EXPECT_EQ(result.error, kNotReduced);
    EXPECT_FALSE(fileExists(run.output()));
}

TEST(XLSX, BrokenWorkbooksFailWithoutOutput)
{
    // A picture nobody shows keeps the packages from being mostly markup.
    const ZipFixtureEntry filler{"xl/media/unused.png", photoPNG(300, 200, 9)};
    std::vector<ZipFixtureEntry> noWorkbook = workbookPackage({{"Sheet1", sheetPart("")}}, {filler});
    // The position depends on the entry order of workbookPackage: the third entry is the workbook
    // part, and below the sixth is the worksheet.
    noWorkbook.erase(noWorkbook.begin() + 2);
    std::vector<ZipFixtureEntry> danglingSheet = workbookPackage({{"Sheet1", sheetPart("")}}, {filler});
    danglingSheet.erase(danglingSheet.begin() + 5);
    // The anchor is opened and not closed, so the drawing is not well-formed XML.
    std::vector<ZipFixtureEntry> badPart = drawingWorkbook("<xdr:oneCellAnchor>", "", {filler});
    std::vector<ZipFixtureEntry> badRichValue = cellAndDrawingWorkbook("");
    // The part stays well-formed here; 1.5 fails later, when the value is read as an index.
    for (ZipFixtureEntry& entry : badRichValue)
        if (entry.name == "xl/richData/rdrichvalue.xml")
            entry.bytes = "<rvData xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\">"
                          "<rv s=\"0\"><v>1.5</v></rv></rvData>";
    struct Case {
        const char* name;
        std::vector<ZipFixtureEntry> entries;
        int error;
    } cases[] = {
        // Without its workbook part the package is no spreadsheet to the detection.
        {"no workbook part", noWorkbook, kNotSupported},
        {"no worksheet part", danglingSheet, kFailed},
        {"drawing that does not parse", badPart, kFailed},
        {"rich value that is no integer", badRichValue, kFailed},
    };
    for (const Case& c : cases) {
        // Each case has its own directory, so an output found below can come from this run alone.
        WorkbookRun run(c.entries);
        EngineResult result = run.run();
        EXPECT_EQ(result.state, State::STATE_FAILED) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_FALSE(fileExists(run.output())) << c.name;
    }
}

} // namespace
