/*
 * Checks reading, changing and sharing the relationship parts of a package. Most tests build a
 * package from literal relationships, change it through one Relationships object and look at the
 * result through a second object or in the written entry, so that a change held only in memory
 * would not pass. The later tests count reads of the archive to pin down when a new reader may use
 * an earlier reading and when it has to read the entry again. XMLPart is covered too, as it loads
 * a part together with its relationships.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/Relationships.h"
#include "ooxml/XMLPart.h"

using namespace sldctest;

namespace {

const char kSlideRels[] = "ppt/slides/_rels/slide1.xml.rels";

std::string slideRels()
{
    // The odd entries are deliberate: rId3 occurs twice, first external and then internal, rId4
    // has the literal target NULL, and the target of rId5 starts with a space before an absolute
    // path.
    return relsPart(rel("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml") +
                    rel("rId2", "image", "../media/image1.png") +
                    rel("rId3", "hyperlink", "http://example.com/a.png", "External") + rel("rId4", "image", "NULL") +
                    rel("rId5", "image", " /ppt/media/image3.jpeg") + rel("rId3", "image", "../media/image7.png"));
}

} // namespace

TEST(Relationships, Lookups)
{
    PackageFixture package({{kSlideRels, slideRels()}});
    Relationships rels(wide(kSlideRels), package.archive());

    struct Case {
        // The target as written in the part, and the package path it resolves to. The path is
        // empty for the NULL target and for an id that does not exist.
        sdstring id, raw, file;
    } cases[] = {
        {L"rId2", L"../media/image1.png", L"ppt/media/image1.png"},
        {L"rId4", L"NULL", L""},
        // The external rId3 is passed over for the internal one with the same id.
        {L"rId3", L"../media/image7.png", L"ppt/media/image7.png"},
        {L"rId99", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rels.GetTarget(c.id), c.raw) << c.id;
        EXPECT_EQ(rels.GetTargetFile(c.id), c.file) << c.id;
    }

    std::vector<sdstring> files;
    // The result keeps the order and length of the ids, with an empty string for the unknown one,
    // so a caller can match the two lists by position.
    rels.GetTargetFiles({L"rId2", L"rId99", L"rId3"}, &files);
    EXPECT_EQ(files, (std::vector<sdstring>{L"ppt/media/image1.png", L"", L"ppt/media/image7.png"}));

    EXPECT_EQ(rels.SlideLayoutPath(), L"ppt/slideLayouts/slideLayout2.xml");
    EXPECT_EQ(rels.DrawingPath(), L"");
    std::vector<sdstring> images;
    rels.GetTargetsOfType(Relationships::sdzTYPE_I, &images);
    // Unlike GetTargetFile, this lookup resolves the NULL target like any relative path, to
    // ppt/slides/NULL. The space before the absolute path of rId5 is dropped, and the order is
    // that of the part.
    EXPECT_EQ(images, (std::vector<sdstring>{L"ppt/media/image1.png", L"ppt/slides/NULL", L"ppt/media/image3.jpeg",
                                             L"ppt/media/image7.png"}));
    EXPECT_EQ(rels.GetTargetOfType(Relationships::sdzTYPE_I), L"ppt/media/image1.png");
    EXPECT_TRUE(rels.FileIsInUse());

    // Making a reader for an absent entry does not throw; the exception comes with the first
    // question, when the part is needed.
    Relationships missing(L"ppt/slides/_rels/slide9.xml.rels", package.archive());
    EXPECT_THROW(missing.FileIsInUse(), EntryInZipNotFoundException);
}

TEST(Relationships, ExternalTargetWithOnlyThatId)
{
    PackageFixture package(
        {{"word/_rels/document.xml.rels", relsPart(rel("rId1", "hyperlink", "https://example.com/", "External"))}});
    Relationships rels(L"word/_rels/document.xml.rels", package.archive());
    // With no internal relationship of that id to fall back on, the answer is empty and not the
    // outside address.
    EXPECT_EQ(rels.GetTargetFile(L"rId1"), L"");
    std::vector<sdstring> files;
    rels.GetTargetFiles({L"rId1"}, &files);
    EXPECT_EQ(files, std::vector<sdstring>{L""});
}

// Only ids made of rId and a number count: R7 and rIdA5 are ignored, and a bare rId has no number.
// A space before the digits is accepted, so "rId 8" counts as 8 and the next id is rId9. When the
// highest number leaves no room for a next one, the search starts from 1: with rId1 and rId3
// taken, it gives rId2.
TEST(Relationships, NextIdFollowsTheHighestNumber)
{
    struct Case {
        std::vector<std::string> ids;
        sdstring next;
    } cases[] = {
        {{"rId1", "rId2", "rId9"}, L"rId10"},
        {{"rId3", "rId12"}, L"rId13"},
        {{}, L"rId1"},
        {{"R7", "rIdA5"}, L"rId1"},
        {{"rId"}, L"rId1"},
        {{"rId4", "rId 8"}, L"rId9"},
        // Past the range of a long: the first free number, never an overflow.
        {{"rId1", "rId99999999999999999999", "rId3"}, L"rId2"},
        {{"rId9223372036854775807"}, L"rId1"},
    };
    for (const Case& c : cases) {
        std::string elements;
        for (const std::string& id : c.ids)
            elements += rel(id, "image", "media/x.png");
        PackageFixture package({{"word/_rels/document.xml.rels", relsPart(elements)}});
        Relationships rels(L"word/_rels/document.xml.rels", package.archive());
        EXPECT_EQ(rels.NextRelId(), c.next);
        // A part is in use when it holds at least one relationship, so only the case without ids
        // gives false.
        EXPECT_EQ(rels.FileIsInUse(), !c.ids.empty());
    }
}

TEST(Relationships, TargetsChangeByIdAndAreWrittenOnce)
{
    const char name[] = "word/_rels/document.xml.rels";
    struct Case {
        // A value that starts with a dot replaces the extension, any other the whole file name.
        // The folder stays in both cases: ../media/image4.png becomes ../media/image4.jpeg or
        // ../media/image9.jpeg.
        sdstring value;
        std::string expected;
    } cases[] = {
        {L".jpeg", "../media/image4.jpeg"},
        {L"image9.jpeg", "../media/image9.jpeg"},
    };
    for (const Case& c : cases) {
        PackageFixture package({{name, relsPart(rel("rId4", "image", "../media/image4.png") +
                                                rel("rId5", "image", "https://x/image4.png", "External"))}});
        {
            Relationships rels(wide(name), package.archive());
            // The external rId5 comes first in the list, so the test also shows that passing over
            // it does not keep rId4 from being changed.
            rels.ModifyTargetExtensionsEx({{L"rId5", c.value}, {L"rId4", c.value}});
        }
        // A second reader sees the change through the archive.
        Relationships again(wide(name), package.archive());
        EXPECT_EQ(again.GetTarget(L"rId4"), wide(c.expected));
        std::string written = package.writtenEntry(name);
        EXPECT_NE(written.find("Target=\"" + c.expected + "\""), std::string::npos) << written;
        // The outside address has to survive although its id was in the request and its file name
        // looks like that of the picture.
        EXPECT_NE(written.find("Target=\"https://x/image4.png\""), std::string::npos) << written;
    }
}

TEST(Relationships, ChartTargetBecomesExternalOnce)
{
    const char name[] = "ppt/slides/_rels/slide1.xml.rels";
    std::string original = relsPart(rel("rId1", "chart", "../charts/chart1.xml") +
                                    rel("rId2", "package", "../embeddings/a.xlsx", "Internal"));
    PackageFixture package({{name, original}});
    Relationships rels(wide(name), package.archive());
    // A package relationship that already states its TargetMode is left alone. Comparing the whole
    // text would also reveal a part that was merely written again with the same meaning.
    rels.ModifyChartTarget(L"rId2");
    EXPECT_EQ(package.writtenEntry(name), original); // nothing was staged

    rels.ModifyChartTarget(L"rId1");
    std::string written = package.writtenEntry(name);
    // The change takes three attributes together: the target becomes NULL, the mode external and
    // the type oleObject.
    EXPECT_NE(written.find("Target=\"NULL\""), std::string::npos);
    EXPECT_NE(written.find("TargetMode=\"External\""), std::string::npos);
    EXPECT_NE(written.find(std::string(kRelType) + "oleObject"), std::string::npos);
}

TEST(Relationships, RenameChangesEveryTargetOfThatPartOnly)
{
    const char name[] = "word/_rels/document.xml.rels";
    PackageFixture package(
        {{name, relsPart(rel("rId1", "image", "media/image2.png") + rel("rId2", "image", "other/image2.png") +
                         rel("rId3", "image", "http://example.com/media/image2.png", "External") +
                         rel("rId4", "image", "/word/media/image2.png") + rel("rId5", "image", "media/image2.png") +
                         rel("rId6", "image", "../media/image2.png"))}});
    Relationships rels(wide(name), package.archive());
    // Targets are compared by the path they resolve to from word/, not by their text. That makes
    // rId1, rId4 and rId5 the same part, while rId2 is word/other/image2.png and rId6 is
    // media/image2.png at the root of the package.
    rels.RenameTarget(L"word/media/image2.png", L"word/media/image5.jpeg");

    Relationships again(wide(name), package.archive());
    struct Case {
        // A renamed target keeps its form: a relative one stays relative, and the absolute one of
        // rId4 stays absolute.
        sdstring id, target;
    } cases[] = {
        {L"rId1", L"media/image5.jpeg"}, {L"rId2", L"other/image2.png"},    {L"rId4", L"/word/media/image5.jpeg"},
        {L"rId5", L"media/image5.jpeg"}, {L"rId6", L"../media/image2.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(again.GetTarget(c.id), c.target) << c.id;
    // The external rId3 ends in the same folder and file name as the renamed part, but it names
    // something outside the package and has to stay.
    EXPECT_NE(package.writtenEntry(name).find("http://example.com/media/image2.png"), std::string::npos);
}

// Many renames at once end as the same renames one after another: in the map's order, a
// target renamed to a later entry's old part taking that one too, and a part no rename names
// left as it was.
TEST(Relationships, RenamesAtOnceEndAsOneAfterAnother)
{
    const char name[] = "word/_rels/document.xml.rels";
    const std::string part =
        relsPart(rel("rId1", "image", "media/image1.png") + rel("rId2", "image", "media/image2.png") +
                 rel("rId3", "image", "media/image9.png") +
                 rel("rId4", "image", "http://example.com/media/image1.png", "External") +
                 rel("rId5", "image", "/word/media/image2.png") + rel("rId6", "image", "media/image1.png"));
    struct Case {
        const char* what;
        // The map orders the renames by old name, whatever order a case lists them in. In the
        // forward chain rId1 goes to image3.png and on to c.jpeg. In the backward chain image1.png
        // is handled first and becomes d.jpeg, so rId2, which takes the name image1.png
        // afterwards, keeps it.
        std::map<sdstring, sdstring> renames;
    } cases[] = {
        {"one part", {{L"word/media/image1.png", L"word/media/image1.jpeg"}}},
        {"two parts",
         {{L"word/media/image1.png", L"word/media/a.jpeg"}, {L"word/media/image2.png", L"word/media/b.jpeg"}}},
        {"a chain forward",
         {{L"word/media/image1.png", L"word/media/image3.png"}, {L"word/media/image3.png", L"word/media/c.jpeg"}}},
        {"a chain backward",
         {{L"word/media/image2.png", L"word/media/image1.png"}, {L"word/media/image1.png", L"word/media/d.jpeg"}}},
        {"no part named", {{L"word/media/image7.png", L"word/media/e.jpeg"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each way gets its own package with the same part, so neither sees the changes of the
        // other.
        PackageFixture oneByOne({{name, part}});
        {
            Relationships rels(wide(name), oneByOne.archive());
            for (const auto& rename : c.renames)
                rels.RenameTarget(rename.first, rename.second);
        }
        PackageFixture atOnce({{name, part}});
        {
            Relationships rels(wide(name), atOnce.archive());
            rels.RenameTargets(c.renames);
        }
        Relationships expected(wide(name), oneByOne.archive());
        Relationships got(wide(name), atOnce.archive());
        for (const sdstring id : {L"rId1", L"rId2", L"rId3", L"rId5", L"rId6"})
            EXPECT_EQ(got.GetTarget(id), expected.GetTarget(id)) << c.what << " " << toUTF8(id);
        // The whole text is compared because the loop above leaves out the external rId4, and
        // because order and attributes have to agree too.
        EXPECT_EQ(atOnce.writtenEntry(name), oneByOne.writtenEntry(name)) << c.what;
    }
}

TEST(Relationships, AddAndRemoveRelationships)
{
    const char name[] = "xl/worksheets/_rels/sheet1.xml.rels";
    PackageFixture package({{name, relsPart(rel("rId1", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
                                            rel("rId2", "vmlDrawing", "../drawings/vmlDrawing2.vml"))}});
    {
        Relationships rels(wide(name), package.archive());
        EXPECT_EQ(rels.DrawingPath(), L"xl/drawings/vmlDrawing1.vml");
        // With rId1 and rId2 present the new id is rId3. It is asked for before the deletions
        // below, which could change the answer.
        rels.AddTypeTarget(rels.NextRelId(), Relationships::sdzTYPE_D, L"../drawings/drawing1.xml");
        // The drawing is named by its resolved package path, not by the ../drawings/ text in the
        // part, and this removes rId2.
        rels.RemoveDrawingPath(L"xl/drawings/vmlDrawing2.vml");
        rels.DeleteRelationship(L"rId1");
        // Deleting an id that is already gone has to pass quietly.
        rels.DeleteRelationship(L"rId1");
    }
    Relationships rels(wide(name), package.archive());
    EXPECT_EQ(rels.GetTargetFile(L"rId3"), L"xl/drawings/drawing1.xml");
    EXPECT_EQ(rels.GetTarget(L"rId1"), L"");
    EXPECT_EQ(rels.GetTarget(L"rId2"), L"");
    // The drawing added as rId3 is still there, so the empty answer shows that DrawingPath looks
    // for the vmlDrawing type only.
    EXPECT_EQ(rels.DrawingPath(), L"");
    std::string written = package.writtenEntry(name);
    EXPECT_NE(written.find("<Relationship Id=\"rId3\" Target=\"../drawings/drawing1.xml\" Type=\"" +
                           std::string(kRelType) + "drawing\"/>"),
              std::string::npos)
        << written;
}

TEST(Relationships, ObjectFrameNamesItsPreview)
{
    const char name[] = "ppt/slides/_rels/slide1.xml.rels";
    PackageFixture package({{name, relsPart(rel("rId7", "oleObject", "../embeddings/oleObject1.bin"))}});
    // ModifyTypeTarget accepts this local type, so it depends on the member names and not on a
    // particular class. The two members used here have to keep their names.
    struct Info {
        sdstring m_objectRelId = L"rId7";
        sdstring m_previewTarget = L"../media/image3.emf";
    } info;
    Relationships rels(wide(name), package.archive());
    rels.ModifyTypeTarget(info);
    Relationships again(wide(name), package.archive());
    // The part held no image relationship before, so the preview found here can only come from the
    // call.
    EXPECT_EQ(again.GetTargetOfType(Relationships::sdzTYPE_I), L"ppt/media/image3.emf");
}

TEST(XMLPart, LoadsThePartAndItsRelationships)
{
    PackageFixture package({{"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"},
                            {"word/_rels/document.xml.rels", relsPart(rel("rId1", "image", "media/image1.png"))}});
    XMLPart part;
    // Before Load there is no document, and the getter says so with a null pointer.
    EXPECT_EQ(part.GetXMLDoc(), nullptr);
    adapter::DOMDocument* doc = part.Load(package.archive(), L"word/document.xml");
    EXPECT_EQ(part.GetXMLDoc(), doc);
    EXPECT_STREQ(doc->getDocumentElement()->getLocalName(), L"document");
    EXPECT_EQ(part.GetArchivePath(), L"word/document.xml");
    Relationships* rels = part.GetRelationships();
    // A second call returns the same object, so changes made through one pointer are seen through
    // the other.
    EXPECT_EQ(rels, part.GetRelationships());
    // The path is derived from the part's own: a _rels folder beside the part, and .rels added to
    // the file name.
    EXPECT_EQ(rels->getArchivePath(), L"word/_rels/document.xml.rels");
    EXPECT_EQ(rels->GetTargetFile(L"rId1"), L"word/media/image1.png");

    XMLPart absent;
    EXPECT_THROW(absent.Load(package.archive(), L"word/missing.xml"), EntryInZipNotFoundException);
    EXPECT_EQ(absent.GetXMLDoc(), nullptr);
    // A failed Load leaves the document null but still records the path that was asked for.
    EXPECT_EQ(absent.GetArchivePath(), L"word/missing.xml");
}

TEST(Relationships, PartThatFailsToWriteIsNotStaged)
{
    const char name[] = "word/_rels/document.xml.rels";
    std::string original = relsPart(rel("rId1", "image", "media/image1.png"));
    PackageFixture package({{name, original}});
    Relationships rels(wide(name), package.archive());
    // A control character cannot be written in XML 1.0: the serialiser fails half way.
    EXPECT_THROW(rels.AddTypeTarget(L"rId2", Relationships::sdzTYPE_I, L"media/bad\x01.png"), sdXMLException);
    // The failure has to come before the archive is touched. Otherwise a half-written part would
    // take the place of a good one.
    EXPECT_EQ(package.writtenEntry(name), original);
}

namespace {

// The package's archive, counting how often an entry is read out of it.
class ReadCountingArchive : public ZipCompression {
public:
    // The wrapped archive is borrowed and not deleted here, so it has to outlive this object.
    explicit ReadCountingArchive(ZipCompression* inner) : m_inner(inner) { }
    void Open() override { m_inner->Open(); }
    void Open(const sdstring& path) override { m_inner->Open(path); }
    bool ExistsInArchive(const sdstring& name) override { return m_inner->ExistsInArchive(name); }
    int NumberOfZipEntries() const override { return m_inner->NumberOfZipEntries(); }
    void Extract(const sdstring& name, TempFile& target) override
    {
        // Counted before the call goes on, so a read that throws counts as well. The other three
        // ways of getting an entry's bytes do the same, as a way left uncounted would make a
        // reading look shared.
        ++reads;
        m_inner->Extract(name, target);
    }
    bool ExtractWithin(const sdstring& name, TempFile& target, uint64_t maxBytes) override
    {
        ++reads;
        return m_inner->ExtractWithin(name, target, maxBytes);
    }
    void ExtractToMemory(const sdstring& name, std::string& bytes) override
    {
        ++reads;
        m_inner->ExtractToMemory(name, bytes);
    }
    void ExtractHead(const sdstring& name, size_t count, std::string& bytes) override
    {
        ++reads;
        m_inner->ExtractHead(name, count, bytes);
    }
    // Passed on without counting: asking for an entry's version is not reading it.
    uint64_t EntryVersion(const sdstring& name) override { return m_inner->EntryVersion(name); }
    void RenameArchive(const sdstring& a, const sdstring& b) override { m_inner->RenameArchive(a, b); }
    void RemoveFromArchive(const sdstring& name) override { m_inner->RemoveFromArchive(name); }
    void AddFileToArchive(const sdstring& a, const sdstring& b) override { m_inner->AddFileToArchive(a, b); }
    void ReplaceInArchive(const sdstring& a, const sdstring& b) override { m_inner->ReplaceInArchive(a, b); }
    void GetFileNamesInZip(std::vector<sdstring>& names) override { m_inner->GetFileNamesInZip(names); }
    void Commit() override { m_inner->Commit(); }
    void Close() override { m_inner->Close(); }
    void CommitAndClose() override { m_inner->CommitAndClose(); }
    void ZipAndClose(bool dates) override { m_inner->ZipAndClose(dates); }
    bool IsPasswordProtected() override { return m_inner->IsPasswordProtected(); }
    bool IsEncryptedPassword() override { return m_inner->IsEncryptedPassword(); }

    int reads = 0;

private:
    ZipCompression* m_inner;
};

} // namespace

// Each case makes one reader, applies a change to the archive and makes a second reader. A change
// to the entry itself, or writing and reopening the archive, has to lead to a new read, while no
// change or a change to another entry must not.
TEST(Relationships, ReadersShareOneReadingUntilTheEntryChanges)
{
    const char name[] = "ppt/slides/_rels/slide1.xml.rels";
    const char other[] = "ppt/slides/_rels/slide2.xml.rels";
    struct Case {
        const char* change;
        std::function<void(ZipCompression&, const ScratchDir&)> apply;
        // What a new reader then finds for rId1 (empty: the part is gone), and whether it
        // read the entry again.
        sdstring target;
        bool readAgain;
    } cases[] = {
        {"none", [](ZipCompression&, const ScratchDir&) {}, L"../media/image1.png", false},
        {"another reader's change",
         [&](ZipCompression& archive, const ScratchDir&) {
             // A separate, short-lived reader makes the change, so the first reader is not told of
             // it directly.
             Relationships(wide(name), &archive).ModifyTargetExtension(L"rId1", L".jpeg");
         },
         L"../media/image1.jpeg", true},
        {"another entry's change",
         [&](ZipCompression& archive, const ScratchDir&) {
             // The other part uses the same id and gets the same new extension, so a mix-up
             // between entries would show in the target.
             Relationships(wide(other), &archive).ModifyTargetExtension(L"rId1", L".jpeg");
         },
         L"../media/image1.png", false},
        {"replaced",
         [&](ZipCompression& archive, const ScratchDir& dir) {
             archive.ReplaceInArchive(writePart(dir, "new.rels", relsPart(rel("rId1", "image", "../media/image8.png"))),
                                      wide(name));
         },
         L"../media/image8.png", true},
        {"renamed over",
         [&](ZipCompression& archive, const ScratchDir&) {
             // The old entry is removed to free its name. The entry then found under that name
             // holds the other part's content, hence image2.png as the expected target.
             archive.RemoveFromArchive(wide(name));
             archive.RenameArchive(wide(other), wide(name));
         },
         L"../media/image2.png", true},
        {"written and opened again",
         [&](ZipCompression& archive, const ScratchDir&) {
             // The content is the same afterwards, yet a new read is expected, since the archive
             // has been written and opened anew.
             archive.ZipAndClose(false);
             archive.Open();
         },
         L"../media/image1.png", true},
        {"removed", [&](ZipCompression& archive, const ScratchDir&) { archive.RemoveFromArchive(wide(name)); }, L"",
         true},
    };
    for (const Case& c : cases) {
        PackageFixture package({{name, relsPart(rel("rId1", "image", "../media/image1.png"))},
                                {other, relsPart(rel("rId1", "image", "../media/image2.png"))}});
        ReadCountingArchive archive(package.archive());
        Relationships first(wide(name), &archive);
        // This question makes the first reader read the part before the change. Without it there
        // would be no earlier reading for the second reader to share.
        EXPECT_EQ(first.GetTarget(L"rId1"), L"../media/image1.png") << c.change;
        ScratchDir dir;
        c.apply(archive, dir);
        // The first reader keeps what it read.
        EXPECT_EQ(first.GetTarget(L"rId1"), L"../media/image1.png") << c.change;

        // Taken after the change, which may read entries itself, so only the second reader's reads
        // are compared.
        const int readsBefore = archive.reads;
        Relationships second(wide(name), &archive);
        // In the removed case an earlier reading still exists, but a new reader must not be served
        // from it.
        if (c.target.empty()) {
            EXPECT_THROW(second.GetTarget(L"rId1"), EntryInZipNotFoundException) << c.change;
            continue;
        }
        EXPECT_EQ(second.GetTarget(L"rId1"), c.target) << c.change;
        // Only whether a read happened is compared, not how many, so the test does not depend on
        // how the reader gets the bytes.
        EXPECT_EQ(archive.reads != readsBefore, c.readAgain) << c.change;
        // A reader that got the shared reading changes the part as one that parsed it.
        second.ModifyTargetExtension(L"rId1", L".gif");
        // In the first case the target ../media/image1.png resolves to ppt/media/image1.png and is
        // expected as ppt/media/image1.gif.
        EXPECT_EQ(Relationships(wide(name), &archive).GetTargetFile(L"rId1"),
                  OOXMLUtils::ReplaceExtension(OOXMLUtils::GetTargetPath(wide(name), c.target), L".gif"))
            << c.change;
    }
}

TEST(Relationships, LargePartsAreReadByEachReader)
{
    const char name[] = "word/_rels/document.xml.rels";
    std::string elements;
    // Elements are added until their text alone is over 1 MiB, so the finished part is larger than
    // that whatever is put around them.
    for (int i = 1; elements.size() <= (size_t(1) << 20); ++i)
        elements += rel("rId" + std::to_string(i), "image", "media/image" + std::to_string(i) + ".png");
    PackageFixture package({{name, relsPart(elements)}});
    ReadCountingArchive archive(package.archive());
    for (int reader = 0; reader < 2; ++reader) {
        const int readsBefore = archive.reads;
        Relationships rels(wide(name), &archive);
        EXPECT_EQ(rels.GetTargetFile(L"rId7"), L"word/media/image7.png");
        // Both rounds have to read. The second is the one that matters, since a small unchanged
        // part would be shared by then.
        EXPECT_GT(archive.reads, readsBefore);
    }
    Relationships(wide(name), &archive).ModifyTargetExtension(L"rId7", L".jpeg");
    // A part too large to share still has to show a change to the next reader.
    EXPECT_EQ(Relationships(wide(name), &archive).GetTarget(L"rId7"), L"media/image7.jpeg");
}

TEST(Relationships, ArchivesWithTheSamePartReadAndChangeItApart)
{
    const char name[] = "ppt/slides/_rels/slide1.xml.rels";
    // Both packages hold the same text under the same name, so nothing but the archive itself
    // tells the two parts apart.
    const std::string part = relsPart(rel("rId1", "image", "../media/image1.png"));
    PackageFixture first({{name, part}});
    PackageFixture second({{name, part}});
    // The first archive is read before the second is changed, so a reading kept by name or content
    // alone would be there to be picked up by mistake.
    EXPECT_EQ(Relationships(wide(name), first.archive()).GetTarget(L"rId1"), L"../media/image1.png");
    Relationships(wide(name), second.archive()).ModifyTargetExtension(L"rId1", L".jpeg");
    EXPECT_EQ(Relationships(wide(name), second.archive()).GetTarget(L"rId1"), L"../media/image1.jpeg");
    // The first archive still answers with the old target, and its entry below is unchanged to the
    // byte.
    EXPECT_EQ(Relationships(wide(name), first.archive()).GetTarget(L"rId1"), L"../media/image1.png");
    EXPECT_EQ(first.writtenEntry(name), part);
}
