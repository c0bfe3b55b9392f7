// Runs one file through the engine entry with the engine's own optimisers, as the
// service does.
#pragma once

#include <string>

#include "TestSettings.h"
#include "TestSupport.h"
#include "entry/Application.h"
#include "base/TextConversion.h"

namespace sldctest {

struct EntryResult {
    int state = 0;
    int error = 0;
    std::string detail;
    bool hiddenContentRemoved = false;
};

// Every Office family gets the one settings object.
inline EntryResult runEntry(const std::string& input, const std::string& output, const ISettings& settings)
{
    RecordingProgress progress;
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    sldcengine::Application application(&settings, &progress, map);
    sdstring in = toUTF32(input), out = toUTF32(output);
    application.optimizeFile(sldcengine::Application::detectFileType(in), in, out);
    return EntryResult{application.m_state, application.m_errorCode, toUTF8(application.m_detailText),
                       application.m_hiddenContentRemoved};
}

} // namespace sldctest
