// Packages built to hurt: media entries that inflate to gigabytes, a TIFF whose header
// claims far more than it holds, entries whose names climb out of their folder, two entries of
// one name, symbolic links, parts nested deeper than any real part. Each run of the engine
// ends quickly, in little memory, and carries none of it into an output.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "EngineRun.h"
#include "JpegFixtures.h"
#include "PeakMemory.h"
#include "PictureFixtures.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "TraceCapture.h"
#include "WordFixtures.h"
#include "ZipBuilder.h"
#include "base/ChilkatZip.h"
#include "sldcengine/EngineCodes.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/PackagePart.h"
#include "WorkbookFixtures.h"
#include "PresentationFixtures.h"

using namespace sldctest;

namespace {

// The cast comes before the shift because 3 << 30 is 3,221,225,472, more than a 32-bit int holds.
const uint64_t kThreeGiB = uint64_t(3) << 30;
// Far below every claim here, far above what refusing needs.
const long kMaxGrowthMB = 100 + sldctest::kMeasuringAllowanceMB;

// The relationship names the media entry, but the entry itself is not in the returned list. The
// caller appends it, or has buildZipWithZeroRun write it as the entry that inflates.
std::vector<ZipFixtureEntry> wordWithPicture(const std::string& mediaName)
{
    return word::package(word::part("document", word::paragraph(word::inlinePicture(1, "rIdP", 2, 1.5))),
                         word::relationship("rIdP", "image", "media/" + mediaName));
}

// The target is relative to the slide's folder, so "../media/image1.png" is the entry
// ppt/media/image1.png. Like wordWithPicture, this leaves that entry for the caller to supply.
std::vector<ZipFixtureEntry> presentationWithPicture()
{
    return presentationPackage(
        {{slidePart(picShape(2, "rIdP", 1, 1, 4, 3)), rel("rIdP", "image", "../media/image1.png")}}, {});
}

std::vector<ZipFixtureEntry> workbookWithPicture()
{
    return drawingWorkbook(oneCellAnchor(picElement(2, "rIdP", 0, 0, 4, 3), 0, 0, 4, 3),
                           imageRel("rIdP", "../media/image1.png"), {});
}

// One damaging package and how to build it. Either bombEntry names an entry to be written as a
// long run of zeros, or it is empty and entries() must already return the picture.
struct BombCase {
    const char* what;
    const char* extension;
    // A function rather than a list, so the package is built when its test runs and not while the
    // suites are being registered.
    std::function<std::vector<ZipFixtureEntry>()> entries;
    // The media entry that inflates to 3 GiB of zeros after the prefix; none: the entries
    // are the package.
    std::string bombEntry;
    // Bytes placed ahead of the zeros. A PNG signature here makes the entry look like a picture to
    // a check of its first bytes, while what follows is still only zeros.
    std::string prefix;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const BombCase& c, std::ostream* os)
{
    *os << c.what;
}

class PackageBombs : public ::testing::TestWithParam<BombCase> { };

} // namespace

// Builds the package, runs the engine on it inside runMeasured, and then checks three things from
// outside: how the run ended, how much memory it took, and that the files on disk are as they
// were.
TEST_P(PackageBombs, EndInLittleMemoryAndLeaveTheOriginal)
{
    const BombCase& c = GetParam();
    ScratchDir dir;
    const std::string in = dir.file(std::string("in.") + c.extension);
    const std::string out = dir.file(std::string("out.") + c.extension);
    if (c.bombEntry.empty())
        buildZip(in, c.entries());
    else
        buildZipWithZeroRun(in, c.entries(), c.bombEntry, kThreeGiB, c.prefix);
    const std::string before = readFile(in);
    // Guards the fixture itself: the claim has to come from compression, not from a big file.
    // Deflate shrinks by at most about 1032 to 1, so 3 GiB of zeros takes roughly 3 MiB, just
    // under this limit of 4 MiB.
    EXPECT_LT(before.size(), size_t(4) << 20) << "a small file";

    // State and error are folded into one bool, which comes back as outcome.answer. The
    // comparisons of files stay outside, so their buffers do not count towards the measured
    // growth.
    MeasuredOutcome outcome = runMeasured([&] {
        TestSettings settings = settingsAt150DpiKeepingObjects();
        EngineResult result = runEngine(in, out, settings);
        // Nothing in it can be made smaller.
        return result.state == sldcengine::STATE_FAILED && result.error == sldcengine::ERROR_NOT_REDUCED;
    });
    // A negative growth stands for a run that did not end by itself. It has to stop the test here,
    // since a negative number would also pass the upper limit below.
    ASSERT_GE(outcome.peakGrowthMB, 0) << "the engine's process did not end by itself";
    EXPECT_TRUE(outcome.answer) << "the run ends as not reduced";
    EXPECT_LT(outcome.peakGrowthMB, kMaxGrowthMB);
    EXPECT_EQ(readFile(in), before);
    EXPECT_FALSE(fileExists(out));
}

