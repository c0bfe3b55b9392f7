/*
 * Builds the job setup page and keeps the input list, a private copy of the settings and the state
 * of the buttons in step. A list change comes back through the list's didChange callback, which
 * refreshes the table, the toolbar and then Optimize. A save or folder choice is turned into tags,
 * the tags into a save mode in m_settings, and the pop-ups are then redrawn from m_settings, so
 * the settings and not the widgets decide what is shown. Until setSettingsModel has run, the
 * profile and folder pop-ups are empty and choices change no setting. The delegate may be null and
 * is checked before each call.
 */
#include "views/MainView.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "alerts/AlertPresenter.h"
#include "alerts/Alerts.h"
#include "alerts/Localized.h"
#include "alerts/PanelPresenter.h"
#include "alerts/WindowUtils.h"
#include "views/InputFilesView.h"
#include "widgets/IconProvider.h"
#include "widgets/KeyPerformableButton.h"
#include "widgets/ToolbarItems.h"

namespace sda {

namespace {

// These strings are how toolbar items are told apart: toolbar() creates each item with one, and
// validateToolbarItems and toolbarItemClicked compare against it. An item without a branch in the
// first stays enabled, as Add files does; without a branch in the second, its click does nothing.
const char* const kAddFiles = "kAddFilesToolbarItemIdentifier";
const char* const kOpen = "kOpenToolbarItemIdentifier";
const char* const kShowInFolder = "kShowInFolderToolbarItemIdentifier";
const char* const kViewDetails = "kViewDetailsToolbarItemIdentifier";
const char* const kSelectAll = "kSelectAllToolbarItemIdentifier";
const char* const kRemove = "kRemoveFilesToolbarItemIdentifier";

// Gives -1 when nothing is selected and 0 for an entry without a numeric tag, since an empty
// QVariant converts to 0. The real tags start at 10, so neither can be mistaken for one.
int tagAt(const QComboBox* box, int index)
{
    return index < 0 ? -1 : box->itemData(index).toInt();
}
int currentTag(const QComboBox* box)
{
    return tagAt(box, box->currentIndex());
}
// A tag that no entry carries leaves the selection as it was. With several matches the first entry
// wins.
void selectTag(QComboBox* box, int tag)
{
    const int i = box->findData(tag);
    if (i >= 0)
        box->setCurrentIndex(i);
}

// A label whose marked letter (the first one when the text marks none) reaches its control with Alt.
QLabel* mnemonicLabel(const QString& text, QWidget* buddy)
{
    QString shown = text;
    if (!shown.contains('&'))
        shown.prepend('&');
    auto* label = new QLabel(shown);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Every folder tag other than TagFolderSame counts as a custom folder, including the 0 carried by
// older recent paths. So tags 11 and 15 give SaveModeReplaceWithBackupInCustomFolder, and 10 and
// 13 give SaveModeCopyInSameFolder.
std::optional<uint64_t> saveModeForTags(int saveTag, int folderTag)
{
    switch (saveTag) {
    case TagSaveCopies:
        return folderTag == TagFolderSame ? SaveModeCopyInSameFolder : SaveModeCopyInCustomFolder;
    case TagSaveReplaceWithBackup:
        return folderTag == TagFolderSame ? SaveModeReplaceWithBackupInSameFolder
                                          : SaveModeReplaceWithBackupInCustomFolder;
    // Without copies or backups there is no second file to place, so the folder tag is ignored.
    case TagSaveReplace:
        return SaveModeReplaceWithoutBackup;
    default:
        return std::nullopt;
    }
}

MainView::MainView(QWidget* parent) : ViewController(parent)
{
    setObjectName("mainView");
    m_iconProvider = std::make_unique<IconProvider>();
    m_list = std::make_unique<InputFilesList>();
    m_typesConstraint = std::make_shared<InputFilesListFilesTypesConstraint>();
    // This callback and the two below capture the bare this pointer; the destructor has to clear
    // them.
    m_typesConstraint->filesOfAnotherTypeRefused = [this](const QStringList& paths) {
        Alerts::showFilesOfAnotherTypeAlert(paths, window());
    };
    m_countConstraint = std::make_shared<InputFilesListFilesCountConstraint>();
    m_countConstraint->delegate = [this](int64_t room) { return filesCountLimitReached(room); };
    m_list->setConstraintsForAdding(
        {std::make_shared<InputFilesListFileUniqueConstraint>(), m_typesConstraint, m_countConstraint});
    // The same types constraint object serves adding and checking, so a change to it affects both.
    // Uniqueness and the count limit apply to adding only.
    m_list->setConstraintsForChecking({m_typesConstraint});
    // listChanged uses m_inputView and m_optimize, which are created further down, so the list
    // must not change before both exist.
    m_list->didChange = [this](const InputFilesList&) { listChanged(); };

    m_inputView = new InputFilesView;
    m_inputView->setIconProvider(m_iconProvider.get());
    m_inputView->setFilesList(m_list.get());
    m_inputView->setAllowedExtensionsForOpenPanel(InputFilesListFilesTypesConstraint::defaultSupportedExtensions());
    // Harmless before the toolbar exists, because validateToolbarItems then returns at once.
    connect(m_inputView, &InputFilesView::actionAllowedChanged, this, [this] { validateToolbarItems(); });
    connect(m_inputView, &InputFilesView::viewDetailsRequested, this, [this] { viewDetailsAction(); });

    // Commands in the pop-ups open a window or a panel: never on a mere step through the items.
    m_profilePopup = new PopUpButton;
    m_profilePopup->setObjectName("profilePopup");
    m_profilePopup->setCommandTags({TagProfileNew, TagProfileManage});
    m_editProfile = new QPushButton(localized("Edit...", "MainView"));
    m_editProfile->setObjectName("editProfileButton");
    m_editProfile->setAutoDefault(false);
    m_savePopup = new QComboBox;
    m_savePopup->setObjectName("savePopup");
    // The save entries are fixed, so they are filled here once; the profile and folder entries
    // depend on the settings and are rebuilt with them.
    m_savePopup->addItem(localized("Make optimized copies", "MainView"), int(TagSaveCopies));
    m_savePopup->addItem(localized("Replace originals, keep backups", "MainView"), int(TagSaveReplaceWithBackup));
    m_savePopup->addItem(localized("Replace originals without backups", "MainView"), int(TagSaveReplace));
    m_folderPopup = new PopUpButton;
    m_folderPopup->setObjectName("folderPopup");
    m_folderPopup->setCommandTags({TagFolderChoose});
    m_optimize = new KeyPerformableButton(localized("Optimize", "MainView"));
    m_optimize->setObjectName("optimizeButton");
    m_optimize->setDefault(true);
    // Stays disabled until updateOptimizeButton finds a delegate that allows a start.
    m_optimize->setEnabled(false);

    // The labels' letters leave File, Settings and Help to the menu bar.
    auto* choices = new QGridLayout;
    choices->addWidget(mnemonicLabel(localized("&Profile:", "MainView"), m_profilePopup), 0, 0);
    choices->addWidget(m_profilePopup, 0, 1);
    choices->addWidget(m_editProfile, 0, 2);
    choices->addWidget(mnemonicLabel(localized("S&ave:", "MainView"), m_savePopup), 1, 0);
    choices->addWidget(m_savePopup, 1, 1, 1, 2);
    choices->addWidget(mnemonicLabel(localized("F&older:", "MainView"), m_folderPopup), 2, 0);
    choices->addWidget(m_folderPopup, 2, 1, 1, 2);
    choices->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(choices, 1);
    bottom->addSpacing(24);
    bottom->addWidget(m_optimize, 0, Qt::AlignBottom);
    // Adding the nested layouts to this one makes their widgets children of the view. setTabOrder
    // needs both its widgets in the same window, so those calls must come after this.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_inputView, 1);
    layout->addLayout(bottom);

    // Tab order through the view: the list, the choices, then Optimize.
    setTabOrder(m_inputView->tableView(), m_profilePopup);
    setTabOrder(m_profilePopup, m_editProfile);
    setTabOrder(m_editProfile, m_savePopup);
    setTabOrder(m_savePopup, m_folderPopup);
    setTabOrder(m_folderPopup, m_optimize);

    connect(m_optimize, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->mainViewOptimizationRequest(this);
    });
    connect(m_editProfile, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->mainViewEditOptimizationProfileRequest(this);
    });
    connect(m_profilePopup, &PopUpButton::chosen, this, &MainView::chooseProfileEntry);
    // activated is sent for a user's choice but not for setCurrentIndex, so redrawing this pop-up
    // from the settings does not run the handler again. qOverload picks the int form where Qt also
    // has a text form.
    connect(m_savePopup, qOverload<int>(&QComboBox::activated), this, &MainView::chooseSaveEntry);
    connect(m_folderPopup, &PopUpButton::chosen, this, &MainView::chooseFolderEntry);
}

// The callbacks point into this view, while the constraints are shared objects that another holder
// could keep longer. Clearing them first also keeps the teardown of the members from calling back
// into a half-destroyed view.
MainView::~MainView()
{
    m_list->didChange = nullptr;
    m_countConstraint->delegate = nullptr;
    m_typesConstraint->filesOfAnotherTypeRefused = nullptr;
}

// The delegate is asked at once whether a start is allowed, so it must be ready to answer when it
// is passed in. Null is accepted and disables Optimize.
void MainView::setDelegate(MainViewDelegate* delegate)
{
    m_delegate = delegate;
    updateOptimizeButton();
}

// Keeps its own copy, so later edits to the caller's object do not show here. Changes made in the
// pop-ups are read back through settingsModel() after mainViewSettingsModelChanged.
void MainView::setSettingsModel(const SettingsModel& settings)
{
    m_settings = settings.copy();
    updateModePresentation();
}

void MainView::updateModePresentation()
{
    updateSaveSettingButtons();
    updateOptimizationProfilePopup();
}

void MainView::addFilesWithPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_inputView->addFiles(paths);
}

