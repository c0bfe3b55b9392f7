// The engine's settings and progress interfaces over what the client handed the service: a
// settings record, and the client's progress receiver plus the service's cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "sldcengine/Settings.h"
#include "protocol/SDEngineSettings.h"

class ServiceConnection;

// Presents a settings record as the engine's settings; no record reads as 0, false and 0.0.
class SettingsSourceWrapper : public sldcengine::SettingsRecord {
public:
    explicit SettingsSourceWrapper(const std::optional<SDEngineSettings>& settings)
        : SettingsRecord(settings ? settings->values() : sldcengine::SettingsValues())
    {
    }
};

// Passes the engine's progress to the client's receiver and answers cancellation from the
// service's flag without asking the client. A send that fails ends the process.
class ProgressDelegateWrapper : public sdng::IProgress {
public:
    ProgressDelegateWrapper(ServiceConnection& connection, uint64_t receiver, const std::atomic<uint8_t>* cancelled)
        : m_connection(connection), m_receiver(receiver), m_cancelled(cancelled)
    {
    }

    void fillBar() override;
    void size(uint64_t amount, bool isZip) override;
    void update(uint64_t amount, bool isZip) override;
    bool isCancelled() override { return m_cancelled && (m_cancelled->load(std::memory_order_relaxed) & 1); }

private:
    ServiceConnection& m_connection;
    uint64_t m_receiver;
    const std::atomic<uint8_t>* m_cancelled;
};
