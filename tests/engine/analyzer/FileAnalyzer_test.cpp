// The plain-function interface: result codes, handles and the caller's buffers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "sldcengine/FileAnalyzer.h"
#include "analyzer/OxmlAnalyzer.h"

using sldctest::ScratchDir;

namespace {

// Frees the result with the test, whatever fails first.
class Result {
public:
    explicit Result(const char* path) : m_handle(AnalyzeFile(path)) { }
    // Runs before the fixture's TearDown, since a Result is local to the test body; the handle is
    // given back while the analyser is still started.
    ~Result() { FreeAnalysisResult(m_handle); }
    // A copy would free the same handle twice.
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    uint64_t handle() const { return m_handle; }
    int32_t code() const { return GetAnalysisResult(m_handle); }
    std::string json() const { return text(GetAnalysisJson); }
    std::string message() const { return text(GetAnalysisErrorMessage); }

private:
    // Reads a text in two calls: the first, with no buffer, asks for the size including the
    // terminator, and the second fills a buffer of that size. 0 means there is no text at all,
    // while 1 means an empty text. Both end up as an empty string here, so tests that care about
    // the difference call the function directly.
    std::string text(size_t (*copy)(uint64_t, char*, size_t)) const
    {
        size_t need = copy(m_handle, nullptr, 0);
        if (need == 0)
            return std::string();
        // Filled with a visible character, so a missing terminator shows up instead of passing as
        // a zero that was already there.
        std::vector<char> buffer(need, '#');
        EXPECT_EQ(copy(m_handle, buffer.data(), buffer.size()), need);
        EXPECT_EQ(buffer.back(), '\0');
        return std::string(buffer.data(), need - 1);
    }

