/*
 * Connects one result table to a toolbar, a menu, a button panel and the view's command interface.
 * The table holds the current list and the selection, and the other parts read both from it when
 * they need them. User actions either run on the table directly or, for details, Back and Quit, go
 * out through the delegate, which may be null. The toolbar is built on the first call of
 * toolbar(), and until then updateToolbar() returns without doing anything. A new list has to
 * reach the table before the toolbar is refreshed, because the enabled states are computed from
 * the table.
 */
#include "views/ResultView.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "alerts/Localized.h"
#include "alerts/PanelPresenter.h"
#include "jobs/InputFilesList.h"
#include "jobs/LogsExportManager.h"
#include "main/WindowHooks.h"
#include "settings/UserDefaults.h"
#include "views/OutputFilesView.h"
#include "widgets/ClickableTableView.h"
#include "widgets/GradientBackgroundView.h"
#include "widgets/IconProvider.h"
#include "widgets/SizeMarkerView.h"
#include "widgets/ToolbarItems.h"

namespace sda {

namespace {
// toolbarItem() looks these up as Qt object names, and the update and click handlers compare them
// with an item's identifier, so a button is matched by this text alone.
const char* const kMail = "kSendByEmailToolbarItemIdentifier";
const char* const kOpen = "kOpenToolbarItemIdentifier";
const char* const kShow = "kShowInFolderToolbarItemIdentifier";
const char* const kDetails = "kViewDetailsToolbarItemIdentifier";
const char* const kSelectAll = "kSelectAllToolbarItemIdentifier";
const char* const kMore = "kMoreOptionsToolbarItemIdentifier";

// Each value is a position in the titles list built in the constructor. The gaps at 1 and 4 are
// the separators. The menu callback and validateMoreOptionsMenu() both rely on these positions, so
// inserting a title means renumbering here.
enum MoreOption { AddToZip = 0, OpenOriginal = 2, ShowOriginal = 3, ExportCSV = 5 };
} // namespace

ResultView::ResultView(UserDefaults& defaults, Mode mode, QWidget* parent) : ViewController(parent), m_mode(mode)
{
    setObjectName("resultView");
    m_persistence = std::make_unique<OutputFilesListPersistenceManager>(defaults, "outputFiles");
    m_iconProvider = std::make_unique<IconProvider>();
    m_table = new OutputFilesView;
    // The table gets a plain pointer, while this view keeps the ownership.
    m_table->setIconProvider(m_iconProvider.get());
    m_table->setFilesList(m_persistence->restoredOutputFilesList());
    connect(m_table, &OutputFilesView::selectionChanged, this, [this] { updateToolbar(); });
    connect(m_table, &OutputFilesView::viewDetailsRequested, this, [this] { viewDetails(); });

    const QStringList titles = {localized("Add to Zip", "ResultView"),
                                MenuToolBarItem::separatorItemId(),
                                localized("MoreOptionsOpenOriginal", "ResultView"),
                                localized("MoreOptionsShowInFolderOriginal", "ResultView"),
                                MenuToolBarItem::separatorItemId(),
                                localized("MoreOptionsExportCSV", "ResultView")};
    m_moreMenu = MenuToolBarItem::createMenu(
        titles,
        [this](int index) {
            switch (index) {
            case AddToZip:
                m_table->zipSelectedFiles();
                break;
            // This and the next entry call the same table methods as the toolbar buttons, but pass
            // true where the buttons pass false.
            case OpenOriginal:
                m_table->openSelectedFiles(true);
                break;
            case ShowOriginal:
                m_table->showInFinderSelectedFiles(true);
                break;
            case ExportCSV:
                onExportItem();
                break;
            // Indexes 1 and 4 would end up here, since they are separators and have no action.
            default:
                break;
            }
        },
        this);
    // The entries are worked out each time the menu opens, so a change of selection needs to
    // refresh the toolbar only.
    connect(m_moreMenu, &QMenu::aboutToShow, this, &ResultView::validateMoreOptionsMenu);

    m_help = new QPushButton("?");
    m_help->setObjectName("resultHelpButton");
    m_help->setFixedWidth(32);
    m_help->setToolTip(localized("Help", "ResultView"));
    // In a dialog a push button is auto-default and would take Enter once focused. Turning that
    // off here leaves Enter to Back, the default button.
    m_help->setAutoDefault(false);
    connect(m_help, &QPushButton::clicked, this, [] {
        if (WindowHooks::shared().showHelpLink)
            WindowHooks::shared().showHelpLink(localized("HELP_RESULTS_LINK"));
    });
    m_back = new QPushButton(localized("Back"));
    // The mode affects only the object names of the two buttons here. Their labels and behaviour
    // are the same in both modes.
    m_back->setObjectName(mode == NormalOptimization ? "normalBackButton" : "fastBackButton");
    m_quit = new QPushButton(localized("Quit"));
    m_quit->setObjectName(mode == NormalOptimization ? "normalQuitButton" : "fastQuitButton");
    m_back->setDefault(true);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->resultViewRestartRequest(this);
    });
    connect(m_quit, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->resultViewCloseRequest(this);
    });
    // The buttons sit on the tinted strip, which code finds by the marker inside it.
    auto* panelView = new GradientBackgroundView;
    panelView->setObjectName("resultButtonsPanel");
    // The stretch after the marker pushes Quit and Back to the right edge, while help stays on the
    // left.
    auto* panel = new QHBoxLayout(panelView);
    panel->addWidget(m_help);
    panel->addWidget(new SizeMarkerView);
    panel->addStretch();
    panel->addWidget(m_quit);
    panel->addWidget(m_back);
    // The table was created without a parent. Adding it to this layout makes it a child of the
    // view, which then deletes it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(panelView);
    // Qt accepts a tab order only between widgets of the same window, so these calls must follow
    // the layout calls that give the widgets their common parent.
    setTabOrder(m_table->tableView(), m_quit);
    setTabOrder(m_quit, m_back);
}

