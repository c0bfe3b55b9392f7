// Optimises one file through the engine entry and reports its state and error code.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "DriverExitCode.h"
#include "DriverSettings.h"
#include "OutputTarget.h"
#include "ProcessEnd.h"
#include "sldcengine/EngineCodes.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "sldcengine/Application.h"
#include "sldcengine/DetectFileType.h"

namespace {

// Only the presence of this variable counts. The name is shared by isCancelled and the help text,
// so both stay in step when it changes.
const char kCancelVariable[] = "SLDC_CANCEL";

// A handler may interrupt the program at any point, and volatile sig_atomic_t is the type the
// language lets it write. Nothing here resets the flag, so a cancelled run stays cancelled.
volatile std::sig_atomic_t g_cancelled = 0;

// Does nothing but store the flag, since printing or allocating inside a signal handler is not
// allowed. The engine learns of it through PrintingProgress::isCancelled.
void onSignal(int)
{
    g_cancelled = 1;
}

// Prints the share of work done when it moves by a whole percent.
class PrintingProgress : public sdng::IProgress {
public:
    void fillBar() override { std::printf("progress: done\n"); }
    void size(uint64_t total, bool) override
    {
        m_total = total;
        std::printf("progress: total %llu\n", static_cast<unsigned long long>(total));
    }
    // Takes an increment, not a position. With a total of 200, update(1) prints 0%, a second
    // update(1) prints 1%, and a third gives 300 / 200 = 1 and prints nothing.
    void update(uint64_t amount, bool) override
    {
        m_done += amount;
        // Multiplying first matters: in integers, m_done / m_total would stay 0 until the work is
        // complete. A total of zero, as before size() is called, counts as 0 percent instead of
        // dividing by zero.
        int percent = m_total ? static_cast<int>(m_done * 100 / m_total) : 0;
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            std::printf("progress: %d%%\n", percent);
        }
    }
    // The environment is looked up afresh on each call, and a variable set to an empty value
    // cancels too.
    bool isCancelled() override { return g_cancelled != 0 || std::getenv(kCancelVariable) != nullptr; }

private:
    uint64_t m_total = 0;
    uint64_t m_done = 0;
    // No real percentage equals -1, so the first update prints a line even at 0%.
    int m_lastPercent = -1;
};

const char kUsageLine[] = "usage: sldc-optimize [--quiet] [--settings FILE.json] INPUT OUTPUT\n"
                          "       sldc-optimize --help\n";

std::string helpText()
{
    std::string text = kUsageLine;
    text += "\n"
            "Optimises INPUT into OUTPUT with the balanced profile of INPUT's type, changed by the\n"
            "values of FILE.json. INPUT is never changed. OUTPUT is written only when the run ends\n"
            "as done; otherwise a file already at OUTPUT is left as it was.\n"
            "\n"
            "Options:\n"
            "  --settings FILE.json  take the values of this JSON object over the profile's\n"
            "  --quiet               drop the engine's trace lines (otherwise on standard error)\n"
            "  --help                print this text and exit with 0\n"
            "\n"
            "Standard output carries the report only:\n"
            "  type=T                the detected file type\n"
            "  progress: ...         the total amount of work, the share done, and done\n"
            "  detail=CODE TEXT      what lies behind a failure, when the engine says more\n"
            "  hiddenContentRemoved=1  hidden content was removed or embedded objects flattened\n"
            "  state=S error=E       the outcome: state 1 done, 2 failed, 3 not handled\n"
            "\n"
            "Exit codes:\n"
            "  0   done: OUTPUT holds the optimised file\n"
            "  1   the engine ended in a state the driver does not know\n"
            "  2   failed (state 2)\n"
            "  3   not handled (state 3)\n"
            "  64  wrong use of the command line\n"
            "  65  the settings file is no JSON object of known keys with values of the right kind\n"
            "  66  the settings file cannot be read\n"
            "  67  a settings value lies outside its range\n"
            "  68  OUTPUT is INPUT (the same path, or the same file through a link or another name)\n"
            "  69  the folder of OUTPUT does not exist, or OUTPUT is a folder or no regular file\n"
            "  73  OUTPUT cannot be written: no temporary file beside it, or it cannot be replaced\n"
            "Codes 64 to 69 are given before any work is done.\n"
            "\n"
            "Keys of the settings file (all optional):\n";
    text += DriverSettings::describeKeys();
    text += "\n"
            "Cancelling: once the environment variable ";
    text += kCancelVariable;
    text += " is set (to any value), or on SIGINT or\n"
            "SIGTERM, the engine stops at its next check and the run ends as failed or not handled.\n";
    return text;
}