// The lambda at the end turns each case's name into the test's name, so the names must be unique
// and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Packages, PackageBombs,
    ::testing::Values(
        BombCase{"WordPictureOfZeros", "docx", [] { return wordWithPicture("image1.png"); }, "word/media/image1.png",
                 ""},
        BombCase{"WordPictureOfZerosBehindAPngSignature", "docx", [] { return wordWithPicture("image1.png"); },
                 "word/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8)},
        BombCase{"PresentationPictureOfZeros", "pptx", presentationWithPicture, "ppt/media/image1.png", ""},
        BombCase{"WorkbookPictureOfZeros", "xlsx", workbookWithPicture, "xl/media/image1.png", ""},
        BombCase{"PresentationJpegClaimingMorePixelsThanItHolds", "pptx",
                 [] {
                     std::vector<ZipFixtureEntry> entries = presentationWithPicture();
                     // A JPEG of 16 by 16 pixels whose frame claims 16384 by 16384. That is
                     // 268,435,456 pixels, or 768 MiB at three bytes each, so setting aside a
                     // buffer on the header's word alone would break the memory limit.
                     entries.push_back({"ppt/media/image1.png", withFrameSize(makeJPEG(16, 16), 16384, 16384)});
                     return entries;
                 },
                 "", ""},
        BombCase{"WordTiffClaimingMorePixelsThanItHolds", "docx",
                 [] {
                     std::vector<ZipFixtureEntry> entries = wordWithPicture("image1.tiff");
                     entries.push_back({"word/media/image1.tiff", tiffClaimingUnknownCompression()});
                     return entries;
                 },
                 "", ""}),
    [](const ::testing::TestParamInfo<BombCase>& info) { return std::string(info.param.what); });

namespace {

// A package showing a photograph cut after 43 % of its bytes beside a large picture shown
// small, and the entry name of the cut one.
struct CutPictureCase {
    const char* what;
    const char* extension;
    // The first argument goes to the entry named by cutEntry. The second, called photo here,
    // receives the large PNG and not the uncut JPEG that the test itself calls photo.
    std::function<std::vector<ZipFixtureEntry>(const std::string& cut, const std::string& photo)> entries;
    std::string cutEntry;
};

void PrintTo(const CutPictureCase& c, std::ostream* os)
{
    *os << c.what;
}

class CutPictures : public ::testing::TestWithParam<CutPictureCase> { };

} // namespace

