/*
 * Checks that a scope object makes a progress object the current one for its thread and that its
 * destructor brings the former one back. The cancellation query follows whichever scope is
 * innermost.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TestSettings.h"
#include "base/RunCancellation.h"

using sldctest::RecordingProgress;

TEST(RunCancellation, ScopesNestAndBelongToTheirThread)
{
    EXPECT_EQ(RunCancellation::current(), nullptr);
    EXPECT_FALSE(RunCancellation::requested());
    RecordingProgress outer, inner;
    inner.cancelled = true;
    {
        RunCancellation::Scope run(&outer);
        EXPECT_EQ(RunCancellation::current(), &outer);
        EXPECT_FALSE(RunCancellation::requested());
        {
            RunCancellation::Scope nested(&inner);
            EXPECT_TRUE(RunCancellation::requested());
            // Another thread works for no run until it takes one along.
            bool elsewhere = true;
            // The join comes before the check, so the captured local is written by then and still
            // exists.
            std::thread([&elsewhere] { elsewhere = RunCancellation::current() != nullptr; }).join();
            EXPECT_FALSE(elsewhere);
            {
                // A null scope hides the cancelled run around it, and that run is visible again
                // once the scope ends.
                RunCancellation::Scope none(nullptr);
                EXPECT_FALSE(RunCancellation::requested());
            }
            EXPECT_TRUE(RunCancellation::requested());
        }
        EXPECT_EQ(RunCancellation::current(), &outer);
        // The flag is set after the scope was opened, so the query has to look at the progress
        // object each time.
        outer.cancelled = true;
        EXPECT_TRUE(RunCancellation::requested());
    }
    EXPECT_EQ(RunCancellation::current(), nullptr);
}
