/*
 * Counts each beep in an atomic, then plays it through Qt.
 */
#include "ui/help/SystemBeep.h"

#include <QApplication>
#include <atomic>

namespace sda {

namespace {
std::atomic<int> g_beeps{0};
}

void SystemBeep::beep()
{
    ++g_beeps;
    QApplication::beep();
}

int SystemBeep::count()
{
    return g_beeps;
}

} // namespace sda
