// The progress calls of one piece of work, kept so that they can be made again, in the
// same order, on another progress object.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "sldcengine/Settings.h"

class ProgressRecord : public sdng::IProgress {
public:
    // Keeps the calls only; until they are made again, only the flag says cancelled.
    explicit ProgressRecord(const std::atomic<bool>& stop) : m_stop(&stop) { }
    // Passes each call on to the target as it comes, and keeps it.
    explicit ProgressRecord(sdng::IProgress& target) : m_target(&target) { }

    void fillBar() override;
    void size(uint64_t total, bool isZip) override;
    void update(uint64_t amount, bool isZip) override;
    bool isCancelled() override;

    // Makes the same calls on the target; false when it reports cancellation, where the
    // work, run there, would have stopped.
    bool replay(sdng::IProgress& target) const;

private:
    struct Call {
        enum Kind { FILL, SIZE, UPDATE, CANCELLED } kind;
        uint64_t amount;
        bool isZip;
    };
    const std::atomic<bool>* m_stop = nullptr;
    sdng::IProgress* m_target = nullptr;
    std::vector<Call> m_calls;
};
