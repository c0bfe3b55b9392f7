// The application's one main window: the main view or the result view, the progress sheet over
// it while a job runs, the menus, and the settings it reads and stores.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

#include "main/OptimizationJob.h"
#include "main/OptimizationWindow.h"
#include "views/MainView.h"
#include "views/ResultView.h"

class QAction;
class QMenu;

namespace sda {

class SettingsManager;
class UserDefaults;

class MainWindow : public QMainWindow, public MainViewDelegate, public ResultViewDelegate {
    Q_OBJECT
public:
    MainWindow(UserDefaults& defaults, OptimizationJobFactory jobFactory, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Files handed in before the window is loaded wait for it (a second hand-in replaces the first).
    void addFilesWithPaths(const QStringList& paths);
    // Loads the window's content once: views, settings, delegates.
    void loadWindow();
    bool isWindowLoaded() const { return m_loaded; }
    void updateWithSettings(const SettingsModel& settings);
    void presentViewController(ViewController* controller);
    ViewController* currentViewController() const { return m_current; }
    bool isAbleToStartOptimizationForFilesList(const InputFilesList* list) const;
    void setTitleText(const QString& title);

    MainView* mainView() const { return m_mainView; }
    ResultView* resultView() const { return m_resultView; }
    OptimizationWindow* optimizationWindow() const { return m_optimizationWindow; }
    SettingsManager* settingsManager() const { return m_settingsManager.get(); }
    bool isOptimizationInProgressAlertShown() const { return m_inProgressAlertShown; }
    bool isOptimizationInProgressAlertOwed() const { return m_showAlertAfterBecomeVisible; }

    // Menu commands.
    QAction* addFilesMenuAction() const { return m_addFiles; }
    QAction* viewDetailsMenuAction() const { return m_viewDetails; }
    QAction* manageProfilesMenuAction() const { return m_manageProfiles; }
    QAction* filePreferencesMenuAction() const { return m_filePreferences; }
    QAction* helpMenuAction() const { return m_help; }
    QAction* contactUsMenuAction() const { return m_contactUs; }
    QAction* checkForUpdatesMenuAction() const { return m_checkForUpdates; }
    QAction* aboutMenuAction() const { return m_about; }
    // The interface languages; the application delegate fills it.
    QMenu* languagesMenu() const { return m_languages; }
    // Enables the menu commands for the current state (also run before a menu opens).
    void validateMenuItems();
    void openManageProfilesWindow();
    void openFilesPreferences();
    void checkForUpdates();

    // As delegate of the main view.
    bool mainViewIsAllowedToStartOptimization(MainView* sender) override;
    void mainViewOptimizationRequest(MainView* sender) override;
    void mainViewEditOptimizationProfileRequest(MainView* sender) override;
    void mainViewNewOptimizationProfileRequest(MainView* sender) override;
    void mainViewManageProfilesRequest(MainView* sender) override;
    void mainViewSettingsModelChanged(MainView* sender) override;
    void mainViewViewDetailsRequest(MainView* sender, const std::optional<QString>& path) override;
    // As delegate of the result view.
    void resultViewCloseRequest(ResultView* sender) override;
    void resultViewRestartRequest(ResultView* sender) override;
    void resultViewViewDetailsRequest(ResultView* sender, const std::optional<QString>& path) override;

    // The user defaults key of the window's saved frame.
    static const char* frameKey();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void addFilesInternal(const QStringList& paths);
    void showOptimizationInProgressAlert();
    void optimizationWindowDidFinish(OptimizationWindow* sender);
    void showDetails(const std::optional<QString>& path);
    void buildMenus();
    // Before the first showing: the saved frame, or the first size, within the screen.
    void placeOnScreen();
    // Once the window manager has framed the window: the whole frame, title bar included, within
    // the screen's free area, whatever the window manager made of the place asked for.
    void keepFrameOnScreen();
    void saveFrame();

    UserDefaults& m_defaults;
    OptimizationJobFactory m_jobFactory;
    bool m_loaded = false;
    bool m_placed = false;
    bool m_framePending = false;
    // The frame asked for (saved, or the first size) and what it became on this screen: a size
    // the screen made smaller is saved as asked for, so that another scale does not shrink it.
    QRect m_askedFrame;
    QRect m_fittedFrame;
    QStringList m_filesToAddAfterLoad;
    std::unique_ptr<SettingsManager> m_settingsManager;
    MainView* m_mainView;
    ResultView* m_resultView;
    QPointer<ViewController> m_current;
    QToolBar* m_currentToolbar = nullptr;
    QPointer<OptimizationWindow> m_optimizationWindow;
    bool m_inProgressAlertShown = false;
    bool m_showAlertAfterBecomeVisible = false;

    QAction* m_addFiles = nullptr;
    QAction* m_viewDetails = nullptr;
    QAction* m_manageProfiles = nullptr;
    QAction* m_filePreferences = nullptr;
    QAction* m_help = nullptr;
    QAction* m_contactUs = nullptr;
    QAction* m_checkForUpdates = nullptr;
    QAction* m_about = nullptr;
    QMenu* m_languages = nullptr;
};

} // namespace sda
