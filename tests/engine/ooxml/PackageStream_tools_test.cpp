// A package stream with a reader that registers picture uses and an embedded package
// runs as the engine entry drives it; the written package is checked with real tools.
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "PackageToolChecks.h"
#include "StreamTestSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "sldcengine/Application.h"
#include "sldcengine/DetectFileType.h"
#include "base/EngineOptimizers.h"
#include "image/OptimizableImageFactory.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"

using namespace sldctest;

namespace {

const char kConvert[] = "/usr/bin/convert";
const std::string kDocRels = "word/_rels/document.xml.rels";

// Leaves the name of the first absent tool in missing, or an empty string when all are there, so
// that a test can name it in its skip message. convert is looked for only once the package tools
// have been found.
bool haveTools(std::string* missing)
{
    *missing = missingPackageTool();
    if (missing->empty() && !fileExists(kConvert))
        *missing = kConvert;
    return missing->empty();
}

// Draws a picture with convert and returns its bytes. The file stays in dir under name, so a
// second call with the same name overwrites it. The recipe goes into the shell command unquoted
// because it holds several arguments, and a recipe with quotes of its own, such as the -draw
// rectangle, relies on the shell to read them. A non-zero exit status throws, which fails the
// calling test.
std::string picture(const ScratchDir& dir, const std::string& name, const std::string& recipe)
{
    std::string path = dir.file(name);
    if (runCommand(std::string(kConvert) + " " + recipe + " " + shellQuote(path) + " 2>&1") != 0)
        throw std::runtime_error("convert failed for " + name);
    return readFile(path);
}

// The text in extra lands after the shared defaults, so it can hold further Default elements and
// then Override elements. No jpeg extension is declared here, which lets WrittenPackageIsSound
// check that one is added when the photograph changes format.
std::string types(const std::string& extra)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Default Extension=\"png\" ContentType=\"image/png\"/>" +
           extra + "</Types>";
}

const char kPresentationType[] = "application/vnd.openxmlformats-officedocument.presentationml.presentation";

// Builds a presentation with one slide that uses one picture. The slide's target climbs out of
// ppt/slides, so ../media/image1.png resolves to ppt/media/image1.png. The XML bodies can be bare
// because the test reader works from the relationships and not from the slide markup.
std::string deck(const ScratchDir& dir)
{
    std::string path = dir.file("Deck.pptx");
    buildZip(path, {
                       {"[Content_Types].xml", types("")},
                       {"_rels/.rels", relsPart(rel("rId1", "officeDocument", "ppt/presentation.xml"))},
                       {"ppt/presentation.xml", "<p:presentation xmlns:p=\"urn:test:p\"/>"},
                       {"ppt/_rels/presentation.xml.rels", relsPart(rel("rId1", "slide", "slides/slide1.xml"))},
                       {"ppt/slides/slide1.xml", "<p:sld xmlns:p=\"urn:test:p\"/>"},
                       {"ppt/slides/_rels/slide1.xml.rels", relsPart(rel("rId1", "image", "../media/image1.png"))},
                       {"ppt/media/image1.png", picture(dir, "deck.png", "-size 500x400 -seed 7 plasma:fractal")},
                   });
    return readFile(path);
}

// The package variants: whether JPEG names are taken in other letter cases.
struct Variant {
    const char* label;
    // When set, the package also holds IMAGE1.JPEG and Image3.Jpeg and declares the extension as
    // JPEG, so a new name has to be compared with the present ones without regard to case.
    bool takenNames;
    // The entry name expected for the photograph after its conversion. In the free variant
    // image1.png becomes image1.jpeg. In the taken variant the media entries already use the
    // numbers 1, 2 and 3, and image4.jpeg is expected.
    const char* newName;
};

