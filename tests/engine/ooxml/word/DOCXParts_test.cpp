// The Word part readers one operation at a time: fallback removal, relationship
// references, crop writers, objects and the part lists of the main document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OOXMLTestSupport.h"
#include "PictureFixtures.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "WordFixtures.h"
#include "base/Exception.h"
#include "ooxml/PartReferences.h"
#include "ooxml/word/DOCX.h"
#include "ooxml/word/DOCXDocument.h"
#include "ooxml/word/DOCXHeader.h"

using namespace sldctest;
namespace w = sldctest::word;

namespace {

// Every single-part test works on this path, and use() stamps it on the picture infos, so writer
// and info agree on the part.
const char kPart[] = "word/document.xml";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string imageRel(const std::string& id, const std::string& target)
{
    return w::relationship(id, "image", target);
}

// A package with one document part and two images. The image entries hold only the start of a
// signature, which is enough where parts are edited or counted but not decoded. Ids in body need a
// matching entry in rels to resolve.
std::vector<ZipFixtureEntry> onePart(const std::string& body, const std::string& rels)
{
    return {{kPart, w::part("document", body)},
            {"word/_rels/document.xml.rels", w::relationships(rels)},
            {"word/media/image1.png", "\x89PNG picture"},
            {"word/media/image2.png", "\x89PNG picture"}};
}

// Describes the fill at index among count fills of one kind in kPart. The crop writers compare the
// count with what they find in the part, so a test states the number of elements its body really
// has, or a wrong one on purpose.
OXMLPicInfo use(InsertedPicType kind, int32_t index, int32_t count)
{
    OXMLPicInfo info;
    info.m_partPath = wide(kPart);
    info.m_type = kind;
    info.m_elementIndex = index;
    info.m_elementCount = count;
    return info;
}

} // namespace

// A fallback is removed only if the block has one choice, one fallback and a Requires of exactly
// wps or wpg. In every other case the part must keep both, since the fallback may be the only
// content a reader can show.
TEST(DOCXParts, FallbackGoesOnlyForWord2010ShapesAndGroups)
{
    // Two images in one fallback, one through r:id and one through o:relid, so the counts at the
    // end can tell which attribute is recorded.
    const std::string fallback =
        "<mc:Fallback><w:pict><v:shape><v:imagedata r:id=\"rId3\"/><v:imagedata o:relid=\"rId2\"/></v:shape>"
        "</w:pict></mc:Fallback>";
    // The extra pieces go directly after the normal choice and the normal fallback, which makes a
    // second element of either kind without changing the rest of the block.
    auto block = [&](const std::string& requires, const std::string& extraChoice, const std::string& extraFallback) {
        return "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"" + requires + "\"><w:t>new</w:t></mc:Choice>" +
               extraChoice + fallback + extraFallback + "</mc:AlternateContent></w:r></w:p>";
    };
    struct Case {
        const char* what;
        std::string body;
        bool removed;
    } cases[] = {
        {"shape", block("wps", "", ""), true},
        {"group", block("wpg", "", ""), true},
        {"another namespace", block("v", "", ""), false},
        {"two prefixes", block("wps v", "", ""), false},
        {"empty", block("", "", ""), false},
        {"two choices", block("wps", "<mc:Choice Requires=\"wpg\"/>", ""), false},
        {"two fallbacks", block("wps", "", "<mc:Fallback/>"), false},
    };
    for (const Case& c : cases) {
        PackageFixture package(
            onePart(c.body, imageRel("rId2", "media/image1.png") + imageRel("rId3", "media/image2.png")));
        TestSettings settings = settingsAt150DpiKeepingObjects();
        DOCXContentPart part(wide(kPart), &settings, nullptr);
        PartReferences references;
        // The return value has to agree with what was written: true only if the fallback is gone
        // from the part. The references of the removed content go into references, so the count
        // for image2 is 1 after a removal and 0 otherwise.
        EXPECT_EQ(part.RemoveFallbackContent(package.archive(), &references), c.removed) << c.what;
        std::string written = package.writtenEntry(kPart);
        EXPECT_EQ(contains(written, "Fallback"), !c.removed) << c.what << ": " << written;
        EXPECT_TRUE(contains(written, "mc:Choice")) << c.what;
        // Only the r:id reference counts; the o:relid one records nothing.
        EXPECT_EQ(references.getReferenceCount(L"word/media/image2.png"), c.removed ? 1u : 0u) << c.what;
        EXPECT_EQ(references.getReferenceCount(L"word/media/image1.png"), 0u) << c.what;
    }
}

