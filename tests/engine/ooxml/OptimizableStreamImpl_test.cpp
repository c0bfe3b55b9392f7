/*
 * Exercises the package stream through TestPackageStream: naming and renaming pictures, declaring
 * their formats, detaching chart workbooks, shielding media that other parts show, and ending a
 * write. Each test builds a small zip with PackageFixture and lays a stream over it, then either
 * calls single steps or runs Read, Optimize and Write in that order. The naming calls depend on
 * the names that InitImageNames collects, so it has to run first. Results are taken from the
 * stream's lists or read back from the written package.
 */
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "StreamTestSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "base/Exception.h"
#include "ooxml/OptimizableStreamImpl.h"

using namespace sldctest;

namespace {

const char kTypes[] = "[Content_Types].xml";

// The defaults for rels and xml are always present and the given ones follow them. The same
// argument gives the same text, which lets a test tell an untouched part from a rewritten one.
std::string contentTypes(const std::string& defaults)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
           defaults + "</Types>";
}

std::string pngDefault()
{
    return "<Default Extension=\"png\" ContentType=\"image/png\"/>";
}

// A stream over the fixture's package, without reading it.
struct StreamOver {
    explicit StreamOver(PackageFixture& package)
        : stream(wide(package.path()), wide(package.path() + ".out"), &settings, &progress)
    {
    }
    // Members are built in the order of declaration, whatever the constructor lists. The stream
    // takes the addresses of the settings and the progress object, so it has to stay last; it is
    // then also destroyed first.
    TestSettings settings = settingsAt150DpiKeepingObjects();
    RecordingProgress progress;
    TestPackageStream stream;
};

} // namespace

// The first free number is one above the highest found in a media folder, and each call moves on
// by one: image12 leads to image13, then image14. Without any numbered picture, counting starts at
// 1. The name comes without an extension, which the caller adds.
TEST(OptimizableStreamImpl, PictureNumbersFollowTheHighestInUse)
{
    struct Case {
        std::vector<std::string> entries;
        std::vector<sdstring> next;
    } cases[] = {
        {{"ppt/media/image1.png", "ppt/media/image12.jpeg", "ppt/slides/slide1.xml"}, {L"image13", L"image14"}},
        {{"ppt/slides/slide1.xml"}, {L"image1", L"image2"}},
        {{"word/media/picture.png"}, {L"image1"}},
        // Numbers outside the media folders do not count.
        {{"word/embeddings/image40.bin", "word/media/image2.png"}, {L"image3"}},
    };
    for (const Case& c : cases) {
        PackageFixture package(entriesNamed(c.entries));
        StreamOver over(package);
        over.stream.InitImageNames(package.archive());
        for (const sdstring& expected : c.next)
            EXPECT_EQ(over.stream.nextAvailableImageName(), expected) << c.entries[0];
        // The counter starts again from the names at every call.
        over.stream.InitImageNames(package.archive());
        EXPECT_EQ(over.stream.nextAvailableImageName(), c.next[0]);
    }
}