// Builds the entries of a Word package with four relationships: rId1 and rId3 share the photograph
// image1.png, rId2 is the flat drawing image2.png, and rId4 is the embedded deck. The shared
// target is what lets a test see one picture with two uses. Only takenNames of the variant is read
// here.
std::vector<ZipFixtureEntry> document(const ScratchDir& dir, const Variant& variant)
{
    std::string jpeg = picture(dir, "small.jpeg", "-size 16x16 xc:navy");
    std::vector<ZipFixtureEntry> entries = {
        {"[Content_Types].xml",
         types(std::string(variant.takenNames ? "<Default Extension=\"JPEG\" ContentType=\"image/jpeg\"/>" : "") +
               "<Default Extension=\"pptx\" ContentType=\"" + kPresentationType +
               "\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>")},
        {"_rels/.rels", relsPart(rel("rId1", "officeDocument", "word/document.xml"))},
        {"word/document.xml",
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body/>"
         "</w:document>"},
        {kDocRels, relsPart(rel("rId1", "image", "media/image1.png") + rel("rId2", "image", "media/image2.png") +
                            rel("rId3", "image", "media/image1.png") + rel("rId4", "package", "embeddings/Deck.pptx"))},
        {"word/media/image1.png", picture(dir, "photo.png", "-size 900x600 -seed 3 plasma:fractal")},
        {"word/media/image2.png",
         picture(dir, "flat.png", "-size 300x200 xc:white -fill red -draw 'rectangle 20,20 120,120'")},
        {"word/embeddings/Deck.pptx", deck(dir)},
    };
    if (variant.takenNames) {
        // No relationship points at these two entries; they are there to occupy names.
        entries.push_back({"word/media/IMAGE1.JPEG", jpeg});
        entries.push_back({"word/media/Image3.Jpeg", jpeg});
    }
    return entries;
}

// One relationship to follow: the archive path of the part that owns it, and the id to look up in
// that part's relationships.
struct Use {
    const char* part;
    const char* relId;
};

// Registers one use per listed relationship (a picture or an embedded package), as the
// part readers do: the first use of a media entry makes its picture.
void readUses(TestPackageStream& stream, const std::vector<Use>& uses, const SettingsMap& map)
{
    ChilkatZip archive(stream.InputPath());
    OptimizableImageFactory factory;
    for (const Use& use : uses) {
        sdstring part = wide(use.part);
        // The relationships are found from the part's path, so word/document.xml leads to
        // word/_rels/document.xml.rels. They are read anew for each use, because the uses in one
        // list may belong to different parts.
        Relationships rels(OOXMLUtils::GetRelsForArchivePath(part), &archive);
        sdstring target = rels.GetTargetFile(wide(use.relId));
        // An id that yields no target is passed over without a failure, so one list of uses can
        // serve documents that do not all have the same relationships.
        if (target.empty())
            continue;
        // A non-zero type marks the target as an embedded package. It is handled by a stream of
        // its own and gets no picture record.
        if (OOXMLUtils::OptimizableType(target) != 0) {
            auto info = std::make_shared<NestedInfo>();
            // The embedded package is extracted and listed before Nested is called on it. The list
            // shares ownership of the record, so it outlives this pass of the loop. The nested run
            // reports to the outer stream's progress object, which is how a cancellation can
            // strike inside it.
            info->m_path = target;
            PackagePart::extract(&archive, target, *info->m_extracted);
            stream.NestedInfos().push_back(info);
            stream.Nested(*info, target, stream.Progress(), map);
            continue;
        }
        OXMLPicInfo record;
        record.m_mediaPath = target;
        record.m_relId = wide(use.relId);
        record.m_partPath = part;
        record.m_type = eInsertedPic;
        // Minus one stands for "no picture made yet". The loop below replaces it when an earlier
        // use has the same media path. With rId1, rId2 and rId3 in turn, the photograph gets index
        // 0, the drawing index 1, and the third use finds 0 again and makes nothing.
        record.m_imageIndex = -1;
        for (const OXMLPicInfo& earlier : stream.PicInfos())
            if (earlier.m_mediaPath == target)
                record.m_imageIndex = earlier.m_imageIndex;
        if (record.m_imageIndex < 0) {
            // Reached only for the first use of a media entry. If no picture can be made, the
            // assertion below returns from this helper alone: the remaining uses stay unregistered
            // while the caller carries on with a recorded failure.
            OPTImageFormat format = OOXMLUtils::GetImageFormat(&archive, record);
            IOptimizableImage* picture = OOXMLUtils::CreateOptimizableImage(&archive, &factory, target, format);
            ASSERT_NE(picture, nullptr);
            record.m_imageIndex = stream.AddOptimizable(picture);
        }
        // A tenth cut away on the left, shown one inch wide.
        record.m_useIndex = stream.GetOptimizable(record.m_imageIndex)
                                ->CropTarget(SDRectangle<double>(0.1, 0, 0, 0), SDRectangle<double>(0, 0, 1, 0.75));
        // The record goes in with both indices set: m_imageIndex may be shared between records,
        // while m_useIndex is the one CropTarget gave for this use. For the photograph, 900 pixels
        // wide, the crop keeps 810 pixels to be shown across one inch.
        stream.PicInfos().push_back(record);
    }
}

