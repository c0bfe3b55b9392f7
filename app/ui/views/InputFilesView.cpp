/*
 * Shows a list of input files as a sortable table with a line of totals, or a drop area while the
 * list is empty. The model never reorders the list itself; it keeps a table from row to list
 * index, and the view translates selected rows through it before touching the list. Files come in
 * through a file panel or a drop and go out through the menu or the delete key. After the list has
 * changed, filesListDidChange has to run, so that the row order, the visible page and the totals
 * match it again. Thumbnails arrive later and replace the plain icons by path.
 */
#include "views/InputFilesView.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "alerts/AlertPresenter.h"
#include "alerts/Localized.h"
#include "alerts/PanelPresenter.h"
#include "alerts/Workspace.h"
#include "jobs/Formatting.h"
#include "widgets/IconProvider.h"
#include "widgets/CellGeometry.h"
#include "widgets/ImageAndTextField.h"
#include "widgets/SystemImage.h"

namespace sda {

namespace {

// Sets the height of the table rows and, through imageCellSide, the size at which icons are
// requested.
const int kRowHeight = 32;
// The icons are made at the size the rows show them.
const int kIconSide = int(imageCellSide(kRowHeight));

} // namespace

// ---- model

InputFilesModel::InputFilesModel(QObject* parent) : QAbstractTableModel(parent) { }

// A null list is allowed and leaves the model without rows.
void InputFilesModel::setFilesList(InputFilesList* list)
{
    m_list = list;
    reload();
}

// The row order is rebuilt between the begin and end of a model reset, since any row may now stand
// for another file. A reset also drops the table's selection.
void InputFilesModel::reload()
{
    beginResetModel();
    rebuildOrder();
    endResetModel();
}

// Fills m_sorted so that m_sorted[row] is the list index shown in that row. With files b, a, c
// sorted by name, it becomes {1, 0, 2}: row 0 shows the file at list index 1.
void InputFilesModel::rebuildOrder()
{
    m_sorted.clear();
    if (!m_list)
        return;
    const size_t n = m_list->filesCount();
    m_sorted.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_sorted[i] = i;
    // A negative column means no sorting, and the rows keep the order of the list.
    if (m_sortColumn < 0)
        return;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const int column = m_sortColumn;
    InputFilesList* list = m_list;
    // A stable sort keeps equal files in list order. Descending order negates the comparison
    // instead of reversing the result, so this holds there too: sizes 5, 9, 5 give {1, 0, 2}, not
    // {1, 2, 0}.
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [list, column, descending](size_t a, size_t b) {
        auto fa = list->inputFileAtIndex(a), fb = list->inputFileAtIndex(b);
        if (!fa || !fb)
            return false;
        // Negative, zero or positive as in QString::compare. Names are compared without regard to
        // case, so "A.pdf" and "a.pdf" count as equal and stay in list order.
        int r = 0;
        if (column == NameColumn)
            r = QString::compare(fa->name(), fb->name(), Qt::CaseInsensitive);
        else if (column == SizeColumn)
            r = fa->size() < fb->size() ? -1 : fa->size() > fb->size() ? 1 : 0;
        if (descending)
            r = -r;
        return r < 0;
    });
}

// Translates a table row into an index in the list. A row beyond m_sorted stands for the same
// index, which matters while the list has grown but reload has not yet run, because rowCount
// already counts the new files.
size_t InputFilesModel::listIndexForRow(int row) const
{
    if (row >= 0 && size_t(row) < m_sorted.size())
        return m_sorted[size_t(row)];
    return size_t(row);
}

// The reverse of listIndexForRow, found by a linear search; -1 means that the order does not hold
// this index.
int InputFilesModel::rowForListIndex(size_t index) const
{
    for (size_t r = 0; r < m_sorted.size(); ++r)
        if (m_sorted[r] == index)
            return int(r);
    return -1;
}

