// Large picture buffers freed during a run of pictures side by side are handed to the next
// requests of about their size, within one bound for everything kept, and freed when the
// run ends; outside a run, and for small blocks, the allocator has them back at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "image/PixelPrimitives.h"
#include "image/SpareBlocks.h"

namespace {

const size_t kMiB = size_t(1) << 20;

} // namespace

TEST(SpareBlocks, AFreedBlockGoesToTheNextRequestOfAboutItsSize)
{
    SpareBlocks::Run run;
    void* block = sdMalloc(kMiB);
    ASSERT_NE(block, nullptr);
    sdFree(block);
    // At least, not exactly: the block the allocator returned may be larger than the request.
    EXPECT_GE(SpareBlocks::keptBytes(), kMiB);
    // Less than half of it would leave most of it unused.
    void* small = sdMalloc(kMiB / 2 - 4096);
    // The request is for 520,192 bytes, just under half of the kept block.
    EXPECT_NE(small, block);
    sdFree(small);
    void* again = sdMalloc(kMiB - 100);
    EXPECT_EQ(again, block);
    EXPECT_EQ(SpareBlocks::take(kMiB - 100, 32), nullptr) << "a block is handed out once";
    sdFree(again);
}

TEST(SpareBlocks, OnlyLargeBlocksAreKeptAndOnlyDuringARun)
{
    struct Case {
        const char* what;
        bool inRun;
        size_t bytes;
        bool kept;
    } cases[] = {
        {"large, in a run", true, kMiB, true},
        {"large, no run", false, kMiB, false},
        {"small", true, SpareBlocks::kSmallestBytes / 2, false},
        {"larger than all that is kept", true, SpareBlocks::kMostBytes + kMiB, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SpareBlocks::Run> run(c.inRun ? new SpareBlocks::Run : nullptr);
        void* block = sdMalloc(c.bytes);
        ASSERT_NE(block, nullptr) << c.what;
        // Called directly, since sdFree does not tell what became of the block. True means the
        // block now belongs to the store; on false the caller still owns it and must free it.
        bool kept = SpareBlocks::keep(block);
        EXPECT_EQ(kept, c.kept) << c.what;
        if (!kept)
            sdFree(block);
        run.reset();
        EXPECT_EQ(SpareBlocks::keptBytes(), 0u) << c.what << ": a run's blocks are freed when it ends";
    }
}

TEST(SpareBlocks, WhatIsKeptStaysWithinTheBoundTheOldestGoingFirst)
{
    SpareBlocks::Run run;
    // Four such blocks stay 4 MiB under the bound, so the fifth and the sixth each have to push
    // out an older one.
    const size_t bytes = SpareBlocks::kMostBytes / 4 - kMiB;
    std::vector<void*> blocks;
    // All six are allocated before the first is freed; otherwise a freed block would be handed out
    // again and the addresses would not be distinct.
    for (int i = 0; i < 6; ++i) {
        blocks.push_back(sdMalloc(bytes));
        ASSERT_NE(blocks.back(), nullptr);
    }
    for (void* block : blocks) {
        sdFree(block);
        EXPECT_LE(SpareBlocks::keptBytes(), SpareBlocks::kMostBytes);
    }
    std::set<void*> handed;
    while (void* block = SpareBlocks::take(bytes, 32))
        handed.insert(block);
    // The first two freed are gone and the last four remain. Sets are compared because the order
    // of handing out does not matter here.
    EXPECT_EQ(handed, std::set<void*>(blocks.begin() + 2, blocks.end()));
    for (void* block : handed)
        sdFree(block);
}

TEST(SpareBlocks, BlocksAreKeptUntilTheLastRunEnds)
{
    std::unique_ptr<SpareBlocks::Run> first(new SpareBlocks::Run);
    {
        SpareBlocks::Run second;
        // Freed while both runs are open, so it must outlast the inner one.
        sdFree(sdMalloc(kMiB));
    }
    EXPECT_GE(SpareBlocks::keptBytes(), kMiB);
    first.reset();
    EXPECT_EQ(SpareBlocks::keptBytes(), 0u);
}

TEST(SpareBlocks, ABlockGoesOnlyToARequestItIsAlignedFor)
{
    SpareBlocks::Run run;
    // Plain malloc promises less than 32-byte alignment, so whether this address meets it varies,
    // and the stricter request is tested only when it does not.
    void* block = std::malloc(kMiB);
    ASSERT_NE(block, nullptr);
    bool misaligned = reinterpret_cast<uintptr_t>(block) % 32 != 0;
    ASSERT_TRUE(SpareBlocks::keep(block));
    if (misaligned) {
        EXPECT_EQ(SpareBlocks::take(kMiB, 32), nullptr);
    }
    // The block satisfies this weaker alignment in either case. Taking it back also returns
    // ownership, so it is freed here and not by the run.
    EXPECT_EQ(SpareBlocks::take(kMiB, alignof(double)), block);
    std::free(block);
}