// A picture whose data ends early is damage: it stays as it was, and the rest of the document
// is optimised all the same.
TEST_P(CutPictures, StayAsTheyWereWhileTheDocumentIsOptimised)
{
    const CutPictureCase& c = GetParam();
    ScratchDir dir;
    const std::string in = dir.file(std::string("in.") + c.extension);
    const std::string out = dir.file(std::string("out.") + c.extension);
    const std::string photo = makeJPEG(1600, 1200);
    // Multiplying before dividing keeps the integer rounding below one byte. A photograph of
    // 200,000 bytes is cut to its first 86,000, so it still begins as a JPEG and only its end is
    // lost.
    const std::string cut = photo.substr(0, photo.size() * 43 / 100);
    const std::string large = photoPNG(1600, 1200, 2);
    buildZip(in, c.entries(cut, large));

    TestSettings settings = settingsAt150DpiKeepingObjects();
    EngineResult result = runEngine(in, out, settings);
    // Stops the test on failure, because the lines below read an output that would not be there.
    ASSERT_EQ(result.state, sldcengine::STATE_DONE) << result.error << " " << result.detail;
    // Compared inside EXPECT_TRUE so that a failure does not print two binary pictures. Equal
    // bytes mean the cut picture was neither encoded again nor dropped.
    EXPECT_TRUE(readZipEntry(out, c.cutEntry) == cut);
    // The large picture became a small one (in another entry, where its format changed).
    EXPECT_LT(readFile(out).size(), readFile(in).size() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, CutPictures,
    ::testing::Values(
        CutPictureCase{"Word", "docx",
                       [](const std::string& cut, const std::string& photo) {
                           return word::package(
                               word::part("document", word::paragraph(word::inlinePicture(1, "rIdP", 2, 1.5)) +
                                                          word::paragraph(word::inlinePicture(2, "rIdQ", 2, 1.5))),
                               word::relationship("rIdP", "image", "media/cut.jpeg") +
                                   word::relationship("rIdQ", "image", "media/photo.png"),
                               {{"word/media/cut.jpeg", cut}, {"word/media/photo.png", photo}});
                       },
                       "word/media/cut.jpeg"},
        CutPictureCase{"PowerPoint", "pptx",
                       [](const std::string& cut, const std::string& photo) {
                           // The cut JPEG is stored under a .png name here and in the workbook, so
                           // these two cases also cover a picture whose extension does not match
                           // its bytes.
                           return presentationPackage(
                               {{slidePart(picShape(2, "rIdP", 1, 1, 4, 3) + picShape(3, "rIdQ", 5, 1, 4, 3)),
                                 rel("rIdP", "image", "../media/image1.png") +
                                     rel("rIdQ", "image", "../media/image2.png")}},
                               {{"ppt/media/image1.png", cut}, {"ppt/media/image2.png", photo}});
                       },
                       "ppt/media/image1.png"},
        CutPictureCase{"Excel", "xlsx",
                       [](const std::string& cut, const std::string& photo) {
                           return drawingWorkbook(oneCellAnchor(picElement(2, "rIdP", 0, 0, 4, 3), 0, 0, 4, 3) +
                                                      oneCellAnchor(picElement(3, "rIdQ", 5, 0, 4, 3), 5, 0, 4, 3),
                                                  imageRel("rIdP", "../media/image1.png") +
                                                      imageRel("rIdQ", "../media/image2.png"),
                                                  {{"xl/media/image1.png", cut}, {"xl/media/image2.png", photo}});
                       },
                       "xl/media/image1.png"}),
    [](const ::testing::TestParamInfo<CutPictureCase>& info) { return std::string(info.param.what); });

// The package also holds a picture that can be made smaller. Without it the run would end as not
// reduced, and there would be no output in which to look for the names.
TEST(ClimbingEntryNames, AreLeftOutOfADoneOutputAndNoted)
{
    ScratchDir dir;
    const std::string in = dir.file("in.docx");
    const std::string out = dir.file("out.docx");
    std::vector<ZipFixtureEntry> entries = wordWithPicture("image1.png");
    entries.push_back({"word/media/image1.png", photoPNG(1600, 1200, 1)});
    // Four ways out of a folder: parent steps, an absolute path, a drive letter, and parent steps
    // written with backslashes. The last name reads word\..\..\evil once the C++ escapes are
    // resolved.
    const std::vector<std::string> climbing = {"../../evil.sh", "/tmp/evil", "C:/evil.dll", "word\\..\\..\\evil"};
    for (const std::string& name : climbing)
        entries.push_back({name, "payload"});
    buildZip(in, entries);

    // Created before the run, since the engine's notes are looked up in it afterwards.
    TraceCapture trace;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    EngineResult result = runEngine(in, out, settings);
    ASSERT_EQ(result.state, sldcengine::STATE_DONE) << result.error << " " << result.detail;
    std::vector<std::string> names = entryNames(out);
    for (const std::string& name : climbing) {
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
        // Absence alone is not enough: each name left out must also be reported, in quotes and
        // exactly as the package spelled it.
        EXPECT_NE(trace.text().find("\"" + name + "\" names a place outside the package"), std::string::npos) << name;
    }
    for (const char* kept : {"[Content_Types].xml", "word/document.xml", "word/_rels/document.xml.rels"})
        EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
    // The original keeps what it had.
    EXPECT_EQ(entryNames(in).size(), entries.size());
}

// Calls PackagePart::parse directly, without a run of the engine. A case passes if the root
// element has the expected name, or, where that name is empty, if the parse throws
// ZipExtractException.
TEST(PartParsing, SmallPartsFromMemoryLargeOnesStreamedAndBombsRefused)
{
    ScratchDir dir;
    // The text is 68,157,440 spaces between two tags, so the part is well formed and large while
    // its tree has a single element.
    const std::string large = "<a>" + std::string(size_t(65) << 20, ' ') + "</a>";
    const std::string plain = dir.file("plain.zip");
    buildZip(plain, {{"small.xml", "<s/>"}, {"large.xml", large}});
    const std::string bomb = dir.file("bomb.zip");
    // The entry opens with a complete document, <b/>, and the zeros follow. A reader that stopped
    // at the end of the root would accept it, and the case would fail, because the root's name "b"
    // is not the empty name expected.
    buildZipWithZeroRun(bomb, {}, "bomb.xml", kThreeGiB, "<b/>");
    struct Case {
        const char* what;
        std::string archive;
        const wchar_t* entry;
        const wchar_t* root; // empty: the parse fails
    } cases[] = {
        {"a small part", plain, L"small.xml", L"s"},
        {"a part larger than the memory read", plain, L"large.xml", L"a"},
        {"a part that inflates to 3 GiB", bomb, L"bomb.xml", L""},
    };
    for (const Case& c : cases) {
        MeasuredOutcome outcome = runMeasured([&] {
            ChilkatZip archive(toUTF32(c.archive));
            DOMImpl loader;
            try {
                adapter::DOMDocument* document = PackagePart::parse(&archive, c.entry, loader);
                // A null document gives false, so it counts as a failure even where a refusal is
                // expected: the refusal has to be the exception.
                return document && document->getDocumentElement()->getLocalName() == sdstring(c.root);
            } catch (const ZipExtractException&) {
                // For the two good parts the expected root is not empty, so an exception there
                // makes the answer false.
                return sdstring(c.root).empty();
            }
        });
        EXPECT_TRUE(outcome.answer) << c.what;
        // Checked for every case, because a run that did not end by itself reports a negative
        // growth.
        EXPECT_GE(outcome.peakGrowthMB, 0) << c.what;
        // A document holds its text several times over; a refusal holds nothing.
        if (sdstring(c.root).empty()) {
            EXPECT_LT(outcome.peakGrowthMB, kMaxGrowthMB) << c.what;
        }
    }
}

namespace {

// Supplies the media entry that the package's relationship points to. At 1600 by 1200 it gives the
// engine something to reduce, so a run over an otherwise sound package ends as done, and a failure
// can be put down to what a test adds.
std::vector<ZipFixtureEntry> withShownPicture(std::vector<ZipFixtureEntry> entries, const std::string& mediaName)
{
    entries.push_back({mediaName, photoPNG(1600, 1200, 1)});
    return entries;
}

std::vector<ZipFixtureEntry> shownWord()
{
    return withShownPicture(wordWithPicture("image1.png"), "word/media/image1.png");
}

std::vector<ZipFixtureEntry> shownPresentation()
{
    return withShownPicture(presentationWithPicture(), "ppt/media/image1.png");
}

std::vector<ZipFixtureEntry> shownWorkbook()
{
    return withShownPicture(workbookWithPicture(), "xl/media/image1.png");
}

} // namespace

// Package part names are equivalent without regard to letter case, so the spelling in capitals
// counts as a duplicate just as the exact one does.
TEST(SameEntryNames, MakeAPackageDamagedAndNothingIsWritten)
{
    struct Case {
        const char* what;
        std::string second;
    } cases[] = {{"the same name twice", "word/document.xml"}, {"the same name in capitals", "WORD/DOCUMENT.XML"}};
    // Each case has its own folder, so an output left by one cannot affect the check in the next.
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string in = dir.file("in.docx");
        const std::string out = dir.file("out.docx");
        std::vector<ZipFixtureEntry> entries = shownWord();
        // Another document, which some readers show instead.
        entries.push_back({c.second, word::part("document", word::paragraph(word::text("another document")))});
        buildZip(in, entries);
        const std::string before = readFile(in);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        EngineResult result = runEngine(in, out, settings);
        EXPECT_EQ(result.state, sldcengine::STATE_FAILED) << c.what << ": " << result.error << " " << result.detail;
        EXPECT_FALSE(fileExists(out)) << c.what;
        EXPECT_EQ(readFile(in), before) << c.what;
    }
}

