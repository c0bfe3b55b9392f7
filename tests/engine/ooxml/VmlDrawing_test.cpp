/*
 * Checks how VmlDrawing finds a shape, reads its picture, crop and position, judges whether it can
 * be flattened, and writes changes back. Small string helpers build a drawing part and its
 * relationships, and PackageFixture turns them into a package whose archive the drawing loads. A
 * query starts from an OOEmbeddedInfo holding just a shape id, and ImageData fills in the rest of
 * that object. Edits reach the package only through Save, after which the written part is
 * inspected as text or loaded again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/VmlDrawing.h"

using namespace sldctest;

namespace {

// The relationships part must sit in the _rels folder beside the drawing, under the drawing's own
// name plus .rels, for the package rules to connect the two.
const char kDrawing[] = "ppt/drawings/vmlDrawing1.vml";
const char kDrawingRels[] = "ppt/drawings/_rels/vmlDrawing1.vml.rels";

// The shape type is put in ahead of the shapes every time, so a drawing built here still has an
// element left after its last shape is removed.
std::string vml(const std::string& shapes)
{
    return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
           "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><v:shapetype id=\"_x0000_t75\"/>" +
           shapes + "</xml>";
}

// The attributes are pasted straight after the closing quote of the style, so a non-empty value
// must begin with a space. The fixed style gives the position that the spreadsheet test computes
// with.
std::string shape(const std::string& id, const std::string& attributes, const std::string& children)
{
    return "<v:shape id=\"" + id +
           "\" type=\"#_x0000_t75\" style=\"position:absolute;margin-left:72pt;margin-top:36pt;"
           "width:144pt;height:72pt\"" +
           attributes + ">" + children + "</v:shape>";
}

// Extra attributes need a leading space here too. The id rId1 has to match the one in drawingRels.
std::string imagedata(const std::string& attributes = "")
{
    return "<v:imagedata o:relid=\"rId1\" o:title=\"\"" + attributes + "/>";
}

// The target is relative to the drawing's folder, so from ppt/drawings it leads to
// ppt/media/image1.emf.
std::string drawingRels()
{
    return relsPart(rel("rId1", "image", "../media/image1.emf"));
}

// The shape id is the sole lookup key; the remaining fields keep their defaults, so whatever a
// test finds in them later came from the drawing.
OOEmbeddedInfo objectWithShape(const std::string& shapeId)
{
    OOEmbeddedInfo info;
    info.m_shapeId = wide(shapeId);
    return info;
}

} // namespace

TEST(VmlDrawing, CropValuesAreReadAsFractions)
{
    // An f suffix means units of 1/65536, so 6554f is about 0.100006. A percent sign divides by
    // 100, a bare number is already the fraction, negative values keep their sign, and text
    // without a number reads as zero rather than failing.
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"6554f", 6554.0 / 65536.0},
        {"65536f", 1.0},
        {"0f", 0.0},
        {"-3277f", -3277.0 / 65536.0},
        {"25%", 0.25},
        {"0.125", 0.125},
        {"", 0.0},
        {"x", 0.0},
    };
    // One crop unit is about 0.000015, so this tolerance still catches a result that is a single
    // unit off.
    for (const Case& c : cases)
        EXPECT_NEAR(VmlDrawing::CropValueFromText(wide(c.text)), c.expected, 1e-7) << c.text;
}

TEST(VmlDrawing, ImageDataReadsRelationshipTargetAndCrop)
{
    PackageFixture package({{kDrawing, vml(shape("_x0000_s1025", " o:spid=\"_x0000_s1025\"",
                                                 imagedata(" cropleft=\"6554f\" cropbottom=\"65536f\"")))},
                            {kDrawingRels, drawingRels()}});
    VmlDrawing drawing;
    drawing.Load(package.archive(), wide(kDrawing));
    OOEmbeddedInfo info = objectWithShape("_x0000_s1025");
    drawing.ImageData(info, false);

    EXPECT_EQ(info.m_picInfo.m_relId, L"rId1");
    // The media path is the target resolved against the drawing's folder, while the preview target
    // keeps the text of the relationship as written.
    EXPECT_EQ(info.m_picInfo.m_mediaPath, L"ppt/media/image1.emf");
    EXPECT_EQ(info.m_previewTarget, L"../media/image1.emf");
    // 6554 / 65536 is 0.10000610. The sides without an attribute, top and right, stay at zero.
    EXPECT_NEAR(info.m_crop.left, 0.10000610, 1e-7);
    EXPECT_DOUBLE_EQ(info.m_crop.top, 0.0);
    EXPECT_DOUBLE_EQ(info.m_crop.right, 0.0);
    EXPECT_DOUBLE_EQ(info.m_crop.bottom, 1.0);
    EXPECT_FALSE(info.m_cannotFlatten);

    // A shape id that is not in the drawing is no error: the call returns and leaves the picture
    // fields empty.
    OOEmbeddedInfo unknown = objectWithShape("_x0000_s9999");
    drawing.ImageData(unknown, false);
    EXPECT_TRUE(unknown.m_picInfo.m_relId.empty());
    EXPECT_TRUE(unknown.m_previewTarget.empty());
}

TEST(VmlDrawing, ShapeMatchedByIdOrSpidInDocumentOrder)
{
    // The first shape carries the object's id as its spid, the second as its id.
    PackageFixture package(
        {{kDrawing,
          vml("<v:shape id=\"first\" o:spid=\"obj\">" + std::string("<v:imagedata o:relid=\"rId1\"/></v:shape>") +
              "<v:shape id=\"obj\"><v:imagedata o:relid=\"rId2\"/></v:shape>" +
              "<v:shape o:spid=\"x\"><v:imagedata o:relid=\"rId3\"/></v:shape>")},
         {kDrawingRels, relsPart(rel("rId1", "image", "../media/a.png") + rel("rId2", "image", "../media/b.png") +
                                 rel("rId3", "image", "../media/c.png"))}});
    VmlDrawing drawing;
    drawing.Load(package.archive(), wide(kDrawing));

    // The object id obj fits both the first shape's spid and the second shape's id, and the
    // earlier shape wins, giving rId1. An exact id match further down therefore does not take
    // precedence over a spid match. The shape without an id is still found by its spid x.
    struct Case {
        const char* shapeId;
        const wchar_t* relId;
    } cases[] = {{"obj", L"rId1"}, {"first", L"rId1"}, {"x", L"rId3"}, {"", L"rId2"}};
    for (const Case& c : cases) {
        OOEmbeddedInfo info = objectWithShape(c.shapeId);
        drawing.ImageData(info, false);
        EXPECT_EQ(info.m_picInfo.m_relId, c.relId) << c.shapeId;
    }
}

TEST(VmlDrawing, CropsWrittenAsSixtyFifthThousandthsWithF)
{
    PackageFixture package({{kDrawing, vml(shape("s1", "", imagedata(" croptop=\"100f\" cropright=\"200f\"")))},
                            {kDrawingRels, drawingRels()}});
    {
        // The inner scope ends this drawing before the result is examined, so the later checks
        // rest on what was saved and not on its state in memory.
        VmlDrawing drawing;
        drawing.Load(package.archive(), wide(kDrawing));
        // left absent and set, top present and cleared, right present and changed,
        // bottom absent and left alone.
        drawing.CropRect(objectWithShape("s1"), SDRectangle<double>(0.1, 0.0, 0.25, 0.0));
        drawing.Save();
    }
    std::string written = package.writtenEntry(kDrawing);
    // 0.1 * 65536 is 6553.6, which rounds to 6554; 0.25 * 65536 is exactly 16384.
    EXPECT_NE(written.find("cropleft=\"6554f\""), std::string::npos) << written;
    EXPECT_NE(written.find("cropright=\"16384f\""), std::string::npos) << written;
    // A crop of zero removes an existing attribute instead of writing 0f, and adds none where
    // there was none.
    EXPECT_EQ(written.find("croptop"), std::string::npos) << written;
    EXPECT_EQ(written.find("cropbottom"), std::string::npos) << written;
    EXPECT_EQ(written.find(":cropleft"), std::string::npos) << "added without a prefix: " << written;

    // Read back through the drawing, the values survive the round trip.
    VmlDrawing again;
    again.Load(package.archive(), wide(kDrawing));
    OOEmbeddedInfo info = objectWithShape("s1");
    again.ImageData(info, false);
    // The stored 6554f reads back about 0.000006 too high, so the left side is allowed one unit of
    // error. The right side is a whole number of units and must come back practically exact.
    EXPECT_NEAR(info.m_crop.left, 0.1, 1.0 / 65536);
    EXPECT_NEAR(info.m_crop.right, 0.25, 1e-9);

    // Halves round away from zero on both sides: 0.5 units become 1f and -0.5 units become -1f.
    struct Rounding {
        double fraction;
        const wchar_t* text;
    } rounding[] = {{0.1, L"6554f"}, {0.5 / 65536, L"1f"}, {-0.5 / 65536, L"-1f"}, {1.0, L"65536f"}};
    for (const Rounding& r : rounding)
        EXPECT_EQ(VmlDrawing::CropTextFromValue(r.fraction), r.text) << r.fraction;
}

TEST(VmlDrawing, FlatteningChecks)
{
    // Flattening is refused unless what the shape carries is known to be harmless. An unfamiliar
    // image attribute blocks it, a lock passes only in the expected form, and fill or stroke pass
    // when switched off. Values are compared exactly, so bilevel false passes while False blocks.
    struct Case {
        const char* label;
        std::string attributes;
        std::string children;
        bool cannotFlatten;
    } cases[] = {
        {"plain", " o:spid=\"s\"", imagedata(), false},
        {"ole attribute", " o:ole=\"\"", imagedata(), true},
        {"textbox child", "", imagedata() + "<v:textbox/>", true},
        {"grayscale t", "", imagedata(" grayscale=\"t\""), true},
        {"grayscale true", "", imagedata(" grayscale=\"true\""), true},
        {"grayscale f", "", imagedata(" grayscale=\"f\""), false},
        {"bilevel false", "", imagedata(" bilevel=\"false\""), false},
        {"bilevel False", "", imagedata(" bilevel=\"False\""), true},
        {"unknown image attribute", "", imagedata(" gain=\"2\""), true},
        {"lock kept", "", imagedata() + "<o:lock v:ext=\"edit\" aspectratio=\"t\"/>", false},
        {"lock aspect f", "", imagedata() + "<o:lock v:ext=\"edit\" aspectratio=\"f\"/>", true},
        {"lock position t", "", imagedata() + "<o:lock position=\"t\"/>", true},
        {"lock ext other", "", imagedata() + "<o:lock v:ext=\"view\"/>", true},
        {"fill off", "", imagedata() + "<v:fill on=\"false\" detectmouseclick=\"t\"/>", false},
        {"fill on", "", imagedata() + "<v:fill on=\"true\"/>", true},
        {"stroke off", "", imagedata() + "<v:stroke on=\"f\"/>", false},
        {"stroke colour", "", imagedata() + "<v:stroke color=\"red\"/>", true},
    };
    for (const Case& c : cases) {
        // Each case gets its own package, drawing and info, so a refusal cannot carry over into
        // the next case.
        PackageFixture package({{kDrawing, vml(shape("s1", c.attributes, c.children))}, {kDrawingRels, drawingRels()}});
        VmlDrawing drawing;
        drawing.Load(package.archive(), wide(kDrawing));
        OOEmbeddedInfo info = objectWithShape("s1");
        drawing.ImageData(info, false);
        EXPECT_EQ(info.m_cannotFlatten, c.cannotFlatten) << c.label;
    }

    // Passing every check without any image data is a structural surprise.
    PackageFixture bare({{kDrawing, vml(shape("s1", "", "<v:fill on=\"f\"/>"))}, {kDrawingRels, drawingRels()}});
    VmlDrawing drawing;
    drawing.Load(bare.archive(), wide(kDrawing));
    OOEmbeddedInfo info = objectWithShape("s1");
    // The fill is switched off and so raises no objection, which lets the call get as far as
    // needing the image data. The outcome is an exception, not a shape marked as impossible to
    // flatten.
    EXPECT_THROW(drawing.ImageData(info, false), Exception);
}

TEST(VmlDrawing, SpreadsheetAnchorAndPosition)
{
    const std::string anchor = "<x:ClientData ObjectType=\"Pict\"><x:Anchor>1, 15, 2, 10, 4, 30, 8, 5</x:Anchor>"
                               "</x:ClientData>";
    PackageFixture package(
        {{kDrawing, vml(shape("_x0000_s1025", "", imagedata() + anchor) + shape("_x0000_s1026", "", imagedata()))},
         {kDrawingRels, drawingRels()}});
    VmlDrawing drawing;
    drawing.Load(package.archive(), wide(kDrawing));
    OOEmbeddedInfo info = objectWithShape("_x0000_s1025");
    // Passing true makes the anchor compulsory. The calls that pass false succeed on shapes that
    // have no client data.
    drawing.ImageData(info, true);
    EXPECT_EQ(info.m_anchor, L"1, 15, 2, 10, 4, 30, 8, 5");
    // The target comes from the style, not from the anchor, in inches of 72 points: left 72 / 72 =
    // 1, top 36 / 72 = 0.5, right (72 + 144) / 72 = 3 and bottom (36 + 72) / 72 = 1.5.
    EXPECT_DOUBLE_EQ(info.m_target.left, 1.0);
    EXPECT_DOUBLE_EQ(info.m_target.top, 0.5);
    EXPECT_DOUBLE_EQ(info.m_target.right, 3.0);
    EXPECT_DOUBLE_EQ(info.m_target.bottom, 1.5);
    EXPECT_EQ(info.m_picInfo.m_mediaPath, L"ppt/media/image1.emf");

    OOEmbeddedInfo noAnchor = objectWithShape("_x0000_s1026");
    EXPECT_THROW(drawing.ImageData(noAnchor, true), Exception);
}

TEST(VmlDrawing, RemovedShapesLeaveTheDrawingUnused)
{
    PackageFixture package(
        {{kDrawing, vml(shape("s1", "", imagedata()) + shape("s2", "", imagedata()))}, {kDrawingRels, drawingRels()}});
    VmlDrawing drawing;
    drawing.Load(package.archive(), wide(kDrawing));
    EXPECT_TRUE(drawing.FileIsInUse());
    // Both shapes use rId1, and nothing in the drawing uses rId2.
    EXPECT_TRUE(drawing.ImageReferenced(L"rId1"));
    EXPECT_FALSE(drawing.ImageReferenced(L"rId2"));
    drawing.RemoveFlattenedShapeElement(objectWithShape("s1"));
    // One remaining shape is enough to keep the drawing in use.
    EXPECT_TRUE(drawing.FileIsInUse());
    drawing.RemoveFlattenedShapeElement(objectWithShape("s2"));
    // Removing a shape that is not there is harmless and does not throw.
    drawing.RemoveFlattenedShapeElement(objectWithShape("s3"));
    // The shape type is still there, but no shape.
    EXPECT_FALSE(drawing.FileIsInUse());
    EXPECT_FALSE(drawing.ImageReferenced(L"rId1"));
    drawing.Save();
    // The space after the name matters: without it the search would also hit the shape type, which
    // is still written.
    EXPECT_EQ(package.writtenEntry(kDrawing).find("v:shape "), std::string::npos);

    VmlDrawing unloaded;
    // Asking before a successful Load is an error rather than an answer of false, so an unloaded
    // drawing cannot be mistaken for an unused one.
    EXPECT_THROW(unloaded.FileIsInUse(), Exception);
    EXPECT_THROW(unloaded.Load(nullptr, wide(kDrawing)), Exception);
}
