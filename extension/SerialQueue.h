// A serial queue on a thread of its own, with delayed steps and repeating timers: the link
// client runs every connection step and both of its timers here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace sdfinder {

class SerialQueue {
public:
    SerialQueue();
    // Drops the steps not run yet and ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> step) { postAfter(std::chrono::milliseconds(0), std::move(step)); }
    void postAfter(std::chrono::milliseconds delay, std::function<void()> step);
    // Runs the step on the queue and waits for it (never from the queue itself).
    void runAndWait(std::function<void()> step);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void loop();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_steps;
    bool m_ending = false;
    std::thread m_thread;
};

// A repeating timer on a serial queue, created stopped; once started it fires at once and
// then every interval until stopped. Start and stop from the queue.
class DispatchTimerWrapper {
public:
    DispatchTimerWrapper(SerialQueue& queue, std::chrono::milliseconds interval, std::function<void()> block);
    ~DispatchTimerWrapper();
    void start();
    void stop();
    bool isRunning() const { return m_state->running; }

private:
    struct State {
        bool running = false;
        unsigned generation = 0;
    };
    void schedule(unsigned generation, std::chrono::milliseconds delay);

    SerialQueue& m_queue;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_block;
    // Shared with the scheduled steps, so a step of a destroyed timer does nothing.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace sdfinder
