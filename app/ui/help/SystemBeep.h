// The system sound for a refused key stroke, behind a count tests can read.
#pragma once

namespace sda {

class SystemBeep {
public:
    static void beep();
    static int count(); // beeps so far in this process
};

} // namespace sda
