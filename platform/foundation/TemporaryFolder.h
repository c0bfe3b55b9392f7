// The process's private temporary folder ("SlimdocDE-" plus unique characters under TMPDIR,
// mode 0700). The process holds a lock on it for as long as it keeps it, so a later start can
// tell the folder of a killed run from one still in use and remove only the former.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace sldcfoundation {

class TemporaryFolder {
public:
    // The folder, made on first use, and made anew after remove() or when it stopped being
    // private to this user. Nothing when it cannot be made.
    static std::optional<std::string> path();
    // Removes the folder with everything in it and lets go of its lock; nothing when there is none.
    static void remove();
    // Removes what killed runs of this user left directly under TMPDIR: "SlimdocDE-" folders
    // whose lock nobody holds, and "sldc-" files (the engine's) last changed before
    // `olderThan`. Entries of other users and of other names are never touched. Answers how
    // many entries went.
    static size_t removeLeftovers(std::time_t olderThan);
    // When the oldest process of this user still running started: a file older than that
    // belongs to no running process.
    static std::time_t oldestProcessStart();
};

} // namespace sldcfoundation
