// PDF files through the engine entry: the driver's results become states and error codes,
// a done file carries the tag and is skipped on the next run with the same settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EngineRun.h"
#include "PdfBuilder.h"
#include "RawPdfWriter.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "sldcengine/EngineCodes.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Application.h"

namespace {

using namespace sldcengine;

// A stat failure of any kind counts as absent, not only a missing file. The tests use this to tell
// whether a run left an output.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Large uncompressed content: any rewrite saves well over the entry's minimum.
void bulky(sldctest::PdfBuilder& b, int pages = 1)
{
    // Each line is 27 bytes, so 6000 of them give 162,000 bytes of content, and every page is
    // handed this same string.
    std::string content;
    for (int i = 0; i < 6000; ++i)
        content += "0 0 1 rg 10 10 100 50 re f\n";
    for (int p = 0; p < pages; ++p)
        b.page("", content);
}

// One row of the table: build fills the builder, options apply when it is written, and state and
// error are what the run must end with. The name becomes part of the gtest name, so it must be
// unique and hold only letters, digits and underscores.
struct EntryCase {
    const char* name;
    std::function<void(sldctest::PdfBuilder&)> build;
    sldctest::PdfWriteOptions options;
    int state;
    int error;
};

sldctest::PdfWriteOptions newer()
{
    sldctest::PdfWriteOptions o;
    o.version = "2.0";
    return o;
}

// The user password is not empty, so the file cannot be opened without it.
sldctest::PdfWriteOptions locked()
{
    sldctest::PdfWriteOptions o;
    o.encrypt = true;
    o.userPassword = "u";
    o.ownerPassword = "o";
    return o;
}

// Each refused row except the last is built on the bulky content, so a small saving cannot be what
// fails it. The last row has one short line of content and nothing else against it, so it reaches
// the check on the saving.
const EntryCase kCases[] = {
    {"Optimised", [](sldctest::PdfBuilder& b) { bulky(b); }, {}, STATE_DONE, ERROR_NONE},
    {"Portfolio",
     [](sldctest::PdfBuilder& b) {
         bulky(b);
         // The Collection entry in the catalogue marks the file as a portfolio; no embedded file
         // is added for it.
         b.catalogEntry("Collection", "<< /View /T >>");
     },
     {},
     STATE_FAILED,
     ERROR_PDF_PORTFOLIO},
    {"UsageRights",
     [](sldctest::PdfBuilder& b) {
         bulky(b);
         // The UR3 dictionary is empty, so the presence of the entry has to be enough for the
         // refusal.
         b.catalogEntry("Perms", "<< /UR3 << >> >>");
     },
     {},
     STATE_FAILED,
     ERROR_SIGNED},
    {"Signed",
     [](sldctest::PdfBuilder& b) {
         bulky(b);
         // Fields is empty, so the refusal rests on SigFlags, whose lowest bit says that
         // signatures exist.
         b.catalogEntry("AcroForm", "<< /Fields [] /SigFlags 1 >>");
     },
     {},
     STATE_FAILED,
     ERROR_SIGNED},
    {"Encrypted", [](sldctest::PdfBuilder& b) { bulky(b); }, locked(), STATE_FAILED, ERROR_ENCRYPTED},
    {"TooNew", [](sldctest::PdfBuilder& b) { bulky(b); }, newer(), STATE_FAILED, ERROR_NEW_VERSION},
    {"NotReducedEnough",
     [](sldctest::PdfBuilder& b) { b.page("", "0 0 1 rg 10 10 100 50 re f"); },
     {},
     STATE_FAILED,
     ERROR_NOT_REDUCED},
};

// gtest makes a new fixture for each row, so each has its own directory and an out.pdf left by one
// row cannot mislead the exists check of another.
class PdfEntryTest : public ::testing::TestWithParam<EntryCase> {
protected:
    sldctest::ScratchDir m_dir;
};

TEST_P(PdfEntryTest, MapsTheDriversResult)
{
    const EntryCase& c = GetParam();
    sldctest::PdfBuilder b;
    c.build(b);
    std::string in = m_dir.file("in.pdf"), out = m_dir.file("out.pdf");
    b.write(in, c.options);
    // Read after the write and before the run, so that the comparison at the end is against the
    // exact input bytes.
    const std::string original = sldctest::readFile(in);
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    sldctest::EngineResult r = sldctest::runEngine(in, out, settings);
    EXPECT_EQ(r.state, c.state) << r.detail;
    EXPECT_EQ(r.error, c.error) << r.detail;
    // This checks both directions: a done run must leave an output, and a failed run must leave
    // none.
    EXPECT_EQ(exists(out), c.state == STATE_DONE);
    EXPECT_EQ(sldctest::readFile(in), original) << "the input must never change";
}

INSTANTIATE_TEST_SUITE_P(Files, PdfEntryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EntryCase>& i) { return std::string(i.param.name); });

