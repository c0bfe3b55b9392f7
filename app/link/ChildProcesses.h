// Children the application or the extension started: their process ids are recorded so the
// SIGCHLD handler reaps exactly those, and never takes the exit status of a child that other
// code (the engine service client, a tool run) waits for itself.
#pragma once

#include <sys/types.h>

namespace sda {

class ChildProcesses {
public:
    // Installs the SIGCHLD handler. On failure writes the reason to standard error and falls back
    // as the caller expects; start-up goes on either way. Answers whether the handler is in place.
    static bool installReaper();
    // Records a child for the handler; false when the table is full (the child then stays
    // until reapNow or the end of the process).
    static bool adopt(pid_t pid);
    // Reaps every recorded child that has ended, without blocking. Safe in a signal handler.
    static void reapNow();
    // Whether the child is recorded and not reaped yet.
    static bool isRecorded(pid_t pid);
};

} // namespace sda
