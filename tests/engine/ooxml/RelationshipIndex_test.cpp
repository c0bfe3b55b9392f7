/*
 * Checks how references to pictures are counted across a package and what is concluded from the
 * counts. The tests go from the ids one part names, through the targets in the relationship parts,
 * to two questions: whether a picture file is used by parts other than those read, and which
 * pictures a part shows more often than the uses handed in. Where a part cannot be read, the
 * cautious answer is expected, that the picture is in use. The last test pins down that the index
 * keeps what it saw first.
 */
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "ooxml/PartReferences.h"
#include "ooxml/RelationshipIndex.h"
#include "ooxml/XMLPart.h"

using namespace sldctest;

namespace {

const char kR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kO[] = "urn:schemas-microsoft-com:office:office";

std::string slide(const std::string& body)
{
    // The prefixes r and o are bound to the real namespace URIs because the counting goes by
    // namespace. A malformed body makes the whole slide malformed, which a case below relies on.
    return std::string("<p:sld xmlns:p=\"p\" xmlns:r=\"") + kR + "\" xmlns:o=\"" + kO + "\">" + body + "</p:sld>";
}

OXMLPicInfo use(const std::string& media, const std::string& part, int32_t picture)
{
    OXMLPicInfo info;
    info.m_mediaPath = wide(media);
    info.m_partPath = wide(part);
    // This number is what PicturesShownElsewhere hands back in its set.
    info.m_imageIndex = picture;
    return info;
}

// The result points into the caller's vector, which therefore has to outlive it and must not grow
// meanwhile.
std::vector<const OXMLPicInfo*> pointers(const std::vector<OXMLPicInfo>& uses)
{
    std::vector<const OXMLPicInfo*> result;
    for (const OXMLPicInfo& info : uses)
        result.push_back(&info);
    return result;
}

} // namespace

TEST(RelationshipIndex, CountsTheRelationshipIdsAPartNames)
{
    struct Case {
        const char* label;
        std::string body;
        PartReferenceCounts expected;
    } cases[] = {
        {"none", "<p:pic/>", {}},
        {"relationship attributes at any depth",
         "<p:pic r:embed=\"rId1\"><p:fill r:embed=\"rId1\" r:link=\"rId2\"/></p:pic>",
         {{L"rId1", 2}, {L"rId2", 1}}},
        {"legacy drawing ids", "<p:v o:relid=\"rId3\" o:other=\"rId4\"/>", {{L"rId3", 1}}},
        {"other namespaces do not count", "<p:pic embed=\"rId1\" p:embed=\"rId1\"/>", {}},
    };
    for (const Case& c : cases) {
        PackageFixture package({{"ppt/slides/slide1.xml", slide(c.body)}});
        XMLPart part;
        // Attributes are counted, not elements: the second case names rId1 on the picture and
        // again on the fill inside it, which gives 2.
        EXPECT_EQ(RelationshipIndex::CountReferences(part.Load(package.archive(), L"ppt/slides/slide1.xml")),
                  c.expected)
            << c.label;
    }
}

TEST(RelationshipIndex, ReferencesSkipOutsideTargetsAndFoldCase)
{
    PackageFixture package(
        {{"ppt/slides/_rels/slide1.xml.rels", relsPart(rel("rId1", "image", "../media/Image1.PNG") +
                                                       rel("rId2", "image", "http://example.org/a.png", "External"))},
         {"ppt/_rels/broken.xml.rels", "<Relationships"}});
    PartReferences references;
    // The broken part makes the result false, yet the references of the readable part are still
    // collected, as the next checks show.
    EXPECT_FALSE(RelationshipIndex::CollectReferences(RelationshipScan(package.archive()), references));
    // The target ../media/Image1.PNG is resolved from ppt/slides to ppt/media/Image1.PNG and is
    // found here in lower case.
    EXPECT_EQ(references.getReferenceCount(L"ppt/media/image1.png", L"ppt/slides/slide1.xml"), 1u);
    EXPECT_EQ(references.getMediaParts().size(), 1u);
}

