/*
 * Runs steps one at a time on its own thread, taken from a map ordered by due time; steps with
 * equal times keep the order they were posted in. Timers are built on delayed steps: each tick
 * runs the block and then posts the next tick. A generation number tells a live tick from one left
 * over from before a stop.
 */
#include "SerialQueue.h"

#include <future>

namespace sdfinder {

SerialQueue::SerialQueue()
{
    m_thread = std::thread([this] { loop(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
        m_wake.notify_all();
    }
    m_thread.join();
}

void SerialQueue::postAfter(std::chrono::milliseconds delay, std::function<void()> step)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_ending)
        return;
    m_steps.emplace(std::chrono::steady_clock::now() + delay, std::move(step));
    m_wake.notify_all();
}

void SerialQueue::runAndWait(std::function<void()> step)
{
    // Waiting on the queue's own thread would block the very thread that has to run the step, so
    // it runs at once.
    if (isCurrent()) {
        step();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    post([step = std::move(step), done] {
        step();
        done->set_value();
    });
    finished.wait();
}

void SerialQueue::loop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_ending) {
        if (m_steps.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_steps.begin();
        if (first->first > std::chrono::steady_clock::now()) {
            // The wait can end early for a new step or for the end of the queue, so the loop looks
            // at both again.
            m_wake.wait_until(lock, first->first);
            continue;
        }
        std::function<void()> step = std::move(first->second);
        // Removed before unlocking, because other threads and the step itself may change the map
        // while it runs.
        m_steps.erase(first);
        lock.unlock();
        step();
        lock.lock();
    }
    m_steps.clear();
}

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
    // Start, stop and start again give generations 1, 2 and 3, so a tick still queued from the
    // first start finds 3 and does nothing.
    schedule(++m_state->generation, std::chrono::milliseconds(0));
}

void DispatchTimerWrapper::stop()
{
    if (!m_state->running)
        return;
    m_state->running = false;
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
        // The block may have stopped or restarted the timer. The interval counts from the end of
        // the block, so ticks never pile up.
        if (state->running && state->generation == generation)
            schedule(generation, m_interval);
    });
}

} // namespace sdfinder
