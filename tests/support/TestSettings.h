// Plain settings and progress objects for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "sldcengine/Settings.h"

namespace sldctest {

// A settings record the test fills through `values()`. It starts from the table's balanced
// profile for documents, so a new setting needs no change here.
struct TestSettings : public sldcengine::SettingsRecord {
    TestSettings() : SettingsRecord(sldcengine::balancedValues(sdng::FT_PPTX)) { }

    using SettingsRecord::values;
    sldcengine::SettingsValues& values() { return m_values; }
};

// Records every call; cancels once `cancelAfterUpdates` updates have arrived (never when negative).
struct RecordingProgress : public sdng::IProgress {
    int fillBarCalls = 0;
    std::vector<uint64_t> sizes;
    uint64_t done = 0;
    int updates = 0;
    int cancelAfterUpdates = -1;
    bool cancelled = false;

    void fillBar() override { ++fillBarCalls; }
    void size(uint64_t total, bool) override { sizes.push_back(total); }
    void update(uint64_t amount, bool) override
    {
        done += amount;
        ++updates;
    }
    bool isCancelled() override { return cancelled || (cancelAfterUpdates >= 0 && updates >= cancelAfterUpdates); }
};

} // namespace sldctest