TEST(RelationshipIndex, MediaThatOtherPartsReference)
{
    struct Case {
        const char* label;
        std::vector<ZipFixtureEntry> extra;
        // True as well when some relationship part cannot be read, since that part might name the
        // picture.
        bool elsewhere;
    } cases[] = {
        {"only the read part", {}, false},
        {"a layout too",
         {{"ppt/slideLayouts/_rels/slideLayout1.xml.rels", relsPart(rel("rId1", "image", "../media/image1.png"))}},
         true},
        {"unreadable relationships", {{"ppt/slideLayouts/_rels/slideLayout1.xml.rels", "<Rel"}}, true},
    };
    for (const Case& c : cases) {
        std::vector<ZipFixtureEntry> entries{
            {"ppt/slides/_rels/slide1.xml.rels", relsPart(rel("rId1", "image", "../media/image1.png"))}};
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        PackageFixture package(entries);
        std::vector<OXMLPicInfo> uses{use("ppt/media/image1.png", "ppt/slides/slide1.xml", 0)};
        RelationshipIndex index;
        // The answer is known only after FindMediaUsedElsewhere has run, so that call has to come
        // before IsMediaUsedElsewhere.
        EXPECT_FALSE(index.MediaUsedElsewhereKnown());
        index.FindMediaUsedElsewhere(package.archive(), pointers(uses));
        EXPECT_TRUE(index.MediaUsedElsewhereKnown());
        EXPECT_EQ(index.IsMediaUsedElsewhere(L"PPT/media/IMAGE1.png"), c.elsewhere) << c.label;
    }
}

TEST(RelationshipIndex, PicturesAPartShowsMoreOftenThanItsUses)
{
    const std::string rels =
        relsPart(rel("rId1", "image", "../media/image1.png") + rel("rId2", "image", "../media/image2.png"));
    struct Case {
        const char* label;
        std::string body;
        // The image indexes whose relationship the part names more often than there are uses for
        // it. With one use each, naming rId1 twice keeps picture 0, and a part that cannot be
        // parsed keeps both.
        std::set<int32_t> kept;
    } cases[] = {
        {"each shown once", "<p:a r:embed=\"rId1\"/><p:b r:embed=\"rId2\"/>", {}},
        {"a text fill shows picture 0 again",
         "<p:a r:embed=\"rId1\"/><p:b r:embed=\"rId2\"/><p:t r:embed=\"rId1\"/>",
         {0}},
        {"a part that is no XML", "<p:a", {0, 1}},
    };
    for (const Case& c : cases) {
        PackageFixture package({{"ppt/slides/slide1.xml", slide(c.body)}, {"ppt/slides/_rels/slide1.xml.rels", rels}});
        std::vector<OXMLPicInfo> uses{use("ppt/media/image1.png", "ppt/slides/slide1.xml", 0),
                                      use("ppt/media/image2.png", "ppt/slides/slide1.xml", 1)};
        RelationshipIndex index;
        EXPECT_EQ(index.PicturesShownElsewhere(package.archive(), pointers(uses)), c.kept) << c.label;
    }
}

TEST(RelationshipIndex, ReadPartsAndTheInputAreTakenAsFirstSeen)
{
    PackageFixture package({{"ppt/slides/slide1.xml", slide("<p:a r:embed=\"rId1\"/>")},
                            {"ppt/slides/_rels/slide1.xml.rels", relsPart(rel("rId1", "image", "../media/image1.png"))},
                            {"ppt/slides/slide2.xml", slide("<p:a r:embed=\"rId1\"/><p:b r:embed=\"rId1\"/>")}});
    RelationshipIndex index;
    const RelationshipScan& first = index.Input(package.archive());
    EXPECT_EQ(first.Parts().size(), 1u);
    // The archive changes afterwards; the index keeps the input's relationships.
    package.archive()->Open();
    package.archive()->RemoveFromArchive(L"ppt/slides/_rels/slide1.xml.rels");
    package.archive()->CommitAndClose();
    // Comparing addresses shows that the first scan itself is returned, although its only
    // relationship part has since left the archive.
    EXPECT_EQ(&index.Input(package.archive()), &first);

    // The counts noted while a reader had the part at hand stand for the part, which is not read again.
    XMLPart twice;
    // The document of slide2 is noted under the name of slide1 on purpose. The real slide1 names
    // rId1 once, which one use would cover; the noted counts say 2, so picture 0 in the result
    // below can come only from them. The relationship that ties rId1 to the picture comes from the
    // scan made before the removal.
    index.NoteReadPart(L"ppt/slides/slide1.xml", twice.Load(package.archive(), L"ppt/slides/slide2.xml"));
    std::vector<OXMLPicInfo> uses{use("ppt/media/image1.png", "ppt/slides/slide1.xml", 0)};
    EXPECT_EQ(index.PicturesShownElsewhere(package.archive(), pointers(uses)), (std::set<int32_t>{0}));
}
