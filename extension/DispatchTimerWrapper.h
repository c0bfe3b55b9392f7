// A repeating timer on a serial queue: the link client's connect and check loops.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "foundation/SerialQueue.h"

namespace sdfinder {

using sldcfoundation::SerialQueue;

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
