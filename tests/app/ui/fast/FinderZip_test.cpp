/*
 * Runs one request end to end with real programs and checks the archive that comes out. The window
 * and delegate live in this process and must be listening before the finder program is started;
 * the finder then runs on a second thread while this one keeps the event loop going to serve it.
 * Fake presenters take the place of the save panel and the alerts, so nothing waits for a user.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QWidget>
#include <future>
#include <sys/stat.h>

#include "AppState.h"
#include "ProgramRun.h"
#include "UiTestSupport.h"
#include "delegate/AppDelegate.h"
#include "fast/FastOptimizationService.h"
#include "jobs/Optimizer.h"
#include "link/IPCServerManager.h"
#include "main/MainWindow.h"
#include "settings/UserDefaults.h"

namespace {

// Two real pictures from the file manager's "optimise and zip", through slimdoc-finder, the link,
// the application delegate, the fast optimisation service and the engine service.
TEST(FinderZip, OptimiseAndZipPutsBothOptimisedFilesIntoTheChosenArchive)
{
    sldctest::uiApp();
    sldctest::resetAppState();
    sda::Optimizer::setServiceExecutable(SLDC_SERVICE_PATH);
    // The runtime folder is private to the test and has to be set before the delegate launches,
    // since the link's server comes up during the launch.
    sldctest::ScratchDir runtime, files, unpacked;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // Both pictures are saved at quality 98, which leaves plenty to gain, so the later demand for
    // smaller files is a fair one.
    const std::vector<std::string> pictures = {files.file("first.jpg"), files.file("second.jpg")};
    ASSERT_EQ(
        sldctest::runProgram({"/usr/bin/convert", "-size", "1200x900", "plasma:fractal", "-quality", "98", pictures[0]})
            .exitCode,
        0);
    ASSERT_EQ(sldctest::runProgram({"/usr/bin/convert", "-size", "1200x900", "gradient:red-blue", "-attenuate", "0.3",
                                    "+noise", "Gaussian", "-quality", "98", pictures[1]})
                  .exitCode,
              0);
    sldctest::FakePanelPresenter panels;
    panels.savePath = QString::fromStdString(files.file("results.zip"));
    sldctest::FakeAlertPresenter alerts;

    sda::MainWindow window(sda::UserDefaults::standard(), &sda::makeServiceOptimizationJob);
    sda::AppDelegate delegate(&window);
    delegate.applicationDidFinishLaunching({});
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return delegate.applicationDidLaunch(); }));
    ASSERT_TRUE(sda::IPCServerManager::sharedInstance().isListening());

    // runProgram() blocks until the finder exits, and the finder needs answers from this thread's
    // event loop. Called directly it would stall both sides; launch::async also rules out a
    // deferred start at get().
    auto finder = std::async(std::launch::async, [&] {
        return sldctest::runProgram({SLDC_FINDER_PATH, "run", "optimize-and-zip", "--", pictures[0], pictures[1]},
                                    {{"SLDC_APPLICATION", "/bin/false"}});
    });
    // The limit is raised to 120000 because the real engine does the work. The outcome is kept and
    // asserted after the finder has been joined.
    const bool zipped = sldctest::processEventsUntil([&] { return QFileInfo::exists(*panels.savePath); }, 120000);
    sda::IPCServerManager::sharedInstance().stopServer();
    EXPECT_EQ(finder.get().exitCode, 0);
    ASSERT_TRUE(zipped);
    EXPECT_EQ(panels.savedExtension, QStringLiteral("zip"));

    ASSERT_EQ(sldctest::runProgram({"/usr/bin/unzip", "-q", files.file("results.zip"), "-d", unpacked.path()}).exitCode,
              0);
    for (const std::string& picture : pictures) {
        // The archive holds bare file names, so "/tmp/x/first.jpg" is looked up as "first.jpg" in
        // the unpacked folder.
        const std::string name = picture.substr(picture.rfind('/') + 1);
        struct stat original, optimised;
        ASSERT_EQ(::stat(picture.c_str(), &original), 0);
        ASSERT_EQ(::stat(unpacked.file(name).c_str(), &optimised), 0) << name << " is missing from the archive";
        EXPECT_LT(optimised.st_size, original.st_size) << name;
        // A smaller file could still be a broken one, so djpeg decodes the picture in full and
        // throws the pixels away.
        EXPECT_EQ(sldctest::runProgram({"/usr/bin/djpeg", "-outfile", "/dev/null", unpacked.file(name)}).exitCode, 0);
    }
}

} // namespace
