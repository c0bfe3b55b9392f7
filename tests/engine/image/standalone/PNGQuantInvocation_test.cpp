/*
 * Drives the pngquant launcher with a shell script in place of the program. StandIn writes the
 * script, registers it through a static override and reads back the arguments of the latest run;
 * the tests compare these with expectedArgv and check the exit code, stderr, stdout and the trace.
 * The PNGOptimizer tests go one level up and check which result code and message each ending turns
 * into. The override outlives the invocation objects, so one program at a time can be registered,
 * and it has to be reset before a test that looks for the real one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "TestSupport.h"
#include "TraceCapture.h"
#include "sldcengine/TextConversion.h"
#include "image/standalone/PNGOptimizer.h"
#include "image/standalone/PNGQuantInvocation.h"
#include "image/standalone/SDNGOptimizer.h"

namespace {

typedef std::vector<std::string> Argv;

// A stand-in for the program: records its arguments one per line, then behaves as told.
class StandIn {
public:
    // Both files lie in dir, but only their paths are kept, not the reference. The override set at
    // the end stays in force for every invocation until the destructor runs.
    StandIn(const sldctest::ScratchDir& dir, const std::string& behaviour)
        : m_script(dir.file("stand-in.sh")), m_record(dir.file("argv.txt"))
    {
        // The first command empties the record, so a second run replaces the arguments of the
        // first instead of adding to them. The loop does not shift the arguments, so behaviour,
        // which comes last, can still use "$2". printf with a fixed format writes an argument as
        // it stands, where echo could take a leading hyphen for an option.
        sldctest::writeFile(m_script, "#!/bin/sh\n"
                                      ": > " +
                                          sldctest::shellQuote(m_record) +
                                          "\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\" >> " +
                                          sldctest::shellQuote(m_record) + "; done\n" + behaviour + "\n");
        ::chmod(m_script.c_str(), 0755);
        PNGQuantInvocation::setExecutablePathOverride(m_script);
    }
    // The path is held outside this object, so without this reset later tests would still start a
    // script of a finished test.
    ~StandIn() { PNGQuantInvocation::setExecutablePathOverride(std::string()); }

    // Splits at line breaks, so an argument with a break inside would come back as two. None of
    // the names used here has one.
    Argv recorded() const
    {
        Argv argv;
        std::istringstream lines(sldctest::readFile(m_record));
        for (std::string line; std::getline(lines, line);)
            argv.push_back(line);
        return argv;
    }

private:
    std::string m_script;
    std::string m_record;
};

// The launcher passes --output as $1 and the output path as $2, so this puts seven bytes where the
// picture is expected.
const char kWriteOutput[] = "printf picture > \"$2\"; exit 0";

// The order matters, since the comparison is element by element. The double hyphen ends the
// options, so an input that begins with a hyphen is still read as a file name.
Argv expectedArgv(const std::string& input, const std::string& output, bool skipIfLarger)
{
    Argv argv = {"--output", output, "--force", "--speed", "1"};
    if (skipIfLarger)
        argv.push_back("--skip-if-larger");
    argv.push_back("--");
    argv.push_back(input);
    return argv;
}

} // namespace

// Names that a shell would split, expand or run reach the program as they stand.
TEST(PNGQuantInvocation, PassesHostileNamesAsSingleArguments)
{
    // The touch commands in substitutions would leave a file behind if a shell expanded the name.
    // The others would change the argument list: split at blanks, lose their quotes, or be
    // replaced by matching file names.
    const std::string names[] = {
        "plain.png",
        "with spaces  inside.png",
        "-leading-hyphen.png",
        "--output",
        "quotes ' and \" both.png",
        "$(touch pwned-subst).png",
        "`touch pwned-tick`.png",
        "a; touch pwned-semicolon.png",
        "*.png",
        "Grüße 漢字 ✓.png",
    };
    sldctest::ScratchDir dir;
    StandIn standIn(dir, kWriteOutput);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string input = dir.file(name), output = dir.file("out " + name);
        sldctest::writeFile(input, "not really a picture");
        PNGQuantInvocation invocation;
        EXPECT_EQ(invocation.optimizePNGAtPath(input, output, false), 0);
        EXPECT_EQ(standIn.recorded(), expectedArgv(input, output, false));
        // Leaving out the third argument means that larger results are skipped, so the same two
        // paths now come with --skip-if-larger. The output of the first call is already there.
        EXPECT_EQ(invocation.optimizePNGAtPath(input, output), 0);
        EXPECT_EQ(standIn.recorded(), expectedArgv(input, output, true));
    }
    // A relative touch writes to the working directory of the shell that runs it, so the scratch
    // folder and the current folder are both searched.
    for (const char* trace : {"pwned-subst", "pwned-tick", "pwned-semicolon"}) {
        EXPECT_FALSE(sldctest::fileExists(dir.file(trace)));
        EXPECT_FALSE(sldctest::fileExists(trace));
    }
}

TEST(PNGQuantInvocation, MapsHowTheProgramEnded)
{
    // Exit codes of the program pass through unchanged. The launcher gives 100 itself when a
    // reported success left no picture or a signal ended the program. The program can also exit
    // with 100; the log then stays empty, which tells the two apart.
    struct Case {
        const char* behaviour;
        int exitCode;
        const char* log;
    } cases[] = {
        {kWriteOutput, 0, ""},
        {"exit 0", 100, "pngquant reported success but wrote no output\n"},
        // An empty file where the output goes is what a caller made beforehand, not a picture.
        {": > \"$2\"; exit 0", 100, "pngquant reported success but wrote no output\n"},
        {"exit 98", 98, ""},
        {"exit 99", 99, ""},
        {"exit 1", 1, ""},
        {"exit 100", 100, ""},
        {"kill -KILL $$", 100, "pngquant was terminated by signal 9\n"},
        {"kill -TERM $$", 100, "pngquant was terminated by signal 15\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A new folder for each case, as an output left by the first one would make the later
        // "exit 0" look like a real success.
        sldctest::ScratchDir dir;
        StandIn standIn(dir, c.behaviour);
        PNGQuantInvocation invocation;
        testing::internal::CaptureStderr();
        int exitCode = invocation.optimizePNGAtPath(dir.file("in.png"), dir.file("out.png"), false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(exitCode, c.exitCode);
    }
}

// What the program writes on its standard output or error becomes trace lines, so a quiet
// host hears nothing of it and the host's own report stays clean.
TEST(PNGQuantInvocation, WhatTheProgramSaysGoesToTheTrace)
{
    const std::vector<std::string> many(40, "pngquant: line");
    // Each traced line gets "pngquant: " in front and keeps its own leading blanks, as the first
    // case shows. Two limits apply: of 40 lines the first 32 are kept, and of a line of 5000
    // characters the first 1024. The rest of a long line is dropped, not carried over into another
    // trace line.
    struct Case {
        const char* name;
        std::string behaviour;
        std::vector<std::string> traced;
    } cases[] = {
        {"error lines",
         "echo '  error: Read error' >&2; echo 'cannot decode' >&2; exit 99",
         {"pngquant:   error: Read error", "pngquant: cannot decode"}},
        {"output line", "echo report; exit 98", {"pngquant: report"}},
        {"last line without a break", "printf 'first\\nlast' >&2; exit 98", {"pngquant: first", "pngquant: last"}},
        {"empty lines are dropped", "printf '\\n\\nword\\n' >&2; exit 98", {"pngquant: word"}},
        {"only the first lines", "i=0; while [ $i -lt 40 ]; do echo line >&2; i=$((i+1)); done; exit 98",
         std::vector<std::string>(many.begin(), many.begin() + 32)},
        {"a long line is cut",
         "head -c 5000 /dev/zero | tr '\\0' x >&2; exit 98",
         {"pngquant: " + std::string(1024, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sldctest::ScratchDir dir;
        StandIn standIn(dir, c.behaviour);
        PNGQuantInvocation invocation;
        // Has to exist before the program runs, or its lines would not be recorded.
        sldctest::TraceCapture trace;
        // Both streams of this process are watched, since a child that inherited them would write
        // straight to the host.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        invocation.optimizePNGAtPath(dir.file("in.png"), dir.file("out.png"), false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(trace.captured(), c.traced);
    }
}

TEST(PNGQuantInvocation, ProgramThatIsMissingOrCannotStart)
{
    sldctest::ScratchDir dir;
    // With no execute bit for anyone, the start fails even when the tests run as root.
    sldctest::writeFile(dir.file("not-executable"), "#!/bin/sh\nexit 0\n");
    ::chmod(dir.file("not-executable").c_str(), 0644);
    struct Case {
        std::string program;
        // Compared as a prefix, since the reason that follows the colon is not fixed here.
        std::string logStart;
    } cases[] = {
        {dir.file("missing"), ""},
        {dir.file("not-executable"), "pngquant could not be launched: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        PNGQuantInvocation::setExecutablePathOverride(c.program);
        PNGQuantInvocation invocation;
        testing::internal::CaptureStderr();
        EXPECT_EQ(invocation.optimizePNGAtPath(dir.file("in.png"), dir.file("out.png"), false), 100);
        EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, c.logStart.size()), c.logStart);
    }
    // No StandIn is used in this test, so nothing else would take the override away.
    PNGQuantInvocation::setExecutablePathOverride(std::string());
}

TEST(PNGQuantInvocation, LooksBesideTheExecutableFirstThenAtTheSystemProgram)
{
    sldctest::ScratchDir dir;
    const std::string with = dir.file("with"), without = dir.file("without"), unusable = dir.file("unusable");
    for (const std::string& folder : {with, without, unusable})
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string system = dir.file("system-pngquant"), missing = dir.file("missing-pngquant");
    // All three start out executable. The one in the unusable folder loses that right again below,
    // so it exists but cannot be run.
    for (const std::string& program : {with + "/pngquant", system, unusable + "/pngquant"}) {
        sldctest::writeFile(program, "#!/bin/sh\nexit 0\n");
        ::chmod(program.c_str(), 0755);
    }
    ::chmod((unusable + "/pngquant").c_str(), 0644);
    // A program in the folder wins if it can be executed, then the system program is tried, and an
    // empty result means that neither will do. The unusable folder shows that being there is not
    // enough: its pngquant has mode 0644, so the search goes on to the system program.
    struct Case {
        std::string folder, systemProgram, expected;
    } cases[] = {
        {with, system, with + "/pngquant"},
        {without, system, system},
        {unusable, system, system},
        {"", system, system},
        {without, missing, ""},
        {without, without, ""}, // a folder is no program
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " | " + c.systemProgram);
        EXPECT_EQ(PNGQuantInvocation::findExecutable(c.folder, c.systemProgram), c.expected);
    }
}

TEST(PNGQuantInvocation, FindsTheSystemProgramWhenNoneIsBesideTheExecutable)
{
    if (::access("/usr/bin/pngquant", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/pngquant";
    // This holds as long as no pngquant lies beside the test executable, because that place is
    // searched first.
    EXPECT_EQ(PNGQuantInvocation::pngQuantExecutablePath(), "/usr/bin/pngquant");
}

TEST(PNGOptimizer, MapsExitCodesToResults)
{
    // The code 100 covers three endings here: the program's own exit 100, a kill, and an exit 0
    // without a picture, which the launcher has already turned into 100. Only 98 means that the
    // result was not smaller. Codes such as 1 and 99 fail with a message of their own.
    struct Case {
        const char* behaviour;
        sdng::OptimizerExitCode code;
        const wchar_t* message;
    } cases[] = {
        {kWriteOutput, sdng::OEC_SUCCESS, L""},
        {"exit 98", sdng::OEC_NOT_SMALLER, L""},
        {"exit 100", sdng::OEC_FAILURE, L"Internal error"},
        {"kill -KILL $$", sdng::OEC_FAILURE, L"Internal error"},
        {"exit 0", sdng::OEC_FAILURE, L"Internal error"},
        {"exit 1", sdng::OEC_FAILURE, L"pngquant returned unexpected exit code"},
        {"exit 99", sdng::OEC_FAILURE, L"pngquant returned unexpected exit code"},
    };
    // Counts how often the bar is filled and fails the test if a size is announced.
    struct Progress : sdng::IProgress {
        int fills = 0;
        void fillBar() override { ++fills; }
        void size(uint64_t, bool) override { ADD_FAILURE() << "no job size is announced"; }
        void update(uint64_t, bool) override { }
        bool isCancelled() override { return false; }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        sldctest::ScratchDir dir;
        StandIn standIn(dir, c.behaviour);
        Progress progress;
        sdng::PNGOptimizer optimizer;
        // Some cases make the launcher log a line; it is captured to keep it out of the report and
        // is not compared.
        testing::internal::CaptureStderr();
        sdng::OptimizerResult result =
            optimizer.optimize(toUTF32(dir.file("in.png")), toUTF32(dir.file("out.png")), &progress);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.code, c.code);
        EXPECT_STREQ(result.message, c.message);
        // Failures fill the bar as well, and no ending fills it twice.
        EXPECT_EQ(progress.fills, 1);
    }
}

// Only the desktop product lets the program write a larger result.
TEST(PNGOptimizer, SkipsLargerResultsUnlessOnTheDesktop)
{
    sldctest::ScratchDir dir;
    StandIn standIn(dir, kWriteOutput);
    const std::string input = dir.file("-in ü.png"), output = dir.file("out.png");

    sdng::PNGOptimizer plain;
    EXPECT_EQ(plain.optimize(toUTF32(input), toUTF32(output), nullptr).code, sdng::OEC_SUCCESS);
    // The record holds the latest run alone, so each check has to follow its own call.
    EXPECT_EQ(standIn.recorded(), expectedArgv(input, output, true));

    sdng::PNGOptimizer desktop;
    desktop.setIsDesktop();
    EXPECT_EQ(desktop.optimize(toUTF32(input), toUTF32(output), nullptr).code, sdng::OEC_SUCCESS);
    EXPECT_EQ(standIn.recorded(), expectedArgv(input, output, false));

    sdng::OptimizerResult result;
    // The common entry point behaves like the desktop setting: no --skip-if-larger is passed.
    ASSERT_TRUE(SDNGOptimizer::optimize(sdng::FT_PNG, toUTF32(input), toUTF32(output), nullptr, &result));
    EXPECT_EQ(result.code, sdng::OEC_SUCCESS);
    EXPECT_EQ(standIn.recorded(), expectedArgv(input, output, false));
}
