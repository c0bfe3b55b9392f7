// What starting the engine sets up for the libraries it owns: the storage layer's log.
#include <glib.h>
#include <gtest/gtest.h>

#include "TraceCapture.h"
#include "sldcengine/Application.h"

// Every file is first tried as a compound file; that most are not is no news. Other storage
// warnings stay visible as trace lines, away from standard output.
TEST(EngineStart, StorageWarningsBecomeTracesExceptTheNotACompoundFileAnswer)
{
    // Started and left up: stopping would shut libgsf down for the rest of this process.
    sldcengine::Initialize();
    sldctest::TraceCapture traces;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    g_log(nullptr, G_LOG_LEVEL_WARNING, "'%s' error: %s", "/tmp/picture.jpg", "No OLE2 signature");
    g_log("libgsf:msole", G_LOG_LEVEL_WARNING, "%s", "No OLE2 signature");
    g_log(nullptr, G_LOG_LEVEL_WARNING, "'%s' error: %s", "/tmp/broken.ppt", "Unknown sector size");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(traces.captured(), std::vector<std::string>{"'/tmp/broken.ppt' error: Unknown sector size"});
}