// References are counted by attribute, whatever element carries it. The drawing and the VML
// picture both use rId2, which makes 2 for image1. The rId9 on a paragraph has no relationship and
// must be passed over without an error.
TEST(DOCXParts, EveryRelationshipAttributeCounts)
{
    const std::string body = w::paragraph(w::inlinePicture(1, "rId2", 1, 1)) +
                             w::paragraph(w::vmlPicture("rId2", 72, 72)) +
                             "<w:p><w:hyperlink r:id=\"rId4\"/><w:r><w:t>x</w:t></w:r><w:p r:id=\"rId9\"/></w:p>";
    PackageFixture package(
        onePart(body, imageRel("rId2", "media/image1.png") + w::relationship("rId4", "header", "header1.xml")));
    TestSettings settings = settingsAt150DpiKeepingObjects();
    DOCXContentPart part(wide(kPart), &settings, nullptr);
    PartReferences references;
    part.FindMediaReferences(package.archive(), &references);
    EXPECT_EQ(references.getReferenceCount(L"word/media/image1.png", wide(kPart)), 2u);
    EXPECT_EQ(references.getReferenceCount(L"word/header1.xml"), 1u);
    // The two parts are image1.png and header1.xml: a target counts even if it is no image, and
    // header1.xml has no entry in the package at all.
    EXPECT_EQ(references.getMediaParts().size(), 2u);
}

// A fraction of the picture is multiplied by 100000, so 0.1 becomes 10000 and 0.125 becomes 12500.
// An edge that comes to zero has its attribute removed, and a crop with no edges left removes
// a:srcRect itself.
TEST(DOCXParts, DrawingCropsAreWrittenInThousandthsOfAPercent)
{
    // Crop values stand in the order left, top, right, bottom. In the last case the bottom
    // 0.0000049 gives 0.49, which rounds to 0, so no b attribute may appear. The leading blank in
    // the search texts makes them match a whole attribute name.
    struct Case {
        const char* what;
        std::string srcRect;
        SDRectangle<double> crop;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"edge set and removed", "<a:srcRect l=\"5000\" t=\"2000\"/>", {0.1, 0, 0, 0}, {" l=\"10000\""}, {" t=\""}},
        {"empty crop removes the element", "<a:srcRect l=\"5000\"/>", {0, 0, 0, 0}, {}, {"srcRect"}},
        {"new edges added",
         "<a:srcRect/>",
         {0, 0.25, 0.125, 0.0000049},
         {" t=\"25000\"", " r=\"12500\""},
         {" b=\"", " l=\""}},
    };
    for (const Case& c : cases) {
        // The second picture has no crop and stays untouched; it brings the number of drawing
        // fills to 2, which is the count the info below states.
        PackageFixture package(onePart(w::paragraph(w::inlinePicture(1, "rId2", 1, 1, c.srcRect)) +
                                           w::paragraph(w::inlinePicture(2, "rId2", 1, 1)),
                                       imageRel("rId2", "media/image1.png")));
        TestSettings settings = settingsAt150DpiKeepingObjects();
        DOCXContentPart part(wide(kPart), &settings, nullptr);
        part.WritePicCrop(package.archive(), PicCropPair(use(eInsertedPic, 0, 2), c.crop));
        std::string written = package.writtenEntry(kPart);
        for (const std::string& text : c.present)
            EXPECT_TRUE(contains(written, text)) << c.what << ": " << written;
        for (const std::string& text : c.absent)
            EXPECT_FALSE(contains(written, text)) << c.what << ": " << written;
    }
}

