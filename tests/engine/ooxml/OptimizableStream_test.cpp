/*
 * Drives OptimizableStream with fake streams and fake pictures that append what they do to a
 * shared call log, so a test can compare the exact order of the work. A reader callback fills a
 * stream: it adds pictures and passes embedded packages to Nested, which asks the maker registered
 * for the package's family for an inner stream and has that stream read in turn. Optimize then
 * runs the collected pictures, reports their effort as progress and writes the nested packages, so
 * Read has to come first wherever a reader is used. Makers are registered through static calls and
 * not on one stream, so a test that sets one by hand affects streams created after it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "OOXMLTestSupport.h"
#include "StreamTestSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "base/Exception.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/OptimizableStream.h"

using namespace sldctest;

namespace {

// Five pictures of 10, 20, 30, 40 and 50 bytes.
std::vector<FakeImage*> addPictures(OptimizableStream& stream, CallLog* log, int count = 5)
{
    // These are borrowed pointers for looking at the pictures later. The stream owns the objects,
    // so the vector must not be used once the stream is gone.
    std::vector<FakeImage*> pictures;
    for (int i = 0; i < count; ++i) {
        auto* picture = new FakeImage("p" + std::to_string(i + 1), 10u * (i + 1), log);
        // Indices are handed out from zero in the order of the calls, and that index is what
        // GetOptimizable takes.
        EXPECT_EQ(stream.AddOptimizable(picture), i);
        pictures.push_back(picture);
    }
    return pictures;
}

// The target keeps its name and its owner; only its content is replaced, so the TempFile still
// removes the file at the end.
void copyInto(const sdstring& from, TempFile& to)
{
    writeFile(toUTF8(to.name()), readFile(toUTF8(from)));
}

} // namespace

TEST(OptimizableStream, PicturesRunInOrderUntilCancelled)
{
    // A cancelAfter of -1 lets the run finish. In {5, 3, false, 3} the third update cancels, so p4
    // and p5 are not started. In {5, 5, false, 5} every picture has run, yet the result is still
    // false because the cancel came with the last update. A stream without pictures succeeds.
    struct Case {
        int pictures;
        int cancelAfter;
        bool result;
        int optimized;
    } cases[] = {
        {0, -1, true, 0}, {5, -1, true, 5}, {5, 3, false, 3}, {5, 1, false, 1}, {5, 5, false, 5},
    };
    for (const Case& c : cases) {
        CallLog log;
        FakeStream stream("s", &log, false);
        std::vector<FakeImage*> pictures = addPictures(stream, &log, c.pictures);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        RecordingProgress progress;
        progress.cancelAfterUpdates = c.cancelAfter;
        // Effort is the sum of the picture sizes: 10 + 20 + ... + 10n equals 5n(n + 1), which
        // gives 150 for five pictures and 0 for none.
        EXPECT_EQ(stream.TotalEffort(), 5u * c.pictures * (c.pictures + 1));
        EXPECT_EQ(stream.Optimize(&settings, &progress), c.result) << c.pictures << "/" << c.cancelAfter;
        int optimized = 0;
        for (FakeImage* picture : pictures)
            optimized += picture->optimizeCalls;
        EXPECT_EQ(optimized, c.optimized) << c.pictures << "/" << c.cancelAfter;
        // The count alone would not show which pictures ran; the log proves that they are the
        // first ones, in the order they were added.
        for (int i = 0; i < c.optimized; ++i)
            EXPECT_EQ(log.at(i), "optimize p" + std::to_string(i + 1));
    }
}

TEST(OptimizableStream, IndicesRenamesAndUnimplementedResolution)
{
    FakeStream stream("s", nullptr, false);
    addPictures(stream, nullptr, 2);
    EXPECT_NE(stream.GetOptimizable(1), nullptr);
    // With two pictures the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(stream.GetOptimizable(2), std::out_of_range);
    EXPECT_THROW(stream.GetOptimizable(-1), std::out_of_range);

    EXPECT_FALSE(stream.isUpdateRelsNeeded());
    stream.rename(L"word/media/image1.png", L"word/media/image1.jpeg");
    // A second rename of the same source does not replace the first: the map must still lead to
    // image1.jpeg below.
    stream.rename(L"word/media/image1.png", L"word/media/image9.jpeg");
    EXPECT_TRUE(stream.isUpdateRelsNeeded());
    EXPECT_EQ(stream.RenameMap().at(L"word/media/image1.png"), L"word/media/image1.jpeg");

    try {
        stream.DotsPerInch();
        FAIL() << "no resolution without a presentation";
    } catch (const Exception& e) {
        // The message is reached through a pointer, so this assertion ends the test before the
        // next line could dereference null.
        ASSERT_NE(e.detail(), nullptr);
        EXPECT_EQ(e.detail()->description(), L"Method OptimizableStream::DotsPerInch() not implemented!");
    }
}

TEST(OptimizableStream, PictureFilesGoWithTheStream)
{
    // The name is kept outside the inner scope because the file has to be looked up after the
    // stream and its TempFile have been destroyed.
    std::string name;
    {
        FakeStream stream("s", nullptr, false);
        auto* original = new TempFile(true, false);
        name = toUTF8(original->name());
        // Ownership runs in a chain: the stream owns the picture and the picture owns the
        // temporary file, so ending the stream's scope deletes the file from disk.
        stream.AddOptimizable(new FakeImage("p", 1, nullptr, original));
        EXPECT_TRUE(fileExists(name));
    }
    EXPECT_FALSE(fileExists(name));
}

TEST(OptimizableStream, FlatteningSettingsByFamily)
{
    // The settings ask for flattening in both cases, so what the picture sees depends on the
    // stream alone: a stream built with flattening disabled hides the request.
    struct Case {
        bool flatteningDisabled;
        bool seen;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        FakeStream stream("s", nullptr, c.flatteningDisabled);
        auto* picture = new FakeImage("p", 1, nullptr);
        stream.AddOptimizable(picture);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        settings.values().flattenEmbeddedObjects = true;
        EXPECT_TRUE(stream.Optimize(&settings, nullptr));
        EXPECT_EQ(picture->sawFlattening, c.seen);
        // Without the restriction the picture receives the caller's own settings object. With it
        // the picture gets a different object, and the caller's settings need not be changed to
        // turn the flag off.
        EXPECT_EQ(picture->sawSettings == &settings, !c.flatteningDisabled);
    }
}

// A presentation in a document, a workbook in that presentation.
class NestedStreams : public ::testing::Test {
protected:
    // The maker replaces the family streams with FakeStreams named nested1, nested2 and so on in
    // order of creation. A test therefore has to fill readers under those names before it calls
    // Read. Only PowerPoint streams are built with flattening allowed.
    NestedStreams()
        : m_makers([this](const sdstring& in, const sdstring& out, ISettings::OfficeType type, const SettingsMap&,
                          sdng::IProgress*, bool skip) -> OptimizableStream* {
              EXPECT_FALSE(skip);
              std::string name = "nested" + std::to_string(++made);
              auto* stream = new FakeStream(name, &log, type != ISettings::PowerPoint);
              stream->inputPath = in;
              stream->outputPath = out;
              types.push_back(type);
              // A name without an entry gets no reader, so that stream stays empty. Checking with
              // count first also keeps operator[] from inserting an empty function.
              if (readers.count(name))
                  stream->reader = readers[name];
              return stream;
          })
    {
        map[ISettings::PowerPoint] = &powerPoint;
        map[ISettings::Word] = &word;
        map[ISettings::Excel] = &excel;
    }

    // A reader that registers one embedded package and then its pictures.
    std::function<void(FakeStream&)> embeds(const std::string& path, int pictures, const std::string& prefix)
    {
        // The arguments are captured by copy because the reader runs after this method has
        // returned; the fixture itself is captured by pointer and must outlive the reader.
        return [=](FakeStream& stream) {
            auto info = std::make_shared<NestedInfo>();
            info->m_path = wide(path);
            // Every package gets the same bytes, so two packages in a test differ by their path
            // and not by their content.
            writeFile(toUTF8(info->m_extracted->name()), "package");
            // The shared pointer keeps the entry and its two files alive after the reader returns,
            // since Optimize writes the nested packages later.
            infos.push_back(info);
            // Nested comes before the pictures are added, which is why the log shows the inner
            // package's pictures ahead of the outer stream's own.
            stream.Nested(*info, info->m_path, &progress, map);
            for (int i = 0; i < pictures; ++i)
                stream.AddOptimizable(new FakeImage(prefix + std::to_string(i + 1), 100, &log));
        };
    }

    // Each family has its own settings object, so a test can tell by address whose settings a
    // picture was given.
    TestSettings powerPoint = settingsAt150DpiKeepingObjects();
    TestSettings word = settingsAt150DpiKeepingObjects();
    TestSettings excel = settingsAt150DpiKeepingObjects();
    SettingsMap map;
    RecordingProgress progress;
    CallLog log;
    int made = 0;
    std::vector<ISettings::OfficeType> types;
    std::map<std::string, std::function<void(FakeStream&)>> readers;
    std::vector<std::shared_ptr<NestedInfo>> infos;
    // Being declared last, this member is destroyed first, while the fields that its lambda
    // reaches through the fixture still exist.
    NestedMakers m_makers;
};

TEST_F(NestedStreams, EveryPictureRunsInPackageOrderThenTheNestedPackagesAreWrittenInnerFirst)
{
    FakeStream top("top", &log, true);
    top.reader = embeds("word/embeddings/deck.pptx", 1, "top");
    readers["nested1"] = embeds("ppt/embeddings/book.xlsx", 2, "deck");
    FakeImage* book = nullptr;
    readers["nested2"] = [&](FakeStream& s) {
        book = new FakeImage("book1", 100, &log);
        s.AddOptimizable(book);
    };
    excel.values().flattenEmbeddedObjects = true;
    top.Read();

    EXPECT_EQ(types, (std::vector<ISettings::OfficeType>{ISettings::PowerPoint, ISettings::Excel}));
    // Only direct children count: the workbook belongs to the deck's stream. The effort does
    // include all levels, 100 for the workbook, 200 for the deck and 100 for the top, which makes
    // 400.
    EXPECT_EQ(top.NestedStreamCount(), 1u);
    EXPECT_EQ(top.TotalEffort(), 400u);
    EXPECT_TRUE(top.Optimize(&word, &progress));
    EXPECT_EQ(progress.done, 400u);
    // A nested picture runs with its own package's settings, as that package's stream gives them.
    ASSERT_NE(book, nullptr);
    EXPECT_NE(book->sawSettings, nullptr);
    // The workbook's stream disables flattening, so its picture sees a separate settings object
    // although the excel settings have the flag set.
    EXPECT_NE(book->sawSettings, &excel);
    EXPECT_FALSE(book->sawFlattening);
    // Pictures run from the innermost package outwards, and no write starts until all of them are
    // done. The workbook is written before the deck because the deck contains it. The top stream
    // is not in the list since Optimize writes nested packages only.
    EXPECT_EQ(log, (CallLog{"optimize book1", "optimize deck1", "optimize deck2", "optimize top1", "write nested2",
                            "write nested1"}));
}

TEST_F(NestedStreams, CancelledNestedStreamStopsEverythingAfterIt)
{
    FakeStream top("top", &log, true);
    top.reader = [this](FakeStream& s) {
        embeds("word/embeddings/a.xlsx", 0, "")(s);
        embeds("word/embeddings/b.xlsx", 0, "")(s);
        s.AddOptimizable(new FakeImage("top1", 100, &log));
    };
    readers["nested1"] = [this](FakeStream& s) {
        s.AddOptimizable(new FakeImage("a1", 100, &log));
        s.AddOptimizable(new FakeImage("a2", 100, &log));
    };
    readers["nested2"] = [this](FakeStream& s) { s.AddOptimizable(new FakeImage("b1", 100, &log)); };
    top.Read();
    // The first update comes from a1, so the cancel has to stop a2 in the same package, then b1 in
    // the sibling, then top1 in the parent, and the writes too.
    progress.cancelAfterUpdates = 1;
    EXPECT_FALSE(top.Optimize(&word, &progress));
    EXPECT_EQ(log, (CallLog{"optimize a1"}));
}

TEST_F(NestedStreams, APackageMetTwiceRunsOnceAndReportsItsProgressTwice)
{
    // An object and its fallback point at one workbook; another workbook sits between
    // them. The second meeting reports the workbook's progress again in its place.
    const CallLog all{"optimize a1", "optimize a2", "optimize b1", "optimize top1", "write nested1", "write nested2"};
    const CallLog nested{"optimize a1", "optimize a2", "optimize b1"};
    // Each update adds 100, in the order a1, a2, b1, a1 again, a2 again, top1. Cancelling at
    // update 4 therefore leaves 400 done, although only three pictures have really run.
    struct Case {
        int cancelAfter;
        bool result;
        uint64_t done;
        CallLog log;
    } cases[] = {
        {-1, true, 600, all},
        {2, false, 200, {"optimize a1", "optimize a2"}},
        {3, false, 300, nested},
        // Cancelled while the workbook's progress comes again: nothing runs after it.
        {4, false, 400, nested},
        {5, false, 500, nested},
        // A cancelled run writes nothing.
        {6, false, 600, {"optimize a1", "optimize a2", "optimize b1", "optimize top1"}},
    };
    for (const Case& c : cases) {
        // The fixture's state is shared by all rounds. The counter must return to zero or the new
        // streams would be called nested3 and nested4 and find no readers.
        log.clear();
        made = 0;
        infos.clear();
        progress = RecordingProgress();
        progress.cancelAfterUpdates = c.cancelAfter;
        FakeStream top("top", &log, true);
        top.reader = [this](FakeStream& s) {
            embeds("word/embeddings/a.xlsx", 0, "")(s);
            embeds("word/embeddings/b.xlsx", 0, "")(s);
            embeds("word/embeddings/a.xlsx", 1, "top")(s);
        };
        readers["nested1"] = [this](FakeStream& s) {
            s.AddOptimizable(new FakeImage("a1", 100, &log));
            s.AddOptimizable(new FakeImage("a2", 100, &log));
        };
        readers["nested2"] = [this](FakeStream& s) { s.AddOptimizable(new FakeImage("b1", 100, &log)); };
        top.Read();

        // The second meeting with a.xlsx makes no new stream, but its effort counts again: 200 +
        // 100 + 200 for the packages and 100 for top1 give 600.
        EXPECT_EQ(made, 2) << c.cancelAfter;
        EXPECT_EQ(top.NestedStreamCount(), 2u);
        EXPECT_EQ(top.TotalEffort(), 600u);
        EXPECT_EQ(top.Optimize(&word, &progress), c.result) << c.cancelAfter;
        EXPECT_EQ(progress.done, c.done) << c.cancelAfter;
        EXPECT_EQ(log, c.log) << c.cancelAfter;
        // Only the first meeting's stream writes: the second entry's file stays empty.
        ASSERT_EQ(infos.size(), 3u);
        EXPECT_EQ(infos[2]->m_optimized->size(), 0u);
    }
}

TEST_F(NestedStreams, ASelfContainingPackageStopsAtTheDepthCap)
{
    // Every stream finds its own package inside itself.
    std::function<void(FakeStream&)> self = [this](FakeStream& s) {
        auto info = std::make_shared<NestedInfo>();
        info->m_path = L"word/embeddings/self.docx";
        copyInto(s.inputPath, *info->m_extracted);
        // The entry is stored before Nested goes deeper, so infos runs from the outermost package
        // to the innermost and its last element is the one beyond the cap.
        infos.push_back(info);
        s.Nested(*info, info->m_path, &progress, map);
    };
    // One reader more than the cap allows is registered, so a stream created too deep would
    // recurse once more and show up in the counts below.
    for (int i = 1; i <= OptimizableStream::kMaxNestingDepth + 1; ++i)
        readers["nested" + std::to_string(i)] = self;

    ScratchDir dir;
    writeFile(dir.file("top.docx"), "the package bytes");
    FakeStream top("top", &log, true);
    top.inputPath = wide(dir.file("top.docx"));
    top.reader = self;
    top.Read();

    EXPECT_EQ(made, OptimizableStream::kMaxNestingDepth);
    // Each stream that reads adds one entry, the top one included, so a cap of three gives four
    // entries but only three created streams.
    ASSERT_EQ(infos.size(), static_cast<size_t>(OptimizableStream::kMaxNestingDepth) + 1);
    // The package below the cap goes back as it was found.
    EXPECT_EQ(readFile(toUTF8(infos.back()->m_optimized->name())), "the package bytes");
    // Reaching the cap is not a failure: the run succeeds and the streams above it are written as
    // usual.
    EXPECT_TRUE(top.Optimize(&word, &progress));
    EXPECT_EQ(log, (CallLog{"write nested3", "write nested2", "write nested1"}));
}

TEST_F(NestedStreams, PackagesOfNoFamilyOrWithoutMakerAreLeftAlone)
{
    FakeStream top("top", &log, true);
    NestedInfo other;
    top.Nested(other, L"word/embeddings/oleObject1.bin", &progress, map);
    EXPECT_EQ(made, 0);

    // An empty maker takes the registration for Excel away. The package is then copied to its
    // output file unchanged, so the parent still has something to put back.
    OptimizableStream::SetNestedStreamMaker(ISettings::Excel, NestedStreamMaker());
    NestedInfo book;
    writeFile(toUTF8(book.m_extracted->name()), "workbook");
    top.Nested(book, L"word/embeddings/Book1.xlsx", &progress, map);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(readFile(toUTF8(book.m_optimized->name())), "workbook");

    SettingsMap empty;
    NestedInfo deck;
    // PowerPoint still has a maker, but the map has no settings for it. That is reported as an
    // error and the package is not quietly passed over.
    EXPECT_THROW(top.Nested(deck, L"word/embeddings/deck.pptx", &progress, empty), std::out_of_range);
}

TEST(OptimizableStream, UpdateRelsVisitsEveryRelationshipsPartOnlyWhenRenamed)
{
    PackageFixture package({
        {"word/_rels/document.xml.rels", relsPart(rel("rId1", "image", "media/image1.png"))},
        {"word/_rels/header1.xml.rels",
         relsPart(rel("rId2", "image", "media/image1.png") + rel("rId3", "image", "media/image2.png"))},
        {"word/_rels/footer1.xml.rels", relsPart(rel("rId4", "image", "media/image2.png"))},
        {"word/media/image1.png", "png"},
        {"word/document.xml", "<w/>"},
    });
    CountingArchive archive(package.archive());
    FakeStream untouched("s", nullptr, true);
    // Without a rename there is nothing to rewrite, so the archive must not be touched at all.
    untouched.UpdateRels(&archive);
    EXPECT_EQ(archive.calls, 0);

    FakeStream stream("s", nullptr, true);
    stream.rename(L"word/media/image1.png", L"word/media/image7.jpeg");
    stream.UpdateRels(&archive);
    std::vector<sdstring> rels;
    for (const sdstring& name : archive.extracted)
        rels.push_back(name);
    // The footer names only image2.png, but that cannot be known without loading it, so all three
    // relationships parts are extracted. The picture and the document part are not.
    EXPECT_EQ(rels, (std::vector<sdstring>{L"word/_rels/document.xml.rels", L"word/_rels/header1.xml.rels",
                                           L"word/_rels/footer1.xml.rels"}));
    package.archive()->Open();
    package.archive()->ZipAndClose(false);
    // The archive was opened and zipped again just above so that the changed parts are in the file
    // that readZipEntry reads. The rename uses the full path word/media/image1.png while the part
    // says media/image1.png, so targets have to be resolved before they are compared.
    EXPECT_NE(readZipEntry(package.path(), "word/_rels/document.xml.rels").find("media/image7.jpeg"),
              std::string::npos);
    std::string header = readZipEntry(package.path(), "word/_rels/header1.xml.rels");
    EXPECT_NE(header.find("media/image7.jpeg"), std::string::npos);
    EXPECT_NE(header.find("media/image2.png"), std::string::npos);
}

TEST(NestedInfo, OwnsBothFiles)
{
    // The names outlive the entry so that the deletion of both files can be checked after its
    // destructor has run.
    std::string extracted, optimized;
    {
        NestedInfo info;
        ASSERT_TRUE(info.m_extracted && info.m_optimized);
        extracted = toUTF8(info.m_extracted->name());
        optimized = toUTF8(info.m_optimized->name());
        EXPECT_NE(extracted, optimized);
        EXPECT_TRUE(fileExists(extracted));
        EXPECT_TRUE(fileExists(optimized));
        EXPECT_TRUE(info.m_path.empty());
        EXPECT_EQ(info.m_position.m_index, 0);
        EXPECT_DOUBLE_EQ(info.m_position.m_box.right, 0.0);
    }
    EXPECT_FALSE(fileExists(extracted));
    EXPECT_FALSE(fileExists(optimized));
}

namespace {

// A stream class built from the maker's arguments, as the family streams are.
class ClassMadeStream : public FakeStream {
public:
    // The parameter list has to match what a maker receives, because SetNestedStreamClass passes
    // those arguments on to the constructor.
    ClassMadeStream(const sdstring& in, const sdstring&, ISettings::OfficeType type, const SettingsMap&,
                    sdng::IProgress*, bool)
        : FakeStream("class", nullptr, type != ISettings::PowerPoint)
    {
        inputPath = in;
        ++made;
    }
    // The counter is static because the object is created inside Nested and the test never holds a
    // pointer to it.
    static int made;
};
int ClassMadeStream::made = 0;

} // namespace

TEST(OptimizableStream, NestedStreamsOfARegisteredClass)
{
    OptimizableStream::SetNestedStreamClass<ClassMadeStream>(ISettings::Word);
    TestSettings settings = settingsAt150DpiKeepingObjects();
    SettingsMap map{{ISettings::Word, &settings}};
    FakeStream top("top", nullptr, true);
    NestedInfo info;
    top.Nested(info, L"ppt/embeddings/Document1.docx", nullptr, map);
    // The registration outlives this test, so it is removed before the checks; the stream already
    // made stays with top.
    OptimizableStream::SetNestedStreamMaker(ISettings::Word, NestedStreamMaker());
    EXPECT_EQ(ClassMadeStream::made, 1);
    EXPECT_EQ(top.NestedStreamCount(), 1u);
}
