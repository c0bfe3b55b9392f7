// The PDF optimiser's holder of the engine's progress interface, shared by the driver and
// its content passes; a holder without an interface reports nothing and is never cancelled.
#pragma once

#include <cstdint>

namespace sdng {
class IProgress;
}

class ProgressCallback {
public:
    explicit ProgressCallback(sdng::IProgress* progress = nullptr) : m_progress(progress) { }

    sdng::IProgress* progress() const { return m_progress; }
    // The total of the work to come.
    void size(uint64_t total);
    // Work done since the last report.
    void update(uint64_t amount);
    bool isCancelled() const;

private:
    sdng::IProgress* m_progress;
};