// Holds what a run needs to outlive its streams: the settings, the map that points at them, the
// progress object and the maker for nested streams. TEST_P tests get a Variant from it; a TEST_F
// test on the same fixture has no parameter and must not call GetParam.
class PackageStreamRun : public ::testing::TestWithParam<Variant> {
protected:
    // The maker answers for embedded packages with a test stream that reads the one picture of the
    // deck's slide. Its lambda reaches the map through this and only when a nested reader runs, so
    // filling the map in the body afterwards is early enough.
    PackageStreamRun()
        : m_makers([this](const sdstring& in, const sdstring& out, ISettings::OfficeType type, const SettingsMap& m,
                          sdng::IProgress* progress, bool skip) -> OptimizableStream* {
              auto* stream = new TestPackageStream(in, out, m.at(type), progress, skip);
              stream->reader = [this](TestPackageStream& s) { readUses(s, {{"ppt/slides/slide1.xml", "rId1"}}, map); };
              return stream;
          })
    {
        // All three office types share one settings object. The maker looks its type up with at,
        // which throws for a type that is absent.
        map[ISettings::PowerPoint] = &settings;
        map[ISettings::Word] = &settings;
        map[ISettings::Excel] = &settings;
    }

    // Runs the package as the engine entry does; false when Optimize answered false.
    bool run(TestPackageStream& stream)
    {
        stream.reader = [this](TestPackageStream& s) {
            readUses(s,
                     {{"word/document.xml", "rId1"},
                      {"word/document.xml", "rId2"},
                      {"word/document.xml", "rId3"},
                      {"word/document.xml", "rId4"}},
                     map);
        };
        // Keeps a copy of the pairs for the checks after Write; a further call would replace the
        // earlier pairs.
        stream.cropWriter = [this](ZipCompression*, const std::vector<PicCropPair>& pairs) { crops = pairs; };
        // From here the stream is driven through the interface alone, in the order Encrypted,
        // Read, TotalEffort, Optimize, Write. The reader and crop writer have to be set before
        // Read and Write reach them.
        sldcengine::IPackageOptimizer& package = stream;
        EXPECT_FALSE(package.Encrypted());
        package.Read();
        // The effort is asked for after Read, since the reader is what registers the pictures. The
        // announced size adds a tenth, cut to a whole number: a total of 205 gives 205 + 20 = 225.
        uint64_t total = package.TotalEffort();
        progress.size(total + static_cast<uint64_t>(static_cast<double>(total) * 0.1), false);
        // A false answer ends the run before Write, so the output is not written.
        if (!package.Optimize(&settings, &progress))
            return false;
        package.Write();
        EXPECT_FALSE(package.HiddenContentRemoved());
        return true;
    }

    TestSettings settings = settingsAt150DpiKeepingObjects();
    RecordingProgress progress;
    SettingsMap map;
    std::vector<PicCropPair> crops;
    // Declared last and so destroyed first, while the map and settings that its lambda uses still
    // exist.
    NestedMakers m_makers;
};

// Passes unzip -t, the package checks and xmllint on every XML part.
void expectSoundPackage(const std::string& path, const ScratchDir& dir, const std::string& label)
{
    // Each check is an EXPECT, so a failure in one does not hide the results of the others. The
    // label also names the directory the parts are extracted to; two calls on one ScratchDir need
    // different labels to keep their parts apart.
    std::string output;
    EXPECT_EQ(unzipTest(path, &output), 0) << label << ": " << output;
    EXPECT_EQ(checkStructure(path, &output), 0) << label << ": " << output;
    EXPECT_EQ(lintParts(path, dir.file("extracted-" + label), &output), 0) << label << ": " << output;
}

} // namespace

