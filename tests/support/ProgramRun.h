// Runs a program by its path with an argument vector (no shell) and captures its standard
// output; the child's environment is ours plus the given settings.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// POSIX leaves this declaration to the program that uses it.
extern char** environ;

namespace sldctest {

struct ProgramResult {
    int exitCode = -1; // -1 when the program did not end normally or could not start
    std::string output;
};

inline ProgramResult runProgram(const std::vector<std::string>& arguments,
                                const std::vector<std::pair<std::string, std::string>>& settings = {})
{
    ProgramResult result;
    std::vector<std::string> environment;
    // An inherited entry whose key is among the settings is left out, so the child never sees both
    // the old and the new value. The "=" in the compared prefix keeps a setting for HOME from
    // dropping HOMEDIR=x.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& [key, value] : settings)
            replaced = replaced || entry.rfind(key + "=", 0) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    for (const auto& [key, value] : settings)
        environment.push_back(key + "=" + value);
    // These pointers borrow the strings' own buffers, so arguments and environment must stay
    // unchanged until the spawn returns.
    std::vector<char*> argv, envp;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes at descriptor
    // 1 loses the flag and survives.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (error != 0) {
        ::close(out[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n;
    // The end of file comes only when no write end is open, so ours had to be closed first.
    // Reading before waitpid keeps a child with much output from blocking on a full pipe.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    // A signal may interrupt the wait, which is then repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return result;
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace sldctest
