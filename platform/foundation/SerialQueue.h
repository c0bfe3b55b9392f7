// A queue that runs the steps given to it one after another on a thread of its own: in the
// order they were given, a delayed step once its delay has passed. A job and all its tasks
// share one, so the job sees their calls in order; the extension's link client runs every
// connection step and both of its timers on one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sldcfoundation {

class SerialQueue {
public:
    // What becomes of the steps not run yet when the queue is destroyed.
    enum class Ending {
        RunQueued, // they run, delayed ones without waiting, then the thread ends
        DropQueued, // they are dropped, and steps posted from then on too
    };

    explicit SerialQueue(std::string label = std::string(), Ending ending = Ending::RunQueued);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }
    void post(std::function<void()> step) { postAfter(std::chrono::milliseconds(0), std::move(step)); }
    void postAfter(std::chrono::milliseconds delay, std::function<void()> step);
    // Runs the step on the queue and waits for it; on the queue itself it runs at once.
    void runAndWait(std::function<void()> step);
    // Whether the caller runs on this queue's thread.
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    // Shared with the thread, which may outlive the queue when its last owner lets go from
    // inside one of its steps.
    struct State {
        explicit State(Ending ending) : ending(ending) { }
        const Ending ending;
        std::mutex lock;
        std::condition_variable changed;
        std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> steps;
        bool stopping = false;
    };
    static void run(std::shared_ptr<State> state);

    std::string m_label;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace sldcfoundation
