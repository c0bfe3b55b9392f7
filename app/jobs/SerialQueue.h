// A queue that runs the blocks given to it one after another on a thread of its own, in the
// order they were given. A job and all its tasks share one, so the job sees their calls in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sda {

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs what was queued before it, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }
    void async(std::function<void()> block);
    // Whether the caller runs on this queue's thread.
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    std::string m_label;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_blocks;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace sda
