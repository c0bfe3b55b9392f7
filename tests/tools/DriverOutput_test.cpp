// The driver's promises about its output: never the input, never a file it did not make,
// only report lines on standard output, and the input's permissions on what it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PresentationFixtures.h"
#include "RawPdfWriter.h"
#include "ScopedEnvironment.h"
#include "DriverExitCode.h"
#include "DriverRun.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "sldcengine/EngineCodes.h"

using namespace sldcengine;
using namespace sdng;
using sldctest::DriverRun;
using sldctest::fileExists;
using sldctest::readFile;
using sldctest::runCommand;
using sldctest::runDriverWith;
using sldctest::ScratchDir;
using sldctest::shellQuote;
using sldctest::writeFile;

namespace {

// Looks at the same absolute path that the helpers below run, so the answer does not depend on
// PATH.
bool haveConvert()
{
    return fileExists("/usr/bin/convert");
}
// The cases that expect a definite result from a PNG are left out where this is false.
bool havePngquant()
{
    return fileExists("/usr/bin/pngquant");
}

// The mask drops the file type and keeps the permission bits along with set-user-ID, set-group-ID
// and sticky: 0100644 becomes 0644. A failed stat gives all bits set, which no masked mode can
// equal, so a missing file does not pass a comparison.
mode_t modeOf(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : static_cast<mode_t>(-1);
}

// Names in the folder that are neither the given ones nor the driver's captured messages.
std::vector<std::string> othersIn(const std::string& folder, const std::vector<std::string>& known)
{
    // The tests compare this list with an empty one to show that no temporary file was left. A
    // folder that cannot be opened gives an empty list too, so the callers pass folders that
    // exist.
    std::vector<std::string> others;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return others;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == "driver-stderr.txt")
            continue;
        // Whole names are compared, so a temporary file whose name merely begins like a known one
        // still counts as another.
        bool listed = false;
        for (const std::string& k : known)
            listed = listed || k == name;
        if (!listed)
            others.push_back(name);
    }
    ::closedir(d);
    return others;
}

std::vector<std::string> linesOf(const std::string& text)
{
    // The line ends are dropped, and a final one adds no empty line: "a\nb\n" gives two lines, and
    // so does "a\nb". Whether the text ends with a newline has to be checked on the text itself.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A line the driver's report may hold.
bool isReportLine(const std::string& line)
{
    // Built once, on the first call, and kept for the later ones. The whole line must match one
    // alternative: "progress: 40%" and "state=1 error=0" do, while the same words with anything
    // before or after them do not.
    static const std::regex report("type=[0-9]+|progress: (total [0-9]+|[0-9]+%|done)|detail=-?[0-9]+ .*|"
                                   "hiddenContentRemoved=1|state=[0-9]+ error=[0-9]+");
    return std::regex_match(line, report);
}

// A JPEG that the balanced profile makes much smaller.
std::string makeJpeg(const ScratchDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    // The noise of a plasma picture at quality 98 makes a large file, which leaves the engine
    // plenty to save.
    runCommand("/usr/bin/convert -size 640x480 plasma:fractal -quality 98 " + shellQuote(path));
    return path;
}

std::string makeTiff(const ScratchDir& dir, const std::string& name)
{
    // Written without compression so that the engine has something to gain; a TIFF that is already
    // compressed is refused, as the packed.tif case further down expects.
    const std::string path = dir.file(name);
    runCommand("/usr/bin/convert -size 400x300 gradient:red-blue -compress none " + shellQuote(path));
    return path;
}

std::string makePng(const ScratchDir& dir, const std::string& name)
{
    // Built in the test program itself, so making it needs no ImageMagick; only optimising it
    // depends on an installed tool.
    const std::string path = dir.file(name);
    writeFile(path, sldctest::photoPNG(600, 450));
    return path;
}

// One slide showing a picture of the given size in pixels.
std::string makePresentationWith(const ScratchDir& dir, const std::string& name, int width, int height)
{
    // Three things have to agree for the slide to show the picture: the shape names rId2, the
    // relationship of that id points to ../media/image1.png, and the package holds that part as
    // ppt/media/image1.png. The size in pixels is the caller's, while the shape stays the same, so
    // a larger picture leaves more to save.
    const std::string path = dir.file(name);
    sldctest::buildZip(path,
                       sldctest::presentationPackage({{sldctest::slidePart(sldctest::picShape(2, "rId2", 1, 1, 2, 1.5)),
                                                       sldctest::rel("rId2", "image", "../media/image1.png")}},
                                                     {{"ppt/media/image1.png", sldctest::photoPNG(width, height, 1)}}));
    return path;
}

// One slide showing a large picture small.
std::string makePresentation(const ScratchDir& dir, const std::string& name)
{
    return makePresentationWith(dir, name, 800, 600);
}

std::string makeUnknown(const ScratchDir& dir, const std::string& name)
{
    // The content matches no supported format whatever the name says, so a run that gets as far as
    // reading it ends with ERROR_NOT_SUPPORTED.
    const std::string path = dir.file(name);
    writeFile(path, "just some text that is no document");
    return path;
}

} // namespace

