/*
 * Shows the profiles of the service in a one-column table and carries out the actions of the
 * buttons beside it. The table model holds a snapshot of the list, while the selected row is
 * looked up in the service itself, so the model has to be reloaded after each change to keep rows
 * and profiles matched. Creating, editing and duplicating all open one reused editor sheet, whose
 * result returns through profileEditorFinished(), where the service is changed and saved, the
 * table reloaded and the waiting completion called. Deleting works directly on the service.
 * Closing is only reported to the delegate.
 */
#include "ui/profiles/ManageProfilesWindowController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "alerts/WindowUtils.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/LocalizedText.h"

namespace sda {

const char* const kProfileTitleColumnIdentifier = "ProfileTitleColumnIdentifier";

namespace {

QString localized(const char* key)
{
    return LocalizedText::text(QString::fromUtf8(key));
}

} // namespace

ProfilesTableModel::ProfilesTableModel(ProfilesService& service, QObject* parent)
    : QAbstractTableModel(parent), m_service(service), m_profiles(service.profiles())
{
}

// A valid parent means a child of a cell. A flat table has none, so the answer is 0 there, and the
// same holds for the columns.
int ProfilesTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_profiles.size());
}

int ProfilesTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

// The row is checked against the snapshot, not the service, so a list that has changed there
// cannot lead to a read past the end here.
QVariant ProfilesTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || index.row() < 0 ||
        index.row() >= static_cast<int>(m_profiles.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_profiles[static_cast<size_t>(index.row())].localizedName();
    return {};
}

// The column's identifier is offered under the user role only; other requests get Qt's default
// header.
QVariant ProfilesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::UserRole)
        return QString::fromLatin1(kProfileTitleColumnIdentifier);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The reset calls tell attached views to drop all they know of the old rows. This also clears the
// selection without a selectionChanged signal, so callers select a row again and update the
// buttons themselves.
void ProfilesTableModel::reload()
{
    beginResetModel();
    m_profiles = m_service.profiles();
    endResetModel();
}

