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
    // The last step of a package write or PDF save, on the finished file before it reaches
    // the output path: the tag and, for presentations, the zip-flag repair. A file that
    // is not smaller enough is left untagged (completion deletes it); a failure is
    // remembered and stops the write. A PDF result is tagged by its save, so for one this
    // step only checks that the save could write the tag (pdfTagged).
    void finishOutput(int type, const sdstring& path, bool pdfTagged = false);
    // Whether the file is at least the minimum reduction smaller than the input.
    bool reducedEnough(const sdstring& path) const;
    // After a failed write: whether the finishing step failed, which is then the outcome.
    bool finishFailed();
    void onComplete();
    bool isFileReduced();
    void deleteOutput();
    void keepInputPermissions();

    bool m_finishFailed = false;
};

} // namespace sldcengine

// Turns an engine file type into the number of the host's settings request.
class MacFileTypeHelper {
public:
    static int macFileTypeFromFileType(int fileType) { return fileType; }
};