// Writes to standard error, keeping standard output for the report, and returns the code so that
// main can end with "return usage()".
int usage()
{
    std::fputs(kUsageLine, stderr);
    std::fputs("Try 'sldc-optimize --help' for more.\n", stderr);
    return DRIVER_USAGE;
}

// Does not end the process itself; the caller has to return the code it hands back.
int refuse(int code, const std::string& message)
{
    std::fprintf(stderr, "sldc-optimize: %s\n", message.c_str());
    return code;
}

// STATE_NONE, the value main starts with, has no case of its own and takes the default branch.
int exitCodeOf(int state)
{
    switch (state) {
    case sldcengine::STATE_DONE:
        return DRIVER_DONE;
    case sldcengine::STATE_FAILED:
        return DRIVER_FAILED;
    case sldcengine::STATE_NOT_HANDLED:
        return DRIVER_NOT_HANDLED;
    default:
        return DRIVER_UNKNOWN_STATE;
    }
}

// Call it only once JSON_APPLIED is ruled out, because anything but JSON_OUT_OF_RANGE is reported
// as malformed.
int settingsExitCode(DriverSettings::JsonResult result)
{
    return result == DriverSettings::JSON_OUT_OF_RANGE ? DRIVER_SETTINGS_RANGE : DRIVER_SETTINGS_MALFORMED;
}

} // namespace