TEST_P(PackageStreamRun, WrittenPackageIsSound)
{
    std::string missing;
    if (!haveTools(&missing))
        GTEST_SKIP() << missing << " is not installed";
    const Variant& variant = GetParam();
    ScratchDir dir;
    buildZip(dir.file("in.docx"), document(dir, variant));
    TestPackageStream stream(wide(dir.file("in.docx")), wide(dir.file("out.docx")), &settings, &progress);
    ASSERT_TRUE(run(stream));

    ASSERT_TRUE(fileExists(dir.file("out.docx")));
    // Index 0 is the photograph because rId1 is the first use registered. The assertion is fatal
    // since the name checks below make sense only after a change of format.
    ASSERT_TRUE(stream.GetOptimizable(0)->FormatChanged()) << "the photograph is expected to become a JPEG";
    expectSoundPackage(dir.file("out.docx"), dir, "document");

    // Both uses of the photograph name its one new entry.
    std::string rels = readZipEntry(dir.file("out.docx"), kDocRels);
    std::string target = std::string("Target=\"media/") + variant.newName + "\"";
    size_t first = rels.find(target);
    EXPECT_NE(first, std::string::npos) << rels;
    // Searching from first + 1 keeps the first hit from being counted twice, so rId1 and rId3 must
    // both have been rewritten. If the first search failed, npos + 1 wraps to 0 and this search
    // fails as well.
    EXPECT_NE(rels.find(target, first + 1), std::string::npos) << rels;
    EXPECT_EQ(rels.find("media/image1.png"), std::string::npos) << rels;
    EXPECT_EQ(stream.RenameMap().at(L"word/media/image1.png"), L"word/media/" + wide(variant.newName));
    // Only the free variant starts without a declaration for JPEG files. The taken one already
    // declares the extension in capitals, which this case-sensitive search would not find.
    if (!variant.takenNames) {
        EXPECT_NE(readZipEntry(dir.file("out.docx"), "[Content_Types].xml").find("Extension=\"jpeg\""),
                  std::string::npos);
    }
    // The crop writer got the changed crops of both uses.
    ASSERT_FALSE(crops.empty());
    // The record still carries the path the picture was read from, although the relationships now
    // name the new entry.
    EXPECT_EQ(crops[0].first.m_mediaPath, L"word/media/image1.png");

    // The embedded presentation was optimised by its own stream and put back.
    std::string nested = readZipEntry(dir.file("out.docx"), "word/embeddings/Deck.pptx");
    // Different bytes show that the deck was replaced. It is then written to a file of its own
    // because the checks take a path.
    EXPECT_NE(nested, readZipEntry(dir.file("in.docx"), "word/embeddings/Deck.pptx"));
    writeFile(dir.file("nested.pptx"), nested);
    expectSoundPackage(dir.file("nested.pptx"), dir, "nested");
}

// The label becomes the end of the test name, as in WrittenPackageIsSound/free, so labels must be
// unique and made of characters that a test name allows.
INSTANTIATE_TEST_SUITE_P(Variants, PackageStreamRun,
                         ::testing::Values(Variant{"free", false, "image1.jpeg"},
                                           Variant{"taken", true, "image4.jpeg"}),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.label); });

// The three uses give three pictures in all: the one in the deck and the two of the document. The
// cases cancel at each in turn, the nested one first. rId3 is left out because a repeated use adds
// no picture.
TEST_F(PackageStreamRun, CancellationWritesNothing)
{
    std::string missing;
    if (!haveTools(&missing))
        GTEST_SKIP() << missing << " is not installed";
    struct Case {
        const char* label;
        // Counted from zero; the loop adds one, so the cases set cancelAfterUpdates to 1, 2 and 3.
        int cancelAfter;
    } cases[] = {{"in the nested package", 0}, {"at the first picture of the document", 1}, {"at the last picture", 2}};
    for (const Case& c : cases) {
        ScratchDir dir;
        buildZip(dir.file("in.docx"), document(dir, Variant{"free", false, ""}));
        RecordingProgress cancelling;
        cancelling.cancelAfterUpdates = c.cancelAfter + 1;
        // The steps are written out here because run() passes the fixture's own progress object to
        // Optimize. Nested streams still come from the fixture's maker.
        TestPackageStream stream(wide(dir.file("in.docx")), wide(dir.file("out.docx")), &settings, &cancelling);
        // The run uses the cancelling progress object throughout.
        stream.reader = [&](TestPackageStream& s) {
            readUses(s, {{"word/document.xml", "rId1"}, {"word/document.xml", "rId2"}, {"word/document.xml", "rId4"}},
                     map);
        };
        sldcengine::IPackageOptimizer& package = stream;
        package.Read();
        EXPECT_FALSE(package.Optimize(&settings, &cancelling)) << c.label;
        // Write is not called, so this shows that neither Read nor a cancelled Optimize leaves an
        // output behind.
        EXPECT_FALSE(fileExists(dir.file("out.docx"))) << c.label;
    }
}