// Builds the window, loads the profiles and starts on the first row, so that the buttons match a
// real selection from the beginning.
ManageProfilesWindowController::ManageProfilesWindowController(ProfilesService& service, QWidget* parent)
    : QDialog(parent), m_service(service)
{
    setObjectName("SDAManageProfilesWindowController");
    setWindowTitle(localized("Manage Profiles"));
    addCloseShortcuts(this);
    auto* outer = new QHBoxLayout(this);
    m_tableView = new QTableView(this);
    m_tableView->setObjectName("tableView");
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->setShowGrid(false);
    m_tableView->setMinimumSize(320, 240);
    outer->addWidget(m_tableView, 1);

    auto* column = new QVBoxLayout;
    // Buttons appear in the column in the order of these calls. Auto-default is off for each,
    // which leaves Enter to Close, the one set as default below.
    auto makeButton = [this, column](const char* name, const char* key) {
        auto* button = new QPushButton(localized(key), this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        column->addWidget(button);
        return button;
    };
    m_newButton = makeButton("createNewProfileButton", QT_TRANSLATE_NOOP("Localizable", "New..."));
    m_editButton = makeButton("editButtton", QT_TRANSLATE_NOOP("Localizable", "Edit..."));
    m_duplicateButton = makeButton("duplicateButton", QT_TRANSLATE_NOOP("Localizable", "Duplicate"));
    m_deleteButton = makeButton("deleteButton", QT_TRANSLATE_NOOP("Localizable", "Delete"));
    column->addStretch(1);
    m_helpButton = makeButton("helpButton", QT_TRANSLATE_NOOP("Localizable", "?"));
    m_closeButton = makeButton("closeButton", QT_TRANSLATE_NOOP("Localizable", "Close"));
    m_closeButton->setDefault(true);
    outer->addLayout(column);

    connect(m_newButton, &QPushButton::clicked, this, [this] { createNewProfileButtonClicked(); });
    connect(m_editButton, &QPushButton::clicked, this, [this] { editButttonClicked(); });
    connect(m_duplicateButton, &QPushButton::clicked, this, [this] { duplicateButtonClicked(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteButtonClicked(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { closeButtonClicked(); });
    connect(m_helpButton, &QPushButton::clicked, this, [this] { helpButtonClicked(); });
    // A double click skips the button, so its state is checked here: profiles that are not
    // editable do not open in the editor.
    connect(m_tableView, &QTableView::doubleClicked, this, [this] {
        if (m_editButton->isEnabled())
            editButttonClicked();
    });

    // Must come before the model is created, because the model copies the list in its constructor.
    m_service.loadProfilesSync();
    m_model = new ProfilesTableModel(m_service, this);
    m_tableView->setModel(m_model);
    // The view gets its selection model from setModel(), so this connection can be made only
    // afterwards.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateButtons(); });
    if (m_model->rowCount() > 0)
        selectRow(0);
    updateButtons();
}

// The completion is dropped and the delegate cleared first, so that closing the editor cannot call
// back into a half-destroyed window. The editor may belong to another window, or already be gone
// with it, which the QPointer check covers.
ManageProfilesWindowController::~ManageProfilesWindowController()
{
    m_editorCompletion = nullptr;
    if (m_editor) {
        m_editor->setDelegate(nullptr);
        m_editor->close();
        delete m_editor.data();
    }
}

// Searches by object name, which must match exactly, including the three t's in "editButtton".
// Gives nullptr when no button has the name.
QPushButton* ManageProfilesWindowController::button(const char* name) const
{
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

// A row outside the table, such as the -1 that callers pass for "not found", clears the selection.
// The buttons are updated explicitly because selecting the row that is already selected raises no
// signal.
void ManageProfilesWindowController::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        m_tableView->clearSelection();
        m_tableView->selectionModel()->clearCurrentIndex();
    } else {
        m_tableView->selectRow(row);
    }
    updateButtons();
}

// Takes the row number from the table and the profile from the service's current list. With row 3
// selected and only three profiles left in the service, the range check gives none.
std::optional<OptimizationProfile> ManageProfilesWindowController::selectedProfile() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const std::vector<OptimizationProfile> profiles = m_service.profiles();
    const int row = rows.first().row();
    if (row < 0 || row >= static_cast<int>(profiles.size()))
        return std::nullopt;
    return profiles[static_cast<size_t>(row)];
}

void ManageProfilesWindowController::updateButtons()
{
    const std::optional<OptimizationProfile> selected = selectedProfile();
    m_editButton->setEnabled(selected && selected->isEditable);
    m_deleteButton->setEnabled(selected && selected->isEditable);
    m_duplicateButton->setEnabled(selected.has_value());
}

// The selected profile is remembered before the reload, which clears the selection, and then
// searched by equality. With equal profiles in rows 1 and 3 the last one, 3, is selected; with no
// match the selection stays empty.
void ManageProfilesWindowController::reloadTable()
{
    const std::optional<OptimizationProfile> selected = selectedProfile();
    m_model->reload();
    int row = -1;
    if (selected) {
        const std::vector<OptimizationProfile> profiles = m_service.profiles();
        for (size_t i = 0; i < profiles.size(); ++i)
            if (profiles[i] == *selected)
                row = static_cast<int>(i);
    }
    selectRow(row);
}

// Brings the table up to date and ends on the first row, whatever was selected before. An empty
// service list leaves the window as it is.
void ManageProfilesWindowController::refreshIfNeeded()
{
    if (!m_tableView || m_service.profiles().empty())
        return;
    m_model->reload();
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    if (rows.size() != 1 || rows.first().row() != 0)
        selectRow(0);
    updateButtons();
}

void ManageProfilesWindowController::createNewProfileButtonClicked()
{
    showOptimizationProfileEditorForProfile(std::nullopt, OptimizationProfileEditor::CreateMode, this,
                                            [this](std::optional<QString>) { reloadTable(); });
}

void ManageProfilesWindowController::editButttonClicked()
{
    const std::optional<OptimizationProfile> selected = selectedProfile();
    if (!selected)
        return;
    showOptimizationProfileEditorForProfile(selected, OptimizationProfileEditor::EditMode, this,
                                            [this](std::optional<QString>) { reloadTable(); });
}

// An editable profile is simply copied. Built-in ones are recognised by their internal name and
// replaced by their editable counterpart, and any that is neither strong nor basic gets the
// balanced one.
OptimizationProfile ManageProfilesWindowController::duplicateTemplate(const OptimizationProfile& profile)
{
    if (profile.isEditable)
        return profile.copy();
    if (profile.name == QString::fromUtf8(kStrongSettingsModelProfileName))
        return OptimizationProfile::strongProfileEditable();
    if (profile.name == QString::fromUtf8(kBasicSettingsModelProfileName))
        return OptimizationProfile::basicProfileEditable();
    return OptimizationProfile::balancedProfileEditable();
}

// The duplicate is opened in create mode and joins the service only when the editor is saved, so
// cancelling leaves the list unchanged. Its name is generated from the displayed name of the
// original.
void ManageProfilesWindowController::duplicateButtonClicked()
{
    const std::optional<OptimizationProfile> selected = selectedProfile();
    if (!selected)
        return;
    OptimizationProfile copy = duplicateTemplate(*selected);
    copy.name = ProfileNameGenerator::duplicateNameFromOriginalName(selected->localizedName(), m_service);
    showOptimizationProfileEditorForProfile(copy, OptimizationProfileEditor::CreateMode, this,
                                            [this](std::optional<QString>) { reloadTable(); });
}

// Checks editability again, since the method can also be called directly. The removal is saved at
// once, and the selection moves to the first row, or to none when the list is empty.
void ManageProfilesWindowController::deleteButtonClicked()
{
    const std::optional<OptimizationProfile> selected = selectedProfile();
    if (!selected || !selected->isEditable)
        return;
    m_service.removeProfile(*selected);
    m_service.saveProfilesSync();
    m_model->reload();
    selectRow(m_model->rowCount() > 0 ? 0 : -1);
}

void ManageProfilesWindowController::closeButtonClicked()
{
    if (m_delegate)
        m_delegate->manageProfilesWindowControllerDidFinish(this);
}

// Escape and the window's close button take the same path as Close. The base version is not
// called, so the window stays until the delegate hides it.
void ManageProfilesWindowController::reject()
{
    closeButtonClicked();
}

void ManageProfilesWindowController::helpButtonClicked()
{
    HelpLinks::showHelpLink(localized("HELP_MANAGE_PROFILES"));
}

// Derives the mode from the profile: edit when one is given, create when not. A duplicate has a
// profile but must be added as new, so it uses the overload with an explicit mode.
void ManageProfilesWindowController::showOptimizationProfileEditorForProfile(
    const std::optional<OptimizationProfile>& profile, QWidget* window, Completion completion)
{
    showOptimizationProfileEditorForProfile(
        profile, profile ? OptimizationProfileEditor::EditMode : OptimizationProfileEditor::CreateMode, window,
        std::move(completion));
}

// Prepares the shared editor and opens it on the given window. A null window ends the call with a
// warning, and the completion is then not called.
void ManageProfilesWindowController::showOptimizationProfileEditorForProfile(
    const std::optional<OptimizationProfile>& profile, int mode, QWidget* window, Completion completion)
{
    if (!window) {
        qWarning("Invalid parameter not satisfying: window != nil");
        return;
    }
    if (!m_editor)
        m_editor = new OptimizationProfileEditor;
    // Closed before the new completion is stored, so an editor still open from an earlier request
    // does not end the new one.
    m_editor->close();
    m_editor->setMode(mode);
    m_editor->setDelegate(this);
    m_editor->setProfileValidator(std::make_shared<ProfilesServiceValidator>(m_service));
    OptimizationProfile start;
    if (profile) {
        start = *profile;
    } else {
        start = OptimizationProfile::balancedProfileEditable();
        // A new profile starts with the balanced values and no name.
        start.name = QString();
    }
    m_editor->setProfile(start);
    m_editorCompletion = std::move(completion);
    // A sheet: modal to the window it belongs to.
    m_editor->setParent(window, m_editor->windowFlags() | Qt::Sheet);
    // setParent() hides the widget, so open() has to come after it. The window now owns the editor
    // and deletes it along with itself; the QPointer then turns null, and the next call creates
    // another.
    m_editor->setWindowModality(Qt::WindowModal);
    m_editor->open();
}

// Ends an editing session: stores the result unless cancelled, then passes the saved name, or
// none, to the completion. Reports from any editor other than the current one are ignored.
void ManageProfilesWindowController::profileEditorFinished(OptimizationProfileEditor* editor, bool cancelled)
{
    if (!editor || editor != m_editor)
        return;
    editor->hide();
    std::optional<QString> savedName;
    if (!cancelled) {
        const OptimizationProfile& working = editor->profile();
        // Edit mode replaces the profile as it was when editing began, so a renamed profile is
        // still found by its old state. In create mode, or with no original, the profile is added.
        if (editor->mode() == OptimizationProfileEditor::EditMode && editor->orginalProfile())
            m_service.replaceProfile(*editor->orginalProfile(), working);
        else
            m_service.addProfile(working);
        m_service.saveProfilesSync();
        m_model->reload();
        int row = -1;
        const std::vector<OptimizationProfile> profiles = m_service.profiles();
        for (size_t i = 0; i < profiles.size(); ++i)
            if (profiles[i] == working)
                row = static_cast<int>(i);
        selectRow(row);
        savedName = working.name;
    }
    if (Completion completion = std::move(m_editorCompletion)) {
        // The completion is moved out and the member cleared before the call, so it runs once and
        // does not linger for the next session.
        m_editorCompletion = nullptr;
        completion(savedName);
    }
    // The delegate is removed first so that close() does not report a second finish.
    editor->setDelegate(nullptr);
    editor->close();
}

} // namespace sda
