/*
 * Builds small presentation packages, sends them through PPTX's Read, Optimize and Write, and
 * checks the entries of the written zip. PackageRun holds one such run with its folder, settings
 * and stream; tests that look between the steps, or expect one to fail, drive a PPTX of their own.
 * Expected picture sizes on slides are displayed inches times 96. A rewritten picture may change
 * from PNG to JPEG, so many checks first find out which entry exists. The optimisers for nested
 * Word and Excel packages are registered statically, so a test that changes them has to put them
 * back.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineRun.h"
#include "PresentationFixtures.h"
#include "ScopedEnvironment.h"
#include "WorkbookFixtures.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "WordFixtures.h"
#include "base/Exception.h"
#include "ooxml/powerpoint/PPTX.h"
#include "ooxml/powerpoint/PPTXFactory.h"
#include "ooxml/excel/XLSX.h"
#include "ooxml/word/DOCX.h"

using namespace sldctest;

namespace {

// Members are destroyed in reverse order, so stream, declared last, goes first, while the
// settings, progress and map it was given are still alive. Keep anything the stream points to
// declared above it.
struct PackageRun {
    explicit PackageRun(const std::vector<ZipFixtureEntry>& entries) { buildZip(input(), entries); }
    std::string input() const { return dir.file("in.pptx"); }
    std::string output() const { return dir.file("out.pptx"); }
    // Reads from the written package, so it is of use only after optimize() has returned.
    std::string entry(const std::string& name) const { return readZipEntry(output(), name); }

    // Read, optimise and write; answers the stream for its flags.
    PPTX& optimize()
    {
        // All three families share one settings object, so a nested document is optimised under
        // the values the test chose. The map holds pointers, so values changed after the run was
        // constructed still count.
        map = {{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
        stream.reset(new PPTX(wide(input()), wide(output()), ISettings::PowerPoint, map, &progress, false));
        stream->Read();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value, which a
        // function answering a reference cannot do. A false answer is recorded as a failure and
        // Write runs all the same.
        EXPECT_TRUE(stream->Optimize(&settings, &progress));
        stream->Write();
        return *stream;
    }

    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    RecordingProgress progress;
    SettingsMap map;
    std::unique_ptr<PPTX> stream;
};

} // namespace

// The resolution is the screen's pixels divided by the slide's inches, with 914400 units to the
// inch; the smaller of the two sides counts and is rounded. A slide of 9144000 by 6858000 is 10 by
// 7.5 inches: 1024 by 768 gives 102.4 on both sides, so 102, while 1920 by 1080 gives 192 and 144,
// so 144.
TEST(PPTX, DotsPerInchFromSlideAndScreen)
{
    // The slide 12191695 units wide is a hair under 13.333 inches, so its width gives barely more
    // than 144 and must not end up as 145. The slide of 8 by 2 inches gives 1004 / 8 = 125.5
    // across and 1000 / 2 = 500 down, so the width decides.
    struct Case {
        const char* size;
        int width, height;
        long expected;
    } cases[] = {
        {"<p:sldSz cx=\"9144000\" cy=\"6858000\"/>", 1024, 768, 102},
        {"<p:sldSz cx=\"9144000\" cy=\"6858000\"/>", 1920, 1080, 144},
        {"<p:sldSz cx=\"12191695\" cy=\"6858000\"/>", 1920, 1080, 144},
        // 1000 / 8 = 125.5 rounds up; the width limits a slide wider than the screen.
        {"<p:sldSz cx=\"7315200\" cy=\"1828800\"/>", 1004, 1000, 126},
        // A screen without size leaves the profile's resolution in charge.
        {"<p:sldSz cx=\"9144000\" cy=\"6858000\"/>", 0, 768, 0},
    };
    for (const Case& c : cases) {
        PackageRun run(presentationPackage({{slidePart(""), ""}}, {}, c.size));
        run.settings.values().targetWidth = c.width;
        run.settings.values().targetHeight = c.height;
        run.map = {{ISettings::PowerPoint, &run.settings}};
        PPTX stream(wide(run.input()), wide(run.output()), ISettings::PowerPoint, run.map, &run.progress, false);
        // The slide size is stored in the package, so the question is asked after Read; Optimize
        // and Write are not needed for it.
        stream.Read();
        EXPECT_EQ(stream.DotsPerInch(), c.expected) << c.size << " " << c.width << "x" << c.height;
    }
}

TEST(PPTX, SlideSizeThatIsNotPositiveFailsTheFile)
{
    // Each size has one bad side, zero, negative or not a number, next to a valid one, so a single
    // bad side must be enough to fail the file.
    for (const char* size : {"<p:sldSz cx=\"0\" cy=\"6858000\"/>", "<p:sldSz cx=\"9144000\" cy=\"-5\"/>",
                             "<p:sldSz cx=\"abc\" cy=\"6858000\"/>"}) {
        PackageRun run(
            presentationPackage({{slidePart(picShape(2, "rId2", 1, 1, 4, 3)), imageRel("rId2", "../media/image1.png")}},
                                {{"ppt/media/image1.png", photoPNG(64, 48)}}, size));
        TestSettings settings = settingsAt150DpiKeepingObjects();
        SettingsMap map{{ISettings::PowerPoint, &settings}};
        PPTX stream(wide(run.input()), wide(run.output()), ISettings::PowerPoint, map, &run.progress, false);
        EXPECT_THROW(stream.Read(), Exception) << size;
        // The failed Read leaves no usable size behind. Asking afterwards throws too, unlike a
        // screen without size, which answers 0.
        EXPECT_THROW(stream.DotsPerInch(), Exception) << size;
    }
    // A map without the presentation's settings cannot make the stream.
    PackageRun run(presentationPackage({{slidePart(""), ""}}, {}));
    SettingsMap empty;
    // The constructor itself throws, before any Read. std::out_of_range is what at() of the
    // standard containers throws for a missing key, and it is expected here instead of the
    // Exception used for bad files.
    EXPECT_THROW(PPTX(wide(run.input()), wide(run.output()), ISettings::PowerPoint, empty, &run.progress, false),
                 std::out_of_range);
}

// Each case shows one large picture in one way; the written picture may be no larger
// than its displayed size at 96 pixels per inch (a 10 by 7.5 inch slide on 1280 by 720).
TEST(PPTX, PicturesShrinkToTheirLargestDisplayedSize)
{
    const std::string picRel = imageRel("rId2", "../media/image1.png");
    // The group's outer size is 2 by 1.5 inches and its child space 4 by 3, so whatever is inside
    // is shown at half its own size. The 4 by 3 inch picture is displayed at 2 by 1.5 inches,
    // which is 192 by 144 pixels.
    const std::string groupOpen =
        "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
        "<a:xfrm><a:off x=\"914400\" y=\"914400\"/><a:ext cx=\"1828800\" cy=\"1371600\"/>"
        "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"3657600\" cy=\"2743200\"/></a:xfrm></p:grpSpPr>";
    // The picture on the slide has an empty spPr and so no size of its own. Its placeholder, type
    // pic and idx 13, is matched to this one on the layout, whose 3 by 2.25 inches give 288 by 216
    // pixels.
    const std::string layoutWithPlaceholder = pmlPart(
        "sldLayout",
        "<p:cSld>" +
            shapeTree(
                "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"ph\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"pic\" idx=\"13\"/>"
                "</p:nvPr></p:nvSpPr><p:spPr>" +
                xfrmOf(1, 1, 3, 2.25) + "</p:spPr></p:sp>") +
            "</p:cSld>");
    // The limits are displayed inches times 96. A picture shown twice counts with its larger
    // place, 5 by 3.75 inches and so 480 by 360, not with the 2 by 1.5 inch one, which would leave
    // the larger blurred. The background covers the whole slide, 10 by 7.5 inches and so 960 by
    // 720.
    struct Case {
        const char* what;
        std::string slide;
        std::string layout;
        int maxWidth, maxHeight;
    } cases[] = {
        {"plain, shown twice at different sizes",
         slidePart(picShape(2, "rId2", 0, 0, 5, 3.75) + picShape(3, "rId2", 6, 0, 2, 1.5)), "", 480, 360},
        {"inside a group that halves it", slidePart(groupOpen + picShape(2, "rId2", 0, 0, 4, 3) + "</p:grpSp>"), "",
         192, 144},
        {"placed by its layout placeholder",
         slidePart("<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"p\"/><p:cNvPicPr/><p:nvPr><p:ph type=\"pic\" "
                   "idx=\"13\"/></p:nvPr>"
                   "</p:nvPicPr><p:blipFill><a:blip "
                   "r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>"),
         layoutWithPlaceholder, 288, 216},
        {"slide background",
         slidePart(
             "", "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>"
                 "</p:bgPr></p:bg>"),
         "", 960, 720},
        {"shape fill",
         slidePart("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
                   xfrmOf(1, 1, 2, 1.5) +
                   "<a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom><a:blipFill><a:blip "
                   "r:embed=\"rId2\"/><a:stretch><a:fillRect/>"
                   "</a:stretch></a:blipFill></p:spPr></p:sp>"),
         "", 192, 144},
    };
    for (const Case& c : cases) {
        // At 1600 by 1200 the source is larger than the biggest limit, 960 by 720, and has the
        // same 4:3 shape as every place, so each case has to shrink it and none has to distort it.
        PackageRun run(presentationPackage({{c.slide, picRel}}, {{"ppt/media/image1.png", photoPNG(1600, 1200)}},
                                           "<p:sldSz cx=\"9144000\" cy=\"6858000\"/>", c.layout));
        run.optimize();
        std::string rels = run.entry("ppt/slides/_rels/slide1.xml.rels");
        std::string media =
            hasEntry(run.output(), "ppt/media/image1.jpeg") ? "ppt/media/image1.jpeg" : "ppt/media/image1.png";
        PictureSize size = pictureSize(run.entry(media));
        EXPECT_GT(size.width, 0) << c.what;
        EXPECT_LE(size.width, c.maxWidth) << c.what;
        EXPECT_LE(size.height, c.maxHeight) << c.what;
        // The lower bound catches a picture shrunk too far, for instance by a place that was
        // missed or a group scale applied twice. For a limit of 480 the width has to lie between
        // 432 and 480.
        EXPECT_GE(size.width, c.maxWidth * 9 / 10) << c.what;
        // substr(4) drops the leading "ppt/", so "ppt/media/image1.jpeg" is looked for as
        // "../media/image1.jpeg", the way a part in ppt/slides names it. A relationship still
        // holding the old extension would point to nothing.
        EXPECT_TRUE(containsText(rels, "Target=\"../" + media.substr(4) + "\"")) << c.what << rels;
    }
}

TEST(PPTX, SharedPictureIsRenamedOnceForEverySlide)
{
    const std::string rels = imageRel("rId2", "../media/image1.png");
    // One picture is shown by three slides through three separate relationship parts, at 5 by
    // 3.75, 3 by 2 and 1 by 1 inches. It must be converted once, under one new name, and each of
    // the three parts has to learn that name.
    PackageRun run(presentationPackage({{slidePart(picShape(2, "rId2", 0, 0, 5, 3.75)), rels},
                                        {slidePart(picShape(2, "rId2", 1, 1, 3, 2)), rels},
                                        {slidePart(picShape(2, "rId2", 2, 2, 1, 1)), rels}},
                                       {{"ppt/media/image1.png", photoPNG(1200, 900)},
                                        // Takes the name the picture would get.
                                        {"ppt/media/image1.jpeg", photoPNG(8, 8)}}));
    run.optimize();
    // The taken name is passed over for the next free picture number.
    ASSERT_TRUE(hasEntry(run.output(), "ppt/media/image2.jpeg"));
    EXPECT_FALSE(hasEntry(run.output(), "ppt/media/image1.png"));
    // The entry that already had the name is still the 8 pixel wide picture, so the new JPEG did
    // not overwrite it.
    EXPECT_EQ(pictureSize(run.entry("ppt/media/image1.jpeg")).width, 8);
    EXPECT_EQ(pictureSize(run.entry("ppt/media/image2.jpeg")).kind, "jpeg");
    for (int slide = 1; slide <= 3; ++slide)
        EXPECT_TRUE(containsText(run.entry("ppt/slides/_rels/slide" + std::to_string(slide) + ".xml.rels"),
                                 "Target=\"../media/image2.jpeg\""))
            << slide;
    // A part in the package needs a content type, so the extension of the renamed entry has to be
    // declared here.
    EXPECT_TRUE(containsText(run.entry("[Content_Types].xml"), "Extension=\"jpeg\""));
}

TEST(PPTX, CropIsAppliedToThePictureAndRemovedFromTheSlide)
{
    // srcRect counts in thousandths of a percent, so 25000 on the left and on the right cuts a
    // quarter off each side. Of 800 by 300 pixels 400 by 300 remain, which has the 4:3 shape of
    // the 4 by 3 inch place.
    PackageRun run(
        presentationPackage({{slidePart(picShape(2, "rId2", 0, 0, 4, 3, "<a:srcRect l=\"25000\" r=\"25000\"/>")),
                              imageRel("rId2", "../media/image1.png")}},
                            {{"ppt/media/image1.png", photoPNG(800, 300)}}));
    run.optimize();
    std::string slide = run.entry("ppt/slides/slide1.xml");
    // Once the pixels are cut away the crop has to leave the slide as well; otherwise it would be
    // applied a second time to the part that is left.
    EXPECT_FALSE(containsText(slide, "l=\"25000\"")) << slide;
    std::string media =
        hasEntry(run.output(), "ppt/media/image1.jpeg") ? "ppt/media/image1.jpeg" : "ppt/media/image1.png";
    PictureSize size = pictureSize(run.entry(media));
    // Half of the width was cut away; what is left is shrunk to 4 by 3 inches at 96 per inch.
    EXPECT_EQ(size.width, 384);
    EXPECT_EQ(size.height, 288);
}

TEST(PPTX, LayoutAndMasterPicturesFollowTheSetting)
{
    // The layout shows the same media entry as the slide. The entry can therefore not be rewritten
    // for the slide alone: with the setting off, the layout's use protects it for both.
    const std::string layout =
        pmlPart("sldLayout", "<p:cSld>" + shapeTree(picShape(5, "rId2", 0, 0, 1, 1)) + "</p:cSld>");
    for (bool allowMasters : {false, true}) {
        std::vector<ZipFixtureEntry> extra{{"ppt/media/image1.png", photoPNG(900, 600)}};
        auto entries =
            presentationPackage({{slidePart(picShape(2, "rId2", 0, 0, 4, 3)), imageRel("rId2", "../media/image1.png")}},
                                extra, "<p:sldSz cx=\"9144000\" cy=\"6858000\"/>", layout);
        // The layout's relationships are replaced as a whole, so the link to its master has to be
        // written again next to the new picture relationship.
        for (ZipFixtureEntry& e : entries)
            if (e.name == "ppt/slideLayouts/_rels/slideLayout1.xml.rels")
                e.bytes = relsPart(rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml") +
                                   imageRel("rId2", "../media/image1.png"));
        PackageRun run(entries);
        run.settings.values().allowPowerPointSlideMasters = allowMasters;
        run.optimize();
        // With masters allowed the photo is converted and its PNG name disappears; without, the
        // name stays.
        EXPECT_EQ(hasEntry(run.output(), "ppt/media/image1.png"), !allowMasters) << allowMasters;
        if (!allowMasters) {
            // The check is on bytes and not on size, so even a recompression without loss would
            // fail it. It relies on photoPNG giving the same bytes for the same arguments.
            EXPECT_EQ(run.entry("ppt/media/image1.png"), photoPNG(900, 600));
        }
    }
}

// A picture that a part shows in a way no reader registers keeps its size and its crop.
TEST(PPTX, PicturesShownWhereNoReaderLooksAreNotCutOrShrunk)
{
    // The crop takes 10 percent off the left. Applied to the 1000 pixel wide photo it would leave
    // 900, so both the width and the srcRect show whether the picture was cut.
    const std::string pic = picShape(2, "rId2", 0, 0, 2, 1.5, "<a:srcRect l=\"10000\"/>");
    // The cell fill reaches the same media entry through a second relationship, rId3, and shows it
    // without a crop. Cutting or shrinking the entry for the picture shape would change what the
    // cell shows.
    const std::string tableCell =
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" "
        "name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
        "<p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></p:xfrm><a:graphic>"
        "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblGrid><a:gridCol "
        "w=\"914400\"/>"
        "</a:tblGrid><a:tr h=\"914400\"><a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody><a:tcPr><a:blipFill><a:blip "
        "r:embed=\"rId3\"/>"
        "<a:stretch><a:fillRect/></a:stretch></a:blipFill></a:tcPr></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></"
        "p:graphicFrame>";
    struct Case {
        const char* what;
        std::string slide;
        std::string slideRels;
        std::vector<ZipFixtureEntry> extra;
        bool kept;
    } cases[] = {
        {"only the picture", slidePart(pic), imageRel("rId2", "../media/image1.png"), {}, false},
        {"also a table-cell fill of the same slide",
         slidePart(pic + tableCell),
         imageRel("rId2", "../media/image1.png") + imageRel("rId3", "../media/image1.png"),
         {},
         true},
        {"also in a theme",
         slidePart(pic),
         imageRel("rId2", "../media/image1.png"),
         {{"ppt/theme/theme1.xml",
           std::string("<a:theme xmlns:a=\"") + kDmlNs + "\" xmlns:r=\"" + kRNs +
               "\"><a:themeElements><a:fmtScheme><a:bgFillStyleLst><a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill>"
               "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>"},
          {"ppt/theme/_rels/theme1.xml.rels", relsPart(imageRel("rId1", "../media/image1.png"))}},
         true},
    };
    for (const Case& c : cases) {
        std::vector<ZipFixtureEntry> extra = c.extra;
        // The photo joins the case's own entries because the loop at the end walks this list to
        // find the relationship parts that have to follow a rename.
        extra.push_back({"ppt/media/image1.png", photoPNG(1000, 750)});
        PackageRun run(presentationPackage({{c.slide, c.slideRels}}, extra));
        run.optimize();
        std::string media =
            hasEntry(run.output(), "ppt/media/image1.jpeg") ? "ppt/media/image1.jpeg" : "ppt/media/image1.png";
        PictureSize size = pictureSize(run.entry(media));
        std::string slide = run.entry("ppt/slides/slide1.xml");
        // Kept means that the pixels and the crop stay as they were; the format may still change,
        // which is why the entry was looked up under both names.
        if (c.kept) {
            EXPECT_EQ(size.width, 1000) << c.what;
            EXPECT_EQ(size.height, 750) << c.what;
            EXPECT_TRUE(containsText(slide, "l=\"10000\"")) << c.what;
        } else {
            // The place is 2 inches wide, and 2 times 96 is 192.
            EXPECT_LE(size.width, 192) << c.what;
            EXPECT_FALSE(containsText(slide, "l=\"10000\"")) << c.what;
        }
        // Every reference follows a renamed entry, also those no reader registered.
        if (media != "ppt/media/image1.png") {
            // The theme case is the one that brings a .rels entry along, so this is where a
            // reference from outside the slides is checked.
            for (const ZipFixtureEntry& e : extra) {
                if (containsText(e.name, ".rels")) {
                    EXPECT_TRUE(containsText(run.entry(e.name), "image1.jpeg")) << c.what;
                }
            }
        }
    }
}

TEST(PPTX, FlatteningTurnsObjectsIntoPictures)
{
    // Both embedded objects can be flattened here, so nothing needs the drawing any more and it
    // has to go together with them. The test below covers the mixed case.
    PackageRun run(legacyObjects("Paint.Picture"));
    run.settings.values().flattenEmbeddedObjects = true;
    PPTX& stream = run.optimize();
    EXPECT_TRUE(stream.HiddenContentRemoved());

    std::string slide = run.entry("ppt/slides/slide1.xml");
    EXPECT_FALSE(containsText(slide, "graphicFrame")) << slide;
    // The new pictures refer to rId3 and rId4, and the relationships checked below lead to the
    // previews, no longer to objects.
    EXPECT_TRUE(containsText(slide, "r:embed=\"rId3\"")) << slide;
    EXPECT_TRUE(containsText(slide, "r:embed=\"rId4\"")) << slide;
    // Each picture takes its frame's place.
    EXPECT_LT(slide.find("Object 4"), slide.find("Object 5"));

    std::string rels = run.entry("ppt/slides/_rels/slide1.xml.rels");
    // The previews are named from the slide's own folder.
    EXPECT_TRUE(containsText(rels, "Target=\"../media/image2.")) << rels;
    EXPECT_TRUE(containsText(rels, "Target=\"../media/image3.")) << rels;
    EXPECT_FALSE(containsText(rels, "oleObject")) << rels;
    EXPECT_FALSE(containsText(rels, "vmlDrawing")) << rels;
    for (const char* gone : {"ppt/embeddings/oleObject1.bin", "ppt/embeddings/oleObject2.bin", kVmlDrawing,
                             "ppt/drawings/vml/_rels/vmlDrawing1.vml.rels"})
        EXPECT_FALSE(hasEntry(run.output(), gone)) << gone;
    // The previews are shrunk to 4 by 3 inches at 96 per inch and stay pictures.
    for (const char* name : {"image2", "image3"}) {
        std::string media = std::string("ppt/media/") + name;
        media += hasEntry(run.output(), media + ".png") ? ".png" : ".jpeg";
        PictureSize size = pictureSize(run.entry(media));
        // The place is 4 inches wide, so 384 pixels is the limit, and more than 300 must remain so
        // that a preview shrunk too far is noticed.
        EXPECT_LE(size.width, 384) << name;
        EXPECT_GT(size.width, 300) << name;
        // kind is read from the picture's bytes, so this ties the extension in the relationship to
        // the format really written.
        EXPECT_TRUE(containsText(rels, "../media/" + std::string(name) + "." + size.kind)) << rels;
    }
}

// Flattening is decided object by object. In the last two cases the first object is turned into a
// picture while the second stays, so slide, drawing and relationships have to lose one object and
// keep the other intact.
TEST(PPTX, ObjectsStayObjectsWhenFlatteningIsOffOrNotPossible)
{
    struct Case {
        const char* what;
        bool flatten;
        std::string secondProgId;
        bool secondFlattened;
    } cases[] = {
        {"flattening off", false, "Paint.Picture", false},
        {"a package object stays", true, "Package", false},
        {"a layout object stays", true, "TCLayout.ActiveDocument.1", false},
    };
    for (const Case& c : cases) {
        PackageRun run(legacyObjects(c.secondProgId));
        run.settings.values().flattenEmbeddedObjects = c.flatten;
        run.optimize();
        std::string slide = run.entry("ppt/slides/slide1.xml");
        EXPECT_TRUE(containsText(slide, "progId=\"" + c.secondProgId + "\"")) << c.what;
        EXPECT_TRUE(hasEntry(run.output(), "ppt/embeddings/oleObject2.bin")) << c.what;
        EXPECT_TRUE(hasEntry(run.output(), kVmlDrawing)) << c.what;
        // The first object is there exactly when flattening is off; its progId is the same in all
        // three cases.
        EXPECT_EQ(hasEntry(run.output(), "ppt/embeddings/oleObject1.bin"), !c.flatten) << c.what;
        // The drawing stays as long as one object needs it, but without the shape of a flattened
        // one: _x0000_s1025 goes with the first object and _x0000_s1026 stays with the second.
        std::string drawing = run.entry(kVmlDrawing);
        EXPECT_TRUE(containsText(drawing, "_x0000_s1026")) << c.what;
        EXPECT_EQ(containsText(drawing, "_x0000_s1025"), !c.flatten) << c.what;
        // The kept preview is still replaced by a smaller picture, named in the drawing.
        std::string drawingRels = run.entry("ppt/drawings/vml/_rels/vmlDrawing1.vml.rels");
        std::string media =
            hasEntry(run.output(), "ppt/media/image3.png") ? "ppt/media/image3.png" : "ppt/media/image3.jpeg";
        EXPECT_LE(pictureSize(run.entry(media)).width, 384) << c.what;
        // The drawing lies in ppt/drawings/vml, so its target climbs two folders. The extension is
        // compared with the format of the bytes, as a preview converted to JPEG has to be named so
        // here too.
        EXPECT_TRUE(containsText(drawingRels, "../../media/image3." + pictureSize(run.entry(media)).kind)) << c.what;
        // The slide must keep its link to the drawing, or the remaining object would lose its
        // preview.
        EXPECT_TRUE(containsText(run.entry("ppt/slides/_rels/slide1.xml.rels"), "vmlDrawing")) << c.what;
    }
}

TEST(PPTX, PresentationInsidePresentationIsOptimisedToo)
{
    ScratchDir inner;
    // The inner photo is 1000 pixels wide and shown 2 inches wide, so there is plenty to save
    // inside the nested package.
    buildZip(inner.file("inner.pptx"), presentationPackage({{slidePart(picShape(2, "rId2", 0, 0, 2, 1.5)),
                                                             imageRel("rId2", "../media/image1.png")}},
                                                           {{"ppt/media/image1.png", photoPNG(1000, 750, 7)}}));
    std::string innerBytes = readFile(inner.file("inner.pptx"));
    PackageRun run(presentationPackage(
        {{slidePart(objectFrame(4, "_x0000_s1025", "rId3", "PowerPoint.Show.12")),
          rel("rId2", "vmlDrawing", "../drawings/vml/vmlDrawing1.vml") +
              rel("rId3", "package", "../embeddings/Presentation1.pptx")}},
        {{kVmlDrawing, vmlDrawing(vmlShape("_x0000_s1025", "rId1"))},
         {"ppt/drawings/vml/_rels/vmlDrawing1.vml.rels", relsPart(imageRel("rId1", "../../media/image2.png"))},
         {"ppt/embeddings/Presentation1.pptx", innerBytes, kStored},
         {"ppt/media/image2.png", photoPNG(400, 300, 2)}}));
    // Flattening is switched on to show that it passes this object by: the graphicFrame is still
    // on the slide at the end.
    run.settings.values().flattenEmbeddedObjects = true;
    run.optimize();
    // An Office package is never flattened; its own pictures are optimised.
    std::string nested = run.entry("ppt/embeddings/Presentation1.pptx");
    EXPECT_LT(nested.size(), innerBytes.size());
    // The zip helpers read from a path, so the nested package is written out as a file before its
    // entries can be looked at.
    writeFile(run.dir.file("nested.pptx"), nested);
    std::string media = hasEntry(run.dir.file("nested.pptx"), "ppt/media/image1.jpeg") ? "ppt/media/image1.jpeg"
                                                                                       : "ppt/media/image1.png";
    EXPECT_LE(pictureSize(readZipEntry(run.dir.file("nested.pptx"), media)).width, 192);
    EXPECT_TRUE(containsText(run.entry("ppt/slides/slide1.xml"), "graphicFrame"));
}

TEST(PPTX, FactoryMakesThePresentationOptimiser)
{
    PackageRun run(
        presentationPackage({{slidePart(picShape(2, "rId2", 0, 0, 2, 1.5)), imageRel("rId2", "../media/image1.png")}},
                            {{"ppt/media/image1.png", photoPNG(600, 450)}}));
    // The presentation's own entry in the map is enough here, as the package has no nested
    // documents.
    SettingsMap map{{ISettings::PowerPoint, &run.settings}};
    std::unique_ptr<sldcengine::IPackageOptimizer> optimizer =
        sldcengine::createPowerPointPackage(wide(run.input()), wide(run.output()), map, &run.progress);
    ASSERT_TRUE(optimizer);
    EXPECT_FALSE(optimizer->Encrypted());
    optimizer->Read();
    // The effort is asked for between Read and Optimize, when the pictures of the package are
    // known but not yet worked on.
    EXPECT_GT(optimizer->TotalEffort(), 0u);
    EXPECT_TRUE(optimizer->Optimize(&run.settings, &run.progress));
    optimizer->Write();
    EXPECT_FALSE(optimizer->HiddenContentRemoved());
    EXPECT_LT(readFile(run.output()).size(), readFile(run.input()).size());
}

TEST(PPTX, RelativeTargets)
{
    // The first path is a part and not a folder, so its last piece does not count. From
    // ppt/slides/slide1.xml to ppt/media/image1.png the folders share ppt: one step up, then
    // media/image1.png. With no folder in common, as for media/x.png, the path climbs out of both
    // ppt and slides.
    struct Case {
        sdstring from, to, expected;
    } cases[] = {
        {L"ppt/slides/slide1.xml", L"ppt/media/image1.png", L"../media/image1.png"},
        {L"ppt/slides/slide1.xml", L"ppt/slides/pic.png", L"pic.png"},
        {L"ppt/a/b/part.xml", L"ppt/media/x.emf", L"../../media/x.emf"},
        {L"ppt/slides/slide1.xml", L"media/x.png", L"../../media/x.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PPTX::RelativeTarget(c.from, c.to), c.expected) << c.to;
}

TEST(PPTX, NotesPicturesKeepTheirSize)
{
    // Slide and notes page each show a photo of 800 by 600 pixels from an entry of its own. The
    // notes show theirs 1 inch wide, so at 96 per inch it would drop to 96 pixels if notes were
    // treated like slides.
    auto entries = presentationPackage(
        {{slidePart(picShape(2, "rId2", 0, 0, 2, 1.5)),
          imageRel("rId2", "../media/image1.png") + rel("rId3", "notesSlide", "../notesSlides/notesSlide1.xml")}},
        {{"ppt/notesSlides/notesSlide1.xml",
          pmlPart("notes", "<p:cSld>" + shapeTree(picShape(2, "rId2", 0, 0, 1, 0.75)) + "</p:cSld>")},
         {"ppt/notesSlides/_rels/notesSlide1.xml.rels", relsPart(imageRel("rId2", "../media/image2.png"))},
         {"ppt/media/image1.png", photoPNG(800, 600, 1)},
         {"ppt/media/image2.png", photoPNG(800, 600, 2)}});
    PackageRun run(entries);
    run.optimize();
    auto sizeOf = [&](const std::string& stem) {
        std::string media = hasEntry(run.output(), stem + ".jpeg") ? stem + ".jpeg" : stem + ".png";
        return pictureSize(run.entry(media));
    };
    EXPECT_LE(sizeOf("ppt/media/image1").width, 192);
    // The full width is left although the picture is shown smaller than the one on the slide.
    EXPECT_EQ(sizeOf("ppt/media/image2").width, 800);
}

// The engine entry keeps an output only when it is at least 10,240 bytes smaller.
TEST(PPTX, EngineEntryKeepsOnlyOutputsThatShrankEnough)
{
    // The place of 4 by 3 inches needs 384 pixels across. The photo of 1200 has much to lose,
    // while the one of 60 is already below it and leaves nothing to gain, which ends as FAILED
    // with NOT_REDUCED.
    struct Case {
        const char* what;
        std::string picture;
        int state, error;
    } cases[] = {
        {"large picture", photoPNG(1200, 900), sldcengine::STATE_DONE, sldcengine::ERROR_NONE},
        {"picture already small", photoPNG(60, 45), sldcengine::STATE_FAILED, sldcengine::ERROR_NOT_REDUCED},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        buildZip(dir.file("in.pptx"), presentationPackage({{slidePart(picShape(2, "rId2", 0, 0, 4, 3)),
                                                            imageRel("rId2", "../media/image1.png")}},
                                                          {{"ppt/media/image1.png", c.picture}}));
        TestSettings settings = settingsAt150DpiKeepingObjects();
        EngineResult result = runEngine(dir.file("in.pptx"), dir.file("out.pptx"), settings);
        EXPECT_EQ(result.state, c.state) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        // A run that did not save enough must leave no file behind, so a caller can take the
        // output's presence as success.
        EXPECT_EQ(fileExists(dir.file("out.pptx")), c.state == sldcengine::STATE_DONE) << c.what;
    }
}

namespace {

// A Word document with one large picture, as the embedded package.
std::string wordPackageBytes(const ScratchDir& dir)
{
    namespace w = sldctest::word;
    // The photo is 1200 by 900 pixels for a place of 2 by 1.5, so the Word optimiser has something
    // to shrink when it is registered.
    buildZip(dir.file("inner.docx"), w::package(w::part("document", w::paragraph(w::inlinePicture(1, "rId2", 2, 1.5))),
                                                w::relationship("rId2", "image", "media/image1.png"),
                                                {{"word/media/image1.png", photoPNG(1200, 900, 6)}}));
    // The bytes are returned and not the path, since the package becomes an entry of another zip.
    return readFile(dir.file("inner.docx"));
}

// A workbook whose one drawing shows a photo far larger than its place.
std::string embeddedWorkbook(const ScratchDir& dir)
{
    buildZip(dir.file("embedded.xlsx"),
             drawingWorkbook(anchoredPic(2, "rId1", 0, 0, 2, 1.5), imageRel("rId1", "../media/image1.png"),
                             {{"xl/media/image1.png", photoPNG(1200, 900, 8)}}));
    return readFile(dir.file("embedded.xlsx"));
}

} // namespace

TEST(PPTX, EmbeddedWordAndExcelPackagesStayObjects)
{
    ScratchDir scratch;
    const std::string document = wordPackageBytes(scratch);
    const std::string workbook = embeddedWorkbook(scratch);
    const std::string frames = objectFrame(4, "_x0000_s1025", "rId3", "Word.Document.12") +
                               objectFrame(5, "_x0000_s1026", "rId4", "Excel.Sheet.12");
    // Each pass gets a newly built deck, but around the same document and workbook bytes, so the
    // written packages can be compared with them in both passes.
    auto deck = [&] {
        return presentationPackage(
            {{slidePart(frames), rel("rId2", "vmlDrawing", "../drawings/vml/vmlDrawing1.vml") +
                                     rel("rId3", "package", "../embeddings/Document1.docx") +
                                     rel("rId4", "package", "../embeddings/Sheet1.xlsx")}},
            {{kVmlDrawing, vmlDrawing(vmlShape("_x0000_s1025", "rId1") + vmlShape("_x0000_s1026", "rId2"))},
             {"ppt/drawings/vml/_rels/vmlDrawing1.vml.rels",
              relsPart(imageRel("rId1", "../../media/image2.png") + imageRel("rId2", "../../media/image3.png"))},
             {"ppt/embeddings/Document1.docx", document, kStored},
             {"ppt/embeddings/Sheet1.xlsx", workbook, kStored},
             {"ppt/media/image2.png", photoPNG(480, 360, 2)},
             {"ppt/media/image3.png", photoPNG(480, 360, 3)}});
    };
    for (bool withOptimisers : {false, true}) {
        if (withOptimisers) {
            OptimizableStream::SetNestedStreamClass<DOCX>(ISettings::Word);
            OptimizableStream::SetNestedStreamClass<XLSX>(ISettings::Excel);
        } else {
            // A null maker takes the optimiser of the family away. The registration is static and
            // outlives this test, so the checks in the loop are EXPECTs: a return from the first
            // pass would leave later tests without Word and Excel streams.
            OptimizableStream::SetNestedStreamMaker(ISettings::Word, nullptr);
            OptimizableStream::SetNestedStreamMaker(ISettings::Excel, nullptr);
        }
        PackageRun run(deck());
        run.settings.values().flattenEmbeddedObjects = true;
        PPTX& stream = run.optimize();
        // Flattening is on, yet nothing may be reported as removed: Office packages stay objects
        // whether or not their optimiser is there.
        EXPECT_FALSE(stream.HiddenContentRemoved()) << withOptimisers;
        std::string slide = run.entry("ppt/slides/slide1.xml");
        EXPECT_TRUE(containsText(slide, "Word.Document.12") && containsText(slide, "Excel.Sheet.12")) << withOptimisers;
        // Without their optimisers the packages go back as they were; with them, as
        // their optimisers wrote them: each with a smaller photo.
        std::string written = run.entry("ppt/embeddings/Document1.docx");
        std::string sheet = run.entry("ppt/embeddings/Sheet1.xlsx");
        if (!withOptimisers) {
            // Compared byte for byte, so even repacking the document with the same content would
            // fail.
            EXPECT_EQ(written, document);
            EXPECT_EQ(sheet, workbook);
            continue;
        }
        // The photo makes up nearly the whole document, so its package has to come out at less
        // than half the size.
        EXPECT_LT(written.size() * 2, document.size());
        EXPECT_LT(sheet.size(), workbook.size());
        writeFile(run.dir.file("nested.xlsx"), sheet);
        std::string media = hasEntry(run.dir.file("nested.xlsx"), "xl/media/image1.jpeg") ? "xl/media/image1.jpeg"
                                                                                          : "xl/media/image1.png";
        // The limit is 2 inches at 150 per inch, 300 pixels, with one to spare, and not the 192
        // that the same width gets on a slide.
        EXPECT_LE(pictureSize(readZipEntry(run.dir.file("nested.xlsx"), media)).width, 301);
        // The previews are still replaced by smaller pictures.
        for (const char* stem : {"ppt/media/image2", "ppt/media/image3"}) {
            std::string preview = hasEntry(run.output(), std::string(stem) + ".png") ? std::string(stem) + ".png"
                                                                                     : std::string(stem) + ".jpeg";
            // The previews start 480 pixels wide, so they have to lose at least a fifth.
            EXPECT_LE(pictureSize(run.entry(preview)).width, 384) << stem;
        }
    }
    // Both families go back to their own streams, as the engine registers them.
    OptimizableStream::SetNestedStreamClass<DOCX>(ISettings::Word);
    OptimizableStream::SetNestedStreamClass<XLSX>(ISettings::Excel);
}

// The presentation itself never asks; its pictures see the cancellation and the optimise
// step ends false, so the engine entry writes nothing.
TEST(PPTX, CancellationEndsTheOptimiseStep)
{
    const std::string rels = imageRel("rId2", "../media/image1.png") + imageRel("rId3", "../media/image2.png");
    PackageRun run(presentationPackage(
        {{slidePart(picShape(2, "rId2", 0, 0, 2, 1.5) + picShape(3, "rId3", 3, 0, 2, 1.5)), rels}},
        {{"ppt/media/image1.png", photoPNG(400, 300, 1)}, {"ppt/media/image2.png", photoPNG(400, 300, 2)}}));
    // PackageRun::optimize() is no help here, as it expects Optimize to succeed and then writes.
    run.map = {{ISettings::PowerPoint, &run.settings}};
    PPTX stream(wide(run.input()), wide(run.output()), ISettings::PowerPoint, run.map, &run.progress, false);
    stream.Read();
    // Set after Read, so the cancellation cannot touch the reading and falls into the optimise
    // step.
    run.progress.cancelAfterUpdates = 0;
    EXPECT_FALSE(stream.Optimize(&run.settings, &run.progress));
    // Write is not called after a false answer; the check shows that Optimize creates no output by
    // itself.
    EXPECT_FALSE(fileExists(run.output()));
}

TEST(PPTX, PicturesOptimisedSideBySideGiveWhatOneByOneGives)
{
    // Photos, diagrams, a shared picture, a cropped one and one too small to touch, over
    // four slides; optimised on one, two and six threads.
    const std::string cropped = "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"c\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                                "<p:blipFill><a:blip r:embed=\"rId6\"/><a:srcRect l=\"20000\" t=\"10000\"/><a:stretch>"
                                "<a:fillRect/></a:stretch></p:blipFill><p:spPr>" +
                                xfrmOf(1, 1, 3, 2) + "</p:spPr></p:pic>";
    const std::string rels = imageRel("rId2", "../media/image1.png") + imageRel("rId3", "../media/image2.png") +
                             imageRel("rId4", "../media/image3.png") + imageRel("rId5", "../media/image4.png") +
                             imageRel("rId6", "../media/image5.png");
    // All slides carry all five relationships but show one or two pictures each. The largest place
    // may be on any slide: image1 is shown 3 inches wide on the first and 1 on the last, image2 4
    // inches on the first and 6 on the third. A result that depended on which thread came first
    // would differ here.
    const std::vector<std::pair<std::string, std::string>> slides = {
        {slidePart(picShape(2, "rId2", 0, 0, 3, 2.25) + picShape(3, "rId3", 4, 0, 4, 3)), rels},
        {slidePart(picShape(2, "rId4", 0, 0, 9, 6.75) + cropped), rels},
        {slidePart(picShape(2, "rId3", 1, 1, 6, 4) + picShape(3, "rId5", 0, 0, 0.2, 0.2)), rels},
        {slidePart(picShape(2, "rId2", 2, 2, 1, 0.75)), rels},
    };
    // image4 is the one too small to touch: 0.2 inches at 96 per inch is about 19 pixels, more
    // than its 16. image3 is not shrunk either, as 9 inches ask for 864 pixels and it has 700.
    const std::vector<ZipFixtureEntry> media = {
        {"ppt/media/image1.png", photoPNG(1400, 1050, 1)}, {"ppt/media/image2.png", diagramPNG(900, 600)},
        {"ppt/media/image3.png", photoPNG(700, 500, 7)},   {"ppt/media/image4.png", photoPNG(16, 16, 3)},
        {"ppt/media/image5.png", diagramPNG(1000, 800)},
    };
    ScopedEnvironment variable("SLDC_PICTURE_THREADS", nullptr);
    std::vector<std::string> firstNames;
    std::map<std::string, std::string> firstEntries;
    uint64_t firstDone = 0;
    int firstUpdates = 0;
    for (const char* threads : {"1", "2", "6"}) {
        // Set before the run is built, so the stream never starts with the thread count of the
        // pass before.
        variable.set(threads);
        PackageRun run(presentationPackage(slides, media));
        run.optimize();
        std::vector<std::string> names = entryNames(run.output());
        std::map<std::string, std::string> entries;
        for (const std::string& name : names)
            entries[name] = run.entry(name);
        // Empty names mark the first pass, since a written package has entries. The run on one
        // thread becomes the measure for the other two.
        if (firstNames.empty()) {
            firstNames = names;
            firstEntries = entries;
            firstDone = run.progress.done;
            firstUpdates = run.progress.updates;
            EXPECT_TRUE(hasEntry(run.output(), "ppt/media/image1.jpeg")) << "the photo became a JPEG";
            continue;
        }
        // Comparing the lists also compares the order of the entries, so threads that finish in
        // another order must not change the layout of the zip.
        EXPECT_EQ(names, firstNames) << threads << " threads";
        for (const std::string& name : names)
            EXPECT_TRUE(entries[name] == firstEntries[name]) << name << " on " << threads << " threads";
        // Progress has to add up the same as well: an update lost or counted twice between threads
        // would change the amount done or the number of updates.
        EXPECT_EQ(run.progress.done, firstDone) << threads << " threads";
        EXPECT_EQ(run.progress.updates, firstUpdates) << threads << " threads";
    }
}
