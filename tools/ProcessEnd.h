// How a command-line tool ends once its report is written and its files are settled.
#pragma once

class ProcessEnd {
public:
    // True where the process must end the ordinary way, through the libraries' teardown and
    // the static destructors: a leak checker looks at what is left at exit, or a coverage
    // runtime writes its counts then.
    static bool teardownWanted();

    // Flushes the standard streams and ends the process with code at once. What the exit
    // handlers would do (free the libraries' tables, unload them) leaves nothing behind that
    // anyone sees, and the kernel takes the memory back as a whole.
    [[noreturn]] static void now(int code);
};
