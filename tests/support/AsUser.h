// Runs a check as an unprivileged user, so permission tests mean something when the suite
// runs as root (root passes every access test).
#pragma once

#include <functional>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sldctest {

// The check's result (0 to 255) as the user "nobody" when running as root, else as we are;
// -1 when the child could not run it.
inline int runUnprivileged(const std::function<int()>& check)
{
    if (::geteuid() != 0)
        return check();
    struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return -1;
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(255);
        ::_exit(check() & 0xff);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace sldctest
