// The command-line driver on one file of every kind: detected type, state and error code.
#include <gtest/gtest.h>

#include <string>

#include "CompoundFileBuilder.h"
#include "DriverExitCode.h"
#include "DriverRun.h"
#include "JpegFixtures.h"
#include "TestSupport.h"
#include "sldcengine/EngineCodes.h"

using namespace sldcengine;
using namespace sdng;
using sldctest::DriverRun;
using sldctest::runCommand;
using sldctest::ScratchDir;
using sldctest::shellQuote;

namespace {

// The input and output paths are the last two arguments, in that order. With empty settings the
// option and its value are both left out, so the driver gets two arguments instead of four.
DriverRun runDriver(const ScratchDir& dir, const std::string& input, const std::string& output,
                    const std::string& settings = "")
{
    std::vector<std::string> arguments;
    // This assignment replaces the whole vector, so it has to come before the two paths are
    // appended; done later it would drop them.
    if (!settings.empty())
        arguments = {"--settings", settings};
    arguments.push_back(input);
    arguments.push_back(output);
    return sldctest::runDriverWith(dir, arguments);
}

// Builds a zip with python's zipfile: names and contents as pairs.
void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The names and contents are pasted unescaped into single-quoted Python strings, so they must
    // hold no single quote, backslash or line break. The archive path is not pasted: it reaches
    // the script as sys.argv[1].
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
    // The pair {"a.txt", "hello"} becomes the script line z.writestr('a.txt','hello'), so the
    // entries are stored in the order of the vector.
    for (const auto& e : entries)
        script += "z.writestr(" + std::string("'") + e.first + "','" + e.second + "')\n";
    script += "z.close()\n";
    sldctest::writeFile(path + ".py", script);
    // An ASSERT leaves only the function it stands in, which must return void; make() still goes
    // on and returns the path.
    ASSERT_EQ(runCommand("python3 " + shellQuote(path + ".py") + " " + shellQuote(path)), 0);
}

// Looks for the same absolute path that make() runs, so a convert elsewhere on the PATH does not
// count.
bool haveConvert()
{
    return sldctest::fileExists("/usr/bin/convert");
}

// One row of the outcome table: the name selects the content in make(), and the three numbers are
// compared with those read after type=, state= and error= in the driver's report. A number missing
// from the report reads as -1.
struct Fixture {
    const char* name;
    int type;
    int state;
    int error;
};

// GoogleTest builds a new object for each test, so each test works in a scratch directory of its
// own.
class DriverTest : public ::testing::Test {
protected:
    sldctest::ScratchDir dir;