// Documents inside documents, each holding the one below it and a picture of its own.
TEST(PackageStreamNesting, PackagesBelowTheCapGoBackUntouched)
{
    std::string missing;
    if (!haveTools(&missing))
        GTEST_SKIP() << missing << " is not installed";
    TestSettings settings = settingsAt150DpiKeepingObjects();
    RecordingProgress progress;
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    const std::vector<Use> uses = {{"word/document.xml", "rId1"}, {"word/document.xml", "rId4"}};
    // Each nested stream reads with the same list of uses, so its reader meets rId4 and calls
    // Nested again one level deeper. The lambda refers to uses and map, which are declared earlier
    // and therefore outlive the maker.
    NestedMakers makers([&](const sdstring& in, const sdstring& out, ISettings::OfficeType type, const SettingsMap& m,
                            sdng::IProgress* p, bool skip) -> OptimizableStream* {
        auto* stream = new TestPackageStream(in, out, m.at(type), p, skip);
        stream->reader = [&](TestPackageStream& s) { readUses(s, uses, map); };
        return stream;
    });

    ScratchDir dir;
    // Goes three levels past the cap, so that more than the first package beyond it is checked.
    // With a cap of 4, levels would be 7 and levels 5 to 7 would have to come back unchanged.
    const int levels = OptimizableStream::kMaxNestingDepth + 3;
    std::string inner;
    // Builds from the innermost package outwards, because each one embeds the finished bytes of
    // the one below. level.docx is overwritten on each round and ends as level 0, the outermost.
    // The seed varies with the level, so each level has a picture of its own.
    for (int level = levels; level >= 0; --level) {
        std::vector<ZipFixtureEntry> entries = {
            {"[Content_Types].xml", types("<Default Extension=\"docx\" ContentType=\"application/"
                                          "vnd.openxmlformats-officedocument.wordprocessingml.document\"/>")},
            {"_rels/.rels", relsPart(rel("rId1", "officeDocument", "word/document.xml"))},
            {"word/document.xml", "<w:document xmlns:w=\"urn:test:w\"/>"},
            {"word/media/image1.png",
             picture(dir, "level.png", "-size 400x300 -seed " + std::to_string(level + 11) + " plasma:fractal")},
        };
        std::string relations = rel("rId1", "image", "media/image1.png");
        // Empty only on the first round: the innermost document has no rId4 and no embedded
        // package.
        if (!inner.empty()) {
            relations += rel("rId4", "package", "embeddings/Inner.docx");
            entries.push_back({"word/embeddings/Inner.docx", inner});
        }
        entries.push_back({kDocRels, relsPart(relations)});
        buildZip(dir.file("level.docx"), entries);
        inner = readFile(dir.file("level.docx"));
    }

    TestPackageStream stream(wide(dir.file("level.docx")), wide(dir.file("out.docx")), &settings, &progress);
    stream.reader = [&](TestPackageStream& s) { readUses(s, uses, map); };
    stream.Read();
    ASSERT_TRUE(stream.Optimize(&settings, &progress));
    stream.Write();

    // Level by level: written and sound down to the cap, then byte for byte as it came.
    std::string written = readFile(dir.file("out.docx"));
    std::string original = readFile(dir.file("level.docx"));
    for (int level = 0; level <= levels; ++level) {
        std::string label = "level" + std::to_string(level);
        writeFile(dir.file(label + ".docx"), written);
        writeFile(dir.file(label + "-in.docx"), original);
        // The package at the cap itself is still optimised; the first one to stay as it came is
        // one level deeper.
        if (level <= OptimizableStream::kMaxNestingDepth) {
            EXPECT_NE(written, original) << label;
            std::string output;
            EXPECT_EQ(unzipTest(dir.file(label + ".docx"), &output), 0) << label << ": " << output;
            EXPECT_EQ(checkStructure(dir.file(label + ".docx"), &output), 0) << label << ": " << output;
        } else {
            EXPECT_EQ(written, original) << label;
        }
        // The innermost package has no Inner.docx, so the walk stops before trying to read one.
        if (level == levels)
            break;
        // Unpacks the next level from the written and the original package side by side, so both
        // always stand at the same depth.
        written = readZipEntry(dir.file(label + ".docx"), "word/embeddings/Inner.docx");
        original = readZipEntry(dir.file(label + "-in.docx"), "word/embeddings/Inner.docx");
    }
}

