// Keeps the allocator from holding on to the large blocks that threads working side by side
// free, so that the memory of a run follows the work in flight.
#pragma once

#include <cstddef>
#include <functional>

class AllocatorThresholds {
public:
    // The C library's allocator starts out giving each block of this size or more its own
    // mapping, returned to the system when the block is freed, and handing back the free
    // top of a heap larger than this. Each large block freed raises both (up to 32 and 64
    // MiB), and every thread allocates from a heap of its own: freed pictures then stay
    // with the heaps of all the threads at once. These are kept as it started.
    static constexpr size_t kMappedBytes = size_t(128) << 10;
    static constexpr size_t kTrimBytes = size_t(128) << 10;

    // Fixes the thresholds at the values above for the rest of the process, the first time
    // it is called, unless the environment sets the allocator's thresholds itself (the
    // user's choice then stands). Called before work is spread over threads.
    static void keepForThreads();

    // Whether the environment, read through lookup, sets one of the thresholds that the
    // allocator would otherwise raise: its variables or its tunables.
    static bool setByEnvironment(const std::function<const char*(const char*)>& lookup);
};