// The view goes first: the toolbar states are computed from its selected rows, which must already
// match the new list.
void MainView::listChanged()
{
    m_inputView->filesListDidChange();
    validateToolbarItems();
    updateOptimizeButton();
}

bool MainView::filesCountLimitReached(int64_t room)
{
    // The room is clamped before the cast because a negative value would wrap: -2 would turn into
    // 18446744073709551614 instead of 0.
    AlertSpec alert = Alerts::filesCountConstraintAlert("MainView", uint64_t(std::max<int64_t>(room, 0)),
                                                        InputFilesListFilesCountConstraint::filesCountLimit(), true);
    bringToFront(window());
    // Only the modal result 0 is passed to the constraint as true; any other result answers false.
    return AlertPresenter::current().runModal(alert, window()) == 0;
}

// ---- toolbar

QToolBar* MainView::toolbar()
{
    // Built on first use. m_toolbar is a QPointer, so if the toolbar is deleted elsewhere it reads
    // as null and the next call builds a new one.
    if (!m_toolbar) {
        m_toolbar = new QToolBar("kMainViewToolbarIdentifier");
        m_toolbar->setObjectName("kMainViewToolbarIdentifier");
        m_toolbar->setMovable(false);
        m_toolbar->setFloatable(false);
        m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        struct Spec {
            const char* id;
            const char* symbol;
            QSize size;
            QString tip;
        };
        const Spec specs[] = {
            {kAddFiles, "plus.circle", {20, 20}, localized("Add files", "MainView")},
            {kOpen, "arrow.up.doc", {20, 20}, localized("Open", "MainView")},
            {kShowInFolder, "folder", {26, 26}, localized("Show in folder", "MainView")},
            {kViewDetails, "info.circle", {20, 20}, localized("IDS_TOOLTIP_VIEWDETAILS")},
            {kSelectAll, "rectangle.stack.badge.plus", {20, 20}, localized("Select all", "MainView")},
            {kRemove, "trash", {19, 22}, localized("Remove", "MainView")},
        };
        for (const Spec& s : specs) {
            auto* item = new CustomToolbarItem(s.id, s.symbol, s.size, 0, m_toolbar);
            item->setToolTip(s.tip);
            // The buttons show icons only, so the tip text is also the name a screen reader gets.
            item->setAccessibleName(s.tip);
            connect(item, &CustomToolbarItem::itemClicked, this, &MainView::toolbarItemClicked);
            m_toolbar->addWidget(item);
        }
        // Earlier selection and list changes were skipped while there was no toolbar, so the new
        // items need their states now.
        validateToolbarItems();
    }
    return m_toolbar;
}

