// Runs a step in a child process and reports how far the child's peak resident size grew.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "Sanitizers.h"

namespace sldctest {

// AddressSanitizer keeps freed memory in quarantine and adds shadow memory, so a bound on the
// growth of a step carries this allowance there; it still tells a refused claim of gigabytes
// from an allocated one.
constexpr long kMeasuringAllowanceMB = kAddressSanitizer ? 400 : 0;

struct MeasuredOutcome {
    // What the step answered.
    bool answer = false;
    // -1 when the child did not report (it crashed or was killed).
    long peakGrowthMB = -1;
};

inline MeasuredOutcome runMeasured(const std::function<bool()>& step)
{
    int fds[2];
    if (pipe(fds) != 0)
        return MeasuredOutcome();
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        long result[2] = {step() ? 1 : 0, 0};
        getrusage(RUSAGE_SELF, &after);
        result[1] = (after.ru_maxrss - before.ru_maxrss) / 1024;
        ssize_t written = write(fds[1], result, sizeof result);
        _exit(written == ssize_t(sizeof result) ? 0 : 1);
    }
    close(fds[1]);
    long result[2] = {0, -1};
    ssize_t got = read(fds[0], result, sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    MeasuredOutcome outcome;
    if (got == ssize_t(sizeof result) && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        outcome.answer = result[0] == 1;
        outcome.peakGrowthMB = result[1];
    }
    return outcome;
}

} // namespace sldctest
