// Pictures optimised side by side: what the caller sees (progress calls, their order and
// thread, trace lines, cancellation, failures) is what it sees when they run one by one,
// and the pictures in flight stay within the thread count and the memory budget.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Sanitizers.h"
#include "ScopedEnvironment.h"
#include "TraceCapture.h"
#include "base/AllocatorThresholds.h"
#include "sldcengine/Settings.h"
#include "sldcengine/Trace.h"
#include "image/PictureQueue.h"

using sldctest::TraceCapture;

namespace {

// Remembers every call in order and the threads that made them; not safe for two threads,
// as a host's progress object need not be.
struct CallingProgress : public sdng::IProgress {
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    int cancelAfterUpdates = -1;
    // Read by the pictures of one test to see what was handed on before they started.
    std::atomic<int> updates{0};

    void note(const std::string& call)
    {
        calls.push_back(call);
        threads.push_back(std::this_thread::get_id());
    }
    void fillBar() override { note("fill"); }
    void size(uint64_t total, bool isZip) override { note("size " + std::to_string(total) + (isZip ? " zip" : "")); }
    void update(uint64_t amount, bool isZip) override
    {
        ++updates;
        note("update " + std::to_string(amount) + (isZip ? " zip" : ""));
    }
    bool isCancelled() override
    {
        note("cancelled?");
        return cancelAfterUpdates >= 0 && updates >= cancelAfterUpdates;
    }
};

// Pictures that take longer the earlier they come, so that later ones finish first, and
// that count how many are in flight.
struct FakePictures {
    explicit FakePictures(size_t count) : started(count) { }

    bool optimise(size_t index, sdng::IProgress* progress)
    {
        started[index] = true;
        int now = ++inFlight;
        {
            std::lock_guard<std::mutex> lock(peakLock);
            if (now > peak)
                peak = now;
        }
        sldcengine::Trace::line("picture %zu", index);
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * (started.size() - index)));
        --inFlight;
        if (index == throwAt)
            throw std::runtime_error("picture " + std::to_string(index));
        if (!progress)
            return true;
        progress->update(100 + index, false);
        return !progress->isCancelled();
    }
    int startedCount() const
    {
        int n = 0;
        for (const std::atomic<bool>& s : started)
            n += s ? 1 : 0;
        return n;
    }

    std::vector<std::atomic<bool>> started;
    std::atomic<int> inFlight{0};
    std::mutex peakLock;
    int peak = 0;
    size_t throwAt = size_t(-1);
};

struct Outcome {
    bool result = true;
    std::string error;
    std::vector<std::string> calls;
    std::vector<std::string> traces;
    int peak = 0;
    int started = 0;
};

Outcome runPictures(size_t count, unsigned threads, uint64_t budget, const std::vector<uint64_t>& footprints,
                    int cancelAfterUpdates, size_t throwAt, bool withProgress = true)
{
    FakePictures pictures(count);
    pictures.throwAt = throwAt;
    CallingProgress progress;
    progress.cancelAfterUpdates = cancelAfterUpdates;
    Outcome outcome;
    TraceCapture traces;
    try {
        outcome.result = PictureQueue::run(
            count, [&](size_t i, sdng::IProgress* p) { return pictures.optimise(i, p); },
            [&](size_t i) { return footprints.empty() ? uint64_t(0) : footprints[i % footprints.size()]; },
            withProgress ? &progress : nullptr, threads, budget);
    } catch (const std::runtime_error& e) {
        outcome.result = false;
        outcome.error = e.what();
    }
    for (std::thread::id id : progress.threads)
        EXPECT_EQ(id, std::this_thread::get_id()) << "progress is reported from the calling thread only";
    outcome.calls = progress.calls;
    outcome.traces = traces.captured();
    outcome.peak = pictures.peak;
    outcome.started = pictures.startedCount();
    return outcome;
}

std::vector<std::string> expectedCalls(size_t reported)
{
    std::vector<std::string> calls;
    for (size_t i = 0; i < reported; ++i) {
        calls.push_back("update " + std::to_string(100 + i));
        calls.push_back("cancelled?");
    }
    return calls;
}

// Allocates a block, writes to each of its pages and frees it; false when none was had.
bool useBlock(size_t bytes)
{
    volatile char* block = static_cast<volatile char*>(std::malloc(bytes));
    if (!block)
        return false;
    for (size_t at = 0; at < bytes; at += 4096)
        block[at] = 1;
    std::free(const_cast<char*>(block));
    return true;
}

std::vector<std::string> expectedTraces(size_t count)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i)
        lines.push_back("picture " + std::to_string(i));
    return lines;
}

} // namespace