// Thumbnails are keyed by path, so they survive sorting and changes to the list. No change signal
// is emitted here, so the caller has to repaint the table, as fetchThumbnails does.
void InputFilesModel::setThumbnail(const QString& path, const QImage& image)
{
    if (image.isNull())
        return;
    m_thumbnails.insert(path, image);
}

int InputFilesModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children in a table, so a valid parent gives 0. The count comes from the list
    // itself and not from m_sorted.
    return parent.isValid() || !m_list ? 0 : int(m_list->filesCount());
}

int InputFilesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

// Looks for a thumbnail first, then for an icon fetched earlier, and asks the provider last. A
// thumbnail that arrives after the icon therefore takes its place at the next paint.
QImage InputFilesModel::iconFor(const InputFile& file) const
{
    auto t = m_thumbnails.find(file.path());
    if (t != m_thumbnails.end())
        return t.value();
    auto it = m_icons.find(file.path());
    if (it != m_icons.end())
        return it.value();
    QImage icon = m_iconProvider ? m_iconProvider->imageForPath(file.path(), kIconSide) : QImage();
    m_icons.insert(file.path(), icon); // a file keeps the icon it got first
    return icon;
}

QVariant InputFilesModel::data(const QModelIndex& index, int role) const
{
    if (!m_list || !index.isValid())
        return {};
    // The row has to go through the sort order first; using it directly as a list index would show
    // the wrong file once the table is sorted.
    auto file = m_list->inputFileAtIndex(listIndexForRow(index.row()));
    if (!file)
        return {};
    if (role == Qt::DisplayRole) {
        // The name cell carries image and text in one value, which the ImageAndTextDelegate set on
        // the table draws.
        if (index.column() == NameColumn)
            return QVariant::fromValue(ImageAndTextValue::make(iconFor(*file), file->name()));
        if (index.column() == SizeColumn)
            return ByteCountFormattingService::defaultByteCountFormattingService().formattedStringForByteCount(
                file->size());
    }
    if (role == Qt::ToolTipRole)
        return file->path();
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant InputFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == NameColumn ? localized("Name", "InputFilesView") : localized("Size", "InputFilesView");
    if (role == Qt::TextAlignmentRole)
        return section == SizeColumn ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// Column and order are remembered, so later reloads sort new files in the same way.
void InputFilesModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    reload();
}

// ---- view

InputFilesView::InputFilesView(QWidget* parent) : QWidget(parent)
{
    m_model = new InputFilesModel(this);
    m_table = new DropTargetTableView;
    m_table->setObjectName("inputFilesTable");
    m_table->setModel(m_model);
    auto* delegate = new ImageAndTextDelegate(m_table);
    m_table->setItemDelegate(delegate);
    m_table->setSortingEnabled(true);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 marks no column, which matches rebuildOrder keeping the list order for a negative
    // column.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->horizontalHeader()->setSectionResizeMode(InputFilesModel::NameColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->resizeSection(InputFilesModel::SizeColumn, 110);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setDropDelegate(this);
    m_table->setDeleteKeyDelegate(this);
    m_table->setDropBorderColor(palette().color(QPalette::Highlight));
    // The row number is ignored, since openAction works on the selection.
    connect(m_table, &ClickableTableView::rowDoubleClicked, this, [this](int) { openAction(); });

    m_totals = new ImageAndTextField;
    m_totals->setObjectName("inputFilesTotals");
    m_totals->setBackgroundColor(palette().color(QPalette::Base));
    m_totals->cell().setSubTextAlignment(CellAlignment::Right);
    m_totals->cell().setSubTextWidth(110);

    m_content = new QWidget;
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(m_table, 1);
    contentLayout->addWidget(m_totals);

    m_empty = new ColorFilledView;
    m_empty->setObjectName("inputFilesDropArea");
    m_empty->setBackgroundColor(palette().color(QPalette::Base));
    m_empty->setDropBorderColor(palette().color(QPalette::Highlight));
    m_empty->setDropDelegate(this);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    auto* arrow = new QLabel;
    arrow->setPixmap(SystemImage::pixmap("arrow.down.circle", 36));
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents); // drops reach the area
    auto* hint = new QLabel(localized("Drop files here or click + to add them", "InputFilesView"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyLayout->addStretch();
    emptyLayout->addWidget(arrow);
    emptyLayout->addWidget(hint);
    emptyLayout->addStretch();

    // One of the two pages is shown at a time; updateSubviews chooses which.
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_content);

    // Context menu: Open, Show in folder, -, View details, -, Remove.
    m_menu = new QMenu(this);
    m_openItem =
        m_menu->addAction(localized("Context menu Open", "InputFilesViewController"), this, [this] { openAction(); });
    m_showItem = m_menu->addAction(localized("Context menu Show in folder", "InputFilesViewController"), this,
                                   [this] { showInFolderAction(); });
    m_menu->addSeparator();
    m_detailsItem =
        m_menu->addAction(localized("IDS_TOOLTIP_VIEWDETAILS"), this, [this] { emit viewDetailsRequested(); });
    m_menu->addSeparator();
    m_removeItem = m_menu->addAction(localized("Context menu Remove", "InputFilesViewController"), this,
                                     [this] { removeSelectedFiles(); });
    // The entries are adjusted each time just before the menu opens, so they fit the selection at
    // that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &InputFilesView::updateContextMenu);
    m_table->setCustomContextMenu(m_menu);

    updateSubviews();
}

