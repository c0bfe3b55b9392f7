/*
 * Launches a program directly with posix_spawn and reports only whether it started, not how it
 * ended. The short overload applies default options, and the full one validates, spawns and then
 * registers the child.
 */
#include "link/TerminalCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

#include "link/ChildProcesses.h"

extern char** environ;

namespace sda {

bool TerminalCommand::runCommand(const std::vector<std::string>& arguments, pid_t* childPid)
{
    return runCommand(arguments, Options{}, childPid);
}

bool TerminalCommand::runCommand(const std::vector<std::string>& arguments, const Options& options, pid_t* childPid)
{
    // posix_spawn does not search PATH, so a bare name would be looked up in the current folder.
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/') {
        std::fprintf(stderr, "Unable to spawn shell process: %s\n", "the program is not given by its absolute path");
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // These pointers borrow the caller's strings, which must stay unchanged until the spawn
    // returns.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.newSession)
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // The error number is the return value; errno is not used.
    const int error = ::posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "Unable to spawn shell process: %s\n", std::strerror(error));
        return false;
    }
    ChildProcesses::adopt(pid);
    int status = 0;
    // Collects a child that has already ended, without blocking. ECHILD means it was collected
    // elsewhere, so it is no error.
    if (::waitpid(pid, &status, WNOHANG) == -1 && errno != ECHILD)
        std::fprintf(stderr, "Unable to wait shell process termination\n");
    if (childPid)
        *childPid = pid;
    return true;
}

} // namespace sda