CustomToolbarItem* MainView::toolbarItem(const QString& identifier) const
{
    // Looks up by object name among the toolbar's children; gives null before toolbar() was first
    // called or for an unknown identifier.
    return m_toolbar ? m_toolbar->findChild<CustomToolbarItem*>(identifier) : nullptr;
}

void MainView::validateToolbarItems()
{
    if (!m_toolbar)
        return;
    const int selected = m_inputView->numberOfSelectedRows();
    const int count = int(m_list->filesCount());
    // With 5 files and 2 selected, Select all is enabled but Open and Show in folder are not, as
    // they need exactly one row. With all 5 selected, Select all is disabled too.
    for (CustomToolbarItem* item : m_toolbar->findChildren<CustomToolbarItem*>()) {
        const QString& id = item->identifier();
        bool enabled = true;
        if (id == kRemove)
            enabled = m_inputView->isRemoveAllowed();
        else if (id == kSelectAll)
            enabled = count > 0 && selected < count;
        else if (id == kOpen || id == kShowInFolder)
            enabled = selected == 1;
        else if (id == kViewDetails)
            enabled = m_inputView->canShowViewDetails();
        item->setItemEnabled(enabled);
    }
}

void MainView::toolbarItemClicked(CustomToolbarItem* item)
{
    if (!item)
        return;
    const QString& id = item->identifier();
    if (id == kAddFiles)
        m_inputView->addAction();
    else if (id == kRemove)
        m_inputView->removeAction();
    else if (id == kSelectAll)
        m_inputView->selectAllAction();
    else if (id == kOpen)
        m_inputView->openAction();
    else if (id == kShowInFolder)
        m_inputView->showInFolderAction();
    else if (id == kViewDetails)
        viewDetailsAction();
    // The action may have changed the list or the selection, so the states are computed again.
    validateToolbarItems();
}

