/*
 * Checks the order in which a serial queue runs its steps, and what becomes of them when the queue
 * ends. Steps run on the queue's own thread and write to a locked log, which the test's thread
 * reads afterwards. Promises and futures fix the moments that matter, so most checks do not depend
 * on timing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/SerialQueue.h"

using sldcfoundation::SerialQueue;
using namespace std::chrono_literals;

namespace {

// What the steps of a queue wrote, in the order they ran.
class Log {
public:
    void add(const std::string& entry)
    {
        // Steps add entries from the queue's thread while the test may be reading from its own.
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(entry);
    }
    // Returns a copy, so the caller can compare it after the lock is released.
    std::vector<std::string> entries()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_entries;
};

} // namespace

TEST(SerialQueue, RunsStepsInTheOrderGivenAndDelayedOnesAfterTheirDelay)
{
    Log log;
    {
        SerialQueue queue("order");
        EXPECT_EQ(queue.label(), "order");
        queue.postAfter(300ms, [&] { log.add("late"); });
        queue.post([&] { log.add("a"); });
        queue.post(nullptr); // nothing to run: ignored
        queue.post([&] { log.add("b"); });
        // Because steps run one at a time, returning from here means a and b have run too.
        queue.runAndWait([&] { log.add("c"); });
        EXPECT_EQ(log.entries(), (std::vector<std::string>{"a", "b", "c"}));
        // Delayed steps run by their times, not by the order they were given in.
        std::promise<void> lastSeen;
        // Given first but due last: once this step has run, the one due at 600 ms has already
        // written its entry.
        queue.postAfter(700ms, [&] { lastSeen.set_value(); });
        queue.postAfter(600ms, [&] { log.add("later"); });
        lastSeen.get_future().wait();
    }
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"a", "b", "c", "late", "later"}));
}

TEST(SerialQueue, OnItsOwnThreadRunAndWaitRunsAtOnceAndIsCurrentSaysSo)
{
    SerialQueue queue;
    EXPECT_FALSE(queue.isCurrent());
    bool inner = false;
    bool current = false;
    queue.runAndWait([&] {
        current = queue.isCurrent();
        // Waiting for a queued step here would block the very thread that has to run it, so the
        // inner call runs its step directly.
        queue.runAndWait([&] { inner = true; });
    });
    EXPECT_TRUE(current);
    EXPECT_TRUE(inner);
}

TEST(SerialQueue, TheEndingDecidesWhatBecomesOfTheStepsNotRunYet)
{
    struct Case {
        const char* what;
        SerialQueue::Ending ending;
        std::vector<std::string> expected;
    } cases[] = {
        {"run queued", SerialQueue::Ending::RunQueued, {"blocker", "queued", "posted while ending", "delayed"}},
        {"drop queued", SerialQueue::Ending::DropQueued, {"blocker"}},
    };
    for (const Case& c : cases) {
        Log log;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> blocking;
        auto queue = std::make_unique<SerialQueue>("ending", c.ending);
        SerialQueue* raw = queue.get();
        // Holds the queue's thread, so that the steps given below are still waiting when the queue
        // begins to end.
        raw->post([&, released] {
            blocking.set_value();
            released.wait();
            log.add("blocker");
        });
        raw->post([&, raw] {
            log.add("queued");
            raw->post([&] { log.add("posted while ending"); });
        });
        // With RunQueued the hour is not waited out: the step runs during the ending, after the
        // undelayed ones.
        raw->postAfter(1h, [&] { log.add("delayed"); });
        blocking.get_future().wait();
        // The destructor waits for the thread, so the blocker is let go from another one.
        std::thread releaser([&] {
            // Gives the main thread time to enter the destructor before the blocker is let go.
            std::this_thread::sleep_for(200ms);
            release.set_value();
        });
        queue.reset();
        releaser.join();
        EXPECT_EQ(log.entries(), c.expected) << c.what;
    }
}

TEST(SerialQueue, TheLastOwnerMayLetGoFromInsideOneOfItsSteps)
{
    Log log;
    std::promise<void> ownerGone;
    std::shared_future<void> gone = ownerGone.get_future().share();
    std::promise<void> finished;
    auto queue = std::make_shared<SerialQueue>("self");
    std::weak_ptr<SerialQueue> weak = queue;
    // The step holds an owner of its own queue; mutable lets it reset that captured pointer.
    queue->post([&, gone, keep = queue]() mutable {
        gone.wait();
        keep.reset(); // the last owner: the queue ends from its own thread
        log.add("released");
    });
    queue->post([&] {
        log.add("after");
        finished.set_value();
    });
    queue.reset();
    // The step is let go only after the outer owner is gone, which makes its own pointer the last
    // one.
    ownerGone.set_value();
    finished.get_future().wait();
    EXPECT_TRUE(weak.expired());
    // A step already queued still runs after the queue object has gone.
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"released", "after"}));
}
