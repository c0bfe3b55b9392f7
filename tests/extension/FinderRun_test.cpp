/*
 * Drives the slimdoc-finder program as a separate process and checks what reaches the link server
 * and host that live in the test. A test writes a shell script as the application, launches the
 * program through run() on another thread, and then compares the exit code, the commands and work
 * the host recorded, and the files the script left behind. What separates the cases is when the
 * server starts: before the program, shortly after the script ran, too late, or not at all. The
 * script itself serves nothing.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>

#include "ExtensionFixture.h"
#include "LinkTestHost.h"
#include "link/IPCServerManager.h"
#include "settings/UserDefaults.h"

namespace {

// The extension's commands through slimdoc-finder, with this test as the application: its link
// server runs here, and a stand-in executable marks when the application was started.
class FinderRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        m_server.setCommandHost(&m_host);
    }
    void TearDown() override { m_server.stopServer(); }

    // An application that only notes its start and the launch flags it found.
    std::string fakeApplication()
    {
        // The script copies the flags first and creates the marker last, so once "started" exists
        // the copy is complete. A missing flags file makes cp fail quietly, and the script still
        // goes on to the marker. $XDG_DATA_HOME is left for the shell to expand when it runs,
        // while the m_dir paths are fixed here.
        const std::string path = m_dir.file("application");
        sldctest::writeFile(path, "#!/bin/sh\n"
                                  "cp \"$XDG_DATA_HOME/slimdoc-davodid/SDALaunchArgs.plist\" \"" +
                                      m_dir.file("flags-at-start") +
                                      "\" 2>/dev/null\n"
                                      ": > \"" +
                                      m_dir.file("started") + "\"\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::future<sldctest::ProgramResult> run(const std::string& command, const std::vector<std::string>& paths,
                                             const std::string& application,
                                             const std::string& finder = SLDC_FINDER_PATH)
    {
        // For add and one file /x/deck.pptx the list becomes: finder, run, add, --, /x/deck.pptx.
        std::vector<std::string> arguments = {finder, "run", command, "--"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        std::vector<std::pair<std::string, std::string>> settings = {{"SLDC_APPLICATION", application},
                                                                     {"SLDC_MOUNT_TABLE", m_folders.mountTable()}};
        // The async policy starts the program at once; a deferred run would begin only at get(),
        // and waitForFile() would time out. The lambda holds copies because this function may have
        // returned before they are used. The future waits for the program when it is destroyed, so
        // a failed ASSERT does not leave the program running past the test.
        return std::async(std::launch::async,
                          [arguments, settings] { return sldctest::runProgram(arguments, settings); });
    }
    bool waitForFile(const std::string& path, std::chrono::seconds within)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (sldctest::fileExists(path))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    QVariantMap flagsAtStart()
    {
        QFile file(QString::fromStdString(m_dir.file("flags-at-start")));
        // Without a copy the map is empty, and toBool() on an absent key gives false, so a case
        // that expects no flag accepts a missing file as well as a missing key.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return sda::PropertyList::decode(file.readAll()).toMap();
    }
    // The flags file lies in the data home and not in this fixture's own folders, so one left by
    // an earlier test would be taken for this test's. It may also be absent, and the result of
    // unlink is ignored.
    void clearFlags()
    {
        ::unlink((sldctest::ScratchHomeEnvironment::dataHome() + "/slimdoc-davodid/SDALaunchArgs.plist").c_str());
    }

    sldctest::ScratchDir m_runtime;
    sldctest::ScratchDir m_dir;
    sldctest::ServedFolders m_folders;
    // Declared before the server, which is given its address, so that it is destroyed after the
    // server.
    sldctest::LinkTestHost m_host;
    sda::IPCServerManager m_server;
};

TEST_F(FinderRunTest, WithTheApplicationUpTheCommandIsSentWithoutStartingIt)
{
    clearFlags();
    m_server.startServer();
    const std::string a = m_folders.document("a.pptx"), b = m_folders.document("b.pdf");
    auto finished = run("optimize-and-zip", {a, b}, fakeApplication());
    ASSERT_EQ(m_host.drain(1), 1u);
    const sldctest::ProgramResult result = finished.get();
    EXPECT_EQ(result.exitCode, 0);
    // The ASSERT on the size ends the test before an empty list could be indexed.
    ASSERT_EQ(m_host.performed.size(), 1u);
    EXPECT_EQ(m_host.performed[0].command, sda::ExtensionCommandOptimize);
    EXPECT_FALSE(m_host.performed[0].isExtension);
    ASSERT_EQ(m_host.work.size(), 1u);
    EXPECT_EQ(m_host.work[0].what, "zip");
    EXPECT_EQ(m_host.work[0].paths, QStringList({QString::fromStdString(a), QString::fromStdString(b)}));
    EXPECT_FALSE(sldctest::fileExists(m_dir.file("started")));
    // No flag was raised; the extension only clears the fast flag when it goes away.
    QFile file(
        QString::fromStdString(sldctest::ScratchHomeEnvironment::dataHome() + "/slimdoc-davodid/SDALaunchArgs.plist"));
    if (file.open(QIODevice::ReadOnly)) {
        const QVariantMap flags = sda::PropertyList::decode(file.readAll()).toMap();
        EXPECT_FALSE(flags.value("FastOptimizationEnabled").toBool());
        EXPECT_FALSE(flags.contains("ExtensionSuppressMainWindow"));
    }
}

struct DownCase {
    const char* name;
    const char* command;
    sda::ExtensionCommand expected;
    bool isExtension;
    // Compared with the host's work entry, which has short names of its own: optimize-and-email is
    // recorded as mail.
    const char* work;
    // Both flags are expected as the script found them when it ran, not as they stand after the
    // command.
    bool fastFlag;
    bool suppressFlag;
};

class FinderRunDownTest : public FinderRunTest, public ::testing::WithParamInterface<DownCase> { };

// The marker shows that the program launched the script while no server was running. The server
// starts only after that, so the command must be delivered to an application that was down when it
// was given.
TEST_P(FinderRunDownTest, TheApplicationIsStartedAndThenGetsTheCommand)
{
    clearFlags();
    const std::string file = m_folders.document("deck.pptx");
    auto finished = run(GetParam().command, {file}, fakeApplication());
    ASSERT_TRUE(waitForFile(m_dir.file("started"), std::chrono::seconds(10)));
    // The application comes up a little later than its start.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    m_server.startServer();
    ASSERT_EQ(m_host.drain(1), 1u);
    EXPECT_EQ(finished.get().exitCode, 0);
    ASSERT_EQ(m_host.performed.size(), 1u);
    EXPECT_EQ(m_host.performed[0].command, GetParam().expected);
    EXPECT_EQ(m_host.performed[0].isExtension, GetParam().isExtension);
    ASSERT_EQ(m_host.work.size(), 1u);
    EXPECT_EQ(m_host.work[0].what, GetParam().work);
    // Read from the script's copy, since the live file may have changed by now.
    const QVariantMap flags = flagsAtStart();
    EXPECT_EQ(flags.value("FastOptimizationEnabled").toBool(), GetParam().fastFlag);
    EXPECT_EQ(flags.value("ExtensionSuppressMainWindow").toBool(), GetParam().suppressFlag);
}

// Each case raises at most one flag: add none, optimize-and-email the fast one, view-details the
// suppressing one. The names use underscores because gtest allows no hyphens in them.
INSTANTIATE_TEST_SUITE_P(Commands, FinderRunDownTest,
                         ::testing::Values(DownCase{"add", "add", sda::ExtensionCommandAdd, false, "add", false, false},
                                           DownCase{"optimize_and_email", "optimize-and-email",
                                                    sda::ExtensionCommandOptimize, true, "mail", true, false},
                                           DownCase{"view_details", "view-details", sda::ExtensionCommandViewDetails,
                                                    true, "details", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started from a build tree, without the setting, the program finds the application built in the
// tree's app folder beside its own.
TEST_F(FinderRunTest, FromABuildTreeTheApplicationBuiltBesideIsStarted)
{
    clearFlags();
    const std::string tree = m_dir.file("build");
    // The steps are joined with &&, so a failure in any of them gives a nonzero status. cp keeps
    // the execute bit, which both copies need in order to run.
    ASSERT_EQ(sldctest::runCommand(
                  "mkdir -p " + sldctest::shellQuote(tree + "/extension") + " " + sldctest::shellQuote(tree + "/app") +
                  " && cp " + sldctest::shellQuote(SLDC_FINDER_PATH) + " " +
                  sldctest::shellQuote(tree + "/extension/slimdoc-finder") + " && cp " +
                  sldctest::shellQuote(fakeApplication()) + " " + sldctest::shellQuote(tree + "/app/slimdoc-davodid")),
              0);
    auto finished = run("add", {m_folders.document("deck.pptx")}, "", tree + "/extension/slimdoc-finder");
    ASSERT_TRUE(waitForFile(m_dir.file("started"), std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_server.startServer();
    ASSERT_EQ(m_host.drain(1), 1u);
    EXPECT_EQ(finished.get().exitCode, 0);
}

TEST_F(FinderRunTest, AnApplicationThatNeverAnswersLosesTheCommand)
{
    // Taken before the launch, so the measured time covers the whole run. No server is started
    // here, and the program has to give up by itself after 10 s or more but in less than 20 s.
    const auto before = std::chrono::steady_clock::now();
    auto finished = run("replace", {m_folders.document("deck.pptx")}, fakeApplication());
    const sldctest::ProgramResult result = finished.get();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(result.exitCode, 69);
    EXPECT_TRUE(sldctest::fileExists(m_dir.file("started")));
    EXPECT_GE(took, std::chrono::seconds(10));
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_TRUE(m_host.performed.empty());
}

TEST_F(FinderRunTest, AnApplicationThatComesUpTooLateDoesNotGetTheCommand)
{
    auto finished = run("optimize-and-zip", {m_folders.document("deck.pptx")}, fakeApplication());
    ASSERT_TRUE(waitForFile(m_dir.file("started"), std::chrono::seconds(10)));
    // Counted from the marker, this is half a second more than the 10 s lower bound in the test
    // above.
    std::this_thread::sleep_for(std::chrono::milliseconds(10500));
    m_server.startServer();
    EXPECT_EQ(finished.get().exitCode, 69);
    // The program has already exited here; the 300 ms still give a command sent late the time to
    // show up.
    EXPECT_EQ(m_host.drain(0, std::chrono::milliseconds(300)), 0u);
}

} // namespace