    // The name decides both the content and the extension the driver sees. archive.ZIP, archive
    // and notoffice.docx hold the same entry, yet only the first is expected to be a zip. A name
    // without a branch writes nothing, and its path is returned all the same, so a new table row
    // needs a branch here.
    std::string make(const std::string& name)
    {
        const std::string path = dir.file(name);
        const std::string ct = "<?xml version=\"1.0\"?><Types/>";
        if (name == "doc.pdf") {
            sldctest::writeFile(path, "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
        } else if (name == "picture.jpg" || name == "picture.png" || name == "picture.tif") {
            // ImageMagick picks the format from the extension of the output path, so one command
            // serves all three names. The test that asks for them checks haveConvert() first.
            runCommand("/usr/bin/convert -size 64x48 gradient:red-blue " + shellQuote(path));
        } else if (name == "text.docx") {
            makeZip(path, {{"[Content_Types].xml", ct}, {"word/document.xml", "<w/>"}});
        } else if (name == "text2.docx") {
            // The main part has another name than in text.docx, and the expected type is still
            // FT_DOCX.
            makeZip(path, {{"[Content_Types].xml", ct}, {"word/document2.xml", "<w/>"}});
        } else if (name == "slides.pptx") {
            makeZip(path, {{"[Content_Types].xml", ct}, {"ppt/presentation.xml", "<p/>"}});
        } else if (name == "sheet.xlsx") {
            makeZip(path, {{"[Content_Types].xml", ct}, {"xl/workbook.xml", "<x/>"}});
        } else if (name == "signed.docx") {
            // The signature part is the only difference from text.docx, and it alone moves the
            // expected type from FT_DOCX to FT_SIGNED_OOXML.
            makeZip(path,
                    {{"[Content_Types].xml", ct}, {"word/document.xml", "<w/>"}, {"_xmlsignatures/origin.sigs", ""}});
        } else if (name == "archive.ZIP") {
            makeZip(path, {{"a.txt", "hello"}});
        } else if (name == "archive") {
            makeZip(path, {{"a.txt", "hello"}});
        } else if (name == "notoffice.docx") {
            makeZip(path, {{"a.txt", "hello"}});
        } else if (name == "slides.ppt") {
            sldctest::writeCompoundFile(path, {{"PowerPoint Document", std::string(64, 'p')}, {"Current User", "u"}});
        } else if (name == "old.ppt") {
            sldctest::writeCompoundFile(path, {{"PP40", std::string(64, 'p')}});
        } else if (name == "text.doc") {
            sldctest::writeCompoundFile(path, {{"WordDocument", std::string(64, 'w')}});
        } else if (name == "sheet.xls") {
            sldctest::writeCompoundFile(path, {{"Workbook", std::string(64, 'x')}});
        } else if (name == "book.xls") {
            sldctest::writeCompoundFile(path, {{"Book", std::string(64, 'x')}});
        } else if (name == "locked.pptm" || name == "locked.bin") {
            // The same two streams under two names: with .pptm the table expects FT_PPTX refused
            // as encrypted, with .bin FT_ENCRYPTED_OOXML left unhandled.
            sldctest::writeCompoundFile(path, {{"EncryptedPackage", std::string(64, 'e')}, {"EncryptionInfo", "i"}});
        } else if (name == "unknown.dat") {
            sldctest::writeFile(path, "just some text");
        } else if (name == "short.tif") {
            // Three bytes only, one short of the four that open a TIFF file, so the table expects
            // no known type in spite of the extension.
            sldctest::writeFile(path, std::string("\x49\x49\x2A", 3));
        } else if (name == "cut.jpg") {
            const std::string photo = sldctest::makeJPEG(640, 480);
            // Keeps the first 43 percent: 1000 bytes would leave 430. The multiplication must come
            // first, since 43 / 100 is 0 in whole numbers.
            sldctest::writeFile(path, photo.substr(0, photo.size() * 43 / 100));
        }
        return path;
    }
};

} // namespace