namespace {

// The engine's provider with the package optimiser replaced by the test stream.
class StreamProvider : public sldcengine::EngineOptimizerProvider {
public:
    // Makes itself the current provider for as long as it lives. The destructor sets the current
    // provider to null and does not restore an earlier one, so two of these must not overlap.
    explicit StreamProvider(std::function<void(TestPackageStream&)> reader) : m_reader(std::move(reader))
    {
        sldcengine::OptimizerProvider::setCurrent(this);
    }
    ~StreamProvider() override { sldcengine::OptimizerProvider::setCurrent(nullptr); }
    std::unique_ptr<sldcengine::IPackageOptimizer> createPackage(int, const sdstring& in, const sdstring& out,
                                                                 ISettings::OfficeType officeType,
                                                                 const SettingsMap& settingsMap,
                                                                 sdng::IProgress* progress) override
    {
        // Held by its concrete type first, because the reader can only be set on the test stream;
        // ownership then passes to the interface pointer.
        std::unique_ptr<TestPackageStream> stream(
            new TestPackageStream(in, out, settingsMap.at(officeType), progress, false));
        stream->reader = m_reader;
        return std::unique_ptr<sldcengine::IPackageOptimizer>(stream.release());
    }
    // The tag and flag steps do nothing here, so what the test finds in the output is what the
    // stream wrote.
    sldcengine::FileTagState readFileTag(const sdstring&) override { return sldcengine::FileTagState(); }
    void tagFile(const sdstring&, int, const ISettings*) override { }
    void repairZipFlags(const sdstring&) override { }

private:
    std::function<void(TestPackageStream&)> m_reader;
};

} // namespace

// Runs the same stream through Application, which decides on its own when to read, optimise and
// write. Only the two pictures are used; the embedded deck is left out because this test sets up
// no maker for nested streams.
TEST(PackageStreamEntry, TheEngineEntryDrivesTheStream)
{
    std::string missing;
    if (!haveTools(&missing))
        GTEST_SKIP() << missing << " is not installed";
    struct Case {
        const char* label;
        // Passed on as it is, without the added one of CancellationWritesNothing. Minus one lets
        // the run go to its end.
        int cancelAfter;
        int state;
    } cases[] = {{"whole run", -1, sldcengine::STATE_DONE}, {"cancelled", 1, sldcengine::STATE_FAILED}};
    for (const Case& c : cases) {
        TestSettings settings = settingsAt150DpiKeepingObjects();
        RecordingProgress progress;
        progress.cancelAfterUpdates = c.cancelAfter;
        SettingsMap map{
            {ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
        // Has to be in place before optimizeFile asks for a package optimiser, and lasts for one
        // case.
        StreamProvider provider([&](TestPackageStream& s) {
            readUses(s, {{"word/document.xml", "rId1"}, {"word/document.xml", "rId2"}}, map);
        });
        ScratchDir dir;
        buildZip(dir.file("in.docx"), document(dir, Variant{"free", false, ""}));
        sdstring in = wide(dir.file("in.docx")), out = wide(dir.file("out.docx"));
        sldcengine::Application application(&settings, &progress, map);
        application.optimizeFile(DetectFileType(in), in, out);
        EXPECT_EQ(application.m_state, c.state) << c.label;
        // A cancelled run ends in the failed state but carries no error code, so the state alone
        // tells the two cases apart.
        EXPECT_EQ(application.m_errorCode, sldcengine::ERROR_NONE) << c.label;
        EXPECT_EQ(fileExists(dir.file("out.docx")), c.state == sldcengine::STATE_DONE) << c.label;
        ASSERT_FALSE(progress.sizes.empty()) << c.label;
        if (c.state == 1)
            expectSoundPackage(dir.file("out.docx"), dir, "entry");
    }
}