void InputFilesView::setFilesList(InputFilesList* list)
{
    m_list = list;
    m_model->setFilesList(list);
    // UniqueConnection keeps a second call of setFilesList from connecting the same signal twice,
    // which would announce each change of selection twice.
    if (m_table->selectionModel())
        connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &InputFilesView::actionAllowedChanged, Qt::UniqueConnection);
    updateSubviews();
}

void InputFilesView::setIconProvider(const IconProvider* provider)
{
    m_iconProvider = provider;
    m_model->setIconProvider(provider);
}

// To be called after the list has changed. The model is reloaded first, so that the table is in
// step with the list before its page is shown.
void InputFilesView::filesListDidChange()
{
    m_model->reload();
    updateSubviews();
    // Resetting the model clears the selection without a selectionChanged signal, so the change in
    // what is allowed has to be announced here.
    emit actionAllowedChanged();
}

bool InputFilesView::isShowingEmptyArea() const
{
    return m_stack->currentWidget() == m_empty;
}

// A missing list is treated like an empty one. The totals are refreshed only when their page is
// visible.
void InputFilesView::updateSubviews()
{
    const bool empty = !m_list || m_list->filesCount() == 0;
    m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_content);
    if (!empty)
        updateTotals();
}

void InputFilesView::updateTotals()
{
    if (!m_list)
        return;
    const QString text =
        FilesCountFormattingService::defaultFilesCountFormattingService().formattedStringForInputFilesCount(
            int64_t(m_list->filesCount()));
    const QString size = ByteCountFormattingService::defaultByteCountFormattingService().formattedStringForByteCount(
        m_list->totalFilesSize());
    m_totals->setValue(ImageAndTextValue::withBottomTextBold(ImageAndTextValue::make(std::nullopt, text, size), false));
    // Takes the current width of the Size column, so that the total size lines up beneath the
    // sizes in the table.
    m_totals->cell().setSubTextWidth(m_table->horizontalHeader()->sectionSize(InputFilesModel::SizeColumn));
}

void InputFilesView::addAction()
{
    auto chosen = PanelPresenter::current().chooseFiles(localized("Add files", "InputFilesViewController"),
                                                        m_allowedExtensions, window());
    if (chosen)
        addFiles(*chosen);
}

