// The service object of the one connection: runs at most one optimisation at a time, answers
// analysis and probe requests, and holds the client's settings source and progress receiver.
#pragma once

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "ServiceConnection.h"
#include "protocol/SDEngineSettings.h"
#include "protocol/SLDCOptimizationInfo.h"

class FileAnalyzerCalls;

// The request as it arrived; a field is set only when the client sent it.
struct OptimizationRequestRecord {
    std::optional<QByteArray> inBookmark;
    std::optional<QByteArray> inputPath;
    std::optional<QByteArray> outputFile;
    std::optional<QByteArray> outputFolderBookmark;
};

class EngineService {
public:
    EngineService(ServiceConnection& connection, FileAnalyzerCalls& analyzer);

    // Reads and handles messages until the client goes away or sends something malformed;
    // either ends the process.
    [[noreturn]] void run();

    // Starts the engine libraries once per process, whoever asks first.
    static void startEngineOnce();

private:
    friend class OptimizationRequest;
    using SettingsReply = std::function<void(std::optional<SDEngineSettings>)>;

    void handle(const sldcipc::Message& message);
    void optimize(const sldcipc::Message& message);
    void settingsReply(const sldcipc::Message& message);
    void upperCaseString(const sldcipc::Message& message);
    void readFile(const sldcipc::Message& message);
    void analyzeFile(const sldcipc::Message& message);
    void reply(const sldcipc::Message& request, QCborMap args);

    // Asks the current settings source for one file type; the reply runs on the reader thread.
    // False when there is no settings source to ask.
    bool requestSettings(int fileType, SettingsReply reply);
    // Clears the busy flag, then reports the end of the request exactly once.
    void complete(int state, int error, const SLDCOptimizationInfo& info);

    ServiceConnection& m_connection;
    FileAnalyzerCalls& m_analyzer;
    std::atomic<uint64_t> m_progressDelegate{0};
    std::atomic<uint64_t> m_settingsSource{0};
    std::atomic<bool> m_busy{false};
    std::atomic<uint8_t> m_isCancelled{0};

    std::mutex m_pendingLock;
    uint64_t m_nextCallId = 1;
    std::map<uint64_t, SettingsReply> m_pendingSettings;
};
