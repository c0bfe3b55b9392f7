// Prints the size report of one file, as the analyzer's plain interface gives it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sldcengine/FileAnalyzer.h"

namespace {

// Exit codes, after the sysexits conventions sldc-optimize also follows.
const int kExitReport = 0;
// These values are also printed by printUsage(), which takes them from here, so the help text
// follows a change of number by itself.
const int kExitFailure = 1;
const int kExitNotSupported = 2;
const int kExitUsage = 64;
const int kExitNoInput = 66;
const int kExitNoPermission = 77;

// The constants at the end fill the %d places in order; a new exit code needs both its line in the
// text and its argument at the same position.
void printUsage(FILE* to)
{
    std::fprintf(to,
                 "usage: sldc-analyze [--help] FILE\n"
                 "\n"
                 "Prints the JSON size report of an Office Open XML package or a PDF file on standard output\n"
                 "(one line); messages go to standard error.\n"
                 "\n"
                 "options:\n"
                 "  --help   print this text and exit\n"
                 "\n"
                 "exit codes:\n"
                 "  %d   the report was printed\n"
                 "  %d   the analysis failed for another reason\n"
                 "  %d   the file is of no kind the analyzer breaks down\n"
                 "  %d  wrong arguments\n"
                 "  %d  the path is missing, does not exist or is not a regular file\n"
                 "  %d  the file cannot be read for lack of permission\n",
                 kExitReport, kExitFailure, kExitNotSupported, kExitUsage, kExitNoInput, kExitNoPermission);
}

// Frees the result on every path out.
class ResultHandle {
public:
    // Takes over the handle, which may be 0 when the analysis gave no result; the destructor
    // passes on whatever value it holds.
    explicit ResultHandle(uint64_t handle) : m_handle(handle) { }
    ~ResultHandle() { FreeAnalysisResult(m_handle); }
    // A copy would free the same handle a second time.
    ResultHandle(const ResultHandle&) = delete;
    ResultHandle& operator=(const ResultHandle&) = delete;
    uint64_t get() const { return m_handle; }

private:
    uint64_t m_handle;
};

// Fetches a text from one of the analyzer's copy functions in two calls: the first, without a
// buffer, asks for the size, the second fills a buffer of that size. The result ends at the first
// NUL, so the size must include the terminator.
std::string textOf(uint64_t handle, size_t (*copy)(uint64_t, char*, size_t))
{
    size_t need = copy(handle, nullptr, 0);
    // No text gives an empty string; going on would build a string from the data pointer of an
    // empty vector, which may be null.
    if (need == 0)
        return std::string();
    std::vector<char> buffer(need);
    copy(handle, buffer.data(), buffer.size());
    return std::string(buffer.data());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        printUsage(stdout);
        return kExitReport;
    }
    // Anything else that starts with two dashes is taken for a mistyped option, so a file named
    // "--a.pdf" has to be given as "./--a.pdf". A single dash is accepted as the start of a path.
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] == '-')) {
        printUsage(stderr);
        return kExitUsage;
    }
    const char* path = argv[1];

    // The returns above come before this call and so need no ShutdownAnalyzer().
    InitAnalyzer();
    int exitCode = kExitFailure;
    {
        // The inner block ends the handle's life before ShutdownAnalyzer() runs; without it the
        // result would be freed after the shutdown.
        ResultHandle result(AnalyzeFile(path));
        // A zero handle has no code to ask for and is treated as a general failure, which ends in
        // the default case.
        const int32_t code = result.get() ? GetAnalysisResult(result.get()) : kAnalysisFailed;
        const std::string message = textOf(result.get(), GetAnalysisErrorMessage);
        switch (code) {
        case kAnalysisReportMade:
            std::printf("%s\n", textOf(result.get(), GetAnalysisJson).c_str());
            exitCode = kExitReport;
            break;
        case kAnalysisNotSupported:
            std::fprintf(stderr, "sldc-analyze: %s: not a kind of file the analyzer breaks down\n", path);
            exitCode = kExitNotSupported;
            break;
        case kAnalysisNoSuchFile:
            std::fprintf(stderr, "sldc-analyze: %s: no such regular file\n", path);
            exitCode = kExitNoInput;
            break;
        case kAnalysisAccessDenied:
            std::fprintf(stderr, "sldc-analyze: %s: permission denied\n", path);
            exitCode = kExitNoPermission;
            break;
        default:
            // The colon before the message appears only when there is one, so a failure without a
            // text ends after the code.
            std::fprintf(stderr, "sldc-analyze: %s: analysis failed (code %d)%s%s\n", path, static_cast<int>(code),
                         message.empty() ? "" : ": ", message.c_str());
            exitCode = kExitFailure;
            break;
        }
    }
    ShutdownAnalyzer();
    std::fflush(stdout);
    return exitCode;
}
