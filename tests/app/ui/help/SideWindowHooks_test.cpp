/*
 * Opens the side windows through the hooks that the main window uses and operates them as a user
 * would. Most hooks return nothing, so a test finds the window by its type among the visible ones
 * and gets the outcome through a callback. The fixture installs the hooks, supplies the parent
 * window and records alerts.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "AppState.h"
#include "main/WindowHooks.h"
#include "settings/ProfilesService.h"
#include "settings/ProfilesStorage.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/details/AnalysisFixtures.h"
#include "ui/details/ViewDetailsWindow.h"
#include "ui/details/ViewDetailsWindowController.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/SideWindowHooks.h"
#include "ui/profiles/FilePreferencesWindowController.h"
#include "ui/profiles/ManageProfilesWindowController.h"

using namespace sda;
using namespace sldctest;

namespace {

class SideWindowHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppState();
        installSideWindowHooks(SLDC_SERVICE_PATH);
        parent.resize(800, 600);
        parent.show();
    }
    // The analyser connection is static and would otherwise outlast the test.
    void TearDown() override { FileAnalyzerBridge::setConnection(nullptr); }
    QWidget parent;
    RecordingAlertPresenter alerts;
};

// Hidden windows are passed over, because one that was closed may still be in the list. Null means
// that no visible window has this type.
template <typename T>
T* topLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible())
            return found;
    return nullptr;
}

} // namespace

TEST_F(SideWindowHooksTest, DetailsWindowOfAPresentationThroughTheService)
{
    ScratchDir dir;
    const std::string path = dir.file("deck.pptx");
    writePresentationFixture(path);
    // QPointer turns null if the window is deleted, so the checks cannot touch a dead object.
    QPointer<QWidget> window = WindowHooks::shared().createDetailsWindow(QString::fromStdString(path), &parent);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(alerts.alerts.empty());
    // Without a path there is no window but one alert; the count was zero before, so it comes from
    // this call.
    EXPECT_EQ(WindowHooks::shared().createDetailsWindow(std::nullopt, &parent), nullptr);
    EXPECT_EQ(alerts.alerts.size(), 1u);
    window->close();
}

TEST_F(SideWindowHooksTest, NewProfileFromTheMainWindowLandsOnDisk)
{
    std::optional<QString> saved;
    WindowHooks::shared().showProfileEditor(nullptr, &parent, [&](std::optional<QString> name) { saved = name; });
    auto* editor = topLevel<OptimizationProfileEditor>();
    // The editor may be shown inside the parent and not as a window of its own, so the parent's
    // children are searched too.
    if (!editor)
        editor = parent.findChild<OptimizationProfileEditor*>();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->nameTextField(), "From main");
    editor->okButton()->click();
    EXPECT_EQ(saved, QString("From main"));
    EXPECT_TRUE(
        fileExists(ProfilesService::sharedInstance().storage().pathToStorage() + "/From main." + kProfileExtension));
}

TEST_F(SideWindowHooksTest, ManageProfilesRunsUntilClosed)
{
    bool sawWindow = false;
    // runManageProfiles() blocks until the window closes, so the closing click has to be queued
    // beforehand and runs in its event loop.
    QTimer::singleShot(0, [&] {
        auto* manage = topLevel<ManageProfilesWindowController>();
        sawWindow = manage != nullptr;
        if (manage)
            manage->button("closeButton")->click();
    });
    WindowHooks::shared().runManageProfiles(&parent);
    EXPECT_TRUE(sawWindow);
}

TEST_F(SideWindowHooksTest, PreferencesHandBackTheEditedCopyOnlyOnOk)
{
    std::vector<std::optional<SettingsModel>> results;
    const SettingsModel settings = SettingsModel::defaultSettings();
    auto done = [&](std::optional<SettingsModel> edited) { results.push_back(edited); };
    WindowHooks::shared().showFilePreferences(&parent, settings, done);
    auto* preferences = topLevel<FilePreferencesWindowController>();
    ASSERT_TRUE(preferences);
    preferences->warnReplacingCheckbox()->click();
    preferences->cancelButtonClicked();
    WindowHooks::shared().showFilePreferences(&parent, settings, done);
    // The second call shows the same controller again, so the pointer found earlier is still the
    // right one.
    preferences->warnReplacingCheckbox()->click();
    preferences->okButtonClicked();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);
    ASSERT_TRUE(results[1]);
    // One click gives the opposite of the original setting. Had the cancelled click survived, the
    // two would cancel out and the original value would come back.
    EXPECT_EQ(results[1]->isWarnReplacingOriginalFileSuppressed, !settings.isWarnReplacingOriginalFileSuppressed);
    EXPECT_FALSE(preferences->isVisible());
}

TEST_F(SideWindowHooksTest, HelpPagesGetTheirSlash)
{
    RecordingLinkOpener links;
    WindowHooks::shared().showHelpLink("help");
    WindowHooks::shared().showHelpLink("/guide");
    WindowHooks::shared().showLink("http://plain.example/");
    // Three links are requested but two opened: the plain http address is dropped. Of the others,
    // "help" gains a slash and "/guide" does not get a second one.
    ASSERT_EQ(links.opened.size(), 2u);
    EXPECT_EQ(links.opened[0].toString(), HelpLinks::helpSiteBaseURL() + "/help");
    EXPECT_EQ(links.opened[1].toString(), HelpLinks::helpSiteBaseURL() + "/guide");
}