TEST(OptimizableStreamImpl, NamesInUseIgnoreLetterCase)
{
    PackageFixture package(entriesNamed(
        {"ppt/media/image1.png", "ppt/media/IMAGE11.PNG", "ppt/slides/slide1.xml", "ppt/embeddings/Image5.JPEG"}));
    StreamOver over(package);
    // Asked too early, the stream answers "free" even for a name that the package holds, so
    // callers must collect the names first.
    EXPECT_FALSE(over.stream.IsImageNameAlreadyUsed(L"image1.png")) << "no names collected yet";
    over.stream.InitImageNames(package.archive());
    // Only the file name with its extension is compared, not the folder. So slide1.xml and the
    // picture in embeddings count as used, while image1.jpeg is free although image1.png exists.
    struct Case {
        const wchar_t* name;
        bool used;
    } cases[] = {
        {L"image1.png", true},   {L"Image1.PNG", true},  {L"image11.png", true}, {L"image5.jpeg", true},
        {L"image1.jpeg", false}, {L"image2.png", false}, {L"slide1.xml", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(over.stream.IsImageNameAlreadyUsed(c.name), c.used) << c.name;

    PackageFixture only11(entriesNamed({"ppt/media/image11.png"}));
    StreamOver second(only11);
    second.stream.InitImageNames(only11.archive());
    // Names match as a whole, so image11.png must not make image1.png look taken.
    EXPECT_FALSE(second.stream.IsImageNameAlreadyUsed(L"image1.png"));
}

TEST(OptimizableStreamImpl, NewPicturePathsNeverCollide)
{
    // A request and its answer: the entry's present path, the extension of its new format, and the
    // path it should get.
    struct Rename {
        const wchar_t* media;
        const wchar_t* extension;
        const wchar_t* expected;
    };
    // The renames of one case run in order on one stream, so a later one sees the names given
    // before it.
    struct Case {
        const char* label;
        std::vector<std::string> entries;
        std::vector<Rename> renames;
    } cases[] = {
        {"keeps its name", {"ppt/media/image1.png"}, {{L"ppt/media/image1.png", L".jpeg", L"ppt/media/image1.jpeg"}}},
        {"entry differs only in case",
         {"ppt/media/image1.png", "ppt/media/IMAGE1.JPEG"},
         {{L"ppt/media/image1.png", L".jpeg", L"ppt/media/image2.jpeg"}}},
        {"name given earlier in this write",
         {"ppt/media/image1.png", "ppt/media/image1.gif"},
         {{L"ppt/media/image1.png", L".jpeg", L"ppt/media/image1.jpeg"},
          {L"ppt/media/image1.gif", L".jpeg", L"ppt/media/image2.jpeg"}}},
        {"numbered name taken in another case",
         {"ppt/media/image2.png", "ppt/media/image2.jpeg", "ppt/media/Image3.JPEG"},
         {{L"ppt/media/image2.png", L".jpeg", L"ppt/media/image4.jpeg"}}},
        {"one entry, one new name",
         {"word/media/photo.png"},
         {{L"word/media/photo.png", L".jpeg", L"word/media/photo.jpeg"},
          {L"word/media/photo.png", L".jpeg", L"word/media/photo.jpeg"}}},
    };
    // The picture's own base name is tried with the new extension first, and only if that is taken
    // does a numbered name follow. With image2.jpeg in the package and Image3.JPEG blocking the
    // next number in another letter case, image2.png ends up as image4.jpeg. Asking again for the
    // same entry returns the first answer, so all uses of one picture point at one file.
    for (const Case& c : cases) {
        PackageFixture package(entriesNamed(c.entries));
        StreamOver over(package);
        over.stream.InitImageNames(package.archive());
        for (const Rename& r : c.renames)
            EXPECT_EQ(over.stream.NewImagePath(r.media, r.extension), r.expected) << c.label;
    }

    // A name that a writer chose itself and gave through the rename is taken as well.
    PackageFixture package(entriesNamed({"ppt/media/image1.png"}));
    StreamOver over(package);
    over.stream.InitImageNames(package.archive());
    OXMLPicInfo use;
    use.m_mediaPath = L"ppt/media/image1.png";
    // The new path is chosen here without NewImagePath, so the rename itself has to record the
    // name as used.
    use.sdstrFormatChangedOptImage = L"ppt/media/Photo.jpeg";
    over.stream.RenameImageFileInArchive(package.archive(), use);
    EXPECT_TRUE(over.stream.IsImageNameAlreadyUsed(L"photo.JPEG"));
    // photo.jpeg collides with the Photo.jpeg given above, so the numbered name follows; the
    // highest number in the package is 1, which gives image2.
    EXPECT_EQ(over.stream.NewImagePath(L"ppt/media/photo.png", L".jpeg"), L"ppt/media/image2.jpeg");
    EXPECT_EQ(over.stream.RenameMap().at(L"ppt/media/image1.png"), L"ppt/media/Photo.jpeg");
    // The entry's contents move along unchanged under the new name.
    EXPECT_EQ(package.writtenEntry("ppt/media/Photo.jpeg"), "x");

    OXMLPicInfo unnamed;
    unnamed.m_mediaPath = L"ppt/media/image1.png";
    // A use without a new path is refused with an exception instead of renaming the entry to
    // nothing.
    EXPECT_THROW(over.stream.RenameImageFileInArchive(package.archive(), unnamed), Exception);
}

// A picture that changed format needs a Default entry for its new extension, written without the
// dot: .jpeg is declared as jpeg. An extension may be declared only once in this part, so one that
// is already there adds nothing.
TEST(OptimizableStreamImpl, ContentTypesGetNewPictureFormats)
{
    struct Case {
        const char* label;
        std::string defaults;
        std::vector<PPTXOptimizedImageInfo> records;
        bool written;
        const char* expected;
    } cases[] = {
        {"png to jpeg", pngDefault(), {{L"ppt/media/image1.png", L".jpeg", true}}, true, "Extension=\"jpeg\""},
        {"jpeg already declared",
         pngDefault() + "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>",
         {{L"ppt/media/image1.png", L".jpeg", true}},
         false,
         nullptr},
        {"formats kept", pngDefault(), {{L"ppt/media/image1.png", L".png", false}}, false, nullptr},
        {"to png", "", {{L"ppt/media/image1.jpeg", L".png", true}}, true, "Extension=\"png\""},
    };
    for (const Case& c : cases) {
        PackageFixture package({{kTypes, contentTypes(c.defaults)}});
        StreamOver over(package);
        CountingArchive archive(package.archive());
        over.stream.UpdateContentTypes(&archive, c.records, nullptr);
        std::string written = package.writtenEntry(kTypes);
        // The part counts as written when its text differs from what went in. The unwritten cases
        // must come back byte for byte, so even a rewrite with the same meaning would fail.
        EXPECT_EQ(written != contentTypes(c.defaults), c.written) << c.label << ": " << written;
        if (c.expected) {
            EXPECT_NE(written.find(c.expected), std::string::npos) << c.label << ": " << written;
        }
    }
}

// A chart is listed only if its externalData leads through its relationships to an .xlsx inside
// the package, in either letter case. Charts 3 to 6 each miss one condition: a macro workbook, an
// external target, no relationships part, no externalData. Listed charts then lose their workbook
// when the package is written.
TEST(OptimizableStreamImpl, ChartsWithEmbeddedWorkbooks)
{
    auto chart = [](const std::string& body) {
        return "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
               body + "</c:chartSpace>";
    };
    const std::string data = "<c:externalData r:id=\"rId1\"/>";
    PackageFixture package({
        {"ppt/charts/chart1.xml", chart(data)},
        {"ppt/charts/_rels/chart1.xml.rels", relsPart(rel("rId1", "package", "../embeddings/Book1.xlsx"))},
        {"ppt/charts/chart2.xml", chart(data)},
        {"ppt/charts/_rels/chart2.xml.rels", relsPart(rel("rId1", "package", "../embeddings/Book2.XLSX"))},
        {"ppt/charts/chart3.xml", chart(data)},
        {"ppt/charts/_rels/chart3.xml.rels", relsPart(rel("rId1", "package", "../embeddings/Book3.xlsm"))},
        {"ppt/charts/chart4.xml", chart(data)},
        {"ppt/charts/_rels/chart4.xml.rels", relsPart(rel("rId1", "oleObject", "file:///C:/a.xlsx", "External"))},
        {"ppt/charts/chart5.xml", chart(data)},
        {"ppt/charts/chart6.xml", chart("<c:chart/>")},
        {"ppt/embeddings/Book1.xlsx", "book1"},
        {"ppt/embeddings/Book2.XLSX", "book2"},
        {"ppt/embeddings/Book3.xlsm", "book3"},
    });
    StreamOver over(package);
    // The stream's own list is filled, since the later write step takes no list of charts and
    // works from the stream.
    over.stream.ReadCharts(package.archive(), over.stream.Charts());
    // The test stops on a wrong count because the lines below index both elements.
    ASSERT_EQ(over.stream.Charts().size(), 2u);
    EXPECT_EQ(over.stream.Charts()[0].sdstrChartPath, L"ppt/charts/chart1.xml");
    EXPECT_EQ(over.stream.Charts()[0].sdstrChartRelsPath, L"ppt/charts/_rels/chart1.xml.rels");
    EXPECT_EQ(over.stream.Charts()[0].sdstrRelId, L"rId1");
    EXPECT_EQ(over.stream.Charts()[0].sdstrEmbeddedPath, L"ppt/embeddings/Book1.xlsx");
    EXPECT_EQ(over.stream.Charts()[1].sdstrEmbeddedPath, L"ppt/embeddings/Book2.XLSX");

    // Book2 was also read as an embedded package; detached, it is not put back.
    auto book = std::make_shared<NestedInfo>();
    book->m_path = L"ppt/embeddings/Book2.XLSX";
    // With contents in its optimised file, Book2 would otherwise be written back, so its absence
    // at the end can only come from the detaching.
    writeFile(toUTF8(book->m_optimized->name()), "optimised book2");
    auto other = std::make_shared<NestedInfo>();
    other->m_path = L"ppt/embeddings/Book3.xlsm";
    over.stream.NestedInfos() = {book, other};
    // Detaching runs before the nested packages are written; the second step has to respect what
    // the first one removed.
    over.stream.WriteFlattenedEmbeddedCharts(package.archive());
    over.stream.WriteNestedPackages(package.archive());
    std::string rels = package.writtenEntry("ppt/charts/_rels/chart1.xml.rels");
    // The relationship itself stays, so the r:id in the chart still finds an entry, but it now
    // points outside the package at NULL.
    EXPECT_NE(rels.find("Target=\"NULL\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("TargetMode=\"External\""), std::string::npos) << rels;
    // A missing entry shows as an exception from the fixture's reader.
    EXPECT_THROW(readZipEntry(package.path(), "ppt/embeddings/Book1.xlsx"), std::runtime_error);
    EXPECT_THROW(readZipEntry(package.path(), "ppt/embeddings/Book2.XLSX"), std::runtime_error);
    // An empty optimised file means that no stream wrote it: the entry stays.
    EXPECT_EQ(readZipEntry(package.path(), "ppt/embeddings/Book3.xlsm"), "book3");
}

TEST(OptimizableStreamImpl, HiddenContentBehindPreviews)
{
    // Content counts as hidden when an object is neither shown as an icon nor marked as impossible
    // to flatten. One such object is enough, in the list of objects or in that of picture objects.
    auto object = [](bool icon, bool cannotFlatten) {
        OOEmbeddedInfo info;
        info.m_icon = icon;
        info.m_cannotFlatten = cannotFlatten;
        return info;
    };
    struct Case {
        const char* label;
        std::vector<OOEmbeddedInfo> objects, pictureObjects;
        bool hidden;
    } cases[] = {
        {"none", {}, {}, false},
        {"icon", {object(true, false)}, {}, false},
        {"nested package", {object(false, true)}, {}, false},
        {"equation preview", {object(true, false), object(false, false)}, {}, true},
        {"picture object", {}, {object(false, false)}, true},
    };
    PackageFixture package(entriesNamed({"a.xml"}));
    for (const Case& c : cases) {
        StreamOver over(package);
        over.stream.EmbeddedObjects() = c.objects;
        over.stream.EmbeddedPicObjects() = c.pictureObjects;
        EXPECT_EQ(over.stream.HiddenContentPresent(), c.hidden) << c.label;
    }
}

// Cropping or resizing a picture is right only if all its uses are known. When a part that the
// stream did not read shows the same media, the picture has to keep its full area and size.
TEST(OptimizableStreamImpl, MediaUsedByUnreadPartsIsNeitherCroppedNorResized)
{
    struct Case {
        const char* label;
        std::vector<ZipFixtureEntry> extra;
        bool image1Elsewhere;
    } cases[] = {
        {"only read parts", {}, false},
        {"header shows it too",
         {{"word/_rels/header1.xml.rels", relsPart(rel("rId1", "image", "media/image1.png"))}},
         true},
        {"chart shows it in other letter case",
         {{"word/charts/_rels/chart1.xml.rels", relsPart(rel("rId1", "image", "../media/IMAGE1.PNG"))}},
         true},
        {"outside address of the same name",
         {{"word/_rels/header1.xml.rels", relsPart(rel("rId1", "image", "media/image1.png", "External"))}},
         false},
        {"unreadable relationships", {{"word/_rels/footer1.xml.rels", "<Relationships"}}, true},
    };
    for (const Case& c : cases) {
        // The document itself points at image1 twice, through rId1 and rId3. Uses from a part that
        // was read do not count as elsewhere, so the first case expects false.
        std::vector<ZipFixtureEntry> entries = {
            {"word/document.xml", "<w:document/>"},
            {"word/_rels/document.xml.rels",
             relsPart(rel("rId1", "image", "media/image1.png") + rel("rId2", "image", "media/image2.png") +
                      rel("rId3", "image", "media/image1.png"))},
            {"word/media/image1.png", "1"},
            {"word/media/image2.png", "2"},
        };
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        PackageFixture package(entries);
        StreamOver over(package);
        // The plain pointers are kept to look at the flags after Optimize, while the stream is
        // still alive.
        FakeImage* pictures[2] = {new FakeImage("1", 1, nullptr), new FakeImage("2", 1, nullptr)};
        // Takes the place of a format's own reader when Read is called. It names word/document.xml
        // as the part of each use, which makes that part count as read and leaves headers, footers
        // and charts as unread.
        over.stream.reader = [&](TestPackageStream& s) {
            for (int i = 0; i < 2; ++i) {
                OXMLPicInfo use;
                use.m_mediaPath = L"word/media/image" + std::to_wstring(i + 1) + L".png";
                use.m_partPath = L"word/document.xml";
                use.m_relId = L"rId" + std::to_wstring(i + 1);
                use.m_type = eInsertedPic;
                // The returned index ties the use to its picture.
                use.m_imageIndex = s.AddOptimizable(pictures[i]);
                s.PicInfos().push_back(use);
            }
        };
        // Read has to come first, because Optimize works on the pictures and uses recorded during
        // it.
        over.stream.Read();
        EXPECT_TRUE(over.stream.Optimize(&over.settings, &over.progress)) << c.label;
        // The target in the chart resolves to word/media/IMAGE1.PNG and still matches, as letter
        // case is ignored. An external target of the same text names nothing in the package and
        // does not count.
        EXPECT_EQ(over.stream.IsMediaUsedElsewhere(L"word/media/image1.png"), c.image1Elsewhere) << c.label;
        EXPECT_EQ(pictures[0]->noCrop, c.image1Elsewhere) << c.label;
        EXPECT_EQ(pictures[0]->noResize, c.image1Elsewhere) << c.label;
        bool unreadable = std::string(c.label) == "unreadable relationships";
        // Relationships that cannot be read might point at anything, so every picture is held back
        // then, image2 included. In the other cases image2 stays free to be cropped.
        EXPECT_EQ(pictures[1]->noCrop, unreadable) << c.label;
    }
}

// The version is read from docProps/app.xml in the constructor, so a too new package is turned
// away before any reading begins. The last argument switches this check off, and the same package
// then opens.
TEST(OptimizableStreamImpl, VersionGuardUnlessSkipped)
{
    const std::string app =
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Application>Microsoft Office Word</Application><AppVersion>17.0000</AppVersion></Properties>";
    PackageFixture package({{"docProps/app.xml", app}, {"word/document.xml", "<w/>"}});
    TestSettings settings = settingsAt150DpiKeepingObjects();
    EXPECT_THROW(TestPackageStream(wide(package.path()), L"", &settings, nullptr), NewVersionException);
    EXPECT_NO_THROW(TestPackageStream(wide(package.path()), L"", &settings, nullptr, true));
    TestPackageStream plain(wide(package.path()), L"", &settings, nullptr, true);
    EXPECT_FALSE(plain.Encrypted());
}

// A legacy drawing is in use once it holds a v:shape. The shapetype in the common head is only a
// template for shapes and does not count. A relationships part is in use once it holds a
// relationship.
TEST(OptimizableStreamImpl, LegacyDrawingsInUse)
{
    const std::string head = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:shapetype id=\"t75\"/>";
    PackageFixture package({
        {"ppt/drawings/vmlDrawing1.vml", head + "<v:shape id=\"s1\"/></xml>"},
        {"ppt/drawings/vmlDrawing2.vml", head + "</xml>"},
        {"ppt/drawings/_rels/vmlDrawing1.vml.rels", relsPart(rel("rId1", "image", "../media/image1.emf"))},
        {"ppt/drawings/_rels/vmlDrawing2.vml.rels", relsPart("")},
    });
    StreamOver over(package);
    EXPECT_TRUE(over.stream.VmlFileInUse(package.archive(), L"ppt/drawings/vmlDrawing1.vml"));
    EXPECT_FALSE(over.stream.VmlFileInUse(package.archive(), L"ppt/drawings/vmlDrawing2.vml"));
    EXPECT_TRUE(over.stream.VmlRelsFileInUse(package.archive(), L"ppt/drawings/_rels/vmlDrawing1.vml.rels"));
    EXPECT_FALSE(over.stream.VmlRelsFileInUse(package.archive(), L"ppt/drawings/_rels/vmlDrawing2.vml.rels"));
    // A drawing that is not in the package raises an exception and is not reported as unused, so
    // callers have to make sure that it exists.
    EXPECT_THROW(over.stream.VmlFileInUse(package.archive(), L"ppt/drawings/vmlDrawing3.vml"),
                 EntryInZipNotFoundException);
}

// The step given to FinishWith runs on the finished package before it appears under its output
// path. An exception in the step leaves Write and no output behind, so a half-finished package is
// never taken for a result.
TEST(OptimizableStreamImpl, TheEntrysFinishingStepEndsThePackageWrite)
{
    for (bool fails : {false, true}) {
        PackageFixture package(entriesNamed({"ppt/slides/slide1.xml"}));
        StreamOver over(package);
        const std::string output = package.path() + ".out";
        const std::string staged = package.path() + ".tag";
        writeFile(staged, "tag");
        over.stream.FinishWith([&](const sdstring& path) {
            EXPECT_FALSE(fileExists(output)) << "the package reaches its output path after the step";
            if (fails)
                throw IOException(new StringErrorDetail(L"tag"));
            // A step that changes the package, as the tag does.
            ChilkatZip archive(path);
            // The step can open and rewrite the package itself, so its path has to name a complete
            // zip file by then.
            archive.Open();
            archive.AddFileToArchive(wide(staged), L"docProps/custom.xml");
            archive.ZipAndClose(true);
        });
        over.stream.Read();
        // Without a successful Optimize the checks on Write below would mean nothing, so the test
        // stops here.
        ASSERT_TRUE(over.stream.Optimize(&over.settings, &over.progress));
        if (fails) {
            EXPECT_THROW(over.stream.Write(), IOException);
            EXPECT_FALSE(fileExists(output));
            continue;
        }
        over.stream.Write();
        // The entry added by the step and the original slide must both be in the output, which
        // shows that the changed package was the one delivered.
        EXPECT_EQ(readZipEntry(output, "docProps/custom.xml"), "tag");
        EXPECT_EQ(readZipEntry(output, "ppt/slides/slide1.xml"), "x");
    }
}
