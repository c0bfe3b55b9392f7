// Optimises one file through the engine entry and reports its state and error code.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "DriverSettings.h"
#include "entry/Application.h"
#include "entry/DetectFileType.h"
#include "base/TextConversion.h"

namespace {

volatile std::sig_atomic_t g_cancelled = 0;

void onSignal(int) { g_cancelled = 1; }

// Prints the share of work done when it moves by a whole percent.
class PrintingProgress : public sdng::IProgress {
public:
    void fillBar() override { std::printf("progress: done\n"); }
    void size(uint64_t total, bool) override
    {
        m_total = total;
        std::printf("progress: total %llu\n", static_cast<unsigned long long>(total));
    }
    void update(uint64_t amount, bool) override
    {
        m_done += amount;
        int percent = m_total ? static_cast<int>(m_done * 100 / m_total) : 0;
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            std::printf("progress: %d%%\n", percent);
        }
    }
    bool isCancelled() override { return g_cancelled != 0 || std::getenv("SLDC_CANCEL") != nullptr; }

private:
    uint64_t m_total = 0;
    uint64_t m_done = 0;
    int m_lastPercent = -1;
};

int usage()
{
    std::fprintf(stderr, "usage: sldc-optimize [--settings FILE.json] INPUT OUTPUT\n");
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    std::string settingsPath;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--settings") == 0) {
        if (i + 1 >= argc)
            return usage();
        settingsPath = argv[i + 1];
        i += 2;
    }
    if (argc - i != 2)
        return usage();
    const sdstring input = toUTF32(argv[i]);
    const sdstring output = toUTF32(argv[i + 1]);

    std::string json;
    if (!settingsPath.empty()) {
        std::ifstream in(settingsPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "sldc-optimize: cannot read %s\n", settingsPath.c_str());
            return 66;
        }
        std::ostringstream text;
        text << in.rdbuf();
        json = text.str();
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    sldcengine::Initialize();
    int state = 0;
    int error = 0;
    {
        DetectFileType type(input);
        std::printf("type=%d\n", type.Type());
        std::fflush(stdout);
        DriverSettings settings = DriverSettings::balancedFor(type.Type());
        std::string message;
        if (!json.empty() && !settings.applyJson(json, message)) {
            std::fprintf(stderr, "sldc-optimize: %s\n", message.c_str());
            sldcengine::Terminate();
            return 65;
        }
        // Embedded documents of every Office family take the same values.
        SettingsMap map = {{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
        PrintingProgress progress;
        sldcengine::Application app(&settings, &progress, map);
        app.optimizeFile(type, input, output);
        state = app.m_state;
        error = app.m_errorCode;
        // Some engine traces end without a line break; the report starts on a line of its own.
        std::printf("\n");
        if (app.m_detailCode != 0 || !app.m_detailText.empty())
            std::printf("detail=%d %s\n", app.m_detailCode, toUTF8(app.m_detailText).c_str());
        if (app.m_hiddenContentRemoved)
            std::printf("hiddenContentRemoved=1\n");
    }
    sldcengine::Terminate();
    std::printf("state=%d error=%d\n", state, error);
    std::fflush(stdout);
    switch (state) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return 1;
    }
}