TEST(SymbolicLinkEntries, AreLeftOutOfADoneOutputAndNoted)
{
    ScratchDir dir;
    const std::string in = dir.file("in.docx");
    const std::string out = dir.file("out.docx");
    std::vector<ZipFixtureEntry> entries = shownWord();
    ZipFixtureEntry link{"word/passwd", "/etc/passwd"};
    // Octal 0120000 is the Unix file type of a symbolic link and 0777 its permissions. With this
    // mode the entry's bytes are the link's target, not content.
    link.unixMode = 0120777;
    entries.push_back(link);
    buildZip(in, entries);

    TraceCapture trace;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    EngineResult result = runEngine(in, out, settings);
    ASSERT_EQ(result.state, sldcengine::STATE_DONE) << result.error << " " << result.detail;
    std::vector<std::string> names = entryNames(out);
    EXPECT_EQ(std::count(names.begin(), names.end(), "word/passwd"), 0);
    EXPECT_NE(trace.text().find("\"word/passwd\" is a symbolic link and is left out"), std::string::npos)
        << trace.text();
    for (const char* kept : {"[Content_Types].xml", "word/document.xml", "word/_rels/document.xml.rels"})
        EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
    EXPECT_EQ(entryNames(in).size(), entries.size());
}

namespace {

// The part's bytes with depth elements nested inside its root, just before the root's end.
void nestInside(std::vector<ZipFixtureEntry>& entries, const std::string& part, unsigned depth)
{
    // Only the first entry with the part's name is changed.
    for (ZipFixtureEntry& e : entries) {
        if (e.name != part)
            continue;
        // The last "</" begins the root's end tag, so the insertion keeps the part well formed.
        // With depth 2, <a><b/></a> becomes <a><b/><x><x></x></x></a>. A root written as <a/> has
        // no such tag and is reported.
        const size_t end = e.bytes.rfind("</");
        // A failed ASSERT leaves only this function, which is why it returns void. The calling
        // test is marked as failed but carries on with the part unchanged.
        ASSERT_NE(end, std::string::npos) << part;
        std::string nested;
        // Seven characters for each element: three for <x> and four for </x>. The deepest case,
        // 200,000, needs 1,400,000.
        nested.reserve(depth * 7);
        for (unsigned i = 0; i < depth; ++i)
            nested += "<x>";
        for (unsigned i = 0; i < depth; ++i)
            nested += "</x>";
        e.bytes.insert(end, nested);
        return;
    }
    // Reached when no entry matches, so a misspelt part in the table of cases shows up as such.
    FAIL() << "no part " << part;
}

// A package, the part to deepen in it, and the state in which the run must end.
struct DeepCase {
    const char* what;
    const char* extension;
    std::function<std::vector<ZipFixtureEntry>()> entries;
    const char* part;
    // Elements nested inside the part's root, which is one level itself.
    unsigned depth;
    int state;
};

void PrintTo(const DeepCase& c, std::ostream* os)
{
    *os << c.what;
}

class DeepParts : public ::testing::TestWithParam<DeepCase> { };

// The root counts as one level, so this many elements inside it make one level more than the
// bound. One fewer lands exactly on the bound and must still be accepted.
const unsigned kJustTooDeep = DOMImpl::kMostElementDepth;

} // namespace

