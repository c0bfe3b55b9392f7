// The allocator's thresholds are left as the user set them through the environment: its own
// variables or its tunables, each of which also stops the allocator raising the others.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/AllocatorThresholds.h"

TEST(AllocatorThresholds, SetByEnvironment)
{
    // A null name stands for an empty environment. The value does not matter for the allocator's
    // own variables: zero counts as set. A tunable has to match by its full name in any entry
    // between the colons, so neither a longer name nor one with a letter in front counts. Limits
    // on arenas or the thread cache do not count either.
    struct Case {
        const char* name;
        const char* value;
        bool set;
    } cases[] = {
        {nullptr, nullptr, false},
        {"MALLOC_MMAP_THRESHOLD_", "131072", true},
        {"MALLOC_TRIM_THRESHOLD_", "0", true},
        {"MALLOC_TOP_PAD_", "0", true},
        {"MALLOC_MMAP_MAX_", "0", true},
        {"MALLOC_ARENA_MAX", "1", false},
        {"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=4096", true},
        {"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.trim_threshold=0", true},
        {"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.top_pad=0", true},
        {"GLIBC_TUNABLES", "glibc.malloc.mmap_max=0", true},
        {"GLIBC_TUNABLES", "glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0", false},
        {"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold_rise=1", false},
        {"GLIBC_TUNABLES", "xglibc.malloc.mmap_threshold=1", false},
        {"GLIBC_TUNABLES", "", false},
    };
    for (const Case& c : cases) {
        // A new map for each case, so that nothing carries over and the real environment plays no
        // part.
        std::map<std::string, std::string> environment;
        if (c.name)
            environment[c.name] = c.value;
        // Answers as getenv does, with null for an unset name.
        auto lookup = [&](const char* name) -> const char* {
            auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(AllocatorThresholds::setByEnvironment(lookup), c.set)
            << (c.name ? c.name : "nothing") << "=" << (c.value ? c.value : "");
    }
}