TEST(PdfEntry, GarbageEndsAsOpenFailure)
{
    sldctest::ScratchDir dir;
    std::string in = dir.file("junk.pdf"), out = dir.file("out.pdf");
    // The unnamed stream is destroyed at the end of this statement, so the bytes are in the file
    // before the engine opens it. Only the first and last lines look like a PDF; no object or
    // cross-reference table lies between them.
    std::ofstream(in) << "%PDF-1.7\n" << std::string(5000, '\x01') << "\n%%EOF\n";
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    sldctest::EngineResult r = sldctest::runEngine(in, out, settings);
    EXPECT_EQ(r.state, STATE_FAILED);
    EXPECT_EQ(r.error, ERROR_PDF_OPEN_OR_SAVE);
    EXPECT_FALSE(exists(out));
}

// A page lost to damage is no saving: the file fails as one that cannot be opened, and
// nothing is written.
TEST(PdfEntry, PagesThatCannotBeReadEndAsOpenFailure)
{
    // All the damaged files share one test, so each message carries the file's name, and EXPECT
    // lets the loop go on to the next file after a mismatch.
    for (const sldctest::DamagedPdf& damaged : sldctest::damagedPageTrees()) {
        sldctest::ScratchDir dir;
        std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
        sldctest::writeFile(in, damaged.bytes);
        sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
        sldctest::EngineResult r = sldctest::runEngine(in, out, settings);
        EXPECT_EQ(r.state, STATE_FAILED) << damaged.name;
        EXPECT_EQ(r.error, ERROR_PDF_OPEN_OR_SAVE) << damaged.name;
        EXPECT_FALSE(exists(out)) << damaged.name;
        EXPECT_EQ(sldctest::readFile(in), damaged.bytes) << damaged.name;
    }
}

// Content lost to damage is no saving either, wherever the lost object hangs: the file fails
// and nothing is written; what the library repairs with its content kept is optimised.
TEST(PdfEntry, ObjectsLostInReadingEndAsFailure)
{
    struct Group {
        std::vector<sldctest::DamagedPdf> files;
        int state;
    } groups[] = {{sldctest::lostObjects(), STATE_FAILED}, {sldctest::repairedObjects(), STATE_DONE}};
    for (const Group& group : groups) {
        for (const sldctest::DamagedPdf& file : group.files) {
            sldctest::ScratchDir dir;
            std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
            sldctest::writeFile(in, file.bytes);
            sldctest::TestSettings settings;
            sldctest::EngineResult r = sldctest::runEngine(in, out, settings);
            EXPECT_EQ(r.state, group.state) << file.name;
            // The expected error follows from the group's state, so a group needs no error field:
            // done means ERROR_NONE, and a lost object ends in the same code as an unreadable
            // file.
            EXPECT_EQ(r.error, group.state == STATE_DONE ? ERROR_NONE : ERROR_PDF_OPEN_OR_SAVE) << file.name;
            EXPECT_EQ(exists(out), group.state == STATE_DONE) << file.name;
            EXPECT_EQ(sldctest::readFile(in), file.bytes) << file.name;
        }
    }
}

TEST(PdfEntry, TaggedOutputIsSkippedWithTheSameSettings)
{
    sldctest::ScratchDir dir;
    sldctest::PdfBuilder b;
    bulky(b);
    std::string in = dir.file("in.pdf"), out = dir.file("out.pdf"), again = dir.file("again.pdf");
    b.write(in);
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    // The second run takes this run's output as its input, so without a done state here the checks
    // below would say nothing about the tag.
    ASSERT_EQ(sldctest::runEngine(in, out, settings).state, STATE_DONE);
    sldctest::EngineResult second = sldctest::runEngine(out, again, settings);
    EXPECT_EQ(second.state, STATE_FAILED);
    EXPECT_EQ(second.error, ERROR_ALREADY_OPTIMIZED);
    EXPECT_FALSE(exists(again));
    // Stronger settings run again.
    settings.values().dotsPerInch = settings.values().dotsPerInch / 2;
    // Only the skip is ruled out. The rerun may still end in another error, for example because
    // too little is left to save.
    EXPECT_NE(sldctest::runEngine(out, again, settings).error, ERROR_ALREADY_OPTIMIZED);
}

TEST(PdfEntry, CancelledFindingEndsAsCancelled)
{
    sldctest::ScratchDir dir;
    sldctest::PdfBuilder b;
    bulky(b, 3);
    std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
    b.write(in);
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    sldctest::RecordingProgress progress;
    progress.cancelled = true;
    // All three document kinds point to the one settings object. It is declared before the
    // application and so outlives it, as the progress object does.
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    Application application(&settings, &progress, map);
    sdstring win = toUTF32(in), wout = toUTF32(out);
    application.optimizeFile(Application::detectFileType(win), win, wout);
    EXPECT_EQ(application.m_state, STATE_FAILED);
    // The cancel has no state of its own here: the run ends as failed with ERROR_PICTURE_FAILED
    // and leaves no output.
    EXPECT_EQ(application.m_errorCode, ERROR_PICTURE_FAILED);
    EXPECT_FALSE(exists(out));
}

} // namespace
