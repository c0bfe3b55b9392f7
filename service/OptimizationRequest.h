// One accepted optimisation request: resolves the bookmarks, detects the type, collects the
// four settings records from the client, runs the engine entry and completes exactly once.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "EngineService.h"
#include "sldcengine/sdstring.h"

class DetectFileType;

class OptimizationRequest : public std::enable_shared_from_this<OptimizationRequest> {
public:
    // Runs the first stage on a thread of its own; the rest follows the settings replies.
    static void start(EngineService& service, OptimizationRequestRecord record);

private:
    OptimizationRequest(EngineService& service, OptimizationRequestRecord record);
    void firstStage();
    void settingsChain();
    void engineRun();
    void fail(int error);

    EngineService& m_service;
    OptimizationRequestRecord m_record;
    SLDCOptimizationInfo m_info;
    std::string m_inputPath;
    std::string m_outputFolder;
    sdstring m_engineInput;
    sdstring m_engineOutput;
    std::unique_ptr<DetectFileType> m_detector;
    std::optional<SDEngineSettings> m_own, m_excel, m_word, m_powerPoint;
};
