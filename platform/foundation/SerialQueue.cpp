/*
 * Steps wait in a map sorted by due time, and one worker thread takes them out and runs them one
 * at a time. Posting adds an entry under the lock and wakes the worker, which looks at the whole
 * state afresh after each wake. The destructor raises a flag, and the worker then drains or drops
 * what is left, as the ending chosen at construction says.
 */
#include "foundation/SerialQueue.h"

#include <future>

namespace sldcfoundation {

SerialQueue::SerialQueue(std::string label, Ending ending)
    : m_label(std::move(label)), m_state(std::make_shared<State>(ending)), m_thread(&SerialQueue::run, m_state)
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->stopping = true;
    }
    m_state->changed.notify_all();
    if (isCurrent())
        m_thread.detach(); // let go from one of its own steps: the thread finishes alone
    else if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::postAfter(std::chrono::milliseconds delay, std::function<void()> step)
{
    if (!step)
        return;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        if (m_state->stopping && m_state->ending == Ending::DropQueued)
            return;
        // Steps with an equal due time keep their posting order in the multimap. A step posted at
        // 0 ms with a delay of 50 runs after one posted at 10 ms without delay.
        m_state->steps.emplace(std::chrono::steady_clock::now() + delay, std::move(step));
    }
    m_state->changed.notify_all();
}

void SerialQueue::runAndWait(std::function<void()> step)
{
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

void SerialQueue::run(std::shared_ptr<State> state)
{
    std::unique_lock<std::mutex> guard(state->lock);
    for (;;) {
        if (state->stopping && (state->ending == Ending::DropQueued || state->steps.empty())) {
            state->steps.clear();
            return;
        }
        if (state->steps.empty()) {
            state->changed.wait(guard);
            continue;
        }
        auto first = state->steps.begin();
        if (!state->stopping && first->first > std::chrono::steady_clock::now()) {
            // A nearer step posted meanwhile ends this wait early, and the loop picks the new
            // first entry.
            state->changed.wait_until(guard, first->first);
            continue;
        }
        // Taken out before unlocking, so the step itself can post here without deadlock.
        std::function<void()> step = std::move(first->second);
        state->steps.erase(first);
        guard.unlock();
        step();
        step = nullptr; // what it holds goes before the lock is taken again
        guard.lock();
    }
}

} // namespace sldcfoundation
