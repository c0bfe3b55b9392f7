/*
 * Builds small presentation packages from markup strings, reads one part or two with PPTXSlide and
 * checks the records that come out. The markup goes through slidePart and slidePackage into a
 * PackageFixture, and SlideReading gathers the results: picture uses, embedded objects, nested
 * packages and the pictures made by its recording stream. A use leads to its picture through
 * m_imageIndex, and to its own rectangle and crop within that picture through m_useIndex, so one
 * picture can serve several uses. Results add up over repeated reads with the same SlideReading,
 * which is why the loops make a new one per case.
 */
#include <gtest/gtest.h>

#include "SlideTestSupport.h"
#include "base/Exception.h"

using namespace sldctest;

namespace {

// What one registered use must look like. The first four fields are compared with the OXMLPicInfo
// record, the two rectangles with what the recorded picture holds for that use.
struct ExpectedUse {
    const char* media;
    // Compared with the number behind m_type: the table has 1 for picture elements and shape
    // fills, and 2 for slide backgrounds.
    int kind;
    // Zero-based position among elements of the same sort, with picture elements and shape fills
    // numbered separately. Elements that yield no use still take up a position, so the first use
    // found can be index 2 of 3.
    int index;
    int count;
    // Left, top, right and bottom edges in inches, not a width and height: a picture at 1, 0.5
    // that is 2 wide and 1 high is expected as {1, 0.5, 3, 1.5}.
    SDRectangle<double> displayed;
    // Fractions taken off the left, top, right and bottom. The markup counts in 1/100000, so
    // l="25000" is 0.25, and an edge absent from the markup is 0.
    SDRectangle<double> crop;
};

// Flags of one picture as "transparent tiled maxAspect noResize", those set only.
std::string flagsOf(const RecordingPicture* picture)
{
    std::string text;
    // Names are joined in the order of the calls below, so an expected string with two flags must
    // list them in that same order. With no flag set the result is the empty string.
    auto add = [&](bool on, const char* name) {
        if (on)
            text += (text.empty() ? "" : " ") + std::string(name);
    };
    add(picture->transparent, "transparent");
    add(picture->tiled, "tiled");
    add(picture->maxAspect, "maxAspect");
    add(picture->noResize, "noResize");
    return text;
}

// One slide and what reading it must give. The tree and the background are separate because
// slidePart takes them as separate arguments; a case may leave either one empty.
struct UseCase {
    const char* what;
    std::string tree;
    std::string background;
    // Compared by position, so the order in which the reader registers uses is part of the
    // expectation: the mixed case lists the picture element before the two shape fills.
    std::vector<ExpectedUse> uses;
    // One entry per distinct picture, not per use. The case where rId1 serves a picture element
    // and a shape fill has three uses but two entries here.
    std::vector<std::string> pictureFlags;
};

const SDRectangle<double> kNoCrop(0, 0, 0, 0);
// Insets of 10% on the four sides leave 80% of the width and height. The expected rectangle keeps
// the top left corner and shrinks from there: a 2 by 1 picture at 1, 1 becomes {1, 1, 2.6, 1.8},
// and a 10 by 7.5 background becomes 8 by 6. Negative insets of 10% at left and right give 120% of
// the width, so 2 becomes 2.4 and the right edge is 3.4.
const std::string kStretchInset10 =
    "<a:stretch><a:fillRect l=\"10000\" t=\"10000\" r=\"10000\" b=\"10000\"/></a:stretch>";

// The table also fixes how fill settings combine. An inset fill alone resizes the target and sets
// maxAspect. Together with a crop it does neither: the crop is recorded as zero, the target stays
// the full shape and noResize is set. An empty fillRect leaves the crop in force, so b="20000"
// still gives 0.2. A tile counts for shape fills and backgrounds but not for picture elements.
std::vector<UseCase> useCases()
{
    // Group cases map a child point as offset + (point - child offset) * extent / child extent. In
    // the single group the scale is 2/4, so the picture from 2, 2 to 4, 4 lands at 2, 2 to 3, 3.
    // In the nested case the inner group halves it to 1, 1 to 2, 2; the outer one then doubles
    // that and adds 1 to x, giving 3, 2 to 5, 4. A zero child extent would divide by zero, so
    // there the scale is 1 and the group's offset alone is added.
    return {
        {"a placed picture",
         placedPic("rId1", 1, 0.5, 2, 1),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {1, 0.5, 3, 1.5}, kNoCrop}},
         {""}},
        {"a crop with absent edges",
         placedPic("rId1", 0, 0, 4, 2, "<a:srcRect l=\"25000\" r=\"10000\"/>"),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {0, 0, 4, 2}, {0.25, 0, 0.1, 0}}},
         {""}},
        {"linked and missing pictures are passed over but counted",
         placedPic("", 0, 0, 1, 1) + placedPic("rId3", 0, 0, 1, 1) + placedPic("rId2", 0, 0, 1, 1),
         "",
         {{"ppt/media/image2.jpeg", 1, 2, 3, {0, 0, 1, 1}, kNoCrop}},
         {""}},
        {"two pictures in one picture element have no reference",
         placedPic("rId1", 0, 0, 1, 1) +
             "<p:pic><p:blipFill><a:blip r:embed=\"rId1\"/><a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr>" +
             xfrm("a:xfrm", 0, 0, 1, 1) + "</p:spPr></p:pic>",
         "",
         {{"ppt/media/image1.png", 1, 0, 2, {0, 0, 1, 1}, kNoCrop}},
         {""}},
        {"a colour made transparent; a tile on a picture element does not count",
         picElement("rId1", xfrm("a:xfrm", 0, 0, 1, 1), "<a:tile/>", "<p:nvPr/>",
                    "<a:clrChange><a:clrFrom><a:srgbClr val=\"FFFFFF\"/></a:clrFrom><a:clrTo><a:srgbClr "
                    "val=\"FFFFFF\"><a:alpha val=\"0\"/></a:srgbClr></a:clrTo></a:clrChange>"),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {0, 0, 1, 1}, kNoCrop}},
         {"transparent"}},
        {"a tiled shape fill",
         filledShape("rId1", 1, 1, 2, 2, "<a:tile/>"),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {1, 1, 3, 3}, kNoCrop}},
         {"tiled"}},
        {"pictures and shape fills count apart; one picture, two uses",
         placedPic("rId1", 0, 0, 1, 1) + filledShape("rId2", 1, 1, 1, 1) +
             filledShape("rId1", 2, 2, 1, 1, "<a:srcRect t=\"50000\"/>"),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {0, 0, 1, 1}, kNoCrop},
          {"ppt/media/image2.jpeg", 1, 0, 2, {1, 1, 2, 2}, kNoCrop},
          {"ppt/media/image1.png", 1, 1, 2, {2, 2, 3, 3}, {0, 0.5, 0, 0}}},
         {"", ""}},
        {"a group scales its children",
         group(1, 1, 2, 2, 0, 0, 4, 4, placedPic("rId1", 2, 2, 2, 2)),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {2, 2, 3, 3}, kNoCrop}},
         {""}},
        {"nested groups: the inner transform first",
         group(1, 0, 4, 4, 0, 0, 2, 2, group(0, 0, 1, 1, 0, 0, 2, 2, placedPic("rId1", 2, 2, 2, 2))),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {3, 2, 5, 4}, kNoCrop}},
         {""}},
        {"a group with a zero child extent maps unscaled",
         group(1, 1, 2, 2, 0, 0, 0, 0, placedPic("rId1", 1, 1, 1, 1)),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {2, 2, 3, 3}, kNoCrop}},
         {""}},
        {"a shape fill of a group is placed by the group's own transform",
         "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
         "<a:xfrm><a:off x=\"914400\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/><a:chOff x=\"0\" y=\"0\"/>"
         "<a:chExt cx=\"914400\" cy=\"914400\"/></a:xfrm><a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill>"
         "</p:grpSpPr></p:grpSp>",
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {1, 0, 2, 1}, kNoCrop}},
         {""}},
        {"a stretch into an inset fill rectangle",
         placedPic("rId1", 1, 1, 2, 1, kStretchInset10),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {1, 1, 2.6, 1.8}, kNoCrop}},
         {"maxAspect"}},
        {"negative insets widen the picture",
         placedPic("rId1", 1, 1, 2, 1, "<a:stretch><a:fillRect l=\"-10000\" r=\"-10000\"/></a:stretch>"),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {1, 1, 3.4, 2}, kNoCrop}},
         {"maxAspect"}},
        {"a crop and an inset fill: no crop, the full shape, no resizing",
         placedPic("rId1", 1, 1, 2, 1, "<a:srcRect l=\"5000\"/>" + kStretchInset10),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {1, 1, 3, 2}, kNoCrop}},
         {"noResize"}},
        {"an empty fill rectangle changes nothing",
         placedPic("rId1", 1, 1, 2, 1, "<a:srcRect b=\"20000\"/><a:stretch><a:fillRect/></a:stretch>"),
         "",
         {{"ppt/media/image1.png", 1, 0, 1, {1, 1, 3, 2}, {0, 0, 0, 0.2}}},
         {""}},
        {"a picture without placement or placeholder", picElement("rId1", ""), "", {}, {}},
        {"a tiled background fills the slide",
         "",
         "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/><a:tile/></a:blipFill></p:bgPr></p:bg>",
         {{"ppt/media/image2.jpeg", 2, 0, 1, {0, 0, 10, 7.5}, kNoCrop}},
         {"tiled"}},
        {"a background stretched into an inset fill",
         "",
         "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/>" + kStretchInset10 + "</a:blipFill></p:bgPr></p:bg>",
         {{"ppt/media/image2.jpeg", 2, 0, 1, {0, 0, 8, 6}, kNoCrop}},
         {"maxAspect"}},
        {"two backgrounds register none",
         "",
         "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/></a:blipFill></p:bgPr></p:bg>"
         "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill></p:bgPr></p:bg>",
         {},
         {}},
    };
}

} // namespace

