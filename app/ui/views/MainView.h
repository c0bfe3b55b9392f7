// The main window's content while no results are shown: the input list with its toolbar, and
// the three choices of a job (profile, save mode, destination folder) with the Optimize button.
// It starts nothing itself: it asks its delegate, the main window.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <memory>
#include <optional>

#include "jobs/InputFilesList.h"
#include "settings/SettingsModel.h"
#include "widgets/PopUpButton.h"
#include "widgets/ViewController.h"

class QToolBar;
class QPushButton;

namespace sda {

class IconProvider;
class InputFilesView;
class KeyPerformableButton;
class CustomToolbarItem;
class MainView;

class MainViewDelegate {
public:
    virtual ~MainViewDelegate() = default;
    virtual bool mainViewIsAllowedToStartOptimization(MainView* sender) = 0;
    virtual void mainViewOptimizationRequest(MainView* sender) = 0;
    virtual void mainViewEditOptimizationProfileRequest(MainView* sender) = 0;
    virtual void mainViewNewOptimizationProfileRequest(MainView* sender) = 0;
    virtual void mainViewManageProfilesRequest(MainView* sender) = 0;
    virtual void mainViewSettingsModelChanged(MainView* sender) = 0;
    virtual void mainViewViewDetailsRequest(MainView* sender, const std::optional<QString>& path) = 0;
};

// Tags of the pop-up entries.
enum MainViewTag : int {
    TagSaveCopies = 10,
    TagSaveReplaceWithBackup = 11,
    TagSaveReplace = 12,
    TagFolderSame = 13,
    TagFolderChoose = 14,
    TagFolderRecent = 15,
    TagProfileNew = 16,
    TagProfileManage = 17,
};

// The save mode the two pop-ups stand for; none for an unknown save tag.
std::optional<uint64_t> saveModeForTags(int saveTag, int folderTag);

class MainView : public ViewController {
    Q_OBJECT
public:
    explicit MainView(QWidget* parent = nullptr);
    ~MainView() override;

    void setDelegate(MainViewDelegate* delegate);
    void setSettingsModel(const SettingsModel& settings);
    const std::optional<SettingsModel>& settingsModel() const { return m_settings; }
    void updateModePresentation();
    InputFilesList filesList() const { return m_list->copy(); }
    InputFilesList& inputFileList() { return *m_list; }
    void addFilesWithPaths(const QStringList& paths);
    void clearAllFiles() { m_list->removeAllFiles(); }

    QToolBar* toolbar() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    bool implementsCommand(ViewCommand) const override { return true; }
    bool validateCommand(ViewCommand command) const override;
    void performCommand(ViewCommand command) override;
    void viewDetailsAction();

    // Called by the window around sheets.
    void windowWillBeginSheet();
    void windowDidEndSheet();
    void updateOptimizeButton();

    InputFilesView* inputFilesView() const { return m_inputView; }
    KeyPerformableButton* optimizeButton() const { return m_optimize; }
    QPushButton* editProfileButton() const { return m_editProfile; }
    PopUpButton* profilePopup() const { return m_profilePopup; }
    QComboBox* savePopup() const { return m_savePopup; }
    PopUpButton* folderPopup() const { return m_folderPopup; }
    CustomToolbarItem* toolbarItem(const QString& identifier) const;
    void validateToolbarItems();

    // Choosing an entry of a pop-up, as the user does.
    void chooseProfileEntry(int index);
    void chooseSaveEntry(int index);
    void chooseFolderEntry(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateSaveSettingButtons();
    void populateFolderPopup();
    void updateOptimizationProfilePopup();
    void updateSaveFilesMode();
    void chooseFolder();
    void updateEditButton();
    void toolbarItemClicked(CustomToolbarItem* item);
    bool filesCountLimitReached(int64_t room);
    void listChanged();

    MainViewDelegate* m_delegate = nullptr;
    std::unique_ptr<IconProvider> m_iconProvider;
    std::unique_ptr<InputFilesList> m_list;
    std::shared_ptr<InputFilesListFilesTypesConstraint> m_typesConstraint;
    std::shared_ptr<InputFilesListFilesCountConstraint> m_countConstraint;
    std::optional<SettingsModel> m_settings;
    QPointer<QToolBar> m_toolbar;
    InputFilesView* m_inputView;
    KeyPerformableButton* m_optimize;
    QPushButton* m_editProfile;
    PopUpButton* m_profilePopup;
    QComboBox* m_savePopup;
    PopUpButton* m_folderPopup;
    bool m_updating = false;
};

} // namespace sda
