// Runs one file through the engine entry with PowerPoint packages going to their optimiser.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TestSettings.h"
#include "TestSupport.h"
#include "entry/Application.h"
#include "base/EngineOptimizers.h"
#include "base/TextConversion.h"
#include "ooxml/powerpoint/PPTXFactory.h"

namespace sldctest {

// The engine's provider, with presentations handed to their package optimiser.
class PresentationProvider : public sldcengine::EngineOptimizerProvider {
public:
    // The file type alone picks the presentation optimiser, and officeType is not passed on to it.
    // Other types, workbooks among them, fall through to the engine's own provider.
    std::unique_ptr<sldcengine::IPackageOptimizer> createPackage(int fileType, const sdstring& in, const sdstring& out,
                                                                 ISettings::OfficeType officeType,
                                                                 const SettingsMap& settingsMap,
                                                                 sdng::IProgress* progress) override
    {
        if (fileType == sdng::FT_PPTX)
            return sldcengine::createPowerPointPackage(in, out, settingsMap, progress);
        return EngineOptimizerProvider::createPackage(fileType, in, out, officeType, settingsMap, progress);
    }
};

// What is left of a run once its Application is gone. runEngine fills the fields by position, so
// their order has to match the list there.
struct EngineResult {
    int state = 0;
    int error = 0;
    std::string detail;
    bool hiddenContentRemoved = false;
};

inline EngineResult runEngine(const std::string& input, const std::string& output, const ISettings& settings)
{
    PresentationProvider provider;
    // The provider is registered as a plain pointer to a local object. It has to be set before the
    // application asks for an optimiser and cleared before this function returns, or it would
    // dangle.
    sldcengine::OptimizerProvider::setCurrent(&provider);
    RecordingProgress progress;
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    sldcengine::Application application(&settings, &progress, map);
    sdstring in = toUTF32(input), out = toUTF32(output);
    // The type is detected from the file itself, so a package that is not recognised reaches
    // optimizeFile with whatever type the detection gave.
    application.optimizeFile(sldcengine::Application::detectFileType(in), in, out);
    sldcengine::OptimizerProvider::setCurrent(nullptr);
    return EngineResult{application.m_state, application.m_errorCode, toUTF8(application.m_detailText),
                        application.m_hiddenContentRemoved};
}

} // namespace sldctest
