// The analysis driver: the report alone on standard output, and an exit code per outcome.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TestSupport.h"
#include "ZipBuilder.h"

using sldctest::runCommand;
using sldctest::ScratchDir;
using sldctest::shellQuote;

namespace {

// What one run of the tool leaves behind. The status starts at -1, which none of the tests
// expects, so a field that was not filled in cannot pass for success.
struct AnalyzeRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

AnalyzeRun runAnalyze(const std::string& arguments, const ScratchDir& dir)
{
    AnalyzeRun run;
    const std::string errPath = dir.file("stderr.txt");
    // The shell sends standard error to a file so that run.out holds standard output alone. The
    // arguments go in as they are: "a b" becomes two arguments and an empty string none, so
    // callers quote their own paths.
    run.exitStatus =
        runCommand(shellQuote(SLDC_ANALYZE_TOOL_PATH) + " " + arguments + " 2>" + shellQuote(errPath), &run.out);
    run.err = sldctest::readFile(errPath);
    return run;
}

void buildPackage(const std::string& path)
{
    sldctest::ZipFixtureEntry types;
    types.name = "[Content_Types].xml";
    types.bytes = "<Types/>";
    sldctest::ZipFixtureEntry picture;
    picture.name = "ppt/media/image1.png";
    picture.bytes = std::string(64, 'p');
    // Stored without compression, the picture takes 64 bytes in the archive as well as unpacked,
    // which is the size the report is expected to give.
    picture.method = sldctest::kStored;
    sldctest::buildZip(path, {types, picture});
}

TEST(AnalyzeDriver, PrintsOnlyTheReportLine)
{
    ScratchDir dir;
    const std::string path = dir.file("deck.pptx");
    buildPackage(path);
    AnalyzeRun run = runAnalyze(shellQuote(path), dir);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Needed before the next check: on empty output find gives npos, and size() - 1 wraps round to
    // the same value, so the two would compare equal.
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
    // Searching backwards from position 0 can match only at the very start, so this fixes how the
    // report begins and leaves the rest of the line open.
    EXPECT_EQ(
        run.out.rfind(
            R"({"sizes":[{"name":"images","type":"categories","items":[{"name":"PNG","type":"summary","count":1,"size":64}]},)",
            0),
        0u)
        << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(AnalyzeDriver, HelpListsOptionsAndExitCodes)
{
    ScratchDir dir;
    AnalyzeRun run = runAnalyze("--help", dir);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.out.find("--help"), std::string::npos);
    EXPECT_NE(run.out.find("exit codes"), std::string::npos);
    // The blanks on both sides keep a code from being found inside a longer number, as 6 would be
    // in 66.
    for (const char* code : {" 0 ", " 1 ", " 2 ", " 64 ", " 66 ", " 77 "})
        EXPECT_NE(run.out.find(code), std::string::npos) << code;
}

struct ExitCase {
    // It also ends the test's name, so it has to be unique and made of letters and digits.
    const char* label;
    // Arguments, given the scratch folder.
    std::string (*arguments)(const ScratchDir& dir);
    int exitStatus;
};

// GoogleTest finds this by the argument's type and prints the label where it would otherwise dump
// the bytes of the struct.
void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.label;
}

class AnalyzeDriverExit : public ::testing::TestWithParam<ExitCase> { };

TEST_P(AnalyzeDriverExit, EndsWithItsCodeAndNothingOnStandardOutput)
{
    ScratchDir dir;
    AnalyzeRun run = runAnalyze(GetParam().arguments(dir), dir);
    EXPECT_EQ(run.exitStatus, GetParam().exitStatus) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AnalyzeDriverExit,
    ::testing::Values(ExitCase{"NoArguments", [](const ScratchDir&) { return std::string(); }, 64},
                      ExitCase{"TwoFiles", [](const ScratchDir&) { return std::string("a b"); }, 64},
                      ExitCase{"UnknownOption", [](const ScratchDir&) { return std::string("--verbose"); }, 64},
                      ExitCase{"MissingFile", [](const ScratchDir& d) { return shellQuote(d.file("missing.docx")); },
                               66},
                      ExitCase{"Folder", [](const ScratchDir& d) { return shellQuote(d.path()); }, 66},
                      ExitCase{"TextFile",
                               [](const ScratchDir& d) {
                                   // Written when the test body asks for its arguments, since the
                                   // scratch folder does not exist yet when the cases are
                                   // registered.
                                   sldctest::writeFile(d.file("notes.txt"), "not a package\n");
                                   return shellQuote(d.file("notes.txt"));
                               },
                               2}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.label); });

} // namespace
