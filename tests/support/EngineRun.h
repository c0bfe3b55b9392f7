// Runs one file through the engine entry and its own optimiser provider.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TestSettings.h"
#include "TestSupport.h"
#include "sldcengine/Application.h"
#include "base/EngineOptimizers.h"
#include "sldcengine/TextConversion.h"

namespace sldctest {

// Copies of the application's result members, with the detail text as UTF-8, so they outlive the
// Application object.
struct EngineResult {
    int state = 0;
    int error = 0;
    std::string detail;
    bool hiddenContentRemoved = false;
};

// All three Office families share one settings object, held by address. The file type is detected
// from the input path, and the results are read once optimizeFile has returned.
inline EngineResult runEngine(const std::string& input, const std::string& output, const ISettings& settings)
{
    RecordingProgress progress;
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    sldcengine::Application application(&settings, &progress, map);
    sdstring in = toUTF32(input), out = toUTF32(output);
    application.optimizeFile(sldcengine::Application::detectFileType(in), in, out);
    return EngineResult{application.m_state, application.m_errorCode, toUTF8(application.m_detailText),
                        application.m_hiddenContentRemoved};
}

} // namespace sldctest
