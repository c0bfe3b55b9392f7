/*
 * Starts the real application as a child process while a server in this process plays the instance
 * already running. The runtime folder must be set before that server starts, so that both sides
 * meet in it.
 */
#include <gtest/gtest.h>

#include "AppState.h"
#include "LinkTestHost.h"
#include "ProgramRun.h"
#include "link/IPCServerManager.h"

namespace {

// A second start of the application while one runs: its files go to the first, and it ends.
TEST(SecondInstance, HandsItsFilesToTheRunningOneAndEnds)
{
    sldctest::ScratchDir runtime, files;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    sldctest::LinkTestHost host;
    sda::IPCServerManager first;
    first.setCommandHost(&host);
    first.startServer();
    ASSERT_TRUE(first.isListening());
    const std::string document = files.file("deck.pptx");
    sldctest::writeFile(document, "content");
    const auto before = std::chrono::steady_clock::now();
    const sldctest::ProgramResult second =
        sldctest::runProgram({SLDC_APPLICATION_PATH, document}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(second.exitCode, 0);
    // An instance that stayed open would not return in time, so the limit guards the "ends" half
    // of the test.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    ASSERT_EQ(host.drain(1), 1u);
    ASSERT_EQ(host.work.size(), 1u);
    EXPECT_EQ(host.work[0].what, "add");
    EXPECT_EQ(host.work[0].paths, QStringList(QString::fromStdString(document)));
    first.stopServer();
}

} // namespace
