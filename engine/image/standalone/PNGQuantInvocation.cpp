/*
 * Launches pngquant as a child process, passes what it prints to the trace and turns the way it
 * ended into one exit code. The program is looked up anew for each run unless an override path is
 * set, and that path is shared by the whole process. A run keeps a fixed order: build the
 * arguments, spawn, drain the pipe until the child closes it, then wait for the child. A failed
 * launch and a death by signal both come back as kInternalError.
 */
#include "image/standalone/PNGQuantInvocation.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sldcengine/Trace.h"

extern char** environ;

namespace {

const char kProgramName[] = "pngquant";
const char kSystemProgram[] = "/usr/bin/pngquant";

// The function-local static is built on first use, whatever the order of static initialisation.
// Later changes to the string are not synchronised, so set it before other threads start a run.
std::string& executableOverride()
{
    static std::string path;
    return path;
}

bool isExecutableFile(const std::string& path)
{
    struct stat info;
    // Folders can pass the X_OK test as well, so the path must also be a regular file.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// An empty file is no picture: a caller may have made the output file before the run.
bool fileHasBytes(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// The folder of the running executable; empty when the link cannot be read.
std::string ownExecutableFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink adds no terminator and cuts a long path silently, so only a result shorter than
        // the buffer is known to be whole. Otherwise the buffer doubles, from 4096 bytes up to 1
        // MiB.
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            std::string::size_type slash = path.rfind('/');
            // "/opt/app/engine" gives "/opt/app"; a program directly under "/" gives an empty
            // folder, and the lookup goes on to the system program.
            return slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        if (buffer.size() >= (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Hands every line the program writes to the trace, until it closes its end; lines past the
// first few are read and dropped, so a talkative program neither floods the trace nor blocks.
void traceProgramOutput(int fd)
{
    const size_t kMaxLines = 32;
    const size_t kMaxLineLength = 1024;
    size_t lines = 0;
    std::string pending;
    char buffer[4096];
    // Empty lines are neither traced nor counted, because lines++ runs only when pending holds
    // text.
    auto flush = [&] {
        if (!pending.empty() && lines++ < kMaxLines)
            sldcengine::Trace::line("%s: %s", kProgramName, pending.c_str());
        pending.clear();
    };
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n')
                flush();
            else if (pending.size() < kMaxLineLength)
                pending += buffer[i];
        }
    }
    // The last line may come without a newline.
    flush();
}

} // namespace

std::string PNGQuantInvocation::pngQuantExecutablePath()
{
    if (!executableOverride().empty())
        return executableOverride();
    return findExecutable(ownExecutableFolder(), kSystemProgram);
}

std::string PNGQuantInvocation::findExecutable(const std::string& ownFolder, const std::string& systemProgram)
{
    if (!ownFolder.empty()) {
        std::string beside = ownFolder + "/" + kProgramName;
        if (isExecutableFile(beside))
            return beside;
    }
    if (isExecutableFile(systemProgram))
        return systemProgram;
    return std::string();
}

void PNGQuantInvocation::setExecutablePathOverride(const std::string& path)
{
    executableOverride() = path;
}

int PNGQuantInvocation::optimizePNGAtPath(const std::string& inputPath, const std::string& outputPath)
{
    return optimizePNGAtPath(inputPath, outputPath, true);
}

int PNGQuantInvocation::optimizePNGAtPath(const std::string& inputPath, const std::string& outputPath,
                                          bool skipIfLarger)
{
    const std::string program = pngQuantExecutablePath();
    if (program.empty() || !fileExists(program))
        return kInternalError;

    // Handed to the program as they are: no shell sees them, and "--" keeps an input
    // name that starts with "-" from being read as an option.
    std::vector<std::string> arguments = {program, "--output", outputPath, "--force", "--speed", "1"};
    if (skipIfLarger)
        arguments.push_back("--skip-if-larger");
    arguments.push_back("--");
    arguments.push_back(inputPath);

    // argv points into the strings of arguments, so that vector must not change from here until
    // the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    // What the program says goes to the engine's trace like every other line, never to our
    // own standard output or error.
    int output[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 below
    // do not inherit the flag.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        sldcengine::Trace::line("pngquant could not be launched: %s", std::strerror(errno));
        return kInternalError;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    pid_t child = 0;
    // posix_spawn returns the error number itself, so the trace below uses error and not errno.
    int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (error != 0) {
        ::close(output[0]);
        sldcengine::Trace::line("pngquant could not be launched: %s", std::strerror(error));
        return kInternalError;
    }
    // Reading has to come before waitpid: a child that fills the pipe would block on its write and
    // not exit. The parent's write end is already closed, as otherwise the read would not see the
    // end of the output.
    traceProgramOutput(output[0]);
    ::close(output[0]);

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) {
        sldcengine::Trace::line("pngquant could not be launched: %s", std::strerror(errno));
        return kInternalError;
    }

    if (WIFEXITED(status)) {
        int exitStatus = WEXITSTATUS(status);
        // A non-zero status goes back unchanged, so that PNGOptimizer can tell 98 from the other
        // failures.
        if (exitStatus != 0)
            return exitStatus;
        if (fileHasBytes(outputPath))
            return 0;
        sldcengine::Trace::line("pngquant reported success but wrote no output");
        return kInternalError;
    }
    if (WIFSIGNALED(status))
        sldcengine::Trace::line("pngquant was terminated by signal %d", WTERMSIG(status));
    return kInternalError;
}

std::unique_ptr<PNGOptimizerInvocation> PNGOptimizerInvocationFactory::pngOptimizerInvocation()
{
    return std::make_unique<PNGQuantInvocation>();
}
