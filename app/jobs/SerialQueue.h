// A queue that runs the blocks given to it one after another on a thread of its own, in the
// order they were given. A job and all its tasks share one, so the job sees their calls in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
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
    // Shared with the thread, which may outlive the queue when its last owner lets go from
    // inside one of its blocks.
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> blocks;
        bool stopping = false;
    };
    static void run(std::shared_ptr<State> state);

    std::string m_label;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace sda