TEST(DriverOutput, RefusesAnOutputThatIsTheInputAndLeavesItAlone)
{
    ScratchDir dir;
    // Plain text will do where there is no ImageMagick, because the refusal has to come before the
    // content matters.
    const std::string input = haveConvert() ? makeJpeg(dir, "a.jpg") : makeUnknown(dir, "a.jpg");
    const std::string before = readFile(input);
    ASSERT_EQ(::symlink(input.c_str(), dir.file("symbolic.jpg").c_str()), 0);
    ASSERT_EQ(::link(input.c_str(), dir.file("hard.jpg").c_str()), 0);
    // Comparing the two paths as text would catch only the first of these. Resolving the path
    // would catch the next two but not the hard link, which is a full name of its own for the same
    // file.
    const struct {
        const char* how;
        std::string output;
    } cases[] = {
        {"the same path", input},
        {"another name of the same path", dir.path() + "/./a.jpg"},
        {"a symbolic link to it", dir.file("symbolic.jpg")},
        {"a hard link to it", dir.file("hard.jpg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        DriverRun run = runDriverWith(dir, {input, c.output});
        EXPECT_EQ(run.exitStatus, DRIVER_OUTPUT_IS_INPUT) << run.errors;
        EXPECT_NE(run.errors.find("is the input file"), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "") << "refused before any work";
        EXPECT_EQ(readFile(input), before);
        // All the names made above are listed, so anything else in the folder would be a file the
        // refused run created.
        EXPECT_EQ(othersIn(dir.path(), {"a.jpg", "symbolic.jpg", "hard.jpg"}), std::vector<std::string>());
    }
}

TEST(DriverOutput, RefusesAnOutputInNoFolderOrThatIsAFolder)
{
    ScratchDir dir;
    const std::string input = makeUnknown(dir, "in.dat");
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    // All four share one exit code, so the message is what tells whether the right reason was
    // found.
    const struct {
        const char* how;
        std::string output;
        const char* message;
    } cases[] = {
        {"a folder that does not exist", dir.file("missing/out.dat"), "does not exist"},
        {"an existing folder", dir.file("folder"), "is a folder"},
        {"a folder by its trailing slash", dir.file("folder") + "/", "is a folder"},
        {"a device", "/dev/null", "no regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        DriverRun run = runDriverWith(dir, {input, c.output});
        EXPECT_EQ(run.exitStatus, DRIVER_OUTPUT_PLACE) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "") << "refused before any work";
        EXPECT_EQ(othersIn(dir.path(), {"in.dat", "folder"}), std::vector<std::string>());
        // Looked into separately, because a run given a folder as its output might have put a file
        // inside it.
        EXPECT_EQ(othersIn(dir.file("folder"), {}), std::vector<std::string>());
    }
}

// Whatever ends a run that does not succeed, a file already at the output stays as it was.
TEST(DriverOutput, ARunThatDoesNotSucceedLeavesAnExistingOutputAsItWas)
{
    ScratchDir dir;
    // The inputs are made by function pointers, called only after the checks for the tools they
    // need. Named helpers and lambdas without captures both fit.
    struct Case {
        const char* name;
        std::string (*make)(const ScratchDir&, const std::string&);
        int state;
        int error;
        bool needsConvert;
    } cases[] = {
        {"unknown.dat", makeUnknown, STATE_FAILED, ERROR_NOT_SUPPORTED, false},
        // A PNG that its optimiser makes no smaller than 10 KB less.
        {"small.png",
         [](const ScratchDir& d, const std::string& n) {
             writeFile(d.file(n), sldctest::photoPNG(16, 16));
             return d.file(n);
         },
         STATE_FAILED, ERROR_NOT_REDUCED, false},
        // Already compressed, so not recompressed.
        {"packed.tif",
         [](const ScratchDir& d, const std::string& n) {
             runCommand("/usr/bin/convert -size 64x64 gradient:red-blue -compress lzw " + shellQuote(d.file(n)));
             return d.file(n);
         },
         STATE_FAILED, ERROR_TIFF_COMPRESSED, true},
        {"doc.pdf",
         [](const ScratchDir& d, const std::string& n) {
             writeFile(d.file(n), "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
             return d.file(n);
         },
         // A PDF without a catalog cannot be opened.
         STATE_FAILED, ERROR_PDF_OPEN_OR_SAVE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsConvert && !haveConvert())
            continue;
        // This case needs pngquant for its expected error, which the needsConvert field does not
        // cover.
        if (std::string(c.name) == "small.png" && !havePngquant())
            continue;
        const std::string input = c.make(dir, c.name);
        const std::string output = dir.file(std::string("existing-") + c.name);
        writeFile(output, "a precious file that the run must not touch");
        // A mode that a newly created file would hardly get by itself, so an output that was
        // replaced by another with the same text would still show.
        ASSERT_EQ(::chmod(output.c_str(), 0604), 0);
        DriverRun run = runDriverWith(dir, {input, output});
        EXPECT_EQ(run.state, c.state) << run.output << run.errors;
        EXPECT_EQ(run.error, c.error) << run.output << run.errors;
        // Every case listed now ends in STATE_FAILED; the other branch serves a case with a
        // different state.
        EXPECT_EQ(run.exitStatus, c.state == STATE_FAILED ? DRIVER_FAILED : DRIVER_NOT_HANDLED);
        EXPECT_EQ(readFile(output), "a precious file that the run must not touch");
        EXPECT_EQ(modeOf(output), 0604u);
        // The folder is shared by all cases, so both files are removed after this check. Otherwise
        // the next case would find them as strangers.
        EXPECT_EQ(othersIn(dir.path(), {c.name, std::string("existing-") + c.name}), std::vector<std::string>())
            << "no temporary file is left beside the output";
        ::unlink(input.c_str());
        ::unlink(output.c_str());
    }
}

TEST(DriverOutput, StandardOutputHoldsOnlyTheReport)
{
    if (!haveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    ScratchDir dir;
    const std::string input = makeJpeg(dir, "in.jpg");
    DriverRun quiet = runDriverWith(dir, {"--quiet", input, dir.file("quiet.jpg")});
    ASSERT_EQ(quiet.exitStatus, DRIVER_DONE) << quiet.output << quiet.errors;
    const std::vector<std::string> lines = linesOf(quiet.output);
    // The first and last lines are checked separately below, and with a single line they would be
    // the same one.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "type=" + std::to_string(FT_JPEG));
    EXPECT_EQ(lines.back(), "state=1 error=0");
    for (const std::string& line : lines)
        EXPECT_TRUE(isReportLine(line)) << line;
    // Splitting into lines hides whether the last one was ended, so the raw text is asked.
    EXPECT_EQ(quiet.output.back(), '\n');
    EXPECT_EQ(quiet.errors, "") << "--quiet drops the trace lines";

    // Without --quiet the report is the same; the traces go to standard error, line by line.
    DriverRun loud = runDriverWith(dir, {input, dir.file("loud.jpg")});
    ASSERT_EQ(loud.exitStatus, DRIVER_DONE);
    // The two runs write to different files, yet the reports must be equal to the byte, so a
    // report line cannot hold the output's path.
    EXPECT_EQ(loud.output, quiet.output);
    ASSERT_FALSE(loud.errors.empty());
    EXPECT_EQ(loud.errors.back(), '\n');
    EXPECT_NE(loud.errors.find("Optimize image: "), std::string::npos) << loud.errors;
    // The reverse of the check above: no trace line may look like a line of the report, or a
    // caller that reads both streams together could take one for the other.
    for (const std::string& line : linesOf(loud.errors))
        EXPECT_FALSE(isReportLine(line)) << line;
    EXPECT_EQ(loud.errors.find("No OLE2 signature"), std::string::npos) << loud.errors;
}

TEST(DriverOutput, HelpListsOptionsExitCodesSettingsAndTheCancelVariable)
{
    ScratchDir dir;
    DriverRun help = runDriverWith(dir, {"--help"});
    EXPECT_EQ(help.exitStatus, DRIVER_DONE);
    EXPECT_EQ(help.errors, "");
    for (const char* text :
         {"--settings FILE.json", "--quiet", "--help", "SLDC_CANCEL", "SIGINT", "type=", "state=S error=E", "detail="})
        EXPECT_NE(help.output.find(text), std::string::npos) << text;
    // The constants are used rather than their numbers, so a code that changes in the header makes
    // this fail until the help text follows.
    for (int code : {DRIVER_DONE, DRIVER_UNKNOWN_STATE, DRIVER_FAILED, DRIVER_NOT_HANDLED, DRIVER_USAGE,
                     DRIVER_SETTINGS_MALFORMED, DRIVER_SETTINGS_UNREADABLE, DRIVER_SETTINGS_RANGE,
                     DRIVER_OUTPUT_IS_INPUT, DRIVER_OUTPUT_PLACE, DRIVER_OUTPUT_UNWRITABLE}) {
        std::string number = std::to_string(code);
        // The code must open its line after two blanks and be followed by a blank and a word, so 6
        // is not found in the line for 64, nor a number inside a sentence.
        EXPECT_TRUE(std::regex_search(help.output, std::regex("\n  " + number + " +[A-Za-z]"))) << code;
    }
    // The text after each key has to fill the line to its end. So "a whole number" for
    // jpegFileMinPixelSize does not match a line reading "a whole number, 1 or more", and the
    // blank required after the key keeps jpegQuality apart from jpegQualityJPEG.
    const struct {
        const char* key;
        const char* range;
    } keys[] = {
        {"jpegQuality", "a whole number from 1 to 9"},
        {"jpegQualityJPEG", "a whole number from 1 to 9"},
        {"targetWidth", "a whole number from 200 to 99999"},
        {"targetHeight", "a whole number from 200 to 99999"},
        {"dotsPerInch", "a whole number, 1 or more"},
        {"jpegFileMinPixelSize", "a whole number"},
        {"jpegThreshold", "a number"},
        {"allowJpeg", "true or false"},
        {"pdfSubsetEmbeddedFonts", "true or false"},
    };
    for (const auto& k : keys)
        EXPECT_TRUE(std::regex_search(help.output, std::regex(std::string("\n  ") + k.key + " +" + k.range + "\n")))
            << k.key;

    // The README's usage section says the same.
    const std::string readme = readFile(std::string(SLDC_TEST_DATA_DIR) + "/../../README.md");
    // The help text is looked for as one piece, line breaks included, so any change to it must be
    // copied to the README exactly.
    EXPECT_NE(readme.find(help.output), std::string::npos) << "README.md does not hold the --help text";

    // In order: no arguments, an unknown option with the right number of files, one file, an
    // option without its value, and one file too many. The first vector is spelled out because the
    // type of the list is deduced from it; the braces alone have none.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, {"--bogus", "a", "b"}, {"only-one"}, {"--settings"}, {"a", "b", "c"}}) {
        DriverRun run = runDriverWith(dir, wrong);
        EXPECT_EQ(run.exitStatus, DRIVER_USAGE) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors.find("usage: sldc-optimize"), std::string::npos);
    }
}

TEST(DriverOutput, SettingsOutsideTheirRangesAreRefusedBeforeAnyWork)
{
    ScratchDir dir;
    const std::string input = dir.file("doc.pdf");
    // A PDF without a catalog fails in a known way once it is opened. That separates the two
    // outcomes: refused settings end with a settings code, and accepted ones with DRIVER_FAILED.
    writeFile(input, "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
    const std::string output = dir.file("out.pdf");
    // Each bound is tried from just outside, such as 199 and 100000 for targetWidth, and from the
    // edge itself, 200 and 99999. The value 10000000000 does not fit in 32 bits and must still be
    // reported as out of range. A fraction such as 1280.5 is of the wrong kind, so it counts as
    // malformed rather than out of range.
    const struct {
        const char* json;
        int exitStatus;
        const char* named; // the key the message names, for a refusal
    } cases[] = {
        {"{\"jpegQuality\": 0}", DRIVER_SETTINGS_RANGE, "jpegQuality"},
        {"{\"jpegQuality\": 10}", DRIVER_SETTINGS_RANGE, "jpegQuality"},
        {"{\"jpegQualityJPEG\": 0}", DRIVER_SETTINGS_RANGE, "jpegQualityJPEG"},
        {"{\"jpegQualityJPEG\": -3}", DRIVER_SETTINGS_RANGE, "jpegQualityJPEG"},
        {"{\"targetWidth\": 199}", DRIVER_SETTINGS_RANGE, "targetWidth"},
        {"{\"targetWidth\": 100000}", DRIVER_SETTINGS_RANGE, "targetWidth"},
        {"{\"targetHeight\": 199}", DRIVER_SETTINGS_RANGE, "targetHeight"},
        {"{\"targetHeight\": 10000000000}", DRIVER_SETTINGS_RANGE, "targetHeight"},
        {"{\"dotsPerInch\": 0}", DRIVER_SETTINGS_RANGE, "dotsPerInch"},
        {"{\"dotsPerInch\": -96}", DRIVER_SETTINGS_RANGE, "dotsPerInch"},
        {"{\"allowJpeg\": true, \"jpegQuality\": 12}", DRIVER_SETTINGS_RANGE, "jpegQuality"},
        {"{\"targetWidth\": 1280.5}", DRIVER_SETTINGS_MALFORMED, "targetWidth"},
        // The edges of every range are accepted.
        {"{\"jpegQuality\": 1, \"jpegQualityJPEG\": 9, \"targetWidth\": 200, \"targetHeight\": 99999, "
         "\"dotsPerInch\": 1}",
         DRIVER_FAILED, nullptr},
        {"{\"jpegQuality\": 9, \"jpegQualityJPEG\": 1, \"targetWidth\": 99999, \"targetHeight\": 200}", DRIVER_FAILED,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string settings = dir.file("settings.json");
        writeFile(settings, c.json);
        // Written afresh for each case, so the check at the end shows that neither a refusal nor a
        // failed run touched it.
        writeFile(output, "kept");
        DriverRun run = runDriverWith(dir, {"--settings", settings, input, output});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output << run.errors;
        // A null name marks the settings that are accepted.
        if (c.named) {
            EXPECT_EQ(run.output, "") << "refused before any work";
            EXPECT_NE(run.errors.find(std::string("settings: ") + c.named), std::string::npos) << run.errors;
        } else {
            // Accepted: the run is made, and the damaged PDF fails to open.
            EXPECT_EQ(run.state, STATE_FAILED) << run.output;
            EXPECT_EQ(run.error, ERROR_PDF_OPEN_OR_SAVE) << run.output;
        }
        EXPECT_EQ(readFile(output), "kept");
    }
}

// Every optimised file is shared exactly as its original was, whatever was at the output.
TEST(DriverOutput, AnOutputTakesItsInputsPermissions)
{
    // Whether a format can be tried is settled while the table is built. The presentation needs
    // neither tool, so at least one format is run everywhere.
    struct Format {
        const char* name;
        std::string (*make)(const ScratchDir&, const std::string&);
        bool available;
    } formats[] = {
        {"picture.jpg", makeJpeg, haveConvert()},
        {"picture.png", makePng, havePngquant()},
        {"picture.tif", makeTiff, haveConvert()},
        {"slides.pptx", makePresentation, true},
    };
    for (const Format& f : formats) {
        if (!f.available)
            continue;
        // Three modes, each with and without a file at the output, give six runs per format. 0640
        // and 0600 are tighter than the usual default for new files, so they show whether the mode
        // was really carried over.
        for (mode_t mode : {0644, 0640, 0600}) {
            // The output may already be there, with permissions of its own.
            for (bool existing : {false, true}) {
                // The mode is taken apart into octal digits, three bits at a time: 0640 is 416,
                // and 416 >> 6 is 6, (416 >> 3) & 7 is 4 and 416 & 7 is 0, which reads "mode
                // 0640".
                SCOPED_TRACE(std::string(f.name) + " mode 0" + std::to_string(mode >> 6) +
                             std::to_string((mode >> 3) & 7) + std::to_string(mode & 7) +
                             (existing ? " over an existing output" : ""));
                ScratchDir dir;
                const std::string input = f.make(dir, f.name);
                ASSERT_EQ(::chmod(input.c_str(), mode), 0);
                const std::string before = readFile(input);
                const std::string output = dir.file(std::string("out-") + f.name);
                if (existing) {
                    writeFile(output, "older");
                    // Wider than any of the modes tried, so permissions kept from the older file
                    // would show. chmod sets them exactly, whereas the mode of a created file is
                    // cut down by the umask.
                    ASSERT_EQ(::chmod(output.c_str(), 0666), 0);
                }
                DriverRun run = runDriverWith(dir, {"--quiet", input, output});
                ASSERT_EQ(run.exitStatus, DRIVER_DONE) << run.output << run.errors;
                EXPECT_EQ(modeOf(output), mode);
                EXPECT_LT(readFile(output).size(), before.size());
                EXPECT_EQ(readFile(input), before);
                // The input must keep its own mode as well as its content.
                EXPECT_EQ(modeOf(input), mode);
                EXPECT_EQ(othersIn(dir.path(), {f.name, std::string("out-") + f.name}), std::vector<std::string>());
            }
        }
    }
}

// However the run ends, the engine's temporary files are gone once the driver has exited.
TEST(DriverOutput, ARunLeavesNothingInTheTemporaryFolder)
{
    // The cases end at different stages, from a finished run through one refused on reading to one
    // that fails at the save, because each stage has different temporary files to remove.
    struct Case {
        const char* name;
        std::string (*make)(const ScratchDir&, const std::string&);
        int exitStatus;
    } cases[] = {
        {"slides.pptx", makePresentation, DRIVER_DONE},
        // Too small a picture to save anything: the engine removes what it wrote.
        {"tiny.pptx", [](const ScratchDir& d, const std::string& n) { return makePresentationWith(d, n, 8, 8); },
         DRIVER_FAILED},
        {"unknown.dat", makeUnknown, DRIVER_FAILED},
        // Refused before its pages are walked, where the library's own walk overflowed the stack.
        {"deep.pdf",
         [](const ScratchDir& d, const std::string& n) {
             writeFile(d.file(n), sldctest::pageTreeOfDepth(30000));
             return d.file(n);
         },
         DRIVER_FAILED},
        // Refused at the save, once the engine's own files were made.
        {"lost.pdf",
         [](const ScratchDir& d, const std::string& n) {
             writeFile(d.file(n), sldctest::lostObjects().front().bytes);
             return d.file(n);
         },
         DRIVER_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ScratchDir temporary;
        // The driver inherits this variable, so its temporary files go to a folder that holds
        // nothing else and any name found there afterwards is a leftover. It is declared after the
        // folder it points to and so goes out of scope first.
        sldctest::ScopedEnvironment folder("TMPDIR", temporary.path().c_str());
        const std::string input = c.make(dir, c.name);
        const std::string output = dir.file(std::string("out-") + c.name);
        DriverRun run = runDriverWith(dir, {"--quiet", input, output});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output << run.errors;
        EXPECT_EQ(fileExists(output), c.exitStatus == DRIVER_DONE);
        EXPECT_EQ(othersIn(temporary.path(), {}), std::vector<std::string>());
        // After a failure the output's name is left off the list, so even a partly written output
        // would be counted as a leftover.
        const std::vector<std::string> kept = c.exitStatus == DRIVER_DONE
                                                  ? std::vector<std::string>{c.name, std::string("out-") + c.name}
                                                  : std::vector<std::string>{c.name};
        EXPECT_EQ(othersIn(dir.path(), kept), std::vector<std::string>());
    }
}

// A link at the output stays a link: the file it points to is the one replaced.
TEST(DriverOutput, AnOutputThatIsALinkReplacesTheFileBehindIt)
{
    if (!haveConvert())
        GTEST_SKIP() << "ImageMagick is not installed";
    ScratchDir dir;
    const std::string input = makeJpeg(dir, "in.jpg");
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    // The target lies in a folder of its own, so a file left beside it can be told from one left
    // beside the link.
    const std::string target = dir.file("elsewhere/target.jpg");
    writeFile(target, "older");
    ASSERT_EQ(::symlink(target.c_str(), dir.file("link.jpg").c_str()), 0);
    DriverRun run = runDriverWith(dir, {"--quiet", input, dir.file("link.jpg")});
    ASSERT_EQ(run.exitStatus, DRIVER_DONE) << run.output << run.errors;
    struct stat link;
    // lstat looks at the link itself; stat would follow it and report a regular file even where
    // the link was still in place.
    ASSERT_EQ(::lstat(dir.file("link.jpg").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_NE(readFile(target), "older");
    // FF D8 are the first two bytes of any JPEG, so the target now holds a picture and not just
    // something other than "older".
    EXPECT_EQ(readFile(target).substr(0, 2), std::string("\xFF\xD8", 2));
    EXPECT_EQ(othersIn(dir.file("elsewhere"), {"target.jpg"}), std::vector<std::string>());
}
