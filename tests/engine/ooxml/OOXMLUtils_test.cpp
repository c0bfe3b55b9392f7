/*
 * Runs the OOXMLUtils helpers over small tables of literal inputs and expected results. The first
 * tests cover package paths: where a part's relationships live, what a relationship target points
 * at, and how names and extensions are cut and replaced. The later ones cover file kinds, image
 * numbers, format codes, lengths in VML style strings and rectangle overlap. No test opens a file
 * or shares state with another, so a row can be added or changed alone.
 */
#include <gtest/gtest.h>

#include "ooxml/OOXMLUtils.h"

// The relationships part sits in a _rels folder beside its part, and .rels is added to the full
// name with the old extension kept. An empty part path stands for the package itself and gives
// _rels/.rels.
TEST(OOXMLUtils, RelationshipsPartOfAPart)
{
    struct Case {
        sdstring part, rels;
    } cases[] = {
        {L"xl/worksheets/sheet1.xml", L"xl/worksheets/_rels/sheet1.xml.rels"},
        {L"word/document.xml", L"word/_rels/document.xml.rels"},
        {L"", L"_rels/.rels"},
        {L"foo.xml", L"_rels/foo.xml.rels"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OOXMLUtils::GetRelsForArchivePath(c.part), c.rels) << c.part;
}

// A target with a leading slash counts from the package root, any other from the folder that holds
// _rels. For a/b/c/_rels/x.xml.rels the base is a/b/c, so ../../media/i.png climbs to a and gives
// a/media/i.png. Backslashes are read as slashes, and an empty target stays empty.
TEST(OOXMLUtils, TargetsResolveToPackagePaths)
{
    struct Case {
        sdstring rels, target, path;
    } cases[] = {
        {L"ppt/slides/_rels/slide1.xml.rels", L"../media/image1.png", L"ppt/media/image1.png"},
        {L"word/_rels/document.xml.rels", L"media/image1.png", L"word/media/image1.png"},
        {L"ppt/slides/_rels/slide1.xml.rels", L"../slideLayouts/slideLayout2.xml",
         L"ppt/slideLayouts/slideLayout2.xml"},
        {L"ppt/slides/_rels/slide1.xml.rels", L"/ppt/slideLayouts/slideLayout2.xml",
         L"ppt/slideLayouts/slideLayout2.xml"},
        {L"word/_rels/document.xml.rels", L"/xl/media/image1.png", L"xl/media/image1.png"},
        {L"ppt/slides/_rels/slide1.xml.rels", L"..\\media\\image1.png", L"ppt/media/image1.png"},
        {L"_rels/.rels", L"word/document.xml", L"word/document.xml"},
        {L"word/_rels/document.xml.rels", L"../customXml/item1.xml", L"customXml/item1.xml"},
        {L"a/b/c/_rels/x.xml.rels", L"../../media/i.png", L"a/media/i.png"},
        {L"word/_rels/document.xml.rels", L"", L""},
        // Climbing above the package root names nothing in the package.
        {L"word/_rels/document.xml.rels", L"../../secret.png", L""},
        {L"_rels/.rels", L"../etc/passwd", L""},
        {L"ppt/slides/_rels/slide1.xml.rels", L"../../../media/image1.png", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OOXMLUtils::GetTargetPath(c.rels, c.target), c.path) << c.rels << L" " << c.target;
}

TEST(OOXMLUtils, NamesAndExtensions)
{
    EXPECT_EQ(OOXMLUtils::GetFilename(L"word/media/image1.png"), L"image1.png");
    EXPECT_EQ(OOXMLUtils::GetFilename(L"image1.png"), L"image1.png");
    // The extension comes back with its dot and in its own letter case, so a caller that compares
    // it has to allow for case.
    EXPECT_EQ(OOXMLUtils::GetExtension(L"word/media/image1.PNG"), L".PNG");
    EXPECT_EQ(OOXMLUtils::GetExtension(L"word/media/image1"), L"");

    struct Case {
        sdstring path, replacement, byExtension, byName;
    } cases[] = {
        {L"word/media/image1.png", L"image7.jpeg", L"", L"word/media/image7.jpeg"},
        {L"image1.png", L"image7.jpeg", L"", L"image7.jpeg"},
        {L"..\\media\\image1.png", L"image7.jpeg", L"", L"..\\media/image7.jpeg"},
        {L"", L"image7.jpeg", L"", L""},
    };
    // A backslash ends the folder part too, but the new name is joined with a forward slash, hence
    // the mixed result in the third row. An empty path stays empty and does not become the bare
    // new name.
    for (const Case& c : cases)
        EXPECT_EQ(OOXMLUtils::ReplaceFilename(c.path, c.replacement), c.byName) << c.path;
    // The dots of the leading ../ are not the start of an extension; only the last one in the file
    // name is.
    EXPECT_EQ(OOXMLUtils::ReplaceExtension(L"../media/image4.png", L".jpeg"), L"../media/image4.jpeg");
    EXPECT_EQ(OOXMLUtils::ReplaceExtension(L"media/image4", L".jpeg"), L"media/image4");
}

// The kinds are 1 for Word, 2 for PowerPoint, 3 for Excel and 0 for the rest. Only the last
// extension counts, in either letter case, so a.docx.bak is 0.
TEST(OOXMLUtils, PackageKinds)
{
    struct Case {
        sdstring name;
        int kind;
    } cases[] = {
        {L"Report.DOCX", 1}, {L"a.dotm", 1},   {L"deck.pptx", 2}, {L"x/show.PPSM", 2}, {L"s.sldx", 2},
        {L"book.xlsx", 3},   {L"add.xlam", 3}, {L"noext", 0},     {L"old.doc", 0},     {L"a.docx.bak", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OOXMLUtils::OptimizableType(c.name), c.kind) << c.name;
}

// The number is read after the last "image" in the name, so image2image7 gives 7, and the match is
// case-sensitive, so Image5 gives 0. A number too large for int32_t is passed over instead of
// wrapping, which leaves 4 in the fifth row.
TEST(OOXMLUtils, HighestImageNumber)
{
    struct Case {
        std::vector<sdstring> names;
        int32_t highest;
    } cases[] = {
        {{L"image3.png", L"media/image12.jpeg"}, 12},
        {{L"Image5.png"}, 0},
        {{}, 0},
        {{L"word/media/image2image7.png"}, 7},
        {{L"media/image99999999999.png", L"media/image4.png"}, 4},
        {{L"media/picture.png", L"media/image.png"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OOXMLUtils::getMaxImageNumber(c.names), c.highest);
}

TEST(OOXMLUtils, FormatExtensionsAndRasterCodes)
{
    EXPECT_EQ(OOXMLUtils::GetImageExtension(optfmt_JPG), L".jpeg");
    EXPECT_EQ(OOXMLUtils::GetImageExtension(static_cast<OPTImageFormat>(6)), L"");
    EXPECT_EQ(OOXMLUtils::GetImageExtension(optfmt_PNG), L".png");
    EXPECT_EQ(OOXMLUtils::GetImageExtension(optfmt_EMF), L".emf");
    EXPECT_EQ(OOXMLUtils::GetImageExtension(optfmt_UNKNOWN), L"");
    EXPECT_EQ(OOXMLUtils::OPTImageFormatToRasterImageFormat(optfmt_PNG), 1);
    EXPECT_EQ(OOXMLUtils::OPTImageFormatToRasterImageFormat(static_cast<OPTImageFormat>(6)), 5);
    EXPECT_EQ(OOXMLUtils::OPTImageFormatToRasterImageFormat(optfmt_WMF), 0);
}

// Lengths with a physical unit come back in inches: 72pt, 25.4mm, 2.54cm and 6pc are each 1. A
// missing property gives 0 or an empty string.
TEST(OOXMLUtils, StyleValues)
{
    EXPECT_DOUBLE_EQ(OOXMLUtils::widthFromStyle(L"width:1in"), 1);
    // A number without a unit counts as 0, and the unit of the next property is not borrowed for
    // it.
    EXPECT_DOUBLE_EQ(OOXMLUtils::widthFromStyle(L"width:1;height:2pt"), 0);
    EXPECT_DOUBLE_EQ(OOXMLUtils::heightFromStyle(L"width:1in"), 0);
    EXPECT_DOUBLE_EQ(OOXMLUtils::heightFromStyle(L"position:absolute;height:72pt;z-index:3"), 1);
    EXPECT_DOUBLE_EQ(OOXMLUtils::lengthFromStyle(L"width:", L"width:12px"), 12);
    EXPECT_NEAR(OOXMLUtils::topFromStyle(L"margin-top:25.4mm"), 1, 1e-6);
    EXPECT_NEAR(OOXMLUtils::leftFromStyle(L"margin-left:2.54cm"), 1, 1e-6);
    EXPECT_DOUBLE_EQ(OOXMLUtils::lengthFromStyle(L"width:", L"width:6pc"), 1);
    EXPECT_EQ(OOXMLUtils::ZIndexFromStype(L"position:absolute;z-index:-251"), L"-251");
    EXPECT_EQ(OOXMLUtils::MSOPHorRelFromStyle(L"mso-position-horizontal-relative:page;x:1"), L"page");
    EXPECT_EQ(OOXMLUtils::MSOPVertRelFromStyle(L"width:1in"), L"");
}

namespace {
// Intersection has to be a template to accept this type, which its header cannot know.
struct Rect {
    double left, top, right, bottom;
};
} // namespace

TEST(OOXMLUtils, RectanglesIntersect)
{
    struct Case {
        Rect a, b;
        bool meet;
    } cases[] = {
        {{0, 0, 1, 1}, {0.5, 0.5, 2, 2}, true}, {{0, 0, 1, 1}, {1, 0, 2, 1}, true}, // touching
        {{0, 0, 1, 1}, {1.01, 0, 2, 1}, false}, {{0, 0, 1, 1}, {0, 1.5, 1, 2}, false},
        {{0, 0, 4, 4}, {1, 1, 2, 2}, true},
    };
    // Both orders are tried because the answer must not depend on which rectangle comes first.
    // Edges count as part of a rectangle, so sharing x = 1 meets while starting at 1.01 does not,
    // and a rectangle wholly inside another meets it though no edges cross.
    for (const Case& c : cases) {
        EXPECT_EQ(OOXMLUtils::Intersection(c.a, c.b), c.meet);
        EXPECT_EQ(OOXMLUtils::Intersection(c.b, c.a), c.meet);
    }
}
