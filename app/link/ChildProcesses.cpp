#include "link/ChildProcesses.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace sda {

namespace {

constexpr int kSlots = 256;
std::atomic<pid_t> g_children[kSlots];

void onChildSignal(int, siginfo_t*, void*)
{
    const int saved = errno;
    ChildProcesses::reapNow();
    errno = saved;
}

} // namespace

bool ChildProcesses::installReaper()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_sigaction = onChildSignal;
    // No SA_NOCLDWAIT: it would drop the exit status of every child, also of those whose
    // owners wait for them.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    if (::sigaction(SIGCHLD, &action, nullptr) == 0)
        return true;
    const int error = errno;
    std::fprintf(stderr, "Failed to set signal handler (%d: %s)\n", error, std::strerror(error));
    // Ignoring SIGCHLD would reap every child behind its owner's back; the recorded children
    // are then reaped by reapNow from the next adopt on.
    return false;
}

bool ChildProcesses::adopt(pid_t pid)
{
    if (pid <= 0)
        return false;
    reapNow();
    for (auto& slot : g_children) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) {
            // The child may have ended before it was recorded; its signal is then gone.
            reapNow();
            return true;
        }
    }
    return false;
}

void ChildProcesses::reapNow()
{
    for (auto& slot : g_children) {
        const pid_t pid = slot.load();
        if (pid <= 0)
            continue;
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // ECHILD: someone else reaped it, or it is no child of ours; either way it is gone.
        if (done == pid || (done < 0 && errno == ECHILD)) {
            pid_t expected = pid;
            slot.compare_exchange_strong(expected, 0);
        }
    }
}

bool ChildProcesses::isRecorded(pid_t pid)
{
    if (pid <= 0)
        return false;
    for (auto& slot : g_children)
        if (slot.load() == pid)
            return true;
    return false;
}

} // namespace sda