// ---- appearing

void MainView::viewWillAppear()
{
    validateToolbarItems();
    m_optimize->setFocus();
}

// updateOptimizeButton moves the focus only while the view is visible. The toolbar is validated
// last because selectLastAction can change the selection its states depend on.
void MainView::viewDidAppear()
{
    updateOptimizeButton();
    m_inputView->selectLastAction();
    validateToolbarItems();
}

void MainView::viewWillDisappear()
{
    m_optimize->clearFocus();
}

// Any command other than AddFiles is treated as view details, here and in performCommand; a new
// ViewCommand needs its own branch in both.
bool MainView::validateCommand(ViewCommand command) const
{
    return command == ViewCommand::AddFiles ? true : m_inputView->canShowViewDetails();
}

void MainView::performCommand(ViewCommand command)
{
    if (command == ViewCommand::AddFiles)
        m_inputView->addAction();
    else
        viewDetailsAction();
}

// A path is passed only when exactly one file is selected. With none or several, the delegate gets
// an empty optional and has to handle that.
void MainView::viewDetailsAction()
{
    std::optional<QString> path;
    const auto files = m_inputView->selectedFiles();
    if (files.size() == 1)
        path = files.front().path();
    if (m_delegate)
        m_delegate->mainViewViewDetailsRequest(this, path);
}

// Keys arrive here when the focused child leaves them unhandled. Return in a combo box is kept
// from starting a job, and with Optimize disabled the key goes on to the base class.
void MainView::keyPressEvent(QKeyEvent* event)
{
    // Optimize is the default button of the view.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_optimize->isEnabled() &&
        !qobject_cast<QComboBox*>(focusWidget())) {
        // Goes through the button's clicked signal, so keyboard and mouse reach the delegate the
        // same way.
        m_optimize->click();
        return;
    }
    ViewController::keyPressEvent(event);
}

// ---- optimize button and sheets