// Runs in a fixed order: parse options, check the settings, prepare the output, run the engine
// into a temporary file, then commit or discard that file and print the outcome. Refusals return
// before the engine is initialised.
int main(int argc, char** argv)
{
    // While TZ is unset the C library looks at /etc/localtime again on every time conversion,
    // and the zip library makes one per entry each time it reads an archive's directory.
    // Naming that same file keeps the zone, and lets the library keep what it read once.
    setenv("TZ", ":/etc/localtime", 0);
    std::string settingsPath;
    bool quiet = false;
    int i = 1;
    // Options must precede the paths, as the loop stops at the first argument without a leading
    // "--". From there on, i is the index of INPUT.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            // The break skips the loop's own increment, so "--" is stepped over by hand. This lets
            // INPUT have a name that begins with "--".
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(helpText().c_str(), stdout);
            return DRIVER_DONE;
        }
        if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(argv[i], "--settings") == 0) {
            if (i + 1 >= argc)
                return usage();
            // Consumes the value as well: with "--settings" at index 1, i becomes 2 here and the
            // loop goes on at 3. The value is taken as it stands, even if it looks like an option.
            settingsPath = argv[++i];
        } else {
            std::fprintf(stderr, "sldc-optimize: unknown option %s\n", argv[i]);
            return usage();
        }
    }
    // For "--quiet a b", argc is 4 and i is 2, which leaves exactly the two paths.
    if (argc - i != 2)
        return usage();
    const std::string inputArgument = argv[i];
    const std::string outputArgument = argv[i + 1];

    std::string json;
    if (!settingsPath.empty()) {
        std::ifstream in(settingsPath, std::ios::binary);
        if (!in)
            return refuse(DRIVER_SETTINGS_UNREADABLE, "cannot read " + settingsPath);
        std::ostringstream text;
        text << in.rdbuf();
        json = text.str();
        // Every value is checked before anything is detected or written.
        DriverSettings probe;
        std::string message;
        // The probe serves only to validate; its values are dropped, because the profile to change
        // depends on a file type not yet detected.
        const DriverSettings::JsonResult checked = probe.applyJson(json, message);
        if (checked != DriverSettings::JSON_APPLIED)
            return refuse(settingsExitCode(checked), message);
    }

    OutputTarget target;
    std::string message;
    // Must come before temporaryPath() is used below. Every result but READY ends the run with its
    // own exit code.
    switch (target.prepare(inputArgument, outputArgument, message)) {
    case OutputTarget::READY:
        break;
    case OutputTarget::IS_INPUT:
        return refuse(DRIVER_OUTPUT_IS_INPUT, message);
    case OutputTarget::NO_FOLDER:
    case OutputTarget::IS_FOLDER:
    case OutputTarget::NOT_A_FILE:
        return refuse(DRIVER_OUTPUT_PLACE, message);
    case OutputTarget::CANNOT_CREATE:
        return refuse(DRIVER_OUTPUT_UNWRITABLE, message);
    }

    if (quiet)
        sldcengine::Trace::setSink(nullptr);
    // From here on these signals no longer kill the process but ask the engine to stop, so the run
    // can still reach discard() below.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const sdstring input = toUTF32(inputArgument);
    // The engine is given the temporary path, never OUTPUT, so a failed run cannot damage a file
    // already there.
    const sdstring output = toUTF32(target.temporaryPath());
    sldcengine::Initialize();
    // Declared outside the block because the Application they are read from is gone when it
    // closes. The block also makes the engine objects end before Terminate().
    int state = sldcengine::STATE_NONE;
    int error = sldcengine::ERROR_NONE;
    {
        DetectFileType type(input);
        std::printf("type=%d\n", type.Type());
        // Sends the type out before the long work starts, as standard output is usually buffered
        // when it goes to a file or pipe.
        std::fflush(stdout);
        DriverSettings settings = DriverSettings::balancedFor(type.Type());
        // Checked above; applied now that the profile of the type is known.
        settings.applyJson(json.empty() ? std::string("{}") : json, message);
        // Embedded documents of every Office family take the same values.
        SettingsMap map = {
            {ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
        // Declared before app, as settings is, so both outlive the Application that receives their
        // addresses.
        PrintingProgress progress;
        sldcengine::Application app(&settings, &progress, map);
        app.optimizeFile(type, input, output);
        state = app.m_state;
        error = app.m_errorCode;
        std::fflush(stdout);
        // Either one is enough, so a code without text, or text with code 0, is still reported.
        if (app.m_detailCode != 0 || !app.m_detailText.empty())
            std::printf("detail=%d %s\n", app.m_detailCode, toUTF8(app.m_detailText).c_str());
        if (app.m_hiddenContentRemoved)
            std::printf("hiddenContentRemoved=1\n");
    }
    // The libraries' teardown only frees memory; it is worth its time where a leak check follows.
    const bool teardown = ProcessEnd::teardownWanted();
    if (teardown)
        sldcengine::Terminate();
    int code = exitCodeOf(state);
    if (state == sldcengine::STATE_DONE) {
        // A failed commit changes the exit code only: the report still says state=1, while the
        // process ends with DRIVER_OUTPUT_UNWRITABLE.
        if (!target.commit(message)) {
            std::fprintf(stderr, "sldc-optimize: %s\n", message.c_str());
            code = DRIVER_OUTPUT_UNWRITABLE;
        }
    } else {
        // Any state but done ends here, including one the driver does not know.
        target.discard();
    }
    std::printf("state=%d error=%d\n", state, error);
    std::fflush(stdout);
    // The output is in place or discarded and the engine's temporary files are gone by now.
    if (!teardown)
        ProcessEnd::now(code);
    return code;
}
