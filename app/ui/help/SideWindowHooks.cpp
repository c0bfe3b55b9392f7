/*
 * Fills the shared hook table so that the main window can open the side windows without knowing
 * their classes. One installation call stores lambdas; each later reaches a window, a link opener
 * or the update checker when the main window calls its hook. Two process-wide hosts keep the
 * manage-profiles and the preferences window between openings and are also their delegates, so the
 * end of a window comes back to the host that opened it. Manage-profiles blocks its caller until
 * it is closed, while preferences returns at once and reports through a callback.
 */
#include "ui/help/SideWindowHooks.h"

#include <QApplication>
#include <QPointer>

#include "jobs/FileAnalyzerBridge.h"
#include "main/WindowHooks.h"
#include "ui/details/ViewDetailsWindow.h"
#include "ui/details/ViewDetailsWindowController.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/UpdateChecker.h"
#include "ui/profiles/FilePreferencesWindowController.h"
#include "ui/profiles/ManageProfilesWindowController.h"

namespace sda {

namespace {

// The size is settled first, because the move is worked out from the window's width and height.
// With a parent window from x 100 to x 900 the centre is 500, so a window 400 wide goes to x 300.
// Without a parent the window is sized but not moved.
void centreOn(QWidget* window, QWidget* parent)
{
    window->adjustSize();
    if (!parent)
        return;
    const QRect p = parent->window()->geometry();
    window->move(p.center().x() - window->width() / 2, p.center().y() - window->height() / 2);
}

// The one manage-profiles window, which also hosts the profile editor sheet, run modally.
class ManageProfilesHost : public ManageProfilesWindowControllerDelegate {
public:
    ManageProfilesWindowController& window()
    {
        // The guarded pointer turns null if the window is destroyed elsewhere, and the next use
        // then builds a new one.
        if (!m_window) {
            m_window = new ManageProfilesWindowController;
            m_window->setDelegate(this);
        }
        return *m_window;
    }
    void run(QWidget* parent)
    {
        ManageProfilesWindowController& w = window();
        w.refreshIfNeeded();
        centreOn(&w, parent);
        w.setWindowModality(Qt::ApplicationModal);
        // Blocks here until the finish callback below calls done() on the same dialog.
        w.exec();
    }
    void manageProfilesWindowControllerDidFinish(ManageProfilesWindowController* controller) override
    {
        if (controller == m_window)
            controller->done(QDialog::Accepted);
    }

private:
    QPointer<ManageProfilesWindowController> m_window;
};

// The one preferences window, an ordinary window; each opening works on a fresh copy.
class PreferencesHost : public FilePreferencesWindowControllerDelegate {
public:
    void show(QWidget* parent, const SettingsModel& settings, std::function<void(std::optional<SettingsModel>)> done)
    {
        if (!m_window) {
            m_window = new FilePreferencesWindowController;
            m_window->setDelegate(this);
        }
        // The host holds one callback, that of the latest opening.
        m_done = std::move(done);
        m_window->setSettings(settings);
        centreOn(m_window, parent);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    void filePreferencesWindowControllerDidFinish(FilePreferencesWindowController* controller, bool cancelled) override
    {
        if (controller != m_window)
            return;
        // The callback is taken out before it is called, so that it may open the preferences
        // again: a callback stored by that new opening is not wiped afterwards. The member is set
        // to null explicitly because a moved-from std::function has no specified content.
        std::function<void(std::optional<SettingsModel>)> done = std::move(m_done);
        m_done = nullptr;
        controller->hide();
        // The caller receives edited settings only after a confirmed end; a cancel, or a
        // controller without settings, gives nothing.
        if (done)
            done(cancelled || !controller->settings() ? std::nullopt : controller->settings());
    }

private:
    QPointer<FilePreferencesWindowController> m_window;
    std::function<void(std::optional<SettingsModel>)> m_done;
};

// Built at first use and kept until the process ends, so the installed lambdas can reach the host
// long after the installation has returned.
ManageProfilesHost& manageHost()
{
    static ManageProfilesHost host;
    return host;
}

PreferencesHost& preferencesHost()
{
    static PreferencesHost host;
    return host;
}

} // namespace

void installSideWindowHooks(const std::string& serviceExecutable)
{
    // An empty path leaves the analysis connection as it was.
    if (!serviceExecutable.empty())
        FileAnalyzerBridge::setConnection(std::make_shared<ServiceAnalysisConnection>(serviceExecutable));
    WindowHooks& hooks = WindowHooks::shared();
    hooks.createDetailsWindow = [](const std::optional<QString>& path, QWidget* parent) -> QWidget* {
        ViewDetailsWindowController* controller = ViewDetailsWindowController::createWithFileURL(path, parent);
        if (!controller)
            return nullptr;
        controller->showWindowCenteredOnWindow(parent);
        return controller->window();
    };
    hooks.showProfileEditor = [](const OptimizationProfile* profile, QWidget* window,
                                 std::function<void(std::optional<QString>)> completion) {
        // The profile is copied out of the pointer because the caller may pass the address of a
        // local that is gone when the editor closes. Null means a new profile. The editor is
        // reached through the manage-profiles window object, without running that window modally.
        manageHost().window().showOptimizationProfileEditorForProfile(
            profile ? std::optional<OptimizationProfile>(*profile) : std::nullopt, window, std::move(completion));
    };
    hooks.runManageProfiles = [](QWidget* window) { manageHost().run(window); };
    hooks.showFilePreferences = [](QWidget* window, const SettingsModel& settings,
                                   std::function<void(std::optional<SettingsModel>)> completion) {
        preferencesHost().show(window, settings, std::move(completion));
    };
    hooks.showHelpLink = [](const QString& page) {
        // Help paths start with a slash below the help site; some callers' keys leave it out.
        HelpLinks::showHelpLink(page.startsWith('/') ? page : QStringLiteral("/") + page);
    };
    hooks.checkForUpdates = [](std::function<void(QString, QString, QString)> completion) {
        UpdateChecker::checkForUpdatesWithCompletion([completion](std::optional<QString> latest,
                                                                  std::optional<QString> link,
                                                                  std::optional<UpdateCheckError> error) {
            // The hook speaks in plain strings, where an empty error means success. A failure
            // without a description is therefore sent as "error", or the receiver would take it
            // for a good answer. This runs on the checker's worker thread.
            completion(latest.value_or(QString()), link.value_or(QString()),
                       error ? (error->description.isEmpty() ? QStringLiteral("error") : error->description)
                             : QString());
        });
    };
    hooks.showLink = [](const QString& link) { HelpLinks::showLink(link); };
}

} // namespace sda