void MainView::updateOptimizeButton()
{
    // The answer is asked for afresh on each call and not cached, so whoever changes a condition
    // behind it must call this again. When allowed and visible, the call also takes the keyboard
    // focus.
    const bool allowed = m_delegate && m_delegate->mainViewIsAllowedToStartOptimization(this);
    m_optimize->setEnabled(allowed);
    if (allowed && isVisible())
        m_optimize->setFocus();
}

void MainView::windowWillBeginSheet()
{
    m_optimize->clearFocus();
}

void MainView::windowDidEndSheet()
{
    // Passing this as the context drops the delayed call if the view is destroyed within the 500
    // ms.
    QTimer::singleShot(500, this, [this] { updateOptimizeButton(); });
}

// ---- pop-ups

void MainView::updateOptimizationProfilePopup()
{
    if (!m_settings)
        return;
    m_updating = true;
    m_profilePopup->clear();
    for (const OptimizationProfile& p : m_settings->profiles())
        m_profilePopup->addItem(p.localizedName(), 0);
    // The separator takes a row of its own: five profiles fill rows 0 to 2 and 4 to 5, with the
    // separator at 3. A row is therefore not a profile index, and profiles are looked up by their
    // text.
    if (m_profilePopup->count() >= 3)
        m_profilePopup->insertSeparator(3);
    const int current = m_profilePopup->findText(m_settings->currentProfileName());
    if (current >= 0)
        m_profilePopup->setCurrentIndex(current);
    m_profilePopup->addItem(localized("New optimize profile..."), int(TagProfileNew));
    m_profilePopup->addItem(QString::fromUtf8("Manage profiles\u2026"), int(TagProfileManage));
    m_updating = false;
    updateEditButton();
}

void MainView::updateEditButton()
{
    // The null check comes first because the profile can only be read from existing settings.
    m_editProfile->setEnabled(m_settings && m_settings->currentOptimizationProfile().isEditable);
}

void MainView::chooseProfileEntry(int index)
{
    if (index < 0 || index >= m_profilePopup->count())
        return;
    // Needed when the method is called from code, where the pop-up has not moved by itself.
    m_profilePopup->setCurrentIndex(index);
    const int tag = tagAt(m_profilePopup, index);
    if (tag == TagProfileNew) {
        if (m_delegate)
            m_delegate->mainViewNewOptimizationProfileRequest(this);
        return;
    }
    if (tag == TagProfileManage) {
        if (m_delegate)
            m_delegate->mainViewManageProfilesRequest(this);
        // Manage is a command, not a profile, so the selection goes back to the profile in use.
        // The name is read after the delegate call, which may have changed the settings.
        if (m_settings) {
            const int current = m_profilePopup->findText(m_settings->currentProfileName());
            if (current >= 0)
                m_profilePopup->setCurrentIndex(current);
        }
        return;
    }
    if (!m_settings)
        return;
    // Entries other than the two commands are identified by their shown text, which is stored as
    // the current profile's name.
    m_settings->setCurrentProfileName(m_profilePopup->itemText(index));
    if (m_delegate)
        m_delegate->mainViewSettingsModelChanged(this);
    updateEditButton();
}

// Callers must make sure m_settings is set, and must select an entry afterwards because clearing
// loses the selection.
void MainView::populateFolderPopup()
{
    m_folderPopup->clear();
    m_folderPopup->addItem(localized("Same folder as original"), int(TagFolderSame));
    // This compares the numeric values of the save modes, so their order matters: modes above
    // SaveModeCopyInCustomFolder list no recent folders.
    if (m_settings->saveFilesMode <= SaveModeCopyInCustomFolder) {
        bool first = true;
        for (const QString& path : m_settings->customTargetPaths) {
            // Only the first path gets TagFolderRecent, so selecting that tag finds the latest
            // folder. Paths A and B give the tags 13, 15, 0 and 14 from top to bottom.
            m_folderPopup->addItem(path, first ? int(TagFolderRecent) : 0);
            first = false;
        }
    }
    m_folderPopup->addItem(localized("Choose folder..."), int(TagFolderChoose));
}