// Defined here, where IconProvider is a complete type. The header only declares it, and a
// unique_ptr cannot delete an incomplete type.
ResultView::~ResultView() = default;

std::optional<OutputFilesList> ResultView::outputFiles() const
{
    return m_table->filesList();
}

// An absent list is passed on like a real one, to the storage as well as to the table. The refresh
// comes last, since the select-all state depends on the new file count.
void ResultView::setOutputFiles(const std::optional<OutputFilesList>& list)
{
    m_persistence->storeOutputFilesList(list);
    m_table->setFilesList(list);
    updateToolbar();
}

QToolBar* ResultView::toolbar()
{
    // m_toolbar is a QPointer, so it turns null if whoever took the toolbar in deletes it, and the
    // next call then builds a new one around the same m_moreMenu.
    if (!m_toolbar) {
        m_toolbar = new QToolBar("kResultViewToolbarIdentifier");
        m_toolbar->setObjectName("kResultViewToolbarIdentifier");
        m_toolbar->setMovable(false);
        m_toolbar->setFloatable(false);
        struct Spec {
            const char* id;
            const char* symbol;
            QSize size;
            double y;
            QString tip;
        };
        // The order of the rows is the order of the buttons. The tip also serves as the accessible
        // name, because the button itself is described only by a symbol.
        const Spec specs[] = {
            {kMail, "envelope", {26, 26}, 0.8, localized("Send by email", "ResultView")},
            {kOpen, "arrow.up.doc", {20, 20}, 0, localized("Open", "ResultView")},
            {kShow, "folder", {26, 26}, 0, localized("Show in folder", "ResultView")},
            {kDetails, "info.circle", {20, 20}, 0, localized("IDS_TOOLTIP_VIEWDETAILS")},
            {kSelectAll, "rectangle.stack.badge.plus", {20, 20}, 0, localized("Select all", "ResultView")},
        };
        for (const Spec& s : specs) {
            auto* item = new CustomToolbarItem(s.id, s.symbol, s.size, s.y, m_toolbar);
            item->setToolTip(s.tip);
            item->setAccessibleName(s.tip);
            connect(item, &CustomToolbarItem::itemClicked, this, &ResultView::toolbarItemClicked);
            m_toolbar->addWidget(item);
        }
        // This item opens its menu instead of reporting to toolbarItemClicked(), which has no
        // branch for kMore.
        auto* more = new CustomMenuToolbarItem(kMore, m_toolbar);
        more->setToolTip(localized("More options", "ResultView"));
        more->setAccessibleName(more->toolTip());
        more->setMenu(m_moreMenu);
        m_toolbar->addWidget(more);
        // Earlier calls returned early for lack of a toolbar, so the new items need their first
        // states now.
        updateToolbar();
    }
    return m_toolbar;
}

// Does not build the toolbar: the answer is null until toolbar() has run, and also for an unknown
// identifier.
CustomToolbarItem* ResultView::toolbarItem(const QString& identifier) const
{
    return m_toolbar ? m_toolbar->findChild<CustomToolbarItem*>(identifier) : nullptr;
}

// Needs exactly one selected file with a non-empty path and a supported extension. The suffix is
// what follows the last dot, so "report.final.pdf" is tested as "pdf". The toolbar button and
// validateCommand() share this rule.
bool ResultView::isViewDetailsAllowed() const
{
    const auto files = m_table->selectedFiles();
    if (m_table->numberOfSelectedFiles() != 1 || files.size() != 1 || files.front().path().isEmpty())
        return false;
    return InputFilesListFilesTypesConstraint::isExtensionSupportedForViewDetails(
        QFileInfo(files.front().path()).suffix());
}

