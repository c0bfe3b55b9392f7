// The engine's front door: one run over one file, ending in a state and an error code.
#pragma once

#include "sldcengine/DetectFileType.h"
#include "sldcengine/Export.h"
#include "sldcengine/EngineCodes.h"
#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"

namespace sldcengine {

// Start and stop the engine's libraries; the host calls each once per process.
SLDC_ENGINE_API void Initialize();
SLDC_ENGINE_API void Terminate();

class SLDC_ENGINE_API Application {
public:
    Application(const ISettings* settings, sdng::IProgress* progress, const SettingsMap& settingsMap);

    void optimizeFile(const DetectFileType& type, const sdstring& inputPath, const sdstring& outputPath);
    static DetectFileType detectFileType(const sdstring& path);

    const SettingsMap& m_settingsMap;
    const ISettings* m_settings;
    sdng::IProgress* m_progress;
    int m_state = STATE_NONE; // an EngineState
    int m_errorCode = ERROR_NONE; // an EngineError
    int m_detailCode = 0;
    sdstring m_detailText;
    bool m_hiddenContentRemoved = false;
    sdstring m_inputPath;
    sdstring m_outputPath;

private:
    bool shouldOptimize(const sdstring& path, int type);
    void optimizeDispatch(int type);
    void optimizeStandalone(int type);
    void optimizePackage(int type, ISettings::OfficeType officeType);
    void optimizeJPEG();
    void optimizePDF();
    void optimizePPT();
    void onComplete(int type);
    bool isFileReduced();
    void deleteOutput();
    void keepInputPermissions();
};

} // namespace sldcengine

// Turns an engine file type into the number of the host's settings request.
class MacFileTypeHelper {
public:
    static int macFileTypeFromFileType(int fileType) { return fileType; }
};
