/*
 * Reads a slide, writes new crops through the records from that read, then parses the changed part
 * and compares its markup. Write handles ordinary pictures and fills, WriteEmbedded the preview of
 * an object that stays, and WriteFlattened turns an object's frame into a picture. The records
 * hold positions taken at read time while the archive changes with each write, so the order of
 * writes matters: later frames are flattened before earlier ones. In the expected strings, "none"
 * means no srcRect element and an empty string means one without attributes.
 */
#include <gtest/gtest.h>

#include "SlideTestSupport.h"
#include "base/Exception.h"
#include "ooxml/DOMImpl.h"

using namespace sldctest;

namespace {

// A part as the archive now holds it, parsed.
class WrittenPart {
public:
    // Takes a snapshot: the entry is copied to a scratch file and parsed from there. Later writes
    // to the archive do not show, so it has to be made after the write it checks.
    WrittenPart(ZipCompression* zip, const std::string& name)
    {
        writeFile(m_dir.file("part.xml"), entryText(zip, name));
        m_document = m_dom.Load(wide(m_dir.file("part.xml")));
    }
    // Returns plain pointers into the parsed document, in document order, so the WrittenPart has
    // to stay in scope while they are used.
    std::vector<adapter::DOMElement*> elements(const wchar_t* ns, const wchar_t* localName)
    {
        return CommonUtilityXML::Elements(m_document, ns, localName);
    }
    adapter::DOMDocument* document() const { return m_document; }

private:
    // Declared before the DOM, so it is destroyed after it and the parsed file outlasts its
    // parser.
    ScratchDir m_dir;
    DOMImpl m_dom;
    adapter::DOMDocument* m_document;
};

// Makes a writer that refers to the settings and progress of the given reading, which must outlive
// it. The slide size is 0 by 0 because the writes under test find their element by position and
// reference, not by size.
PPTXSlide writerFor(SlideReading& reading, const sdstring& partPath)
{
    return PPTXSlide(partPath, &reading.settings, reading.settingsMap, &reading.progress, 0, 0);
}

} // namespace