// A crop belongs to an element found by position, so the writers throw when the part no longer
// fits the description; otherwise the crop could land on another picture.
TEST(DOCXParts, CropWritersRefuseWhatDoesNotFit)
{
    // One drawing picture without a:srcRect and two VML pictures. The counts in the cases are to
    // be read against these numbers.
    const std::string body = w::paragraph(w::inlinePicture(1, "rId2", 1, 1)) +
                             w::paragraph(w::vmlPicture("rId2", 72, 72)) + w::paragraph(w::vmlPicture("rId2", 72, 72));
    TestSettings settings = settingsAt150DpiKeepingObjects();
    // Each case is wrong in one respect. The second has the right count of 1 but the wrong kind,
    // the fourth fits in kind, index and count but has no a:srcRect to take a nonzero crop, and
    // the last has the right VML count of 2 but the drawing kind.
    struct Case {
        const char* what;
        bool vml;
        OXMLPicInfo info;
        SDRectangle<double> crop;
    } cases[] = {
        {"fills changed since reading", false, use(eInsertedPic, 0, 3), {0, 0, 0, 0}},
        {"another kind", false, use(eInsertedVMLPic, 0, 1), {0, 0, 0, 0}},
        {"index outside", false, use(eInsertedPic, 1, 1), {0, 0, 0, 0}},
        {"a crop without srcRect", false, use(eInsertedPic, 0, 1), {0.1, 0, 0, 0}},
        {"a VML element vanished", true, use(eInsertedVMLPic, 0, 3), {0.1, 0, 0, 0}},
        {"a VML use of another kind", true, use(eInsertedPic, 0, 2), {0.1, 0, 0, 0}},
    };
    // Every case gets its own package, so nothing an earlier attempt did to the archive can
    // influence the next one.
    for (const Case& c : cases) {
        PackageFixture package(onePart(body, imageRel("rId2", "media/image1.png")));
        DOCXContentPart part(wide(kPart), &settings, nullptr);
        if (c.vml)
            EXPECT_THROW(part.WriteVMLPicCrop(package.archive(), PicCropPair(c.info, c.crop)), Exception) << c.what;
        else
            EXPECT_THROW(part.WritePicCrop(package.archive(), PicCropPair(c.info, c.crop)), Exception) << c.what;
    }
}

// VML crops are fractions of 65536 with the suffix f: 0.1 * 65536 = 6553.6 is rounded to 6554f,
// and 0.5 gives 32768f. The existing croptop has to disappear because the new top is zero, and no
// attribute is written for the zero right edge.
TEST(DOCXParts, VmlCropsAreWrittenIn65536ths)
{
    PackageFixture package(onePart(w::paragraph(w::vmlPicture("rId2", 72, 72, "croptop=\"100f\"")) +
                                       w::paragraph(w::vmlPicture("rId2", 72, 72)),
                                   imageRel("rId2", "media/image1.png")));
    TestSettings settings = settingsAt150DpiKeepingObjects();
    DOCXContentPart part(wide(kPart), &settings, nullptr);
    part.WriteVMLPicCrop(package.archive(), PicCropPair(use(eInsertedVMLPic, 0, 2), {0.1, 0, 0, 0.5}));
    std::string written = package.writtenEntry(kPart);
    EXPECT_TRUE(contains(written, "cropleft=\"6554f\"")) << written;
    EXPECT_TRUE(contains(written, "cropbottom=\"32768f\"")) << written;
    EXPECT_FALSE(contains(written, "croptop")) << written;
    EXPECT_FALSE(contains(written, "cropright")) << written;
}