void MainView::updateSaveSettingButtons()
{
    if (!m_settings) {
        qWarning("ASSERTION FAILED self.settingsModel != nil");
        return;
    }
    m_updating = true;
    // Enabled again before the switch, since an earlier replace without backup may have left it
    // disabled.
    m_folderPopup->setEnabled(true);
    populateFolderPopup();
    const bool hasCustom = !m_settings->customTargetPaths.isEmpty();
    switch (m_settings->saveFilesMode) {
    case SaveModeReplaceWithBackupInSameFolder:
        selectTag(m_savePopup, TagSaveReplaceWithBackup);
        selectTag(m_folderPopup, TagFolderSame);
        break;
    case SaveModeReplaceWithBackupInCustomFolder:
        selectTag(m_savePopup, TagSaveReplaceWithBackup);
        // Without a stored path no entry has TagFolderRecent, so the rebuilt pop-up stays on its
        // first entry.
        if (hasCustom)
            selectTag(m_folderPopup, TagFolderRecent);
        break;
    case SaveModeCopyInSameFolder:
        selectTag(m_savePopup, TagSaveCopies);
        selectTag(m_folderPopup, TagFolderSame);
        break;
    case SaveModeCopyInCustomFolder:
        selectTag(m_savePopup, TagSaveCopies);
        if (hasCustom)
            selectTag(m_folderPopup, TagFolderRecent);
        break;
    case SaveModeReplaceWithoutBackup:
        selectTag(m_savePopup, TagSaveReplace);
        m_folderPopup->setEnabled(false);
        break;
    default:
        break;
    }
    m_updating = false;
}

void MainView::updateSaveFilesMode()
{
    if (!m_settings)
        return;
    // Both pop-ups are read together, so each must already show the wanted entry. An unknown save
    // tag keeps the old mode.
    if (auto mode = saveModeForTags(currentTag(m_savePopup), currentTag(m_folderPopup)))
        m_settings->saveFilesMode = *mode;
    if (m_delegate)
        m_delegate->mainViewSettingsModelChanged(this);
    // Runs last so the pop-ups follow the stored mode, for example disabling the folder when the
    // originals are replaced without backups.
    updateSaveSettingButtons();
}

void MainView::chooseSaveEntry(int index)
{
    if (index < 0 || index >= m_savePopup->count())
        return;
    m_savePopup->setCurrentIndex(index);
    updateSaveFilesMode();
}

void MainView::chooseFolderEntry(int index)
{
    if (index < 0 || index >= m_folderPopup->count() || !m_settings)
        return;
    // Must precede updateSaveFilesMode, which reads the current entry and not the index.
    m_folderPopup->setCurrentIndex(index);
    const int tag = tagAt(m_folderPopup, index);
    if (tag == TagFolderSame) {
        updateSaveFilesMode();
    } else if (tag == TagFolderChoose) {
        chooseFolder();
    } else {
        // Here the entry's text is the folder path itself, whether its tag is 15 or 0.
        m_settings->addCustomTargetPath(m_folderPopup->itemText(index));
        // The chosen recent folder is now first.
        m_updating = true;
        populateFolderPopup();
        // Rebuilding leaves the pop-up on Same folder. Without this selection updateSaveFilesMode
        // would read tag 13 and store a same-folder mode.
        selectTag(m_folderPopup, TagFolderRecent);
        m_updating = false;
        updateSaveFilesMode();
    }
}

void MainView::chooseFolder()
{
    auto folder = PanelPresenter::current().chooseFolder(window());
    if (folder && m_settings) {
        const int saveTag = currentTag(m_savePopup);
        // Replacing without backups uses no folder, so the chosen one is not added to the recent
        // paths in that mode.
        if (saveTag == TagSaveCopies || saveTag == TagSaveReplaceWithBackup) {
            m_settings->addCustomTargetPath(*folder);
            m_updating = true;
            populateFolderPopup();
            selectTag(m_folderPopup, TagFolderRecent);
            m_updating = false;
        }
        updateSaveFilesMode();
        if (m_delegate)
            m_delegate->mainViewSettingsModelChanged(this);
    }
    // Confirmed or cancelled, the pop-ups show the folder in use.
    if (m_settings)
        updateSaveSettingButtons();
}

} // namespace sda