// With three files and none selected, only select all is enabled among the selection-dependent
// buttons. With one selected, mail, open, show and select all are enabled, and details depends on
// the file type. With all three selected only mail remains. An absent list counts as zero files,
// which disables select all.
void ResultView::updateToolbar()
{
    if (!m_toolbar)
        return;
    const size_t selected = m_table->numberOfSelectedFiles();
    const auto& list = m_table->filesList();
    const size_t count = list ? list->filesCount() : 0;
    for (CustomToolbarItem* item : m_toolbar->findChildren<CustomToolbarItem*>()) {
        const QString& id = item->identifier();
        // An item whose identifier matches none of the branches stays enabled.
        bool enabled = true;
        if (id == kMail)
            enabled = selected >= 1;
        else if (id == kSelectAll)
            enabled = count > 0 && selected < count;
        else if (id == kOpen || id == kShow)
            enabled = selected == 1;
        else if (id == kDetails)
            enabled = isViewDetailsAllowed();
        item->setItemEnabled(enabled);
    }
}

// The selection is not tested again here. The enabled states set by updateToolbar() express which
// actions fit it.
void ResultView::toolbarItemClicked(CustomToolbarItem* item)
{
    if (!item)
        return;
    const QString& id = item->identifier();
    if (id == kMail)
        m_table->mailSelectedFiles();
    else if (id == kSelectAll)
        m_table->selectAllAction();
    else if (id == kOpen)
        m_table->openSelectedFiles(false);
    else if (id == kShow)
        m_table->showInFinderSelectedFiles(false);
    else if (id == kDetails)
        viewDetails();
}

void ResultView::validateMoreOptionsMenu()
{
    const QList<QAction*> actions = m_moreMenu->actions();
    const auto files = m_table->selectedFiles();
    // The original file is offered only for a lone selected file whose status has the success bit.
    // One selected file without that bit still gets the zip entry, which needs just a selection.
    const bool single =
        m_table->numberOfSelectedFiles() == 1 && files.size() == 1 && (files.front().status() & kStatusSuccessBit);
    const bool any = m_table->numberOfSelectedFiles() > 0;
    // The loop index is compared with MoreOption, so the actions must stand in the order of the
    // titles. The separators match no branch and are left as they are.
    for (int i = 0; i < actions.size(); ++i) {
        QAction* a = actions[i];
        if (i == OpenOriginal || i == ShowOriginal) {
            a->setVisible(single);
            a->setEnabled(single);
        } else if (i == AddToZip) {
            a->setVisible(any);
            a->setEnabled(any);
        } else if (i == ExportCSV) {
            // Export does not depend on the selection, because onExportItem() writes the whole
            // list.
            a->setVisible(true);
            a->setEnabled(true);
        }
    }
}

// Copies every file of the list, selected or not, before asking for a path. With no list the
// vector stays empty and the save panel still opens.
void ResultView::onExportItem()
{
    std::vector<OutputFile> files;
    if (const auto& list = m_table->filesList())
        list->enumerateFiles([&](const OutputFile& f, size_t) { files.push_back(f); });
    auto path = PanelPresenter::current().chooseSavePath(localized("Export results", "ResultView"), "csv",
                                                         LogsExportManager::kDefaultFileName, window());
    // No path means nothing was chosen, so nothing is written.
    if (!path)
        return;
    // A failed export is reported through qWarning alone. The path is handed over as UTF-8, which
    // is what toStdString() produces.
    std::string error;
    if (!LogsExportManager::exportFilesOutput(files, path->toStdString(), &error))
        qWarning("Exporting the results failed: %s", error.c_str());
}

// The path is set only when exactly one file is selected. In other cases the delegate is still
// called, with an empty optional, and has to handle that.
void ResultView::viewDetails()
{
    std::optional<QString> path;
    const auto files = m_table->selectedFiles();
    if (files.size() == 1)
        path = files.front().path();
    if (m_delegate)
        m_delegate->resultViewViewDetailsRequest(this, path);
}

void ResultView::viewWillAppear()
{
    updateToolbar();
}

void ResultView::viewDidAppear()
{
    // Focus goes to the inner table view, which is also where the tab order set in the constructor
    // starts.
    m_table->tableView()->setFocus();
}

// Commands other than ViewDetails are answered with false, whatever the selection.
bool ResultView::validateCommand(ViewCommand command) const
{
    return command == ViewCommand::ViewDetails && isViewDetailsAllowed();
}

// Does not call validateCommand() itself, so a caller that wants the check has to make it first.
void ResultView::performCommand(ViewCommand command)
{
    if (command == ViewCommand::ViewDetails)
        viewDetails();
}

} // namespace sda