// Objects of the main document, read through the Word stream.
TEST(DOCXParts, ObjectsOfTheMainDocument)
{
    // An object in the text flow. Number n takes its data from rId1n, so 1 to 3 use rId11 to
    // rId13, and all of them show rId9 as preview.
    auto object = [](int n, const std::string& aspect, const std::string& progId, const std::string& style) {
        return "<w:p><w:r><w:object><v:shape id=\"s" + std::to_string(n) + "\" style=\"" + style +
               "\"><v:imagedata r:id=\"rId9\"/></v:shape><o:OLEObject Type=\"Embed\" ProgID=\"" + progId +
               "\" DrawAspect=\"" + aspect + "\" r:id=\"rId" + std::to_string(10 + n) + "\"/></w:object></w:r></w:p>";
    };
    // A floating picture that holds an object, with data in rId21 to rId23. Only the wrap element
    // differs between the three, so a difference in m_cannotFlatten can come from nothing else.
    auto pict = [](int n, const std::string& wrap) {
        return "<w:p><w:r><w:pict><v:shape id=\"p" + std::to_string(n) +
               "\" style=\"position:absolute;margin-left:36pt;margin-top:18pt;width:72pt;height:36pt;z-index:5\">"
               "<v:imagedata r:id=\"rId9\"/>" +
               wrap +
               "</v:shape><o:OLEObject Type=\"Embed\" ProgID=\"Paint.Picture\" DrawAspect=\"Content\" r:id=\"rId" +
               std::to_string(20 + n) + "\"/></w:pict></w:r></w:p>";
    };
    // The drawing ids 3, 7, 5 are out of order, so the highest is not the last one read. Object 1
    // is an icon by its DrawAspect and object 2 by the ProgID Package; object 3 differs from it
    // only in the lower-case p and is not an icon, as the comparison respects case.
    const std::string body =
        w::paragraph(w::inlinePicture(3, "rId2", 1, 1)) + w::paragraph(w::inlinePicture(7, "rId2", 1, 1)) +
        w::paragraph(w::inlinePicture(5, "rId2", 1, 1)) + object(1, "Icon", "Paint.Picture", "width:72pt;height:36pt") +
        object(2, "Content", "Package", "width:72pt;height:36pt") +
        object(3, "Content", "package", "width:72pt;height:36pt") + pict(1, "<w10:wrap type=\"square\"/>") +
        pict(2, "<w10:wrap type=\"none\"/>") + pict(3, "");
    std::string rels = imageRel("rId2", "media/image1.png") + imageRel("rId9", "media/image2.png");
    for (int n = 1; n <= 3; ++n)
        rels +=
            w::relationship("rId" + std::to_string(10 + n), "oleObject", "embeddings/o" + std::to_string(n) + ".bin") +
            w::relationship("rId" + std::to_string(20 + n), "oleObject", "embeddings/p" + std::to_string(n) + ".bin");
    // The images are real PNGs here, unlike those of onePart, because the whole document is read
    // through DOCX.
    std::vector<ZipFixtureEntry> entries =
        w::package(w::part("document", body), rels,
                   {{"word/media/image1.png", photoPNG(40, 40, 1)}, {"word/media/image2.png", photoPNG(40, 40, 2)}});
    for (int n = 1; n <= 3; ++n) {
        entries.push_back({"word/embeddings/o" + std::to_string(n) + ".bin", "object"});
        entries.push_back({"word/embeddings/p" + std::to_string(n) + ".bin", "object"});
    }
    // DOCX takes file names and not an open archive, so the package is written to a scratch folder
    // first.
    ScratchDir dir;
    buildZip(dir.file("in.docx"), entries);
    TestSettings settings = settingsAt150DpiKeepingObjects();
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    DOCX stream(wide(dir.file("in.docx")), wide(dir.file("out.docx")), ISettings::Word, map, nullptr, false);
    stream.Read();

    const std::vector<OOEmbeddedInfo>& objects = stream.EmbeddedObjects();
    // Stops the test on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_TRUE(objects[0].m_icon);
    EXPECT_TRUE(objects[1].m_icon);
    EXPECT_FALSE(objects[2].m_icon);
    // The highest drawing id is 7; objects count from the next one.
    EXPECT_EQ(objects[0].m_drawingId, 8);
    // Sizes are kept as EMU text, 12700 to the point: 72pt is 914400 and 36pt is 457200.
    EXPECT_EQ(objects[0].m_cx, L"914400");
    EXPECT_EQ(objects[0].m_cy, L"457200");
    EXPECT_EQ(objects[0].m_dataPath, L"word/embeddings/o1.bin");
    // All show one preview entry: one picture, one use each.
    EXPECT_EQ(objects[1].m_picInfo.m_imageIndex, objects[0].m_picInfo.m_imageIndex);
    // Uses of the shared preview count from 0 through the objects in document order, so the third
    // object has 2. The picture objects continue with 3.
    EXPECT_EQ(objects[2].m_picInfo.m_useIndex, 2);

    const std::vector<OOEmbeddedInfo>& picts = stream.EmbeddedPicObjects();
    ASSERT_EQ(picts.size(), 3u);
    EXPECT_TRUE(picts[0].m_cannotFlatten);
    EXPECT_FALSE(picts[1].m_cannotFlatten);
    EXPECT_FALSE(picts[2].m_cannotFlatten);
    // The margins of the style converted to EMU: 36pt * 12700 = 457200 and 18pt * 12700 = 228600.
    // The z-index is kept as it was written.
    EXPECT_EQ(picts[0].m_left, L"457200");
    EXPECT_EQ(picts[0].m_top, L"228600");
    EXPECT_EQ(picts[0].m_zIndex, L"5");
    EXPECT_EQ(picts[0].m_picInfo.m_useIndex, 3);
    // Ids continue after the three objects: 7 is the highest in the document, the objects take 8,
    // 9 and 10, and the first picture object gets 11.
    EXPECT_EQ(picts[0].m_drawingId, 3 + 7 + 1);
    // VML pictures that hold objects are objects, not pictures.
    EXPECT_EQ(stream.PicInfos().size(), 3u);
    EXPECT_FALSE(stream.FlattenEO());
}