TEST_F(DriverTest, DetectsEveryKindAndEndsAsTheDispatchSays)
{
    // Each row ends as failed or not handled, and the checks in the loop rely on that. A kind that
    // gets written does not fit in this table.
    const Fixture fixtures[] = {
        {"doc.pdf", FT_PDF, STATE_FAILED, ERROR_PDF_OPEN_OR_SAVE},
        // A Word package without its relationships fails in the package reader too.
        {"text.docx", FT_DOCX, STATE_FAILED, ERROR_GENERAL},
        {"text2.docx", FT_DOCX, STATE_FAILED, ERROR_GENERAL},
        // A presentation without its parts fails in the package reader.
        {"slides.pptx", FT_PPTX, STATE_FAILED, ERROR_GENERAL},
        // A workbook of markup only is copied as it is, which is no smaller.
        {"sheet.xlsx", FT_XLSX, STATE_FAILED, ERROR_NOT_REDUCED},
        {"signed.docx", FT_SIGNED_OOXML, STATE_FAILED, ERROR_SIGNED},
        {"archive.ZIP", FT_ZIP, STATE_NOT_HANDLED, ERROR_NONE},
        {"archive", FT_NONE, STATE_FAILED, ERROR_NOT_SUPPORTED},
        {"notoffice.docx", FT_NONE, STATE_FAILED, ERROR_NOT_SUPPORTED},
        // A presentation whose current-user stream holds no atom fails in its reader; an old
        // one without a newer-format copy is refused as old.
        {"slides.ppt", FT_PPT, STATE_FAILED, ERROR_GENERAL},
        {"old.ppt", FT_PPT, STATE_FAILED, ERROR_OLD_VERSION},
        {"text.doc", FT_DOC, STATE_NOT_HANDLED, ERROR_NONE},
        {"sheet.xls", FT_XLS, STATE_NOT_HANDLED, ERROR_NONE},
        {"book.xls", FT_XLS, STATE_NOT_HANDLED, ERROR_NONE},
        {"locked.pptm", FT_PPTX, STATE_FAILED, ERROR_ENCRYPTED},
        {"locked.bin", FT_ENCRYPTED_OOXML, STATE_NOT_HANDLED, ERROR_NONE},
        {"unknown.dat", FT_NONE, STATE_FAILED, ERROR_NOT_SUPPORTED},
        {"short.tif", FT_NONE, STATE_FAILED, ERROR_NOT_SUPPORTED},
        // A photograph whose data ends early is damage: nothing is written.
        {"cut.jpg", FT_JPEG, STATE_FAILED, ERROR_NOT_REDUCED},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string input = make(f.name);
        const std::string before = sldctest::readFile(input);
        // The prefix goes in front so that the output keeps the input's extension and does not
        // overwrite it: archive.ZIP gives out-archive.ZIP.
        const std::string output = dir.file(std::string("out-") + f.name);
        DriverRun run = runDriver(dir, input, output);
        EXPECT_EQ(run.type, f.type) << run.output;
        EXPECT_EQ(run.state, f.state) << run.output;
        EXPECT_EQ(run.error, f.error) << run.output;
        // Two exit statuses are enough because the table holds no third state.
        EXPECT_EQ(run.exitStatus, f.state == STATE_FAILED ? DRIVER_FAILED : DRIVER_NOT_HANDLED) << run.output;
        EXPECT_FALSE(sldctest::fileExists(output));
        // The input must be byte for byte what it was before the run, also when the driver gives
        // up on it.
        EXPECT_EQ(sldctest::readFile(input), before);
    }
}

TEST_F(DriverTest, PicturesAreDetected)
{
    if (!haveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    const struct {
        const char* name;
        int type;
    } pictures[] = {{"picture.jpg", FT_JPEG}, {"picture.png", FT_PNG}, {"picture.tif", FT_TIFF}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        DriverRun run = runDriver(dir, make(p.name), dir.file(std::string("out-") + p.name));
        EXPECT_EQ(run.type, p.type) << run.output;
        // Only the type is pinned for pictures. For the state it is enough that the report names
        // one, as -1 means that no state= was found.
        EXPECT_NE(run.state, -1) << run.output;
    }
}

TEST_F(DriverTest, RejectsMalformedSettings)
{
    // This PDF fails to open even with good settings, as the outcome table shows. Accepted
    // settings are therefore recognised by a failed run, refused ones by an exit status of their
    // own.
    const std::string input = make("doc.pdf");
    // The refused cases are a value of the wrong type, an unknown key, an array in place of an
    // object, and text that breaks off inside a value.
    const struct {
        const char* json;
        bool accepted;
    } cases[] = {
        {"{}", true},
        {"{\"jpegQuality\": 5, \"allowJpeg\": false, \"jpegThreshold\": 0.5}", true},
        {"{\"jpegQuality\": \"high\"}", false},
        {"{\"noSuchValue\": 1}", false},
        {"[1, 2]", false},
        {"{\"allowJpeg\": tru", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string settings = dir.file("settings.json");
        sldctest::writeFile(settings, c.json);
        DriverRun run = runDriver(dir, input, dir.file("out.pdf"), settings);
        if (c.accepted) {
            // The run is made: the damaged PDF fails to open.
            EXPECT_EQ(run.state, STATE_FAILED) << run.output;
        } else {
            EXPECT_EQ(run.exitStatus, DRIVER_SETTINGS_MALFORMED) << run.output;
        }
    }
}