// Returns what the list reports about adding, and false without a list. The model is not reloaded
// here; new rows appear through filesListDidChange.
bool InputFilesView::addFiles(const QStringList& paths)
{
    if (!m_list)
        return false;
    const bool added = m_list->addFiles(paths);
    fetchThumbnails();
    return added;
}

// Asks for a thumbnail of each file in the list, not just the new ones. Where no image comes back,
// the row keeps its icon.
void InputFilesView::fetchThumbnails()
{
    if (!m_list || !m_iconProvider)
        return;
    // The answer can come after the view is gone. The guarded pointer turns null in that case,
    // which a captured this would not.
    QPointer<InputFilesView> self = this;
    m_list->enumerateFiles([&](InputFile& file, size_t, bool&) {
        const QString path = file.path();
        m_iconProvider->thumbnailForPath(path, QSize(100, 100), 2.0, true, [self, path](QImage image, QString) {
            if (image.isNull())
                return;
            // The callback may run on another thread, so the model and the table are touched only
            // in a call queued to the application object's thread. The view is checked there,
            // right before use, because it can be deleted while the call waits.
            QMetaObject::invokeMethod(
                qApp,
                [self, path, image] {
                    if (!self)
                        return;
                    // The image is fitted into 48 x 48 with its proportions kept, so 200 x 100
                    // becomes 48 x 24.
                    self->m_model->setThumbnail(path,
                                                image.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                    self->m_table->viewport()->update();
                },
                Qt::QueuedConnection);
        });
    });
}

// Serves both the menu entry and the delete key. It returns false when there is no list or nothing
// is selected.
bool InputFilesView::removeSelectedFiles()
{
    if (!m_list)
        return false;
    std::vector<size_t> indexes;
    // Rows become list indexes before the selection is cleared and the list changes, as both would
    // make them useless. The indexes need not be ascending: with the order {1, 0, 2}, rows 0 and 1
    // give 1 and 0.
    for (const QModelIndex& r : m_table->selectionModel()->selectedRows())
        indexes.push_back(m_model->listIndexForRow(r.row()));
    m_table->clearSelection();
    if (indexes.empty())
        return false;
    m_list->removeFilesAtIndexes(indexes);
    return true;
}

void InputFilesView::selectAllAction()
{
    m_table->selectAll();
}

// Selects the file at the end of the list, which need not be the bottom row. With the order {2, 0,
// 1}, the last index 2 is in row 0.
void InputFilesView::selectLastAction()
{
    if (!m_list || m_list->filesCount() == 0)
        return;
    const size_t last = m_list->filesCount() - 1;
    int row = m_model->rowForListIndex(last);
    // The list may have grown since the last reload. With three entries in the order and four
    // files, the last index 3 is not in it, so row 3 is taken, just as listIndexForRow would map
    // it.
    if (m_model->sortedIndices().size() <= last)
        row = int(last);
    if (row < 0)
        return;
    m_table->selectRow(row);
}

// Returns copies of the selected files from the top row to the bottom one, leaving out rows for
// which the list has no file.
std::vector<InputFile> InputFilesView::selectedFiles() const
{
    std::vector<InputFile> files;
    if (!m_list || !m_table->selectionModel())
        return files;
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // selectedRows promises no order, so the rows are sorted to follow the table.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& r : rows)
        if (auto f = m_list->inputFileAtIndex(m_model->listIndexForRow(r.row())))
            files.push_back(*f);
    return files;
}

void InputFilesView::openAction()
{
    const auto files = selectedFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        // Each selected file is tried, but only a failure of the first raises the alert, so
        // opening many files shows one message at most.
        if (!Workspace::current().openFile(files[i].path()) && i == 0) {
            AlertSpec a;
            a.style = AlertSpec::Warning;
            a.message = localized("File Not Opened", "InputFilesViewController");
            a.informative = localized("The file could not be opened.", "InputFilesViewController");
            a.buttons << localized("OK", "InputFilesViewController");
            AlertPresenter::current().runModal(a, window());
        }
    }
}

