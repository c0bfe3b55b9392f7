/*
 * Opens each side window on the test data, shows it, grabs it into a PNG file and reads the file
 * back to check its size. The details window goes the whole way from a generated presentation
 * through the analysis service to the controller, while the other windows are built directly.
 * Application state is reset before each test.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <cstdlib>

#include "AnalysisFixtures.h"
#include "AppState.h"
#include "settings/ProfilesService.h"
#include "settings/SettingsModel.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/about/AboutWindowController.h"
#include "ui/about/ApplicationTitleProvider.h"
#include "ui/details/ViewDetailsWindow.h"
#include "ui/details/ViewDetailsWindowController.h"
#include "ui/profiles/FilePreferencesWindowController.h"
#include "ui/profiles/ManageProfilesWindowController.h"
#include "ui/profiles/OptimizationProfileEditor.h"

using namespace sda;
using namespace sldctest;

namespace {

// Pictures of the side windows as a person sees them, beside the desktop test's (or into
// SLDC_SCREENSHOTS when it names a folder), checked that they hold a picture.
class SideWindowScreenshots : public ::testing::Test {
protected:
    void SetUp() override { resetAppState(); }
    // A non-empty environment variable wins over the compiled-in folder, and the scratch folder is
    // the fallback when neither is set.
    std::string folder() const
    {
        const char* given = std::getenv("SLDC_SCREENSHOTS");
        if (given && *given)
            return given;
#ifdef SLDC_SCREENSHOT_DIR
        return SLDC_SCREENSHOT_DIR;
#else
        return scratch.path();
#endif
    }
    // A failed save leaves this helper but not the calling test, so the windows after it are still
    // tried.
    void shoot(QWidget* window, const char* name)
    {
        window->show();
        QCoreApplication::processEvents();
        const std::string path = folder() + "/" + name + ".png";
        ASSERT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
        // Reading the file back checks what was written to disk, not the pixmap in memory.
        const QImage image(QString::fromStdString(path));
        EXPECT_GE(image.width(), 300) << name;
        EXPECT_GE(image.height(), 200) << name;
    }
    ScratchDir scratch;
};

} // namespace

TEST_F(SideWindowScreenshots, DetailsWindowOfARealAnalysis)
{
    const std::string path = scratch.file("deck.pptx");
    writePresentationFixture(path);
    FileAnalyzerBridge::setConnection(std::make_shared<ServiceAnalysisConnection>(SLDC_SERVICE_PATH));
    RecordingAlertPresenter alerts;
    ViewDetailsWindowController* controller =
        ViewDetailsWindowController::createWithFileURL(QString::fromStdString(path));
    // Dropped before the assertion, so that a failed analysis does not leave the service
    // connection set for later tests.
    FileAnalyzerBridge::setConnection(nullptr);
    ASSERT_TRUE(controller) << (alerts.alerts.empty() ? "" : alerts.alerts[0].informative.toStdString());
    QPointer<ViewDetailsWindow> window = controller->window();
    shoot(window, "side-details-window");
    delete window.data();
}

TEST_F(SideWindowScreenshots, ProfileWindows)
{
    ManageProfilesWindowController manage;
    shoot(&manage, "side-manage-profiles");
    manage.showOptimizationProfileEditorForProfile(std::nullopt, &manage, nullptr);
    shoot(manage.optimizationProfileEditorWindowController(), "side-profile-editor");

    FilePreferencesWindowController preferences;
    preferences.setSettings(SettingsModel::defaultSettings());
    shoot(&preferences, "side-file-preferences");

    // Declared before the window that keeps a pointer to it, so it is destroyed after that window.
    ApplicationTitleProvider provider;
    AboutWindowController about;
    about.setTitleProvider(&provider);
    shoot(&about, "side-about-window");
}
