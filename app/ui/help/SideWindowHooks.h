// Connects the main window's hooks to the side windows: details, profile editor, manage
// profiles, file preferences, help pages and the update check (the About window is the
// application delegate's).
#pragma once

#include <string>

namespace sda {

// The analysis requests go to the given engine service executable.
void installSideWindowHooks(const std::string& serviceExecutable);

} // namespace sda
