// Large picture buffers freed while pictures are optimised side by side, kept for the next
// pictures of the run. With the allocator's thresholds kept (AllocatorThresholds), each
// large block is a mapping of its own; mapping, faulting in and unmapping fresh memory on
// many threads at once would otherwise cost more than the work on the pixels.
#pragma once

#include <cstddef>

#include "base/AllocatorThresholds.h"

class SpareBlocks {
public:
    // Smaller blocks come from the allocator's heaps and are not kept.
    static constexpr size_t kSmallestBytes = AllocatorThresholds::kMappedBytes;
    // All that is kept at once, whatever the number of threads.
    static constexpr size_t kMostBytes = size_t(32) << 20;

    // A kept block that holds at least bytes and at most twice as many, at an address that
    // is a multiple of alignment, or null.
    static void* take(size_t bytes, size_t alignment);
    // Keeps a block of the C library's allocator while a run is on, making room by freeing
    // those kept longest; false, and the caller frees it, when no run is on, when the
    // allocator cannot tell its size, or when it is smaller than kSmallestBytes or larger
    // than kMostBytes.
    static bool keep(void* block);
    // The bytes kept now.
    static size_t keptBytes();

    // While one lives, blocks are kept; when the last one ends, those kept are freed.
    class Run {
    public:
        Run();
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
    };
};