// Deepens one part of a package that is otherwise sound and could be reduced, so the depth alone
// decides between a failed run and a done one.
TEST_P(DeepParts, PastTheDeepestNestingARealPartHasAreDamage)
{
    const DeepCase& c = GetParam();
    ScratchDir dir;
    const std::string in = dir.file(std::string("in.") + c.extension);
    const std::string out = dir.file(std::string("out.") + c.extension);
    std::vector<ZipFixtureEntry> entries = c.entries();
    nestInside(entries, c.part, c.depth);
    buildZip(in, entries);
    const std::string before = readFile(in);

    TestSettings settings = settingsAt150DpiKeepingObjects();
    EngineResult result = runEngine(in, out, settings);
    EXPECT_EQ(result.state, c.state) << result.error << " " << result.detail;
    if (c.state == sldcengine::STATE_FAILED) {
        EXPECT_EQ(result.error, sldcengine::ERROR_GENERAL);
        // The limit in the expected message comes from the same constant as the cases, so changing
        // the bound needs no change here.
        EXPECT_NE(result.detail.find("nested more than " + std::to_string(DOMImpl::kMostElementDepth) + " deep"),
                  std::string::npos)
            << result.detail;
        EXPECT_FALSE(fileExists(out));
    } else {
        EXPECT_TRUE(fileExists(out));
    }
    EXPECT_EQ(readFile(in), before);
}

