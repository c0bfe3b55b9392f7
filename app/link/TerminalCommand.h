// Starts a program by its path with an argument vector, never through a shell, and returns
// without waiting for it. The child is recorded for the reaper.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace sda {

class TerminalCommand {
public:
    struct Options {
        // A new session, so the child outlives the caller's terminal and process group.
        bool newSession = false;
    };
    // arguments[0] is the program's absolute path; the child gets the rest after the program's
    // name and this process's environment. True when the program was started; the pid is
    // given when asked for.
    static bool runCommand(const std::vector<std::string>& arguments, pid_t* childPid = nullptr);
    static bool runCommand(const std::vector<std::string>& arguments, const Options& options,
                           pid_t* childPid = nullptr);
};

} // namespace sda