// The body is empty, so the names can come only from the relationships. Their order in that part
// decides, not the id or file name: header2 with rId3 stands before header1 with rId1.
TEST(DOCXParts, MainDocumentNamesItsOtherParts)
{
    PackageFixture package(
        {{kPart, w::part("document", "")},
         {"word/_rels/document.xml.rels", w::relationships(w::relationship("rId3", "header", "header2.xml") +
                                                           w::relationship("rId1", "header", "header1.xml") +
                                                           w::relationship("rId2", "footer", "footer1.xml") +
                                                           w::relationship("rId4", "footnotes", "footnotes.xml"))}});
    TestSettings settings = settingsAt150DpiKeepingObjects();
    SettingsMap map{{ISettings::Word, &settings}};
    DOCXDocument document(wide(kPart), &settings, map, nullptr);
    std::vector<sdstring> headers, footers;
    document.GetHeaders(package.archive(), &headers);
    document.GetFooters(package.archive(), &footers);
    EXPECT_EQ(headers, (std::vector<sdstring>{L"word/header2.xml", L"word/header1.xml"}));
    EXPECT_EQ(footers, std::vector<sdstring>{L"word/footer1.xml"});
    EXPECT_EQ(document.GetFootnotes(package.archive()), L"word/footnotes.xml");
    // A kind of part with no relationship gives an empty path and no exception, so a caller has to
    // test for empty before reading the part.
    EXPECT_TRUE(document.GetEndnotes(package.archive()).empty());
    EXPECT_TRUE(document.GetGlossaryDocument(package.archive()).empty());
}
