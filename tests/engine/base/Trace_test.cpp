// The engine's one trace sink: formatting, one line break per line, redirection and silence.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TraceCapture.h"
#include "sldcengine/Trace.h"

using sldcengine::Trace;

TEST(Trace, FormatsEachLineAndLeavesTheLineBreakToTheSink)
{
    sldctest::TraceCapture traces;
    Trace::line("Application: Start optimization");
    Trace::line("Application: Tagging\n");
    Trace::line("RasterImage: Copied image to '%s' bytes: %lu", "/tmp/x", 42ul);
    Trace::line("%s", std::string(3000, 'x').c_str());
    // Every trailing break is removed, not just one, so a sink that adds its own break never
    // produces blank lines from such calls.
    Trace::line("two breaks\n\n");
    ASSERT_EQ(traces.captured().size(), 5u);
    EXPECT_EQ(traces.captured()[0], "Application: Start optimization");
    EXPECT_EQ(traces.captured()[1], "Application: Tagging");
    EXPECT_EQ(traces.captured()[2], "RasterImage: Copied image to '/tmp/x' bytes: 42");
    EXPECT_EQ(traces.captured()[3], std::string(3000, 'x')) << "long lines are not cut";
    EXPECT_EQ(traces.captured()[4], "two breaks");
}

TEST(Trace, GoesToStandardErrorLineByLineUntilDropped)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Trace::line("first");
    Trace::line("second without a break");
    Trace::line("third\n");
    // A null sink discards lines. The previous sink comes back as the result and has to be set
    // again, or later tests in this process would trace into nothing.
    Trace::Sink before = Trace::setSink(nullptr);
    Trace::line("dropped");
    Trace::setSink(before);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "standard output belongs to the host";
    EXPECT_EQ(errors, "first\nsecond without a break\nthird\n");
    // This holds only if earlier tests have put the default sink back.
    EXPECT_EQ(before, &Trace::toStandardError);
}

TEST(Trace, CaptureKeepsTheLinesOfItsThreadUntilReplayed)
{
    sldctest::TraceCapture traces;
    std::vector<std::string> kept;
    std::thread helper([&] {
        Trace::Capture capture;
        Trace::line("picture %d", 1);
        {
            // Captures nest: "inner" goes to the innermost one alone, and when that ends the outer
            // one collects again, which is why "picture 2" joins "picture 1".
            Trace::Capture inner;
            Trace::line("inner");
            EXPECT_EQ(inner.take(), std::vector<std::string>{"inner"});
        }
        Trace::line("picture %d\n", 2);
        kept = capture.take();
        EXPECT_TRUE(capture.take().empty()) << "taking leaves none";
    });
    // The join has to come before kept is read, because the helper thread writes it.
    helper.join();
    Trace::line("caller");
    EXPECT_EQ(traces.captured(), std::vector<std::string>{"caller"}) << "kept lines wait for their replay";
    EXPECT_EQ(kept, (std::vector<std::string>{"picture 1", "picture 2"}));
    // Replayed lines arrive at the time of the replay, so they follow "caller" although they were
    // traced before it.
    Trace::replay(kept);
    EXPECT_EQ(traces.captured(), (std::vector<std::string>{"caller", "picture 1", "picture 2"}));

    {
        Trace::Capture outer;
        // Replay takes the same route as a fresh line, so a capture active on this thread receives
        // it instead of the sink.
        Trace::replay({"replayed into a capture"});
        EXPECT_EQ(outer.take(), std::vector<std::string>{"replayed into a capture"});
    }
    Trace::line("after");
    EXPECT_EQ(traces.captured().back(), "after") << "the sink is back once the capture ends";
}