// Runs the table in two passes: first over the uses in registration order, then over the distinct
// pictures in the order the stream made them.
TEST(PPTXSlideRead, PictureUsesWithTheirRectanglesCropsAndFlags)
{
    for (const UseCase& c : useCases()) {
        SCOPED_TRACE(c.what);
        PackageFixture package(slidePackage(slidePart(c.tree, c.background)));
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        // Has to stop the test on a mismatch, because the loop below indexes both lists up to the
        // expected size. The same holds for the picture count before the second loop.
        ASSERT_EQ(reading.uses.size(), c.uses.size());
        for (size_t i = 0; i < c.uses.size(); ++i) {
            const OXMLPicInfo& use = reading.uses[i];
            const ExpectedUse& expected = c.uses[i];
            EXPECT_EQ(use.m_mediaPath, wide(expected.media)) << i;
            EXPECT_EQ(use.m_partPath, wide(kSlidePath));
            EXPECT_EQ(static_cast<int>(use.m_type), expected.kind) << i;
            EXPECT_EQ(use.m_elementIndex, expected.index) << i;
            EXPECT_EQ(use.m_elementCount, expected.count) << i;
            // The record carries no rectangle of its own for a plain picture. The image index
            // selects the picture in the stream, and the use index selects the entry in its
            // targets and crops.
            RecordingPicture* picture = reading.stream.picture(use.m_imageIndex);
            // Guards the lookup into targets on the next line. The cast to an unsigned type makes
            // a negative use index a huge number, so an unset index fails here too.
            ASSERT_LT(static_cast<size_t>(use.m_useIndex), picture->targets.size());
            EXPECT_TRUE(sameRect(picture->targets[use.m_useIndex], expected.displayed)) << i;
            EXPECT_TRUE(sameRect(picture->crops[use.m_useIndex], expected.crop)) << i;
        }
        ASSERT_EQ(reading.stream.pictures.size(), c.pictureFlags.size());
        for (size_t i = 0; i < c.pictureFlags.size(); ++i) {
            RecordingPicture* picture = reading.stream.picture(static_cast<int>(i));
            EXPECT_EQ(flagsOf(picture), c.pictureFlags[i]) << i;
            EXPECT_EQ(picture->dotsPerInch, 120);
            // Ordinary pictures leave this flag off, whereas previews of embedded objects are
            // expected to set it. That difference matters when the same media entry is used in
            // both ways.
            EXPECT_FALSE(picture->noJpeg);
            // The picture's file holds the entry's bytes.
            EXPECT_EQ(readFile(toUTF8(picture->original->name())),
                      picture->format == optfmt_PNG ? kPngBytes : kJpegBytes);
        }
    }
}

