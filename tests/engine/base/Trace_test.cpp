// The engine's one trace sink: formatting, one line break per line, redirection and silence.
#include <gtest/gtest.h>

#include <string>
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
    Trace::Sink before = Trace::setSink(nullptr);
    Trace::line("dropped");
    Trace::setSink(before);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "standard output belongs to the host";
    EXPECT_EQ(errors, "first\nsecond without a break\nthird\n");
    EXPECT_EQ(before, &Trace::toStandardError);
}