TEST(PictureQueue, CallerSeesThePicturesInOrderWhateverTheThreads)
{
    const uint64_t kBudget = 1000;
    struct Case {
        const char* what;
        size_t count;
        unsigned threads;
        std::vector<uint64_t> footprints;
        int cancelAfter;
        size_t throwAt;
        bool result;
        size_t reported; // pictures whose progress the caller sees
        size_t traced; // pictures whose trace lines the caller sees
        std::string error;
        int maxInFlight;
    } cases[] = {
        {"one thread", 8, 1, {0}, -1, size_t(-1), true, 8, 8, "", 1},
        {"four threads", 12, 4, {0}, -1, size_t(-1), true, 12, 12, "", 4},
        {"more threads than pictures", 3, 16, {0}, -1, size_t(-1), true, 3, 3, "", 3},
        {"budget for two at a time", 10, 8, {400}, -1, size_t(-1), true, 10, 10, "", 2},
        {"cancelled after the third", 10, 4, {0}, 3, size_t(-1), false, 3, 3, "", 4},
        {"cancelled after the first", 10, 4, {0}, 1, size_t(-1), false, 1, 1, "", 4},
        {"cancelled after the last", 6, 4, {0}, 6, size_t(-1), false, 6, 6, "", 4},
        {"fourth fails", 10, 4, {0}, -1, 3, false, 3, 4, "picture 3", 4},
        {"first fails", 10, 4, {0}, -1, 0, false, 0, 1, "picture 0", 4},
        {"fails after a cancellation", 10, 4, {0}, 2, 5, false, 2, 2, "", 4},
        {"no picture", 0, 4, {0}, -1, size_t(-1), true, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        Outcome outcome = runPictures(c.count, c.threads, kBudget, c.footprints, c.cancelAfter, c.throwAt);
        EXPECT_EQ(outcome.result, c.result) << c.what;
        EXPECT_EQ(outcome.error, c.error) << c.what;
        EXPECT_EQ(outcome.calls, expectedCalls(c.reported)) << c.what;
        EXPECT_EQ(outcome.traces, expectedTraces(c.traced)) << c.what;
        EXPECT_LE(outcome.peak, c.maxInFlight) << c.what;
        EXPECT_GE(outcome.started, int(c.traced)) << c.what;
    }
}

TEST(PictureQueue, PicturesRunSideBySide)
{
    // The first picture waits until the second has started, which it can only do beside it.
    std::atomic<bool> secondStarted{false};
    bool sawSecond = false;
    bool result = PictureQueue::run(
        2,
        [&](size_t i, sdng::IProgress*) {
            if (i == 1) {
                secondStarted = true;
                return true;
            }
            for (int wait = 0; wait < 5000 && !secondStarted; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawSecond = secondStarted;
            return true;
        },
        [](size_t) { return uint64_t(0); }, nullptr, 2, 1000);
    EXPECT_TRUE(result);
    EXPECT_TRUE(sawSecond);
}

TEST(PictureQueue, PictureNeedingTheWholeBudgetRunsAlone)
{
    // Footprints in picture order; the large ones must find nothing else in flight and
    // start only once everything before them has been handed on.
    struct Case {
        const char* what;
        std::vector<uint64_t> footprints;
        int cancelAfter;
        int started;
    } cases[] = {
        {"every picture large", {1000}, -1, 6},
        {"large and small in turn", {1000, 10}, -1, 6},
        {"larger than the budget", {5000, 10, 10}, -1, 6},
        {"large pictures after a cancellation do not start", {1000}, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint64_t> footprints;
        for (size_t i = 0; i < 6; ++i)
            footprints.push_back(c.footprints[i % c.footprints.size()]);
        std::atomic<int> inFlight{0};
        std::vector<bool> aloneWhenLarge(6, true);
        std::atomic<int> started{0};
        int updates = 0;
        CallingProgress progress;
        progress.cancelAfterUpdates = c.cancelAfter;
        bool result = PictureQueue::run(
            6,
            [&](size_t i, sdng::IProgress* p) {
                ++started;
                int now = ++inFlight;
                if (footprints[i] >= 1000 && (now != 1 || size_t(progress.updates) != i))
                    aloneWhenLarge[i] = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                --inFlight;
                p->update(1, false);
                return !p->isCancelled();
            },
            [&](size_t i) { return footprints[i]; }, &progress, 4, 1000);
        updates = progress.updates;
        EXPECT_EQ(result, c.cancelAfter < 0) << c.what;
        EXPECT_EQ(updates, c.cancelAfter < 0 ? 6 : c.cancelAfter) << c.what;
        for (size_t i = 0; i < 6; ++i)
            EXPECT_TRUE(aloneWhenLarge[i]) << c.what << ": picture " << i;
        EXPECT_EQ(started, c.started) << c.what;
    }
}

TEST(PictureQueue, ThreadsComeFromTheEnvironmentOrTheCores)
{
    const unsigned cores = std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 1;
    struct Case {
        const char* value;
        unsigned expected;
    } cases[] = {
        {nullptr, cores}, {"1", 1}, {"3", 3}, {"0", cores}, {"-2", cores}, {"four", cores}, {"2x", cores},
    };
    sldctest::ScopedEnvironment variable("SLDC_PICTURE_THREADS", nullptr);
    for (const Case& c : cases) {
        variable.set(c.value);
        EXPECT_EQ(PictureQueue::threads(), c.expected) << (c.value ? c.value : "unset");
    }
}

TEST(PictureQueue, WithoutProgressEveryPictureIsOptimised)
{
    Outcome outcome = runPictures(9, 4, 1000, {0}, -1, size_t(-1), false);
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.started, 9);
    EXPECT_EQ(outcome.traces, expectedTraces(9));
}

TEST(PictureQueue, WhatTheWorkersFreeGoesBackToTheSystem)
{
#if defined(__GLIBC__)
    if (sldctest::kAddressSanitizer)
        GTEST_SKIP() << "the sanitiser's allocator stands in for the C library's";
    if (AllocatorThresholds::setByEnvironment([](const char* name) { return std::getenv(name); }))
        GTEST_SKIP() << "the environment sets the allocator's thresholds";
    const size_t block = size_t(8) << 20;
    // Left to itself, the allocator takes a freed block this large as a sign to keep the
    // next ones of that size in the heaps of the threads that free them.
    ASSERT_TRUE(useBlock(2 * block));
    size_t before = mallinfo2().fordblks;
    bool result = PictureQueue::run(
        8, [&](size_t, sdng::IProgress*) { return useBlock(block); }, [](size_t) { return uint64_t(0); }, nullptr, 2,
        1000);
    EXPECT_TRUE(result);
    size_t after = mallinfo2().fordblks;
    EXPECT_LT(after, before + block) << "free bytes held in the heaps: " << before << " before, " << after << " after";
#else
    GTEST_SKIP() << "the allocator tells no free bytes";
#endif
}
