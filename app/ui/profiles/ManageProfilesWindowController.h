// The window that lists every optimisation profile and creates, edits, duplicates and deletes
// them. It also hosts the one profile editor sheet of the application.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "settings/OptimizationProfile.h"
#include "settings/ProfilesService.h"
#include "ui/profiles/OptimizationProfileEditor.h"

class QPushButton;
class QTableView;

namespace sda {

class ManageProfilesWindowController;

// Told when the user wants to leave the window, through Close or Escape. The window does not hide
// itself, so the implementer has to do it.
class ManageProfilesWindowControllerDelegate {
public:
    virtual ~ManageProfilesWindowControllerDelegate() = default;
    virtual void manageProfilesWindowControllerDidFinish(ManageProfilesWindowController* controller) = 0;
};

extern const char* const kProfileTitleColumnIdentifier;

// The profile list of the service as one column of names, read live from the service.
class ProfilesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Copies the service's list at once, so the profiles should be loaded beforehand. The service
    // is held by reference and must outlive the model.
    explicit ProfilesTableModel(ProfilesService& service, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Takes a new copy of the list and resets the views, which loses their selection.
    void reload();

private:
    ProfilesService& m_service;
    // Changes only in the constructor and reload(); rows refer to this copy until then.
    std::vector<OptimizationProfile> m_profiles;
};

// Acts as the delegate of its own editor, so other windows can ask it for an editor sheet and get
// the result through a completion, without handling the editor themselves.
class ManageProfilesWindowController : public QDialog, public OptimizationProfileEditorDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<QString> savedName)>;

    // Loads the profiles from the service synchronously, so the list is filled when the
    // constructor returns.
    explicit ManageProfilesWindowController(ProfilesService& service = ProfilesService::sharedInstance(),
                                            QWidget* parent = nullptr);
    ~ManageProfilesWindowController() override;

    // Not owned; it must stay valid while set, or be reset to nullptr.
    void setDelegate(ManageProfilesWindowControllerDelegate* delegate) { m_delegate = delegate; }
    // No profile: a new profile. The window must not be null.
    void showOptimizationProfileEditorForProfile(const std::optional<OptimizationProfile>& profile, QWidget* window,
                                                 Completion completion);
    // The mode decides whether saving replaces the given profile or adds a new one.
    void showOptimizationProfileEditorForProfile(const std::optional<OptimizationProfile>& profile, int mode,
                                                 QWidget* window, Completion completion);
    void refreshIfNeeded();

    void createNewProfileButtonClicked();
    void editButttonClicked();
    void duplicateButtonClicked();
    void deleteButtonClicked();
    void closeButtonClicked();
    void helpButtonClicked();

    // Called by the editor; the completion runs before the editor is finally closed.
    void profileEditorFinished(OptimizationProfileEditor* editor, bool cancelled) override;

    // The editable template a duplicate of the profile starts from.
    static OptimizationProfile duplicateTemplate(const OptimizationProfile& profile);

    // Null until an editor is first requested, and again once its parent window has deleted it.
    OptimizationProfileEditor* optimizationProfileEditorWindowController() const { return m_editor.data(); }
    QTableView* tableView() const { return m_tableView; }
    // None without a selection, or when the row no longer exists in the service.
    std::optional<OptimizationProfile> selectedProfile() const;
    void selectRow(int row);
    QPushButton* button(const char* name) const;

protected:
    void reject() override; // Escape is Close

private:
    void updateButtons();
    void reloadTable();

    ProfilesService& m_service;
    ManageProfilesWindowControllerDelegate* m_delegate = nullptr;
    // Created on first use and then reused. It is reparented to each window that asks for it, so
    // it can be deleted from outside; the pointer then becomes null.
    QPointer<OptimizationProfileEditor> m_editor;
    // Belongs to the session now open; empty between sessions.
    Completion m_editorCompletion;
    ProfilesTableModel* m_model = nullptr;
    QTableView* m_tableView = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_duplicateButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_helpButton = nullptr;
};

} // namespace sda
