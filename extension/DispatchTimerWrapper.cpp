/*
 * Repeats a block on a serial queue by posting one delayed step at a time, each of which posts the
 * next after the block returns. A posted step is not withdrawn by stop; it finds its generation
 * outdated and does nothing.
 */
#include "DispatchTimerWrapper.h"

namespace sdfinder {

DispatchTimerWrapper::DispatchTimerWrapper(SerialQueue& queue, std::chrono::milliseconds interval,
                                           std::function<void()> block)
    : m_queue(queue), m_interval(interval), m_block(std::move(block))
{
}

DispatchTimerWrapper::~DispatchTimerWrapper()
{
    stop();
}

void DispatchTimerWrapper::start()
{
    if (m_state->running)
        return;
    m_state->running = true;
    schedule(++m_state->generation, std::chrono::milliseconds(0));
}

void DispatchTimerWrapper::stop()
{
    if (!m_state->running)
        return;
    m_state->running = false;
    // Without this, a stop followed by a start would revive the old step beside the new one.
    ++m_state->generation;
}

void DispatchTimerWrapper::schedule(unsigned generation, std::chrono::milliseconds delay)
{
    std::weak_ptr<State> weak = m_state;
    m_queue.postAfter(delay, [this, weak, generation] {
        std::shared_ptr<State> state = weak.lock();
        if (!state || !state->running || state->generation != generation)
            return;
        m_block();
        // Checked again because the block may have stopped or restarted the timer. The interval
        // counts from the end of the block.
        if (state->running && state->generation == generation)
            schedule(generation, m_interval);
    });
}

} // namespace sdfinder
