/*
 * One worker thread takes blocks from the front of a deque that async fills at the back, both
 * under the shared state's lock.
 */
#include "jobs/SerialQueue.h"

namespace sda {

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label)), m_state(std::make_shared<State>()), m_thread(&SerialQueue::run, m_state)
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
        m_thread.detach(); // let go from one of its own blocks: the thread finishes the rest alone
    else if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(std::function<void()> block)
{
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->blocks.push_back(std::move(block));
    }
    m_state->changed.notify_one();
}

void SerialQueue::run(std::shared_ptr<State> state)
{
    std::unique_lock<std::mutex> guard(state->lock);
    for (;;) {
        state->changed.wait(guard, [&] { return state->stopping || !state->blocks.empty(); });
        // Once stopping is set the wait no longer blocks, but the thread returns only when the
        // deque is empty, so blocks still queued run first.
        if (state->blocks.empty())
            return;
        std::function<void()> block = std::move(state->blocks.front());
        state->blocks.pop_front();
        guard.unlock();
        block();
        // Captures are destroyed before the lock is retaken, because one may own the queue, whose
        // destructor takes it.
        block = nullptr;
        guard.lock();
    }
}

} // namespace sda
