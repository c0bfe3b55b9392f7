// A stand-in for the application delegate on the extension link: records what reaches it and
// runs main-queue steps when the test drains them.
#pragma once

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/ExtensionCommandHost.h"
#include "settings/SettingsModel.h"

namespace sldctest {

// Steps posted to the queue wait until drain runs them on the test's thread. The lock covers the
// queue alone; performed and work are plain vectors, so read them from the thread that runs the
// steps.
class LinkTestHost : public sda::ExtensionCommandHost {
public:
    struct Performed {
        sda::ExtensionCommand command;
        bool isExtension;
    };
    struct Work {
        std::string what;
        QStringList paths;
        // Stays 0 for calls that carry no settings.
        uint64_t saveMode = 0;
    };

    void postToMainQueue(std::function<void()> step) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The step is stored, not run, so the posting thread never waits for the test.
        m_steps.push_back(std::move(step));
        m_changed.notify_all();
    }
    void performCommand(sda::ExtensionCommand command, std::function<void()> block, bool isExtension) override
    {
        // Recorded before the block runs, so the command is already listed when the block's own
        // calls add to work.
        performed.push_back({command, isExtension});
        block();
    }
    bool applicationShouldHandleReopen() override
    {
        work.push_back({"reopen", {}});
        return false;
    }
    void addFilesAndShowMainWindow(const QStringList& paths) override { work.push_back({"add", paths}); }
    bool addURLsForFastOptimization(const QStringList& paths, bool mail) override
    {
        work.push_back({mail ? "mail" : "fast", paths});
        return true;
    }
    bool addURLsForFastOptimizationAndZip(const QStringList& paths) override
    {
        work.push_back({"zip", paths});
        return true;
    }
    bool createOptimizedCopies(const QStringList& paths, const sda::SettingsModel& s) override
    {
        work.push_back({"copies", paths, s.saveFilesMode});
        return true;
    }
    bool backupAndReplaceOriginals(const QStringList& paths, const sda::SettingsModel& s) override
    {
        work.push_back({"backup", paths, s.saveFilesMode});
        return true;
    }
    bool replaceOriginals(const QStringList& paths, const sda::SettingsModel& s) override
    {
        work.push_back({"replace", paths, s.saveFilesMode});
        return true;
    }
    void openFinderCommandWindow(const QStringList& paths, const sda::SettingsModel& s) override
    {
        work.push_back({"window", paths, s.saveFilesMode});
    }
    void openDetailsWindow(const QString& path) override { work.push_back({"details", {path}}); }

    // Runs the queued steps until at least count have run or the time passed; how many ran.
    size_t drain(size_t count, std::chrono::milliseconds within = std::chrono::seconds(20))
    {
        // One deadline is shared by all the steps, not renewed for each.
        const auto deadline = std::chrono::steady_clock::now() + within;
        size_t ran = 0;
        for (;;) {
            std::function<void()> step;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                // Wakes for a waiting step or once enough have run. Reaching count does not stop
                // the loop while steps are queued: with count 2 and three steps waiting, all three
                // run and 3 is returned.
                m_changed.wait_until(lock, deadline, [&] { return !m_steps.empty() || ran >= count; });
                // An empty queue here means that enough steps ran or the time is up; the caller
                // tells which by comparing the result with count.
                if (m_steps.empty())
                    return ran;
                step = std::move(m_steps.front());
                m_steps.pop_front();
            }
            // Runs outside the lock, because a step may post another step, which would otherwise
            // deadlock on m_lock.
            step();
            ++ran;
        }
    }

    std::vector<Performed> performed;
    std::vector<Work> work;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Taken from the front and filled at the back, so steps run in the order they were posted.
    std::deque<std::function<void()>> m_steps;
};

} // namespace sldctest