// All paths go out in a single call, so the files are revealed together.
void InputFilesView::showInFolderAction()
{
    QStringList paths;
    for (const auto& f : selectedFiles())
        paths << f.path();
    if (!paths.isEmpty())
        Workspace::current().revealFiles(paths);
}

bool InputFilesView::isRemoveAllowed() const
{
    return numberOfSelectedRows() > 0;
}

int InputFilesView::numberOfSelectedRows() const
{
    return m_table->selectionModel() ? int(m_table->selectionModel()->selectedRows().size()) : 0;
}

bool InputFilesView::canShowViewDetails() const
{
    const auto files = selectedFiles();
    // Both counts are needed: if two rows are selected and the list no longer has one of the
    // files, a single file is left although the selection is not single.
    if (files.size() != 1 || numberOfSelectedRows() != 1)
        return false;
    return InputFilesListFilesTypesConstraint::isExtensionSupportedForViewDetails(
        QFileInfo(files.front().path()).suffix());
}

// Open, Show in folder and View details are meant for a single file, while Remove is always shown.
// These entries must be set before the loop below, which decides about the separators from their
// visibility.
void InputFilesView::updateContextMenu()
{
    const bool single = numberOfSelectedRows() == 1;
    m_openItem->setVisible(single);
    m_showItem->setVisible(single);
    m_detailsItem->setVisible(canShowViewDetails());
    m_removeItem->setVisible(true);
    // A separator shows only after a visible entry since the previous one, and never last.
    // A separator shows when a visible entry stands between it and the previous separator (or
    // the start); one that ends the menu stays hidden.
    bool seenVisible = false;
    const QList<QAction*> actions = m_menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QAction* a = actions[i];
        if (a->isSeparator()) {
            // With several files selected, the first three entries are hidden, so both separators
            // are too and only Remove is left. With one file that has no details, the first
            // separator shows and the second does not, as nothing visible stands between them.
            a->setVisible(seenVisible && i != actions.size() - 1);
            seenVisible = false;
        } else if (a->isVisible()) {
            seenVisible = true;
        }
    }
}

void InputFilesView::setBorder(QWidget* view, bool show)
{
    if (view == m_table)
        m_table->setShowHighlightBorder(show);
    if (view == m_empty)
        m_empty->setShowHighlightBorder(show);
}

// Accepts a drag only if copying is offered, a list is set and the list agrees to the paths. The
// answer also decides whether the border is shown, so a refused drag removes it.
Qt::DropAction InputFilesView::dropTargetDragEntered(QWidget* view, const QMimeData* data, Qt::DropActions offered)
{
    if (view != m_table && view != m_empty)
        return Qt::IgnoreAction;
    Qt::DropAction answer = Qt::IgnoreAction;
    if ((offered & Qt::CopyAction) && m_list) {
        const QStringList paths = filePathsFromMimeData(data);
        if (!paths.isEmpty() && m_list->isFilesCanBeAdded(paths))
            answer = Qt::CopyAction;
    }
    setBorder(view, answer == Qt::CopyAction);
    return answer;
}

void InputFilesView::dropTargetDragExited(QWidget* view)
{
    setBorder(view, false);
}

// A drop is not followed by a leave event, so the border has to be removed here, even if the files
// are then refused. The offer and the paths are checked anew and the result is that of addFiles.
bool InputFilesView::dropTargetPerformDrop(QWidget* view, const QMimeData* data, Qt::DropActions offered)
{
    if (view != m_table && view != m_empty)
        return false;
    setBorder(view, false);
    const QStringList paths = filePathsFromMimeData(data);
    if (!(offered & Qt::CopyAction) || paths.isEmpty())
        return false;
    return addFiles(paths);
}

// False means that nothing was removed, either because the key came from another widget or because
// no row was selected.
bool InputFilesView::handleDeleteKey(QWidget* table)
{
    if (table != m_table)
        return false;
    return removeSelectedFiles();
}

} // namespace sda