// The cases cover main parts, a drawing, relationships and content types, since each of them is
// parsed and has to keep to the bound. The pairs at the bound and one past it pin the limit from
// both sides.
INSTANTIATE_TEST_SUITE_P(
    Packages, DeepParts,
    ::testing::Values(
        DeepCase{"WordDocument", "docx", shownWord, "word/document.xml", kJustTooDeep, sldcengine::STATE_FAILED},
        DeepCase{"WordDocumentFarTooDeep", "docx", shownWord, "word/document.xml", 200000, sldcengine::STATE_FAILED},
        DeepCase{"WordDocumentAtTheBound", "docx", shownWord, "word/document.xml", kJustTooDeep - 1,
                 sldcengine::STATE_DONE},
        DeepCase{"WordRelationships", "docx", shownWord, "word/_rels/document.xml.rels", kJustTooDeep,
                 sldcengine::STATE_FAILED},
        DeepCase{"PackageRelationships", "docx", shownWord, "_rels/.rels", kJustTooDeep, sldcengine::STATE_FAILED},
        DeepCase{"ContentTypes", "docx", shownWord, "[Content_Types].xml", kJustTooDeep, sldcengine::STATE_FAILED},
        DeepCase{"Slide", "pptx", shownPresentation, "ppt/slides/slide1.xml", kJustTooDeep, sldcengine::STATE_FAILED},
        DeepCase{"SlideAtTheBound", "pptx", shownPresentation, "ppt/slides/slide1.xml", kJustTooDeep - 1,
                 sldcengine::STATE_DONE},
        DeepCase{"Sheet", "xlsx", shownWorkbook, "xl/worksheets/sheet1.xml", kJustTooDeep, sldcengine::STATE_FAILED},
        DeepCase{"Drawing", "xlsx", shownWorkbook, "xl/drawings/drawing1.xml", kJustTooDeep, sldcengine::STATE_FAILED}),
    [](const ::testing::TestParamInfo<DeepCase>& info) { return std::string(info.param.what); });