    uint64_t m_handle;
};

// Writes the smallest package these tests need. The content types entry matters: the zip without
// it, among the path cases below, is not supported.
void buildPackage(const std::string& path)
{
    sldctest::ZipFixtureEntry types;
    types.name = "[Content_Types].xml";
    types.bytes = "<Types/>";
    sldctest::ZipFixtureEntry document;
    document.name = "word/document.xml";
    document.bytes = std::string(300, 'd');
    sldctest::buildZip(path, {types, document});
}

// Starts the analyser before each test and shuts it down afterwards, so no test depends on the
// state another one left.
class FileAnalyzerTest : public ::testing::Test {
protected:
    void SetUp() override { InitAnalyzer(); }
    void TearDown() override { ShutdownAnalyzer(); }
};

TEST_F(FileAnalyzerTest, HandleZeroHasNoResult)
{
    EXPECT_EQ(GetAnalysisResult(0), kAnalysisNoResult);
    // The prefilled text proves that a call without a result does not even write a terminator.
    char buffer[8] = "unset";
    EXPECT_EQ(GetAnalysisJson(0, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetAnalysisErrorMessage(0, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "unset");
    // Freeing handle 0 must be harmless, so a caller can free without checking first.
    FreeAnalysisResult(0);
}

struct PathCase {
    const char* label;
    // Made inside the scratch folder; returns the path to analyse.
    std::string (*make)(const ScratchDir& dir);
    int32_t code;
};

// Found by GoogleTest by its name and arguments; without it a failure would print the raw bytes of
// the struct.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.label;
}

class AnalyzeFileCode : public FileAnalyzerTest, public ::testing::WithParamInterface<PathCase> { };

TEST_P(AnalyzeFileCode, GivesTheCodeAndNoReport)
{
    ScratchDir dir;
    const std::string path = GetParam().make(dir);
    Result result(path.c_str());
    // Failed analyses have a handle too. It carries the code and has to be freed like any other.
    ASSERT_NE(result.handle(), 0u);
    EXPECT_EQ(result.code(), GetParam().code);
    EXPECT_EQ(GetAnalysisJson(result.handle(), nullptr, 0), 0u);
    EXPECT_EQ(result.message(), "");
    // A size of 1 is the terminator alone: the message exists and is empty, whereas the missing
    // report above gives 0.
    EXPECT_EQ(GetAnalysisErrorMessage(result.handle(), nullptr, 0), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AnalyzeFileCode,
    ::testing::Values(
        PathCase{"EmptyPath", [](const ScratchDir&) { return std::string(); }, kAnalysisNoSuchFile},
        PathCase{"MissingFile", [](const ScratchDir& d) { return d.file("missing.docx"); }, kAnalysisNoSuchFile},
        PathCase{"Directory", [](const ScratchDir& d) { return d.path(); }, kAnalysisNoSuchFile},
        PathCase{"DeviceFile", [](const ScratchDir&) { return std::string("/dev/null"); }, kAnalysisNoSuchFile},
        PathCase{"Pipe",
                 [](const ScratchDir& d) {
                     // Opening a pipe for reading normally waits for a writer, and none ever comes
                     // here. The analysis has to turn it down without waiting, or the test would
                     // hang.
                     std::string p = d.file("pipe");
                     EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
                     return p;
                 },
                 kAnalysisNoSuchFile},
        PathCase{"TextFile",
                 [](const ScratchDir& d) {
                     std::string p = d.file("notes.txt");
                     sldctest::writeFile(p, "plain text\n");
                     return p;
                 },
                 kAnalysisNotSupported},
        PathCase{"EmptyFile",
                 [](const ScratchDir& d) {
                     // The name ends in .docx but there is no content, so the extension alone does
                     // not make a file supported.
                     std::string p = d.file("empty.docx");
                     sldctest::writeFile(p, "");
                     return p;
                 },
                 kAnalysisNotSupported},
        PathCase{"ZipWithoutContentTypes",
                 [](const ScratchDir& d) {
                     // A proper zip archive that lacks the content types entry, so being a zip is
                     // not enough either.
                     std::string p = d.file("plain.zip");
                     sldctest::ZipFixtureEntry e;
                     e.name = "a.txt";
                     e.bytes = "a";
                     sldctest::buildZip(p, {e});
                     return p;
                 },
                 kAnalysisNotSupported}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.label); });

TEST_F(FileAnalyzerTest, NullPathGivesNoSuchFile)
{
    Result result(nullptr);
    EXPECT_EQ(result.code(), kAnalysisNoSuchFile);
}

TEST_F(FileAnalyzerTest, PackageGivesThePackageReport)
{
    ScratchDir dir;
    const std::string path = dir.file("doc.docx");
    buildPackage(path);
    Result result(path.c_str());
    ASSERT_EQ(result.code(), kAnalysisReportMade);
    // Runs the analyser class directly on the same file; the plain functions must pass its report
    // on unchanged.
    OxmlAnalyzer analyzer(path);
    EXPECT_EQ(result.json(), analyzer.GetReport()->ToJson());
    EXPECT_EQ(result.message(), "");
}

TEST_F(FileAnalyzerTest, ShortBufferGetsATruncatedTerminatedText)
{
    ScratchDir dir;
    const std::string path = dir.file("doc.docx");
    buildPackage(path);
    Result result(path.c_str());
    ASSERT_EQ(result.code(), kAnalysisReportMade);
    const std::string json = result.json();
    // Makes sure the text is longer than the buffers below, so that they really cut it.
    ASSERT_GT(json.size(), 10u);

    char buffer[8];
    std::fill(buffer, buffer + sizeof buffer, '#');
    // A size of 4 leaves room for 3 characters and the terminator, and the byte after them must
    // stay as it was. The return value is still the full size needed, so a caller sees that the
    // text was cut and how much to allocate.
    EXPECT_EQ(GetAnalysisJson(result.handle(), buffer, 4), json.size() + 1);
    EXPECT_EQ(std::string(buffer, 3), json.substr(0, 3));
    EXPECT_EQ(buffer[3], '\0');
    EXPECT_EQ(buffer[4], '#');

    // With a size of 1 only the terminator fits.
    EXPECT_EQ(GetAnalysisJson(result.handle(), buffer, 1), json.size() + 1);
    EXPECT_EQ(buffer[0], '\0');
    buffer[0] = '#';
    // A size of 0 leaves the buffer alone.
    EXPECT_EQ(GetAnalysisJson(result.handle(), buffer, 0), json.size() + 1);
    EXPECT_EQ(buffer[0], '#');

    std::vector<char> exact(json.size() + 1, '#');
    EXPECT_EQ(GetAnalysisJson(result.handle(), exact.data(), exact.size()), json.size() + 1);
    EXPECT_EQ(std::string(exact.data()), json);
}

TEST_F(FileAnalyzerTest, StartingTwiceAndAgainAfterShutdownAnalysesAsBefore)
{
    // SetUp has already started the analyser, so this is the second start in a row. One shutdown
    // follows, then two more starts, and TearDown ends with a single shutdown: starts and
    // shutdowns need not be paired.
    InitAnalyzer();
    ShutdownAnalyzer();
    InitAnalyzer();
    InitAnalyzer();
    ScratchDir dir;
    const std::string path = dir.file("doc.docx");
    buildPackage(path);
    Result result(path.c_str());
    EXPECT_EQ(result.code(), kAnalysisReportMade);
}

// Lack of permission needs a user the file's mode shuts out; as root the analysis runs
// in a child that has given up root. A package the user may read but not write is
// analysed as any other.
TEST_F(FileAnalyzerTest, UnreadablePackageGivesAccessDeniedAndAReadOnlyOneAReport)
{
    ScratchDir dir;
    const std::string locked = dir.file("locked.docx");
    const std::string readOnly = dir.file("readonly.docx");
    buildPackage(locked);
    buildPackage(readOnly);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // Another user must be able to pass through the folder to reach the files; otherwise the
    // read-only package would be denied as well.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Packs both codes into one number because a child process can hand back only a small exit
    // status.
    auto codesAsOneNumber = [&]() {
        int codes[2];
        const std::string* paths[2] = {&locked, &readOnly};
        for (int i = 0; i < 2; ++i) {
            uint64_t handle = AnalyzeFile(paths[i]->c_str());
            codes[i] = GetAnalysisResult(handle);
            // A report must be there exactly when the code says so. If the two disagree, 9 takes
            // the code's place and the comparison fails.
            if ((GetAnalysisJson(handle, nullptr, 0) != 0) != (codes[i] == kAnalysisReportMade))
                codes[i] = 9;
            FreeAnalysisResult(handle);
        }
        return codes[0] * 10 + codes[1];
    };
    const int expected = kAnalysisAccessDenied * 10 + kAnalysisReportMade;
    if (::geteuid() != 0) {
        EXPECT_EQ(codesAsOneNumber(), expected);
        return;
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to go first: once the user is changed, the process may no longer change
        // its group. The exit status 100 marks a failure here. _exit ends the child at once,
        // without running destructors, so it neither removes the parent's scratch folder nor goes
        // on with the remaining tests.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(codesAsOneNumber());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so that is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), expected);
}

} // namespace
