/*
 * Pins two of glibc's malloc thresholds once per process; with another C library it does nothing.
 * keepForThreads asks setByEnvironment first and leaves everything alone if the user has set a
 * threshold there.
 */
#include "base/AllocatorThresholds.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Each of these, once set, also stops the allocator raising the others.
const char* const kVariables[] = {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_",
                                  "MALLOC_MMAP_MAX_"};
const char* const kTunables[] = {"glibc.malloc.mmap_threshold", "glibc.malloc.trim_threshold", "glibc.malloc.top_pad",
                                 "glibc.malloc.mmap_max"};

} // namespace

bool AllocatorThresholds::setByEnvironment(const std::function<const char*(const char*)>& lookup)
{
    for (const char* name : kVariables)
        if (lookup(name))
            return true;
    if (const char* tunables = lookup("GLIBC_TUNABLES"))
        for (const char* name : kTunables)
            for (const char* at = std::strstr(tunables, name); at; at = std::strstr(at + 1, name)) {
                // A whole name: at the start or after a separator, followed by its value.
                bool starts = at == tunables || at[-1] == ':';
                // The match already covers the whole name, so this index is at worst the
                // terminating zero. The '=' keeps a longer name that merely begins like this one
                // from counting.
                if (starts && at[std::strlen(name)] == '=')
                    return true;
            }
    return false;
}

void AllocatorThresholds::keepForThreads()
{
#if defined(__GLIBC__)
    // Concurrent calls wait for the first one to finish, and later calls change nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        if (setByEnvironment([](const char* name) { return std::getenv(name); }))
            return;
        mallopt(M_MMAP_THRESHOLD, int(kMappedBytes));
        mallopt(M_TRIM_THRESHOLD, int(kTrimBytes));
    });
#endif
}
