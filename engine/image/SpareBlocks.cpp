/*
 * Recycles large malloc blocks between threads while at least one Run lives. A freed block enters
 * through keep and leaves through take, which hands ownership to the caller. One mutex guards the
 * list and its byte total, which must change together. The last Run to end empties the list.
 */
#include "image/SpareBlocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

struct Kept {
    std::mutex lock;
    // Oldest first: the block and the bytes it holds.
    std::vector<std::pair<void*, size_t>> blocks;
    size_t bytes = 0;
    // Changed under the lock; read without it so that allocations outside a run take no lock.
    std::atomic<unsigned> runs{0};
};

Kept& kept()
{
    static Kept instance;
    return instance;
}

void freeAll(std::vector<std::pair<void*, size_t>>& blocks)
{
    for (const auto& block : blocks)
        std::free(block.first);
    blocks.clear();
}

} // namespace

void* SpareBlocks::take(size_t bytes, size_t alignment)
{
    if (bytes < kSmallestBytes || bytes > kMostBytes)
        return nullptr;
    Kept& k = kept();
    // Nothing is kept between runs.
    if (k.runs.load(std::memory_order_relaxed) == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(k.lock);
    size_t best = k.blocks.size();
    for (size_t i = 0; i < k.blocks.size(); ++i) {
        size_t size = k.blocks[i].second;
        bool aligned = reinterpret_cast<uintptr_t>(k.blocks[i].first) % alignment == 0;
        // The smallest aligned block that fits wins, unless over half would be wasted: a 10 MiB
        // request accepts 20 MiB but not 24, as 12 exceeds 10.
        if (aligned && size >= bytes && size / 2 <= bytes && (best == k.blocks.size() || size < k.blocks[best].second))
            best = i;
    }
    if (best == k.blocks.size())
        return nullptr;
    void* block = k.blocks[best].first;
    k.bytes -= k.blocks[best].second;
    k.blocks.erase(k.blocks.begin() + std::ptrdiff_t(best));
    return block;
}

bool SpareBlocks::keep(void* block)
{
#if defined(__GLIBC__)
    if (!block || kept().runs.load(std::memory_order_relaxed) == 0)
        return false;
    size_t size = malloc_usable_size(block);
    if (size < kSmallestBytes || size > kMostBytes)
        return false;
    std::vector<std::pair<void*, size_t>> room;
    Kept& k = kept();
    {
        std::lock_guard<std::mutex> guard(k.lock);
        // Asked again under the lock: the last run may have ended since the first check, and a
        // block added now would have no run to free it.
        if (k.runs == 0)
            return false;
        size_t oldest = 0;
        // Ends at the latest with an empty list, since size alone fits. With 20 and 8 MiB kept, a
        // new 10 makes 38, so the 20 goes and 18 remain.
        while (k.bytes + size > kMostBytes) {
            k.bytes -= k.blocks[oldest].second;
            room.push_back(k.blocks[oldest++]);
        }
        k.blocks.erase(k.blocks.begin(), k.blocks.begin() + std::ptrdiff_t(oldest));
        k.blocks.emplace_back(block, size);
        k.bytes += size;
    }
    // Freed after the lock is released, so other threads don't wait while memory is unmapped.
    freeAll(room);
    return true;
#else
    (void)block;
    return false;
#endif
}

size_t SpareBlocks::keptBytes()
{
    Kept& k = kept();
    std::lock_guard<std::mutex> guard(k.lock);
    return k.bytes;
}

SpareBlocks::Run::Run()
{
    Kept& k = kept();
    std::lock_guard<std::mutex> guard(k.lock);
    ++k.runs;
}

SpareBlocks::Run::~Run()
{
    std::vector<std::pair<void*, size_t>> blocks;
    Kept& k = kept();
    {
        std::lock_guard<std::mutex> guard(k.lock);
        if (--k.runs > 0)
            return;
        blocks.swap(k.blocks);
        k.bytes = 0;
    }
    freeAll(blocks);
}