// Markup that leaves no single reading must throw, not be passed over. The contrast with the table
// above is deliberate in the data: two blips in one picture element just drop that element, and a
// group whose child extent is zero is mapped unscaled, but two crops or a group with no child
// extent at all make the read of the part fail.
TEST(PPTXSlideRead, AmbiguousMarkupFailsThePart)
{
    struct Case {
        const char* what;
        std::string tree;
    } cases[] = {
        {"two crops under one picture", placedPic("rId1", 0, 0, 1, 1, "<a:srcRect l=\"1\"/><a:srcRect l=\"2\"/>")},
        {"two fill rectangles under one picture",
         placedPic("rId1", 0, 0, 1, 1, "<a:stretch><a:fillRect/></a:stretch><a:stretch><a:fillRect/></a:stretch>")},
        {"an offset without an extent", picElement("rId1", "<a:xfrm><a:off x=\"0\" y=\"0\"/></a:xfrm>")},
        {"a group without child extent",
         "<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/><a:chOff x=\"0\" y=\"0\"/>"
         "</a:xfrm></p:grpSpPr>" +
             placedPic("rId1", 0, 0, 1, 1) + "</p:grpSp>"},
        {"a placeholder picture with two placeholders",
         picElement("rId1", "", "", "<p:nvPr><p:ph type=\"pic\"/><p:ph idx=\"2\"/></p:nvPr>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The package is otherwise complete, so the exception expected from the read comes from
        // the markup in the tree.
        PackageFixture package(slidePackage(slidePart(c.tree)));
        SlideReading reading;
        EXPECT_THROW(reading.read(package.archive(), kSlidePath), Exception);
    }
}

namespace {

std::string layoutPart(const std::string& shapes)
{
    return pmlPart("sldLayout", shapes);
}

// The placeholder goes into the non-visual properties, where it is matched, and the placement into
// the shape properties. An empty placement yields a shape that can match but has no offset to
// give.
std::string layoutShape(const std::string& ph, const std::string& placement)
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Placeholder\"/><p:cNvSpPr/><p:nvPr>" + ph +
           "</p:nvPr></p:nvSpPr><p:spPr>" + placement + "</p:spPr></p:sp>";
}

} // namespace

// A picture with no offset of its own is placed by the layout shape whose placeholder has the same
// type and idx. When no such shape exists, or the one found has no offset itself, the picture is
// not registered at all and the read still succeeds.
TEST(PPTXSlideRead, PicturesWithoutOffsetTakeTheirLayoutPlaceholder)
{
    const std::string picPh = "<p:ph type=\"pic\" idx=\"13\"/>";
    // Offset 1, 2 and size 5 by 3, which gives the edges 1, 2, 6, 5 checked at the end. The second
    // matching shape in the table sits at 0, 0 to 1, 1, so taking the wrong one of the two would
    // show.
    const std::string placed = xfrm("a:xfrm", 1, 2, 5, 3);
    // The target is relative to the folder of the slide, so it leads from ppt/slides to
    // ppt/slideLayouts, where the layout entry is added below.
    const std::string layoutRel = rel("rId9", "slideLayout", "../slideLayouts/slideLayout1.xml");
    struct Case {
        const char* what;
        std::string layout; // empty: the slide has no layout relationship
        std::string slidePh;
        // Chooses a shape with a picture fill in place of a picture element, since both must find
        // their placeholder the same way.
        bool shapeFill;
        bool registered;
    } cases[] = {
        {"the same type and idx", layoutPart(layoutShape(picPh, placed)), picPh, false, true},
        {"a shape fill placed by its placeholder", layoutPart(layoutShape(picPh, placed)), picPh, true, true},
        {"the first of two matching shapes",
         layoutPart(layoutShape(picPh, placed) + layoutShape(picPh, xfrm("a:xfrm", 0, 0, 1, 1))), picPh, false, true},
        {"no layout relationship", "", picPh, false, false},
        {"idx alone does not match", layoutPart(layoutShape("<p:ph type=\"body\" idx=\"13\"/>", placed)), picPh, false,
         false},
        {"a slide placeholder without type does not match a typed one",
         layoutPart(layoutShape("<p:ph type=\"body\" idx=\"1\"/>", placed)), "<p:ph idx=\"1\"/>", false, false},
        {"a matching shape placed by the master", layoutPart(layoutShape(picPh, "")), picPh, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither form has a transform: the shape has a blipFill as the sole content of its
        // properties, and the picture element gets an empty placement. The rectangle can therefore
        // come from nowhere but the layout.
        std::string element =
            c.shapeFill
                ? "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"S\"/><p:cNvSpPr/><p:nvPr>" + c.slidePh +
                      "</p:nvPr></p:nvSpPr><p:spPr><a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill></p:spPr></p:sp>"
                : picElement("rId1", "", "", "<p:nvPr>" + c.slidePh + "</p:nvPr>");
        std::vector<ZipFixtureEntry> more;
        // The layout entry and the relationship to it are added together or not at all, so the
        // case with an empty layout tests a slide without a layout relationship and not one with a
        // broken link.
        if (!c.layout.empty())
            more.push_back({"ppt/slideLayouts/slideLayout1.xml", c.layout});
        PackageFixture package(slidePackage(slidePart(element), c.layout.empty() ? "" : layoutRel, more));
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        // An unplaced picture must leave no trace in the stream either: the placement has to be
        // settled before a picture is made for it.
        if (!c.registered) {
            EXPECT_TRUE(reading.uses.empty());
            EXPECT_TRUE(reading.stream.pictures.empty());
            continue;
        }
        ASSERT_EQ(reading.uses.size(), 1u);
        EXPECT_TRUE(sameRect(reading.stream.picture(0)->targets[0], SDRectangle<double>(1, 2, 6, 5)));
    }
}

// Whether a picture may be resized depends on the kind of part that uses it, and the flag sits on
// the picture that all its uses share. A single use on a notes slide, notes master or handout
// master is enough to set it, even when an ordinary slide used the picture first.
TEST(PPTXSlideRead, NotesAndHandoutPicturesKeepTheirSizeAcrossParts)
{
    struct Case {
        const char* path;
        bool noResize;
    } cases[] = {
        {"ppt/slides/slide2.xml", false},
        {"ppt/slideMasters/slideMaster1.xml", false},
        {"ppt/slideLayouts/slideLayout1.xml", false},
        {"ppt/notesSlides/notesSlide1.xml", true},
        {"ppt/notesMasters/notesMaster1.xml", true},
        {"ppt/handoutMasters/handoutMaster1.xml", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The same picture on an ordinary slide first, then on the part of the case.
        std::vector<ZipFixtureEntry> entries = slidePackage(slidePart(placedPic("rId1", 0, 0, 2, 2)));
        // The content is the same slidePart markup for each path, so a difference in the result
        // can come from the path alone. The relationship id is rId5 where the slide has rId1,
        // which shows that pictures are shared by media entry and not by id.
        entries.push_back({c.path, slidePart(placedPic("rId5", 1, 1, 1, 1))});
        // Each path in the table lies one folder below ppt, so the same relative target reaches
        // ppt/media/image1.png from all of them.
        entries.push_back({toUTF8(OOXMLUtils::GetRelsForArchivePath(wide(c.path))),
                           relsPart(rel("rId5", "image", "../media/image1.png"))});
        PackageFixture package(entries);
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        // Reading with the same SlideReading lets the second part find the picture registered by
        // the first. A new one would start with an empty stream and give two unrelated pictures.
        reading.read(package.archive(), c.path);
        ASSERT_EQ(reading.uses.size(), 2u);
        ASSERT_EQ(reading.stream.pictures.size(), 1u);
        EXPECT_EQ(reading.uses[0].m_imageIndex, reading.uses[1].m_imageIndex);
        // Use indexes count within the picture and run on across parts: 0 for the slide, 1 for the
        // second part. The two rectangles below are found at those same positions.
        EXPECT_EQ(reading.uses[0].m_useIndex, 0);
        EXPECT_EQ(reading.uses[1].m_useIndex, 1);
        EXPECT_EQ(reading.uses[1].m_relId, L"rId5");
        EXPECT_EQ(reading.uses[1].m_partPath, wide(c.path));
        EXPECT_TRUE(sameRect(reading.stream.picture(0)->targets[0], SDRectangle<double>(0, 0, 2, 2)));
        EXPECT_TRUE(sameRect(reading.stream.picture(0)->targets[1], SDRectangle<double>(1, 1, 2, 2)));
        EXPECT_EQ(reading.stream.picture(0)->noResize, c.noResize);
    }
}

// Follows one object through its whole record: where its frame is, what data it holds, and which
// picture previews it. The writers later work from this record and not from a fresh read, so each
// field checked here is one they may rely on.
TEST(PPTXSlideRead, NewStyleObjectRecordsEverythingItsWritersNeed)
{
    // A frame that holds no object. It comes first to show that it produces no record yet still
    // counts, which moves the object to index 1 of 2.
    const std::string chart =
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"8\" name=\"Chart\"/><p:cNvGraphicFramePr/><p:nvPr/>"
        "</p:nvGraphicFramePr>" +
        xfrm("p:xfrm", 0, 0, 1, 1) + "<a:graphic><a:graphicData uri=\"chart\"/></a:graphic></p:graphicFrame>";
    const std::string tree =
        chart + objectFrame("5", 2, 1, 4, 2,
                            newStyleObject("rId4", "rId2", "progId=\"Word.Document.8\"", "<a:srcRect r=\"20000\"/>"),
                            "<a:graphicFrameLocks noChangeAspect=\"0\"/>");
    PackageFixture package(slidePackage(slidePart(tree), kObjectRels, objectEntries()));
    SlideReading reading;
    reading.read(package.archive(), kSlidePath);

    ASSERT_EQ(reading.objects.size(), 1u);
    EXPECT_TRUE(reading.uses.empty());
    EXPECT_TRUE(reading.pictureObjects.empty());
    const OOEmbeddedInfo& object = reading.objects[0];
    EXPECT_EQ(object.m_objectPartPath, wide(kSlidePath));
    // The index counts graphic frames, including the chart, and not objects. The writer needs it
    // in this form to find the frame again.
    EXPECT_EQ(object.m_objectIndex, 1);
    EXPECT_TRUE(object.m_noLegacyDrawing);
    EXPECT_EQ(object.m_shapeId, L"_x0000_s1025");
    EXPECT_EQ(object.m_objectRelId, L"rId4");
    EXPECT_EQ(object.m_dataPath, L"ppt/embeddings/oleObject1.bin");
    EXPECT_EQ(object.m_cNvPrId, L"5");
    EXPECT_EQ(object.m_name, L"Object 5");
    // The lock attribute is kept as text, here the "0" given in the frame. Without lock markup the
    // record has "1", as the next test shows.
    EXPECT_EQ(object.m_noChangeAspect, L"0");
    // Position and size stay in the unit and the text form of the markup, so they can be written
    // back without rounding. The picture's rectangle further down is the same frame in inches.
    EXPECT_EQ(object.m_x, wide(emu(2)));
    EXPECT_EQ(object.m_y, wide(emu(1)));
    EXPECT_EQ(object.m_cx, wide(emu(4)));
    EXPECT_EQ(object.m_cy, wide(emu(2)));
    EXPECT_FALSE(object.m_icon);
    EXPECT_FALSE(object.m_pdfObject);
    EXPECT_FALSE(object.m_cannotFlatten);
    // The target is kept as the relationship states it, relative to the slide. The media path
    // below is the same entry resolved to its full name in the archive.
    EXPECT_EQ(object.m_previewTarget, L"../media/image2.jpeg");
    EXPECT_TRUE(sameRect(object.m_crop, SDRectangle<double>(0, 0, 0.2, 0)));

    const OXMLPicInfo& preview = object.m_picInfo;
    EXPECT_EQ(preview.m_partPath, wide(kSlidePath));
    EXPECT_EQ(preview.m_relId, L"rId2");
    EXPECT_EQ(preview.m_mediaPath, L"ppt/media/image2.jpeg");
    EXPECT_EQ(static_cast<int>(preview.m_type), static_cast<int>(eInsertedEmbeddedObj));
    EXPECT_EQ(preview.m_elementIndex, 1);
    EXPECT_EQ(preview.m_elementCount, 2);
    ASSERT_EQ(reading.stream.pictures.size(), 1u);
    RecordingPicture* picture = reading.stream.picture(preview.m_imageIndex);
    // A preview is marked here, unlike an ordinary picture, for which the first test expects the
    // flag to be off.
    EXPECT_TRUE(picture->noJpeg);
    EXPECT_EQ(picture->dotsPerInch, 120);
    // Placed where the frame is.
    EXPECT_TRUE(sameRect(picture->targets[preview.m_useIndex], SDRectangle<double>(2, 1, 6, 3)));
    EXPECT_TRUE(sameRect(picture->crops[preview.m_useIndex], SDRectangle<double>(0, 0, 0.2, 0)));
}

// Derives the object's kind from its attributes and its data. The icon flag is set by showAsIcon
// as "1" or "true", but also by certain program ids, and then showAsIcon="0" does not clear it.
// TCLayout counts at the start of the id and not after "Other.". No cannotFlatten case depends on
// the program id alone: it is set for the two relationships that lead to Office packages.
TEST(PPTXSlideRead, ObjectKindsFromProgramIdsAndTargets)
{
    struct Case {
        std::string attributes;
        // Selects the data: rId4 is a binary object, rId6 a workbook package and rId7 a document
        // package. The last two are the cases with one nested package.
        const char* relId;
        bool icon;
        bool pdf;
        bool cannotFlatten;
        size_t nested;
    } cases[] = {
        {"progId=\"Word.Document.8\"", "rId4", false, false, false, 0},
        {"showAsIcon=\"1\" progId=\"Excel.Sheet.12\"", "rId6", true, false, true, 1},
        {"progId=\"Word.Document.12\"", "rId7", false, false, true, 1},
        {"showAsIcon=\"true\"", "rId4", true, false, false, 0},
        {"showAsIcon=\"0\" progId=\"Package\"", "rId4", true, false, false, 0},
        {"progId=\"TCLayout.ActiveDocument.1\"", "rId4", true, false, false, 0},
        {"progId=\"Other.TCLayout.1\"", "rId4", false, false, false, 0},
        {"progId=\"AcroExch.Document.DC\"", "rId4", false, true, false, 0},
        {"progId=\"Acrobat Document\"", "rId4", false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        PackageFixture package(
            slidePackage(slidePart(objectFrame("5", 0, 0, 1, 1, newStyleObject(c.relId, "rId1", c.attributes))),
                         kObjectRels, objectEntries()));
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        ASSERT_EQ(reading.objects.size(), 1u);
        EXPECT_EQ(reading.objects[0].m_icon, c.icon);
        EXPECT_EQ(reading.objects[0].m_pdfObject, c.pdf);
        EXPECT_EQ(reading.objects[0].m_cannotFlatten, c.cannotFlatten);
        // The frames are built without lock markup here, so this is the default for a missing
        // attribute.
        EXPECT_EQ(reading.objects[0].m_noChangeAspect, L"1");
        EXPECT_EQ(reading.nested.size(), c.nested);
    }
}

// Separates having a record from having a picture. Objects with the same preview share one
// picture, but a preview and an ordinary picture of the same entry do not, since they need
// different noJpeg flags. An unknown image format costs the object its picture but not its record;
// a missing target, or two pictures in the object, costs it both.
TEST(PPTXSlideRead, ObjectPreviews)
{
    struct Case {
        const char* what;
        std::string tree;
        size_t objects;
        size_t pictures;
    } cases[] = {
        {"the same preview in two objects is one picture",
         objectFrame("5", 0, 0, 1, 1, newStyleObject("rId4", "rId2")) +
             objectFrame("6", 1, 1, 1, 1, newStyleObject("rId4", "rId2")),
         2, 1},
        {"a preview also shown as a picture gets a picture of its own",
         placedPic("rId2", 0, 0, 1, 1) + objectFrame("5", 0, 0, 1, 1, newStyleObject("rId4", "rId2")), 1, 2},
        {"a preview of unknown format: a record without picture",
         objectFrame("5", 0, 0, 1, 1, newStyleObject("rId4", "rId10")), 1, 0},
        {"an object without target", objectFrame("5", 0, 0, 1, 1, newStyleObject("rId99", "rId2")), 0, 0},
        {"an object with two pictures has no new-style preview",
         objectFrame("5", 0, 0, 1, 1,
                     "<p:oleObj r:id=\"rId4\">" + placedPic("rId2", 0, 0, 1, 1) + placedPic("rId1", 0, 0, 1, 1) +
                         "</p:oleObj>"),
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ZipFixtureEntry> more = objectEntries();
        more.push_back({"ppt/media/unknown.bin", kUnknownBytes});
        PackageFixture package(
            slidePackage(slidePart(c.tree), kObjectRels + rel("rId10", "image", "../media/unknown.bin"), more));
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        EXPECT_EQ(reading.objects.size(), c.objects);
        EXPECT_EQ(reading.stream.pictures.size(), c.pictures);
        if (c.objects == 2) {
            EXPECT_EQ(reading.objects[0].m_picInfo.m_imageIndex, reading.objects[1].m_picInfo.m_imageIndex);
            // The second object adds a use to the shared picture, so its index within that picture
            // is 1.
            EXPECT_EQ(reading.objects[1].m_picInfo.m_useIndex, 1);
        }
    }
}

// A legacy object has no picture in its frame; it names a shape in the drawing part, and the
// preview and crop come from that shape's image data. If the shape or its image data is missing,
// the object is left out of the records without an error.
TEST(PPTXSlideRead, LegacyObjectsTakeTheirPreviewFromTheDrawing)
{
    // A crop with the suffix f counts in 1/65536, so 6554f is 6554 / 65536 = 0.100006. That is why
    // the test below compares with 0.1 within 1e-4 and not exactly.
    const std::string shape = "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t75\" style=\"position:absolute\">"
                              "<v:imagedata o:relid=\"rId1\" o:title=\"\" cropleft=\"6554f\"/></v:shape>";
    struct Case {
        const char* what;
        std::string shapes;
        std::string spid;
        bool recorded;
    } cases[] = {
        {"a shape with image data", shape, "_x0000_s1025", true},
        {"no shape of that id", shape, "_x0000_s2048", false},
        {"a shape without image data is kept as it is",
         "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t75\"><v:fill/></v:shape>", "_x0000_s1025", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageFixture package(slidePackage(slidePart(objectFrame("5", 1, 1, 2, 2, legacyObject(c.spid))), kLegacyRels,
                                            legacyEntries(c.shapes)));
        SlideReading reading;
        ASSERT_NO_THROW(reading.read(package.archive(), kSlidePath));
        if (!c.recorded) {
            EXPECT_TRUE(reading.objects.empty());
            EXPECT_TRUE(reading.stream.pictures.empty());
            continue;
        }
        ASSERT_EQ(reading.objects.size(), 1u);
        const OOEmbeddedInfo& object = reading.objects[0];
        EXPECT_FALSE(object.m_noLegacyDrawing);
        EXPECT_EQ(object.m_objectPartPath, wide(kSlidePath));
        // Two parts are involved: the object belongs to the slide, its preview to the drawing. The
        // relationship id that follows must therefore be looked up in the drawing's relationships,
        // where rId1 is image3.png.
        EXPECT_EQ(object.m_picInfo.m_partPath, wide(kVmlPath));
        EXPECT_EQ(object.m_picInfo.m_relId, L"rId1");
        EXPECT_EQ(object.m_picInfo.m_mediaPath, L"ppt/media/image3.png");
        EXPECT_EQ(static_cast<int>(object.m_picInfo.m_type), 0);
        EXPECT_NEAR(object.m_crop.left, 0.1, 1e-4);
        ASSERT_EQ(reading.stream.pictures.size(), 1u);
        EXPECT_TRUE(reading.stream.picture(0)->noJpeg);
        // The rectangle comes from the frame on the slide, at 1, 1 and 2 by 2. The shape's style
        // gives no position to use.
        EXPECT_TRUE(sameRect(reading.stream.picture(0)->targets[0], SDRectangle<double>(1, 1, 3, 3)));
    }
}

// Embedded Office packages are passed on by entry name, with their bytes, in document order. The
// middle object points to rId4, a binary object, and so adds no call.
TEST(PPTXSlideRead, EmbeddedPackagesAreHandedToTheStream)
{
    const std::string tree =
        objectFrame("5", 0, 0, 1, 1, newStyleObject("rId6", "rId1", "progId=\"Excel.Sheet.12\"")) +
        objectFrame("6", 0, 0, 1, 1, newStyleObject("rId4", "rId1")) +
        objectFrame(
            "7", 0, 0, 1, 1,
            "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
            "<mc:Choice Requires=\"v\"><p:oleObj r:id=\"rId7\" progId=\"Word.Document.12\"/></mc:Choice>"
            "<mc:Fallback><p:oleObj r:id=\"rId7\" progId=\"Word.Document.12\"><p:embed/></p:oleObj></mc:Fallback>"
            "</mc:AlternateContent>");
    PackageFixture package(slidePackage(slidePart(tree), kObjectRels, objectEntries()));
    SlideReading reading;
    reading.read(package.archive(), kSlidePath);

    struct Expected {
        const char* entry;
        const char* bytes;
    } expected[] = {
        {"ppt/embeddings/Microsoft_Excel_Worksheet1.xlsx", "PK workbook bytes"},
        // Once for each of the two object elements that name it.
        {"ppt/embeddings/Microsoft_Word_Document1.docx", "PK document bytes"},
        {"ppt/embeddings/Microsoft_Word_Document1.docx", "PK document bytes"},
    };
    // The document counts twice because the choice and the fallback both name rId7. The calls are
    // not merged by entry.
    ASSERT_EQ(reading.stream.nestedCalls.size(), 3u);
    ASSERT_EQ(reading.nested.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reading.nested[i]->m_path, wide(expected[i].entry));
        EXPECT_EQ(reading.stream.nestedCalls[i].entryPath, wide(expected[i].entry));
        EXPECT_EQ(reading.stream.nestedCalls[i].packagePath, wide(expected[i].entry));
        EXPECT_EQ(reading.stream.nestedCalls[i].bytes, expected[i].bytes);
        // Compares addresses: the nested call must get the caller's own map and not a copy.
        EXPECT_EQ(reading.stream.nestedCalls[i].settingsMap, &reading.settingsMap);
    }
}

// A null list of uses or a null archive must raise an exception. The slide itself is valid and
// empty, so nothing but the missing argument can cause it.
TEST(PPTXSlideRead, RequiresItsCollaborators)
{
    PackageFixture package(slidePackage(slidePart("")));
    SlideReading reading;
    PPTXSlide slide(wide(kSlidePath), &reading.settings, reading.settingsMap, &reading.progress, 10, 7.5);
    EXPECT_THROW(slide.Read(&reading.stream, package.archive(), nullptr, reading.nested, reading.objects,
                            reading.pictureObjects, &reading.factory),
                 Exception);
    EXPECT_THROW(slide.Read(&reading.stream, nullptr, &reading.uses, reading.nested, reading.objects,
                            reading.pictureObjects, &reading.factory),
                 Exception);
}
