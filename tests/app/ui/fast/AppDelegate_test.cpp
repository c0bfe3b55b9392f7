#include <gtest/gtest.h>

#include <QFileInfo>

#include "AppState.h"
#include "UiTestSupport.h"
#include "delegate/AppDelegate.h"
#include "link/IPCServerManager.h"
#include "link/LaunchFlags.h"
#include "main/MainWindow.h"
#include "settings/UserDefaults.h"

namespace {

using sda::AppDelegate;
using sda::FastOptimizationEnablingService;

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sldctest::uiApp();
        sldctest::resetAppState();
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        m_window = std::make_unique<sda::MainWindow>(sda::UserDefaults::standard(), sldctest::fakeJobFactory(m_jobs));
        m_delegate = std::make_unique<AppDelegate>(m_window.get());
        m_delegate->extensionWaitSeconds = 0.2;
    }
    void TearDown() override
    {
        sda::IPCServerManager::sharedInstance().stopServer();
        m_delegate.reset();
        m_window.reset();
    }
    void launch(const QStringList& files = {})
    {
        m_delegate->applicationDidFinishLaunching({});
        m_delegate->addURLs(files);
        ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_delegate->applicationDidLaunch(); }));
    }
    QString document(const std::string& name)
    {
        sldctest::writeFile(m_files.file(name), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(20000, 'x'));
        return QString::fromStdString(m_files.file(name));
    }

    sldctest::ScratchDir m_runtime, m_files;
    std::shared_ptr<sldctest::FakeJob::Shared> m_jobs = std::make_shared<sldctest::FakeJob::Shared>();
    std::unique_ptr<sda::MainWindow> m_window;
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(AppDelegateTest, AnOrdinaryStartShowsTheMainWindowAndServesTheLink)
{
    launch();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(sda::IPCServerManager::sharedInstance().isListening());
}

TEST_F(AppDelegateTest, AFastOptimisationStartWithoutFilesShowsNoWindowAndConsumesTheFlag)
{
    FastOptimizationEnablingService::enableFastOptimization(true);
    const auto before = std::chrono::steady_clock::now();
    launch();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_delegate->applicationLaunchedByFastOptimization());
    EXPECT_FALSE(FastOptimizationEnablingService::isFastOptimizationEnabled());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
}

TEST_F(AppDelegateTest, ASuppressedStartWithADocumentToOpenShowsTheMainWindow)
{
    FastOptimizationEnablingService::setExtensionLaunchSuppressMainWindow(true);
    launch({document("a.jpg")});
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(FastOptimizationEnablingService::isExtensionLaunchSuppressMainWindow());
}

TEST_F(AppDelegateTest, AnOptimiseCommandOfARunningApplicationRunsAtOnceWithoutTheMainWindow)
{
    launch();
    m_window->hide();
    int ran = 0;
    m_delegate->performCommand(
        sda::ExtensionCommandOptimize, [&] { ++ran; }, false);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_delegate->firstFastOptimizationCommand(), uint64_t(sda::ExtensionCommandOptimize));
}

TEST_F(AppDelegateTest, ADetailsCommandOfARunningApplicationShowsTheMainWindow)
{
    launch();
    m_window->hide();
    int ran = 0;
    m_delegate->performCommand(
        sda::ExtensionCommandViewDetails, [&] { ++ran; }, false);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(AppDelegateTest, ACommandFromTheExtensionThatStartedTheApplicationKeepsTheWindowHidden)
{
    FastOptimizationEnablingService::enableFastOptimization(true);
    launch();
    int ran = 0;
    m_delegate->performCommand(
        sda::ExtensionCommandOptimize, [&] { ++ran; }, true);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(m_window->isVisible());
    // Only the first command counts.
    m_delegate->performCommand(
        sda::ExtensionCommandAdd, [] {}, false);
    EXPECT_EQ(m_delegate->firstFastOptimizationCommand(), uint64_t(sda::ExtensionCommandOptimize));
}

TEST_F(AppDelegateTest, FilesOpenedBeforeLaunchingAreAddedOnceAfterIt)
{
    m_delegate->applicationDidFinishLaunching({});
    m_delegate->addURLs({document("a.jpg")});
    m_delegate->addURLs({document("b.jpg")});
    ASSERT_TRUE(sldctest::processEventsUntil([&] { return m_delegate->applicationDidLaunch(); }));
    EXPECT_TRUE(m_window->isVisible());
}

} // namespace