// A crop fraction is multiplied by 100000 and rounded with halves away from zero: 0.1234567 gives
// 12346, 0.000005 gives 1 and -0.000005 gives -1, while 0.0000049 gives 0. Edges of 0 lose their
// attribute, and when none is left the element goes too. A nonzero crop needs an existing srcRect;
// without one the write throws.
TEST(PPTXSlideWrite, PictureCropsInThousandthsOfAPercent)
{
    struct Case {
        const char* what;
        std::string srcRect;
        SDRectangle<double> crop;
        std::string expected; // "throws" when the write must fail
    } cases[] = {
        {"a left edge back to 0 drops it; the top stays",
         "<a:srcRect l=\"1000\" t=\"25000\"/>",
         {0, 0.25, 0, 0},
         "t=25000"},
        {"halves away from zero, missing edges added",
         "<a:srcRect/>",
         {0.1234567, 0, -0.000005, 0.000005},
         "b=1 l=12346 r=-1"},
        {"all four edges", "<a:srcRect l=\"1\"/>", {0.5, 0.5, -0.25, 0.125}, "b=12500 l=50000 r=-25000 t=50000"},
        {"a crop that shrinks to nothing removes the element", "<a:srcRect l=\"1000\" b=\"3\"/>", {0, 0, 0, 0}, "none"},
        {"edges that round to 0 count as none", "<a:srcRect l=\"5\"/>", {0.0000049, 0, -0.0000049, 0}, "none"},
        {"nothing to remove", "", {0, 0, 0, 0}, "none"},
        {"a crop for a picture without srcRect", "", {0.1, 0, 0, 0}, "throws"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The picture under test is the second of two. The first has no srcRect and must still
        // have none afterwards, which shows that the write reached the right element.
        PackageFixture package(
            slidePackage(slidePart(placedPic("rId2", 0, 0, 1, 1) + placedPic("rId1", 0, 0, 1, 1, c.srcRect))));
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        ASSERT_EQ(reading.uses.size(), 2u);
        PPTXSlide writer = writerFor(reading, wide(kSlidePath));
        if (c.expected == "throws") {
            EXPECT_THROW(writer.Write(package.archive(), reading.uses[1], c.crop), Exception);
            continue;
        }
        writer.Write(package.archive(), reading.uses[1], c.crop);
        WrittenPart part(package.archive(), kSlidePath);
        auto pics = part.elements(OOXMLUtils::sdzNS_P, L"pic");
        ASSERT_EQ(pics.size(), 2u);
        EXPECT_EQ(srcRectAttributes(pics[1]), c.expected);
        EXPECT_EQ(srcRectAttributes(pics[0]), "none");
    }
}

// Position alone does not identify an element, since the picture and the fill are both 0 of 1. The
// kind, the reference and the position in the record have to work together.
TEST(PPTXSlideWrite, EachUseWritesToTheElementItWasReadFrom)
{
    // One picture element and one shape fill: both are element 0 of 1 of their kind.
    const std::string picAndFill = placedPic("rId1", 0, 0, 1, 1, "<a:srcRect l=\"1000\"/>") +
                                   filledShape("rId2", 1, 1, 1, 1, "<a:srcRect l=\"2000\"/>");
    // The three elements start with different crops, 1000, 2000 and 3000, and the write sets 0.3,
    // which is 30000. A wrong target would show both in the element changed and in the one left
    // alone.
    const std::string background =
        "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId1\"/><a:srcRect l=\"3000\"/></a:blipFill></p:bgPr></p:bg>";
    struct Case {
        const char* what;
        std::string background;
        size_t use;
        // Also gives the number of uses the read must find: two without a background, three with
        // one. The background is registered last, as use 2.
        std::vector<std::string> expected; // picture, shape fill, background
    } cases[] = {
        {"the picture element", "", 0, {"l=30000", "l=2000"}},
        {"the shape fill, not the picture at the same position", "", 1, {"l=1000", "l=30000"}},
        {"the picture, with a background", background, 0, {"l=30000", "l=2000", "l=3000"}},
        {"the shape fill, with a background", background, 1, {"l=1000", "l=30000", "l=3000"}},
        {"the background", background, 2, {"l=1000", "l=2000", "l=30000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageFixture package(slidePackage(slidePart(picAndFill, c.background)));
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        ASSERT_EQ(reading.uses.size(), c.expected.size());
        PPTXSlide writer = writerFor(reading, wide(kSlidePath));
        writer.Write(package.archive(), reading.uses[c.use], SDRectangle<double>(0.3, 0, 0, 0));
        WrittenPart part(package.archive(), kSlidePath);
        std::vector<std::string> actual = {srcRectAttributes(part.elements(OOXMLUtils::sdzNS_P, L"pic")[0]),
                                           srcRectAttributes(part.elements(OOXMLUtils::sdzNS_P, L"sp")[0])};
        // The part has a bg element in just those cases that supply one, so looking for the first
        // would otherwise index an empty list.
        if (!c.background.empty())
            actual.push_back(srcRectAttributes(part.elements(OOXMLUtils::sdzNS_P, L"bg")[0]));
        EXPECT_EQ(actual, c.expected);
    }
}

// The records are made by hand to disagree with the part. Both pictures name rId1, so when the
// count is off the reference cannot tell which one is meant, and the write must throw rather than
// pick one.
TEST(PPTXSlideWrite, UsesThatNoLongerNameTheirElementFail)
{
    PackageFixture package(slidePackage(
        slidePart(placedPic("rId1", 0, 0, 1, 1, "<a:srcRect/>") + placedPic("rId1", 1, 1, 1, 1, "<a:srcRect/>"))));
    // No part is read here. The object just supplies the settings the writer needs.
    SlideReading reading;
    struct Case {
        const char* what;
        int kind;
        int index;
        int count;
    } cases[] = {
        {"another number of pictures, the reference used twice", 1, 0, 3},
        {"an index beyond the pictures", 1, 2, 2},
        {"an object preview", 4, 0, 2},
        {"a kind not set", 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OXMLPicInfo use;
        use.m_type = static_cast<InsertedPicType>(c.kind);
        use.m_relId = L"rId1";
        use.m_partPath = wide(kSlidePath);
        use.m_elementIndex = c.index;
        use.m_elementCount = c.count;
        PPTXSlide writer = writerFor(reading, wide(kSlidePath));
        // Both pictures have a srcRect, so the nonzero crop could be written if an element were
        // found. The exception therefore comes from the failed match.
        EXPECT_THROW(writer.Write(package.archive(), use, SDRectangle<double>(0.1, 0, 0, 0)), Exception);
    }
}

namespace {

// A slide whose root binds r or leaves it to the frames that use it.
std::string objectSlide(const std::string& tree, bool rootBindsR)
{
    std::string part = slidePart(tree);
    if (rootBindsR)
        return part;
    std::string binding = std::string(" xmlns:r=\"") + kRel + "\"";
    // The first occurrence is the one on the root, which opens before any frame. It must be
    // present in exactly this form, since erasing at a position that was not found throws.
    part.erase(part.find(binding), binding.size());
    std::string frame = "<p:graphicFrame>";
    // Starting one character further on is enough: the replaced tag has a space where the search
    // text has ">", so it does not match again.
    for (size_t at = part.find(frame); at != std::string::npos; at = part.find(frame, at + 1))
        part.replace(at, frame.size(), "<p:graphicFrame" + binding + ">");
    return part;
}

const std::string kShapeBefore =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";
const std::string kShapeAfter =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"Footer\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";

// Lists element children by local name without prefix and skips text and comments, so white space
// in the markup does not affect a comparison of order.
std::vector<std::string> childNames(adapter::DOMElement* element)
{
    std::vector<std::string> names;
    for (xercesc::DOMNode* child = element->parserNode()->getFirstChild(); child; child = child->getNextSibling())
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            names.push_back(toUTF8(adapter::fromXercesText(child->getLocalName())));
    return names;
}

} // namespace

// Each frame must be replaced by a picture at the same place among its siblings, with the frame's
// id. The last object goes first because records hold frame indexes: flattening frame 0 first
// would move the other one from index 1 to 0, and its record would no longer fit.
TEST(PPTXSlideWrite, FlattenedObjectsBecomePicturesInTheirFramesPlace)
{
    // With r bound on the frames alone, the binding disappears together with the frame, so the new
    // picture has to get it in some other way.
    for (bool rootBindsR : {true, false}) {
        SCOPED_TRACE(rootBindsR ? "the root binds r" : "only the frames bind r");
        const std::string tree =
            kShapeBefore + objectFrame("5", 1, 1, 2, 1, newStyleObject("rId4", "rId2")) +
            objectFrame("6", 3, 1, 2, 1,
                        newStyleObject("rId6", "rId1", "progId=\"Package\"", "<a:srcRect t=\"100\"/>")) +
            kShapeAfter;
        PackageFixture package(slidePackage(objectSlide(tree, rootBindsR), kObjectRels, objectEntries()));
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        ASSERT_EQ(reading.objects.size(), 2u);

        // The last recorded first, as the package writer does.
        writerFor(reading, wide(kSlidePath))
            .WriteFlattened(package.archive(), reading.objects[1], SDRectangle<double>(0, 0, 0, 0));
        // The left crop 0.25 becomes 25000, and the bottom 0.000005 is 0.5 before rounding and
        // becomes 1. This matches the first string in crops.
        writerFor(reading, wide(kSlidePath))
            .WriteFlattened(package.archive(), reading.objects[0], SDRectangle<double>(0.25, 0, 0, 0.000005));

        WrittenPart part(package.archive(), kSlidePath);
        adapter::DOMElement* tree0 = part.elements(OOXMLUtils::sdzNS_P, L"spTree")[0];
        // The two shapes around the frames show that the pictures took the frames' places and were
        // not added at the end of the tree.
        EXPECT_EQ(childNames(tree0), (std::vector<std::string>{"sp", "pic", "pic", "sp"}));
        EXPECT_TRUE(part.elements(OOXMLUtils::sdzNS_P, L"graphicFrame").empty());
        auto pics = part.elements(OOXMLUtils::sdzNS_P, L"pic");
        ASSERT_EQ(pics.size(), 2u);
        const char* ids[] = {"5", "6"};
        // These are the ids of the objects' data relationships. The previews had rId2 and rId1, so
        // the new pictures take over the object's relationship and not the preview's.
        const wchar_t* relIds[] = {L"rId4", L"rId6"};
        const char* crops[] = {"b=1 l=25000", ""};
        for (size_t i = 0; i < 2; ++i) {
            adapter::DOMElement* cNvPr = XMLUtils::findFirstDescendantElement(pics[i], OOXMLUtils::sdzNS_P, L"cNvPr");
            EXPECT_EQ(DOMImpl::GetAttributeStringValue(cNvPr->getAttributes(), L"id", L""), wide(ids[i]));
            adapter::DOMElement* blip = XMLUtils::findFirstDescendantElement(pics[i], OOXMLUtils::sdzNS_A, L"blip");
            // Looks the attribute up by its namespace, so it is found only if the prefix is
            // properly bound in the written part.
            EXPECT_EQ(DOMImpl::GetAttributeStringValue(blip->getAttributes(), L"embed", OOXMLUtils::sdzNS_R),
                      relIds[i]);
            // An empty crop still gets its (empty) srcRect.
            EXPECT_EQ(srcRectAttributes(pics[i]), crops[i]);
        }
    }
}

// A kept object follows the same crop rules as an ordinary picture. The new crop replaces the old
// one as a whole: r="20000" is gone after writing 0.2 on the left and 0.5 at the bottom.
TEST(PPTXSlideWrite, KeptObjectPreviewCrops)
{
    struct Case {
        const char* what;
        std::string srcRect;
        SDRectangle<double> crop;
        std::string expected;
    } cases[] = {
        {"edges replaced", "<a:srcRect r=\"20000\"/>", {0.2, 0, 0, 0.5}, "b=50000 l=20000"},
        {"an empty crop removes the element", "<a:srcRect r=\"20000\"/>", {0, 0, 0, 0}, "none"},
        {"a preview without srcRect", "", {0.2, 0, 0, 0}, "throws"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageFixture package(
            slidePackage(slidePart(objectFrame(
                             "5", 0, 0, 1, 1, newStyleObject("rId4", "rId2", "progId=\"Word.Document.8\"", c.srcRect))),
                         kObjectRels, objectEntries()));
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        ASSERT_EQ(reading.objects.size(), 1u);
        PPTXSlide writer = writerFor(reading, wide(kSlidePath));
        if (c.expected == "throws") {
            EXPECT_THROW(writer.WriteEmbedded(package.archive(), reading.objects[0], c.crop), Exception);
            continue;
        }
        writer.WriteEmbedded(package.archive(), reading.objects[0], c.crop);
        WrittenPart part(package.archive(), kSlidePath);
        EXPECT_EQ(srcRectAttributes(part.elements(OOXMLUtils::sdzNS_P, L"graphicFrame")[0]), c.expected);
    }
}

// Flattening the second frame leaves the first at index 0, so its record still fits, although the
// part now has one frame where the record was made with two.
TEST(PPTXSlideWrite, KeptObjectAfterALaterFrameWasFlattened)
{
    const std::string tree =
        objectFrame("5", 0, 0, 1, 1, newStyleObject("rId6", "rId2", "showAsIcon=\"1\"", "<a:srcRect/>")) +
        objectFrame("6", 1, 1, 1, 1, newStyleObject("rId4", "rId1"));
    PackageFixture package(slidePackage(slidePart(tree), kObjectRels, objectEntries()));
    SlideReading reading;
    reading.read(package.archive(), kSlidePath);
    ASSERT_EQ(reading.objects.size(), 2u);
    writerFor(reading, wide(kSlidePath)).WriteFlattened(package.archive(), reading.objects[1], SDRectangle<double>());
    writerFor(reading, wide(kSlidePath))
        .WriteEmbedded(package.archive(), reading.objects[0], SDRectangle<double>(0, 0.1, 0, 0));
    WrittenPart part(package.archive(), kSlidePath);
    auto frames = part.elements(OOXMLUtils::sdzNS_P, L"graphicFrame");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(srcRectAttributes(frames[0]), "t=10000");
}

// The preview of a legacy object lives in the drawing, so keeping the object changes that part,
// while flattening it changes both the drawing and the slide.
TEST(PPTXSlideWrite, LegacyObjects)
{
    const std::string shape =
        "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t75\"><v:imagedata o:relid=\"rId1\" o:title=\"\"/></v:shape>";
    const std::string tree = objectFrame("5", 1, 1, 2, 2, legacyObject("_x0000_s1025")) +
                             placedPic("rId1", 0, 0, 1, 1, "<a:srcRect l=\"1000\"/>");

    // Kept: the crop goes to the drawing; the slide stays as it was.
    {
        PackageFixture package(slidePackage(slidePart(tree), kLegacyRels, legacyEntries(shape)));
        // Taken before the write so that the slide can be compared as text. Even a rewrite with
        // the same meaning but another layout would fail the comparison.
        std::string slideBefore = entryText(package.archive(), kSlidePath);
        SlideReading reading;
        reading.read(package.archive(), kSlidePath);
        ASSERT_EQ(reading.objects.size(), 1u);
        writerFor(reading, wide(kSlidePath))
            .WriteEmbedded(package.archive(), reading.objects[0], SDRectangle<double>(0.2, 0, 0, 0));
        // The drawing counts crops in 1/65536: 0.2 * 65536 = 13107.2, written as 13107f.
        EXPECT_NE(entryText(package.archive(), kVmlPath).find("cropleft=\"13107f\""), std::string::npos);
        EXPECT_EQ(entryText(package.archive(), kSlidePath), slideBefore);
    }

    // Flattened: the shape and its preview relationship leave the drawing, the preview
    // entry stays, and a picture crop written afterwards still finds its element.
    PackageFixture package(slidePackage(slidePart(tree), kLegacyRels, legacyEntries(shape)));
    SlideReading reading;
    reading.read(package.archive(), kSlidePath);
    ASSERT_EQ(reading.objects.size(), 1u);
    ASSERT_EQ(reading.uses.size(), 1u);
    writerFor(reading, wide(kSlidePath)).WriteFlattened(package.archive(), reading.objects[0], SDRectangle<double>());
    EXPECT_EQ(entryText(package.archive(), kVmlPath).find("v:shape"), std::string::npos);
    // The quotes are part of the search, so a longer id such as rId10 would not match.
    EXPECT_EQ(entryText(package.archive(), "ppt/drawings/_rels/vmlDrawing1.vml.rels").find("\"rId1\""),
              std::string::npos);
    EXPECT_EQ(entryText(package.archive(), "ppt/media/image3.png"), kPngBytes);

    // This record was made when the slide had one picture element, at index 0. Flattening has put
    // a new picture before it, so the count and the index no longer fit, and the write has to
    // reach the element by its reference instead.
    writerFor(reading, wide(kSlidePath)).Write(package.archive(), reading.uses[0], SDRectangle<double>(0.5, 0, 0, 0));
    WrittenPart part(package.archive(), kSlidePath);
    auto pics = part.elements(OOXMLUtils::sdzNS_P, L"pic");
    ASSERT_EQ(pics.size(), 2u);
    // The flattened picture comes first with an empty srcRect. The crop of 0.5 must be in the
    // second, where 50000 has replaced the original 1000.
    EXPECT_EQ(srcRectAttributes(pics[0]), "");
    EXPECT_EQ(srcRectAttributes(pics[1]), "l=50000");
}
