/*
 * Starts real programs through TerminalCommand::runCommand and watches what becomes of them. The
 * call returns while the child is still running, so later effects are observed by polling with
 * waitUntil. Pids of started children stay recorded in ChildProcesses until they are reaped,
 * either by an explicit reapNow or by the installed reaper.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "link/ChildProcesses.h"
#include "link/TerminalCommand.h"

namespace {

using sda::ChildProcesses;
using sda::TerminalCommand;

// Polls up to 200 times, 25 ms apart, so about five seconds, and tries once more after the last
// sleep so that a condition met during it still counts.
bool waitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return condition();
}

TEST(TerminalCommand, ALongCommandReturnsAtOnce)
{
    const auto before = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ASSERT_TRUE(TerminalCommand::runCommand({"/bin/sleep", "30"}, &pid));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ChildProcesses::isRecorded(pid));
    ::kill(pid, SIGKILL);
    // The killed child stays recorded until its exit status is collected, so the poll calls
    // reapNow before it looks.
    EXPECT_TRUE(waitUntil([pid] {
        ChildProcesses::reapNow();
        return !ChildProcesses::isRecorded(pid);
    }));
}

TEST(TerminalCommand, AProgramThatCannotBeStartedAnswersNo)
{
    EXPECT_FALSE(TerminalCommand::runCommand({"/nonexistent/program", "x"}));
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
};

class TerminalCommandRefused : public ::testing::TestWithParam<RefusedCase> { };

// A command string or a bare name would leave the choice of program to the search path or a shell.
TEST_P(TerminalCommandRefused, OnlyAnAbsoluteProgramPathIsStarted)
{
    EXPECT_FALSE(TerminalCommand::runCommand(GetParam().arguments));
}

INSTANTIATE_TEST_SUITE_P(Arguments, TerminalCommandRefused,
                         ::testing::Values(RefusedCase{"empty", {}}, RefusedCase{"bare_name", {"sleep", "1"}},
                                           RefusedCase{"command_line", {"sleep 1; touch x"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalCommand, ArgumentsReachTheProgramUnchanged)
{
    char folder[] = "/tmp/sldc-runner-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // The odd part holds no slash, so it is one legal file name; a shell would expand the $(...)
    // and split at the semicolon.
    const std::string marker = std::string(folder) + "/$(touch pwned); x";
    pid_t pid = 0;
    ASSERT_TRUE(TerminalCommand::runCommand({"/usr/bin/touch", marker}, &pid));
    EXPECT_TRUE(waitUntil([&] { return ::access(marker.c_str(), F_OK) == 0; }));
    EXPECT_NE(::access((std::string(folder) + "/pwned").c_str(), F_OK), 0);
    ::unlink(marker.c_str());
    ::rmdir(folder);
}

TEST(ChildReaper, ReapsOnlyTheChildrenItStarted)
{
    ASSERT_TRUE(ChildProcesses::installReaper());
    // A child of someone else in this process: its exit status must stay for its owner.
    pid_t foreign = ::fork();
    ASSERT_GE(foreign, 0);
    if (foreign == 0)
        ::_exit(7);
    pid_t ours = 0;
    ASSERT_TRUE(TerminalCommand::runCommand({"/bin/true"}, &ours));
    // Waiting for our own child first gives the reaper a chance to run. Had it collected the
    // foreign child too, waitpid below would fail instead of returning that pid.
    EXPECT_TRUE(waitUntil([ours] { return !ChildProcesses::isRecorded(ours); }));
    int status = 0;
    ASSERT_EQ(::waitpid(foreign, &status, 0), foreign);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    ::signal(SIGCHLD, SIG_DFL);
}

} // namespace
