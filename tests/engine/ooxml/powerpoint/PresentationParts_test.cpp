/*
 * Builds small presentation packages in memory and checks what Presentation, SlideLayoutMaster and
 * SlideLayout read from them. Each test composes part texts with the helpers here, packs them in a
 * PackageFixture and hands its archive to the reader under test, which resolves relationship ids
 * into archive paths or converts positions into inches. The getters append to the vector they are
 * given, so a test may reuse one vector over several calls and check the total. Slide and layout
 * files named by relationships are mostly absent from the packages, since only their paths are
 * asked for.
 */
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/XMLPart.h"
#include "ooxml/powerpoint/Presentation.h"
#include "ooxml/powerpoint/SlideLayout.h"
#include "ooxml/powerpoint/SlideLayoutMaster.h"

using namespace sldctest;

namespace {

// These three namespaces are bound to the prefixes p, a and r on every root that pmlRoot writes,
// so the part bodies below can use the prefixes without declaring them.
const char kPml[] = "http://schemas.openxmlformats.org/presentationml/2006/main";
const char kDml[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Wraps body in a p: element called name. The name is used for both the start and the end tag, and
// body is inserted unescaped, so it has to be well-formed markup already.
std::string pmlRoot(const std::string& name, const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:") + name + " xmlns:p=\"" + kPml +
           "\" xmlns:a=\"" + kDml + "\" xmlns:r=\"" + kRel + "\">" + body + "</p:" + name + ">";
}

// The order of slideIds becomes the order of the slide list, which is the presentation order and
// need not match the relationship ids. An empty vector gives an empty p:sldIdLst; size is inserted
// as it is, so a test can leave it out or repeat it.
std::string presentationPart(const std::vector<std::string>& slideIds, const std::string& size)
{
    std::string ids;
    // Slide ids start at 256, the lowest value the format allows; they are independent of the r:id
    // values that lead to the slide parts.
    for (size_t i = 0; i < slideIds.size(); ++i)
        ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + slideIds[i] + "\"/>";
    return pmlRoot("presentation",
                   "<p:sldIdLst>" + ids + "</p:sldIdLst>" + size + "<p:notesSz cx=\"6858000\" cy=\"9144000\"/>");
}

// Sizes are in EMU, 914400 to the inch: 9144000 / 914400 = 10 inches wide and 6858000 / 914400 =
// 7.5 inches high.
const char kSize4x3[] = "<p:sldSz cx=\"9144000\" cy=\"6858000\"/>";

// Three slides (listed out of their relationship order), the second with notes, two masters.
std::vector<ZipFixtureEntry> threeSlidePackage(const std::string& size = kSize4x3)
{
    // The list names rId7, rId5, rId6, which resolve to slide1, slide2, slide3, while the
    // relationships part holds slide2, slide3, slide1. A reader that followed the relationships
    // instead of the list would give a visibly different order. The masters are swapped too:
    // slideMaster2 comes before slideMaster1.
    return {
        {"ppt/presentation.xml", presentationPart({"rId7", "rId5", "rId6"}, size)},
        {"ppt/_rels/presentation.xml.rels",
         relsPart(
             rel("rId1", "slideMaster", "slideMasters/slideMaster2.xml") + rel("rId2", "theme", "theme/theme1.xml") +
             rel("rId3", "slideMaster", "slideMasters/slideMaster1.xml") + rel("rId5", "slide", "slides/slide2.xml") +
             rel("rId6", "slide", "slides/slide3.xml") + rel("rId7", "slide", "slides/slide1.xml"))},
        {"ppt/slides/_rels/slide1.xml.rels", relsPart(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"))},
        {"ppt/slides/_rels/slide2.xml.rels", relsPart(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                                                      rel("rId2", "notesSlide", "../notesSlides/notesSlide4.xml"))},
        {"ppt/slides/_rels/slide3.xml.rels", relsPart(rel("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml"))},
    };
}

} // namespace

// Covers the order of each path list, the appending behaviour and how long the parsed part is
// kept.
TEST(Presentation, PartsInPresentationOrder)
{
    PackageFixture package(threeSlidePackage());
    Presentation presentation(L"ppt/presentation.xml", package.archive());

    EXPECT_DOUBLE_EQ(presentation.getTargetSize_cx(), 10.0);
    EXPECT_DOUBLE_EQ(presentation.getTargetSize_cy(), 7.5);

    // The vector starts with an entry of its own to show that getSlides adds to the end and does
    // not clear what the caller already had.
    std::vector<sdstring> slides{L"earlier"};
    presentation.getSlides(&slides);
    EXPECT_EQ(slides, (std::vector<sdstring>{L"earlier", L"ppt/slides/slide1.xml", L"ppt/slides/slide2.xml",
                                             L"ppt/slides/slide3.xml"}));
    // Notes are reached through each slide's own relationships. Only slide2 has a notesSlide
    // relationship, so one path comes back, with the leading ../ resolved against ppt/slides.
    std::vector<sdstring> notes;
    presentation.getNotesSlides(&notes);
    EXPECT_EQ(notes, std::vector<sdstring>{L"ppt/notesSlides/notesSlide4.xml"});
    // The presentation text has no master list, so the order here is that of the relationships
    // part: rId1 with slideMaster2, then rId3 with slideMaster1.
    std::vector<sdstring> masters;
    presentation.getSlideMasters(&masters);
    EXPECT_EQ(masters,
              (std::vector<sdstring>{L"ppt/slideMasters/slideMaster2.xml", L"ppt/slideMasters/slideMaster1.xml"}));
    std::vector<sdstring> handouts, notesMasters;
    presentation.getHandoutMasters(&handouts);
    presentation.getNotesMasters(&notesMasters);
    EXPECT_TRUE(handouts.empty());
    EXPECT_TRUE(notesMasters.empty());

    // Asked again, the same paths are appended once more; the part is not read again
    // (its entry is gone by now).
    package.archive()->Open();
    package.archive()->RemoveFromArchive(L"ppt/presentation.xml");
    package.archive()->CommitAndClose();
    // One earlier entry plus three slides from the first call and three from this one make 7.
    presentation.getSlides(&slides);
    EXPECT_EQ(slides.size(), 7u);
    EXPECT_EQ(slides.back(), L"ppt/slides/slide3.xml");
    // Setting the path drops what was parsed, even though the path is the same as before. The next
    // getter has to read the entry again and throws because it was removed above.
    presentation.setArchivePath(L"ppt/presentation.xml");
    EXPECT_THROW(presentation.getSlides(&slides), Exception);
}

// Exactly one p:sldSz with both cx and cy is required. Each failing case breaks one part of that
// rule, and the wide case shows that the size is computed from the attributes: 12192000 / 914400 =
// 13.333 inches.
TEST(Presentation, SlideSizeMustBeThereOnce)
{
    struct Case {
        const char* what;
        std::string size;
        bool fails;
        double cx, cy;
    } cases[] = {
        {"wide", "<p:sldSz cx=\"12192000\" cy=\"6858000\"/>", false, 13.333333333333334, 7.5},
        {"none", "", true, 0, 0},
        {"twice", std::string(kSize4x3) + kSize4x3, true, 0, 0},
        {"no height", "<p:sldSz cx=\"9144000\"/>", true, 0, 0},
        {"no width", "<p:sldSz cy=\"9144000\"/>", true, 0, 0},
    };
    for (const Case& c : cases) {
        PackageFixture package(threeSlidePackage(c.size));
        Presentation presentation(L"ppt/presentation.xml", package.archive());
        if (c.fails) {
            // The constructor sits outside the expectation and must not throw; the part is read on
            // the first getter call, so that is where a bad size shows up.
            EXPECT_THROW(presentation.getTargetSize_cx(), Exception) << c.what;
            // A failed read is tried again, and fails again.
            EXPECT_THROW(presentation.load(), Exception) << c.what;
            continue;
        }
        // The width is not a finite binary fraction, hence the tolerance; 7.5 is exact and can be
        // compared more strictly.
        EXPECT_NEAR(presentation.getTargetSize_cx(), c.cx, 1e-6) << c.what;
        EXPECT_DOUBLE_EQ(presentation.getTargetSize_cy(), c.cy) << c.what;
    }
}

// With an empty slide list there are no slides and no notes, but masters of all three kinds are
// still found because they come from the relationships.
TEST(Presentation, HandoutAndNotesMastersFromRelationships)
{
    PackageFixture package({
        {"ppt/presentation.xml", presentationPart({}, kSize4x3)},
        {"ppt/_rels/presentation.xml.rels", relsPart(rel("rId1", "notesMaster", "notesMasters/notesMaster1.xml") +
                                                     rel("rId2", "handoutMaster", "handoutMasters/handoutMaster1.xml") +
                                                     rel("rId3", "slideMaster", "slideMasters/slideMaster1.xml"))},
    });
    Presentation presentation(L"ppt/presentation.xml", package.archive());
    // One vector collects the results of five getters. The first two add nothing, and the rest
    // must appear in the order of the calls, not in that of the relationships, where the notes
    // master comes first.
    std::vector<sdstring> all;
    presentation.getSlides(&all);
    presentation.getNotesSlides(&all);
    presentation.getSlideMasters(&all);
    presentation.getHandoutMasters(&all);
    presentation.getNotesMasters(&all);
    EXPECT_EQ(all,
              (std::vector<sdstring>{L"ppt/slideMasters/slideMaster1.xml", L"ppt/handoutMasters/handoutMaster1.xml",
                                     L"ppt/notesMasters/notesMaster1.xml"}));
}

// The layout list names rId3, rId1, rId2, so layouts 3, 1, 2 are expected although the
// relationships list them as 1, 2, 3. The theme relationship is not in the list and must not
// appear.
TEST(SlideLayoutMaster, LayoutsInTheMastersOrder)
{
    PackageFixture package({
        {"ppt/slideMasters/slideMaster1.xml",
         pmlRoot("sldMaster",
                 "<p:cSld/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId3\"/>"
                 "<p:sldLayoutId id=\"2147483650\" r:id=\"rId1\"/><p:sldLayoutId id=\"2147483651\" r:id=\"rId2\"/>"
                 "</p:sldLayoutIdLst>")},
        {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
         relsPart(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                  rel("rId2", "slideLayout", "../slideLayouts/slideLayout2.xml") +
                  rel("rId3", "slideLayout", "../slideLayouts/slideLayout3.xml") +
                  rel("rId4", "theme", "../theme/theme1.xml"))},
    });
    SlideLayoutMaster master(L"ppt/slideMasters/slideMaster1.xml", package.archive());
    std::vector<sdstring> layouts;
    master.getvSlideLayouts(&layouts);
    const std::vector<sdstring> once{L"ppt/slideLayouts/slideLayout3.xml", L"ppt/slideLayouts/slideLayout1.xml",
                                     L"ppt/slideLayouts/slideLayout2.xml"};
    EXPECT_EQ(layouts, once);
    // A second call appends the same three paths again, giving 6, and the second half has to equal
    // the first in content and order. A null output vector is refused with an exception.
    master.getvSlideLayouts(&layouts);
    EXPECT_EQ(layouts.size(), 6u);
    EXPECT_EQ(std::vector<sdstring>(layouts.begin() + 3, layouts.end()), once);
    EXPECT_THROW(master.getvSlideLayouts(nullptr), Exception);

    // The same from the master's document as another reader parsed it.
    XMLPart read;
    // A fresh reader is used so that nothing parsed by the first one can help. The document passed
    // in holds only relationship ids; the paths still have to come from the relationships part of
    // the archive.
    SlideLayoutMaster fromDocument(L"ppt/slideMasters/slideMaster1.xml", package.archive());
    std::vector<sdstring> again;
    fromDocument.getvSlideLayouts(read.Load(package.archive(), L"ppt/slideMasters/slideMaster1.xml"), &again);
    EXPECT_EQ(again, once);
    EXPECT_THROW(fromDocument.getvSlideLayouts(nullptr, &again), Exception);
}

namespace {

// Puts ph where the format keeps the placeholder element and xfrm in the shape properties. Either
// may be empty: no ph makes an ordinary shape, no xfrm a shape without a position of its own.
std::string placeholderShape(const std::string& ph, const std::string& xfrm)
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr>" +
           xfrm + "</p:spPr></p:sp>";
}

// Takes plain EMU values, position first and then size, so the right edge is x + cx and the bottom
// edge y + cy.
std::string xfrm(int x, int y, int cx, int cy)
{
    return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

std::string layoutPart(const std::string& shapes)
{
    return pmlRoot("sldLayout", "<p:cSld><p:spTree><p:nvGrpSpPr/><p:grpSpPr/>" + shapes + "</p:spTree></p:cSld>");
}

} // namespace

// GetTarget has to match type and idx together, with an absent attribute equal to an empty string,
// and returns the first match as edges in inches. No match and a match without a transform both
// give the zero rectangle.
TEST(SlideLayout, PlaceholderRectangles)
{
    // The order matters: two shapes share pic and 13, and the shape without p:ph stands before the
    // one with an empty p:ph, so each pair shows that the earlier shape wins.
    const std::string shapes =
        placeholderShape("<p:ph type=\"body\" idx=\"1\"/>", xfrm(0, 0, 914400, 914400)) +
        placeholderShape("<p:ph type=\"pic\" idx=\"13\"/>", xfrm(914400, 1828800, 4572000, 2743200)) +
        placeholderShape("<p:ph type=\"pic\" idx=\"13\"/>", xfrm(0, 0, 100, 100)) +
        placeholderShape("<p:ph type=\"title\"/>", "") +
        placeholderShape("<p:ph idx=\"2\"/>", xfrm(457200, 457200, 914400, 457200)) +
        placeholderShape("", xfrm(1828800, 0, 914400, 914400)) +
        placeholderShape("<p:ph/>", xfrm(0, 914400, 914400, 914400));
    // For pic and 13 the offset 914400, 1828800 is 1, 2 inches and the extent 4572000, 2743200 is
    // 5 by 3, so the edges are 1, 2, 6, 5. For idx 2 the edges are 0.5, 0.5, 0.5 + 1 = 1.5 and 0.5
    // + 0.5 = 1.
    struct Case {
        const char* what;
        PlaceHolderInfo placeholder;
        SDRectangle<double> expected;
    } cases[] = {
        {"type and idx, first of two", {L"pic", L"13"}, {1, 2, 6, 5}},
        {"idx without type does not match a typed one", {L"", L"1"}, {0, 0, 0, 0}},
        {"type without idx does not match one with idx", {L"body", L""}, {0, 0, 0, 0}},
        {"inherited position", {L"title", L""}, {0, 0, 0, 0}},
        {"idx alone", {L"", L"2"}, {0.5, 0.5, 1.5, 1}},
        {"neither: the first shape with neither, placeholder or not", {L"", L""}, {2, 0, 3, 1}},
        {"unknown", {L"pic", L"14"}, {0, 0, 0, 0}},
    };
    PackageFixture package({{"ppt/slideLayouts/slideLayout1.xml", layoutPart(shapes)}});
    // One layout answers all the cases, so a lookup must not depend on the ones made before it.
    SlideLayout layout(L"ppt/slideLayouts/slideLayout1.xml", package.archive());
    for (const Case& c : cases) {
        SDRectangle<double> r = layout.GetTarget(c.placeholder);
        EXPECT_DOUBLE_EQ(r.left, c.expected.left) << c.what;
        EXPECT_DOUBLE_EQ(r.top, c.expected.top) << c.what;
        EXPECT_DOUBLE_EQ(r.right, c.expected.right) << c.what;
        EXPECT_DOUBLE_EQ(r.bottom, c.expected.bottom) << c.what;
    }
}

// A matching placeholder with a broken transform has to throw, unlike one with no transform at
// all, which gives a zero rectangle in the test above.
TEST(SlideLayout, MalformedPlaceholdersFail)
{
    struct Case {
        const char* what;
        std::string shape;
    } cases[] = {
        {"two placeholders",
         placeholderShape("<p:ph type=\"pic\" idx=\"1\"/><p:ph type=\"pic\" idx=\"1\"/>", xfrm(0, 0, 1, 1))},
        {"offset outside a transform",
         placeholderShape("<p:ph type=\"pic\" idx=\"1\"/>", "<a:custGeom><a:off x=\"0\" y=\"0\"/></a:custGeom>")},
        {"no extent", placeholderShape("<p:ph type=\"pic\" idx=\"1\"/>", "<a:xfrm><a:off x=\"0\" y=\"0\"/></a:xfrm>")},
        {"two extents",
         placeholderShape(
             "<p:ph type=\"pic\" idx=\"1\"/>",
             "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm>")},
        {"no y", placeholderShape("<p:ph type=\"pic\" idx=\"1\"/>",
                                  "<a:xfrm><a:off x=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm>")},
        {"no cy", placeholderShape("<p:ph type=\"pic\" idx=\"1\"/>",
                                   "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\"/></a:xfrm>")},
    };
    for (const Case& c : cases) {
        PackageFixture package({{"ppt/slideLayouts/slideLayout1.xml", layoutPart(c.shape)}});
        SlideLayout layout(L"ppt/slideLayouts/slideLayout1.xml", package.archive());
        EXPECT_THROW(layout.GetTarget(PlaceHolderInfo{L"pic", L"1"}), Exception) << c.what;
    }
    // The archive holds slideLayout1 only, while the reader is given slideLayout9. Construction
    // succeeds, and the first lookup fails with the specific exception for an absent entry.
    PackageFixture empty({{"ppt/slideLayouts/slideLayout1.xml", layoutPart("")}});
    SlideLayout missing(L"ppt/slideLayouts/slideLayout9.xml", empty.archive());
    EXPECT_THROW(missing.GetTarget(PlaceHolderInfo{L"pic", L"1"}), EntryInZipNotFoundException);
}
