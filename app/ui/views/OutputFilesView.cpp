/*
 * Shows the results of an optimisation run in a sortable table with a totals line, and acts on the
 * selected rows. setFilesList on the view passes the list to the model, asks for thumbnails,
 * refreshes the totals and selects the first row. Rows reach files through an index table that
 * sorting rebuilds, so code that has a row number must go through fileForRow. Icons and thumbnails
 * are cached in the model by output path, which keeps them right after a sort. The icon provider
 * has to be set before the list, because thumbnails are requested only when a list arrives. Clicks
 * on a status link and menu commands end in an alert, a signal or a call to the shared presenter,
 * workspace and hook objects.
 */
#include "views/OutputFilesView.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "alerts/AlertPresenter.h"
#include "alerts/Localized.h"
#include "alerts/PanelPresenter.h"
#include "alerts/WindowUtils.h"
#include "alerts/Workspace.h"
#include "jobs/Formatting.h"
#include "jobs/InputFilesList.h"
#include "main/WindowHooks.h"
#include "settings/AppVersion.h"
#include "widgets/ClickableTableView.h"
#include "widgets/IconProvider.h"
#include "widgets/ImageAndTextDelegate.h"
#include "widgets/CellGeometry.h"
#include "widgets/ImageAndTextField.h"
#include "widgets/SystemImage.h"

namespace sda {

namespace {

const char* const kTable = "OutputFilesViewController";
// Sets the table's row height and, through kIconSide, the size asked of the icon provider, so
// changing it changes both.
const int kRowHeight = 44;
// The icons are made at the size the rows show them.
const int kIconSide = int(imageCellSide(kRowHeight));

// The path extension as written in the file's address (its case unchanged).
QString extensionOf(const QString& path)
{
    return QFileInfo(path).suffix();
}

// Decides three things that have to agree: the wording of the link in nameValue, what a click on
// that link does, and whether the context menu offers the details entry.
bool supportsDetails(const QString& path)
{
    return InputFilesListFilesTypesConstraint::isExtensionSupportedForViewDetails(extensionOf(path));
}

const ByteCountFormattingService& bytes()
{
    return ByteCountFormattingService::defaultByteCountFormattingService();
}

} // namespace

// ---- plain functions

uint64_t totalsReduction(uint64_t inputTotal, uint64_t outputTotal)
{
    if (inputTotal == 0)
        return 0;
    // Doubles let an output larger than the input come out negative and be caught below; unsigned
    // subtraction would wrap. With 1000 in and 667 out, r is 33.3 and the result 33; with 1000 in
    // and 1200 out, r is -20 and the result 0.
    const double r = (1.0 - double(outputTotal) / double(inputTotal)) * 100.0;
    if (!std::isfinite(r) || r <= 0)
        return 0;
    return uint64_t(std::trunc(r));
}

QString totalsSubText(uint64_t inputTotal, uint64_t outputTotal)
{
    const uint64_t reduction = totalsReduction(inputTotal, outputTotal);
    // A saving below one percent also reads as "--": 1000 in and 996 out gives 0.4, which is cut
    // to 0.
    const QString reductionText = reduction == 0 ? QString("--") : QString("%1%").arg(reduction);
    return QString("%1                     %2           %3")
        .arg(bytes().formattedStringForByteCount(inputTotal), bytes().formattedStringForByteCount(outputTotal),
             reductionText);
}

QString errorReportText(const QString& inputPath, const QString& errorText)
{
    const QString inputLine = localized("Input file: %@", kTable).arg(inputPath);
    const QString description = localized("Error description:\n%@", kTable).arg(errorText);
    // Both texts go in with one arg call, which replaces in a single pass, so a path or message
    // that itself contains "%2" is not taken for a place marker.
    return QString("\n%1\n\n%2").arg(inputLine, description);
}

QString errorReportMailLink(const QString& address, const QString& version, const QString& report)
{
    const QString subject = QString("Slimdoc Davodid v%1 (Linux) error details").arg(version);
    // Header values of a mailto link: everything but unreserved characters is percent-encoded.
    const QByteArray s = QUrl::toPercentEncoding(subject);
    const QByteArray b = QUrl::toPercentEncoding(report);
    // Percent-encoded text is full of sequences such as "%20" and "%3A", which chained arg calls
    // could mistake for place markers, so all three values are filled in at once. The encoded
    // bytes are plain ASCII, so reading them as Latin-1 loses nothing. A line break in the report
    // travels as "%0A".
    return QString("mailto:%1?Subject=%2&body=%3").arg(address, QString::fromLatin1(s), QString::fromLatin1(b));
}

// ---- model

OutputFilesModel::OutputFilesModel(QObject* parent) : QAbstractTableModel(parent) { }

// A file that was not reduced gets a link in its status line only if its extension is listed here.
// The comparison is case-sensitive and the entries are lower case.
const QStringList& OutputFilesModel::allowedExtensions()
{
    static const QStringList list = {"pptx", "docx", "xlsx", "xlsm", "xltx", "xltm", "pdf", "tiff"};
    return list;
}

// The list and its row order change inside one reset, so an attached view never reads new files
// through old indexes. The sort column is kept, and a new list therefore appears in the order last
// chosen.
void OutputFilesModel::setFilesList(const std::optional<OutputFilesList>& list)
{
    beginResetModel();
    m_list = list;
    rebuildOrder();
    endResetModel();
}

// Fills m_sorted so that m_sorted[row] is the position in the list of the file shown in that row.
// With input sizes 30, 10, 20 sorted ascending by size it becomes 1, 2, 0, so row 0 shows the
// second file. The list itself is never reordered. Callers wrap this in a model reset.
void OutputFilesModel::rebuildOrder()
{
    m_sorted.clear();
    if (!m_list)
        return;
    const size_t n = m_list->filesCount();
    m_sorted.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_sorted[i] = i;
    // A negative column means no sorting, and the identity order just written stands: rows follow
    // the list.
    if (m_sortColumn < 0)
        return;
    const int column = m_sortColumn;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const OutputFilesList& list = *m_list;
    // The stable sort keeps files with equal keys in list order, whichever direction is chosen.
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [&list, column, descending](size_t a, size_t b) {
        auto fa = list.outputFileAtIndex(a), fb = list.outputFileAtIndex(b);
        if (!fa || !fb)
            return false;
        // Comparing instead of subtracting avoids overflow and wrap-around with 64-bit sizes.
        auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
        int r = 0;
        switch (column) {
        case NameColumn:
            r = QString::compare(fa->name(), fb->name(), Qt::CaseInsensitive);
            break;
        case SizeColumn:
            r = cmp(fa->inputSize(), fb->inputSize());
            break;
        case PercentColumn:
            // This column orders by the raw status number and not by the percentage shown, which
            // groups rows with the same outcome.
            r = cmp(fa->status(), fb->status());
            break;
        case OptimizedColumn:
            r = cmp(fa->size(), fb->size());
            break;
        default:
            break;
        }
        // Negating the result keeps ties at zero, so the comparison stays strict in descending
        // order, as std::stable_sort requires.
        if (descending)
            r = -r;
        return r < 0;
    });
}

// Maps a displayed row to its place in the list. A row outside the table comes back unchanged
// apart from the cast, so the caller has to check the range or handle a missing file.
size_t OutputFilesModel::listIndexForRow(int row) const
{
    if (row >= 0 && size_t(row) < m_sorted.size())
        return m_sorted[size_t(row)];
    return size_t(row);
}

std::optional<OutputFile> OutputFilesModel::fileForRow(int row) const
{
    // Negative rows, such as that of an invalid index, are stopped here because the cast to size_t
    // would turn them into huge positions.
    if (!m_list || row < 0)
        return std::nullopt;
    return m_list->outputFileAtIndex(listIndexForRow(row));
}

// Qt asks for the children of cells as well; a flat table must answer 0 for a valid parent.
int OutputFilesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_list ? 0 : int(m_list->filesCount());
}

int OutputFilesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

// Chooses the status line by the first case that fits: success, then a warning without an
// additional message, then everything else as an error. Success has no link, a warning has one at
// its end only for a file that was not reduced and has an allowed extension, and an error line is
// a link from start to end. clickableElementClicked relies on the same distinctions, so change the
// two together.
ImageAndTextValue OutputFilesModel::nameValue(const OutputFile& file, const QImage& icon)
{
    const int64_t status = file.status();
    QString line;
    std::optional<std::pair<qsizetype, qsizetype>> link;
    if (status & kStatusSuccessBit) {
        line = localized("Success, file saved", kTable);
    } else if ((status & kStatusWarningBit) && file.additionalStatusMessage().isEmpty()) {
        line = outputFileWarningStatusToString(status);
        const QString ext = extensionOf(file.path());
        // This is an exact comparison, not a bit test, so other warnings get their text without a
        // link.
        if (status == StatusNotReduced && allowedExtensions().contains(ext)) {
            const QString linkText = supportsDetails(file.path()) ? localized("IDS_TOOLTIP_VIEWDETAILS")
                                                                  : localized("Find out why", "OutputFileStatus");
            line += " " + linkText;
            // The range refers to the finished line, so it can be taken only after the link text
            // has been appended.
            link = rangeOfText(line, linkText);
        }
    } else {
        line = outputFileCommonDescriptionForError();
        link = std::pair<qsizetype, qsizetype>{0, line.size()};
    }
    ImageAndTextValue v = ImageAndTextValue::make(icon, file.name(), std::nullopt, line, link);
    if (link)
        v = ImageAndTextValue::withBottomTextBold(v, false);
    return v;
}

QVariant OutputFilesModel::data(const QModelIndex& index, int role) const
{
    auto file = fileForRow(index.row());
    if (!file)
        return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn: {
            // A thumbnail takes precedence over the icon. Without one, the icon is asked of the
            // provider once per path and then kept, so repainting does not ask again. A null image
            // is kept too, which is why the provider has to be in place before rows are drawn. The
            // cache is mutable because data is const.
            QImage icon = m_thumbnails.value(file->path());
            if (icon.isNull()) {
                auto it = m_icons.find(file->path());
                if (it == m_icons.end())
                    it = m_icons.insert(file->path(), m_iconProvider
                                                          ? m_iconProvider->imageForPath(file->path(), kIconSide)
                                                          : QImage());
                icon = it.value();
            }
            return QVariant::fromValue(nameValue(*file, icon));
        }
        case SizeColumn:
            return bytes().formattedStringForByteCount(file->inputSize());
        case OptimizedColumn:
            return bytes().formattedStringForByteCount(file->size());
        case PercentColumn:
            // The bits are tested in the order success, warning, error, and the first that is set
            // decides. Success yields the reduction as text; the other two yield a coloured mark
            // in its place.
            if (file->status() & kStatusSuccessBit)
                return ReductionPercentsFormattingService::defaultReductionPercentsFormattingService()
                    .formattedStringForInitialSize(file->inputSize(), file->size());
            if (file->status() & kStatusWarningBit)
                return SystemImage::tinted("flag.fill", 16, warningColor());
            if (file->status() & kStatusErrorBit)
                return SystemImage::tinted("xmark", 16, errorColor());
            return {};
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == SizeColumn || index.column() == OptimizedColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == PercentColumn)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    if (role == Qt::ToolTipRole && index.column() == NameColumn)
        return file->path();
    return {};
}

QVariant OutputFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        // The macro only marks the titles for the translation tools; they are translated at each
        // call. fitValueColumns measures the same text through this method.
        static const char* titles[] = {
            QT_TRANSLATE_NOOP("OutputFilesView", "Name"), QT_TRANSLATE_NOOP("OutputFilesView", "Size"),
            QT_TRANSLATE_NOOP("OutputFilesView", "%"), QT_TRANSLATE_NOOP("OutputFilesView", "Optimized")};
        return section >= 0 && section < 4 ? localized(titles[section], "OutputFilesView") : QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        if (section == SizeColumn || section == OptimizedColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (section == PercentColumn)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        // The name's title starts where the names do, as in the list of files to optimise.
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

// Called by the table when a header is clicked, and with column -1 to return to list order.
// Because it resets the model, the table drops its selection on each sort.
void OutputFilesModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    m_sortColumn = column;
    m_sortOrder = order;
    rebuildOrder();
    endResetModel();
}

// ---- view

OutputFilesView::OutputFilesView(QWidget* parent) : QWidget(parent)
{
    m_model = new OutputFilesModel(this);
    m_table = new ClickableTableView;
    m_table->setObjectName("outputFilesTable");
    // The model has to be set before the header calls below, which address sections that exist
    // only once the header knows the columns.
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ImageAndTextDelegate(m_table));
    m_table->setSortingEnabled(true);
    // Enabling sorting sorts at once by the header's current section. Setting the indicator to -1
    // straight afterwards undoes that, so results appear in list order until a header is clicked.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The sizes and the reduction take what they need (fitValueColumns), the name all the rest.
    m_table->horizontalHeader()->setSectionResizeMode(OutputFilesModel::NameColumn, QHeaderView::Stretch);
    // On screen the reduction comes last, so that the columns read in the order of the totals
    // line under them: input size, optimised size, reduction.
    m_table->horizontalHeader()->moveSection(OutputFilesModel::PercentColumn, OutputFilesModel::OptimizedColumn);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setDragEnabled(true);
    m_table->setDragDropMode(QAbstractItemView::DragOnly);
    connect(m_table, &ClickableTableView::clickableElementClicked, this, &OutputFilesView::clickableElementClicked);
    connect(m_table, &ClickableTableView::rowDoubleClicked, this, [this](int row) {
        if (row >= 0)
            openSelectedFiles(false);
    });
    // selectionChanged is a signal of this view, so the table's selection changes are passed
    // straight on to whoever listens.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &OutputFilesView::selectionChanged);
    // The slot uses m_totals, so no column may be resized between this connection and the creation
    // of that field below.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
            &OutputFilesView::updateTotalsSubTextWidth);
    // The sort mark takes room only in the sorted column, so the widths have to be worked out
    // again when it moves.
    connect(m_table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &OutputFilesView::fitValueColumns);

    m_totals = new ImageAndTextField;
    m_totals->setObjectName("outputFilesTotals");
    m_totals->setBackgroundColor(palette().color(QPalette::Base));
    m_totals->cell().setSubTextAlignment(CellAlignment::Right);

    // The table and the totals field were created without a parent; adding them to this layout
    // makes them children of the view, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_totals);

    m_menu = new QMenu(this);
    // The tag is the key under which updateContextMenu finds the entry. It looks up fixed tags and
    // uses the pointers unchecked, so an entry removed or renumbered here has to be changed there
    // as well.
    auto add = [this](int tag, const QString& title, std::function<void()> run) {
        QAction* a = m_menu->addAction(title);
        connect(a, &QAction::triggered, this, [run] { run(); });
        a->setData(tag);
        m_menuItems.insert(tag, a);
    };
    add(1001, localized("ContextMenuEmail", kTable), [this] { mailSelectedFiles(); });
    add(1002, localized("ContextMenuZip", kTable), [this] { zipSelectedFiles(); });
    m_menu->addSeparator();
    add(1003, localized("ContextMenuOpen", kTable), [this] { openSelectedFiles(false); });
    add(1004, localized("ContextMenuShowInFolder", kTable), [this] { showInFinderSelectedFiles(false); });
    m_menu->addSeparator();
    add(1005, localized("ContextMenuOpenOriginal", kTable), [this] { openSelectedFiles(true); });
    add(1006, localized("ContextMenuShowInFolderOriginal", kTable), [this] { showInFinderSelectedFiles(true); });
    m_menu->addSeparator();
    add(1008, localized("IDS_TOOLTIP_VIEWDETAILS"), [this] { viewDetails(); });
    // Entries are shown, hidden and enabled just before the menu opens, so nothing has to follow
    // the selection in between.
    connect(m_menu, &QMenu::aboutToShow, this, &OutputFilesView::updateContextMenu);
    m_table->setCustomContextMenu(m_menu);
    updateSubviews();
}

// The view uses the provider for thumbnails and the model uses it for icons. Both keep a plain
// pointer and do not delete it, so it must outlive them.
void OutputFilesView::setIconProvider(const IconProvider* provider)
{
    m_iconProvider = provider;
    m_model->setIconProvider(provider);
}

// The model comes first because the later steps read the list back from it. Selecting the first
// row also announces a selection, since the reset cleared the old one without a signal.
void OutputFilesView::setFilesList(const std::optional<OutputFilesList>& list)
{
    m_model->setFilesList(list);
    fetchThumbnails();
    updateSubviews();
    if (m_model->rowCount() > 0)
        m_table->selectRow(0);
}

bool OutputFilesView::isTotalsShown() const
{
    // isHidden reports what setVisible last asked for, while isVisible would be false as long as
    // the window itself is not shown.
    return !m_totals->isHidden();
}

void OutputFilesView::updateSubviews()
{
    const auto& list = m_model->filesList();
    // Totals for a single file would only repeat its row, so the line appears from two files on.
    const bool many = list && list->filesCount() >= 2;
    m_totals->setVisible(many);
    if (list) {
        m_totals->setValue(ImageAndTextValue::make(
            std::nullopt,
            FilesCountFormattingService::defaultFilesCountFormattingService().formattedStringForOutputFilesCount(
                int64_t(list->filesCount())),
            totalsSubText(list->totalInputFilesSize(), list->totalFilesSize())));
    } else {
        m_totals->setValue({});
    }
    fitValueColumns();
    updateTotalsSubTextWidth();
}

void OutputFilesView::fitValueColumns()
{
    QHeaderView* header = m_table->horizontalHeader();
    QStyle* style = header->style();
    // Titles are measured as the header measures them (bold), but the sort mark gets its room
    // only in the column it is shown in.
    QFont bold = header->font();
    bold.setBold(true);
    for (int column :
         {OutputFilesModel::SizeColumn, OutputFilesModel::PercentColumn, OutputFilesModel::OptimizedColumn}) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = column;
        option.fontMetrics = QFontMetrics(bold);
        option.text = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        QSize title = style->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        // The mark is counted as a square as high as the title plus one margin: a title of 40 by
        // 20 with a margin of 4 needs 64.
        if (header->sortIndicatorSection() == column)
            title.rwidth() += title.height() + style->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
        // The wider of title and values wins: 64 for the title and 80 for the values gives 80. A
        // change of width triggers updateTotalsSubTextWidth through sectionResized.
        header->resizeSection(column, std::max(title.width(), m_table->sizeHintForColumn(column)));
    }
}

// The subtext gets the three value columns and half of the name column. Widths of 80, 50 and 90
// beside a name of 400 give 220 + 200 = 420. The numbers are logical columns, so the order on
// screen does not matter.
void OutputFilesView::updateTotalsSubTextWidth()
{
    QHeaderView* h = m_table->horizontalHeader();
    m_totals->cell().setSubTextWidth(h->sectionSize(1) + h->sectionSize(2) + h->sectionSize(3) + h->sectionSize(0) / 2);
    m_totals->update();
}

void OutputFilesView::fetchThumbnails()
{
    const auto& list = m_model->filesList();
    if (!list || !m_iconProvider)
        return;
    // Replies can come after the view is gone. The guarded pointer turns null then, and the reply
    // is dropped.
    QPointer<OutputFilesView> self = this;
    list->enumerateFiles([&](const OutputFile& file, size_t) {
        const QString path = file.path();
        if (path.isEmpty())
            return;
        m_iconProvider->thumbnailForPath(path, QSize(100, 100), 2.0, true, [self, path](QImage image, QString) {
            if (image.isNull())
                return;
            // Whatever thread the reply arrives on, the queued call through qApp moves the work to
            // the GUI thread. The pointer is tested there, where widgets are destroyed, so the
            // view cannot vanish between the test and its use.
            QMetaObject::invokeMethod(
                qApp,
                [self, path, image] {
                    if (!self)
                        return;
                    // Storing by path makes a late reply harmless after a sort or a change of
                    // list. The image keeps its proportions: 100 by 50 becomes 36 by 18.
                    self->m_model->setThumbnail(path,
                                                image.scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                    // setThumbnail sends no change signal, so the repaint has to be asked for
                    // here.
                    self->m_table->viewport()->update();
                },
                Qt::QueuedConnection);
        });
    });
}

size_t OutputFilesView::numberOfSelectedFiles() const
{
    if (!m_model->filesList() || !m_table->selectionModel())
        return 0;
    return size_t(m_table->selectionModel()->selectedRows().size());
}

// Qt returns selected rows in no promised order; sorting makes the commands work through them from
// top to bottom as displayed.
static QModelIndexList sortedRows(const QItemSelectionModel* s)
{
    QModelIndexList rows = s ? s->selectedRows() : QModelIndexList();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return rows;
}

// Returns copies, which stay usable when the model is reset. Rows without a file are left out, so
// the result can be shorter than numberOfSelectedFiles.
std::vector<OutputFile> OutputFilesView::selectedFiles() const
{
    std::vector<OutputFile> files;
    for (const QModelIndex& r : sortedRows(m_table->selectionModel()))
        if (auto f = m_model->fileForRow(r.row()))
            files.push_back(*f);
    return files;
}

// Positions count from 0 in display order. The visitor ends the walk by setting stop; unlike
// selectedFiles, a row without a file ends it too.
void OutputFilesView::enumerateStatusesOfSelectedFiles(
    const std::function<void(size_t position, int64_t status, bool& stop)>& visit) const
{
    if (!visit || !m_model->filesList())
        return;
    size_t position = 0;
    bool stop = false;
    for (const QModelIndex& r : sortedRows(m_table->selectionModel())) {
        auto f = m_model->fileForRow(r.row());
        if (!f)
            return;
        visit(position++, f->status(), stop);
        if (stop)
            return;
    }
}

void OutputFilesView::selectAllAction()
{
    m_table->selectAll();
}

bool OutputFilesView::singleSuccess() const
{
    const auto files = selectedFiles();
    return numberOfSelectedFiles() == 1 && files.size() == 1 && (files.front().status() & kStatusSuccessBit);
}

// Attaches the output of each successful file and the original of each other one. With two
// successes and one failure, two outputs and one original are attached, and the notice about
// originals appears before the mail is made. Empty paths are skipped, and a missing hook or a
// failed send leaves only a log message.
void OutputFilesView::mailSelectedFiles()
{
    QStringList paths;
    bool originals = false;
    for (const OutputFile& f : selectedFiles()) {
        if (f.status() & kStatusSuccessBit) {
            if (!f.path().isEmpty())
                paths << f.path();
        } else if (!f.inputPath().isEmpty()) {
            paths << f.inputPath();
            originals = true;
        }
    }
    if (paths.isEmpty())
        return;
    if (originals) {
        AlertSpec a;
        a.iconName = "warning_icon";
        a.message = localized("One or more of the optimized files do not exist.", "ResultView");
        a.informative = localized("The original files have been attached instead.", "ResultView");
        a.buttons << localized("OK", "ResultView");
        AlertPresenter::current().runModal(a, window());
    }
    const auto& send = ResultHooks::shared().sendMail;
    if (!send || !send(paths))
        qWarning("Error: sending mail");
}

void OutputFilesView::zipSelectedFiles()
{
    QStringList paths;
    for (const OutputFile& f : selectedFiles())
        if (!f.path().isEmpty())
            paths << f.path();
    if (numberOfSelectedFiles() == 0)
        return;
    // No path or an empty one counts as a cancelled dialog, and nothing is written.
    auto dest = PanelPresenter::current().chooseSavePath("Save File", "zip", "results.zip", window());
    if (!dest || dest->isEmpty())
        return;
    if (const auto& zip = ResultHooks::shared().zipFiles)
        zip(paths, *dest); // the outcome is not reported
}

// Opens each selected file in turn, the original if useInput is set. The menu offers this for one
// row only, but a direct call takes the whole selection.
void OutputFilesView::openSelectedFiles(bool useInput)
{
    for (const OutputFile& f : selectedFiles()) {
        const QString& p = useInput ? f.inputPath() : f.path();
        if (!p.isEmpty())
            Workspace::current().openFile(p);
    }
}

void OutputFilesView::showInFinderSelectedFiles(bool useInput)
{
    QStringList paths;
    for (const OutputFile& f : selectedFiles()) {
        const QString& p = useInput ? f.inputPath() : f.path();
        if (!p.isEmpty())
            paths << p;
    }
    // The paths are handed over together in one call instead of one call per file.
    if (!paths.isEmpty())
        Workspace::current().revealFiles(paths);
}

void OutputFilesView::showHelpPageForFile(const OutputFile& file)
{
    // The output's extension completes the page name: for a docx file, "ftb-docx-mac" is appended
    // to the localized base.
    const QUrl url(localized("HelpPageLink", "ResultView") + QString("ftb-%1-mac").arg(extensionOf(file.path())));
    // Only secure addresses are opened.
    if (url.isValid() && url.scheme() == "https")
        Workspace::current().openUrl(url);
}

void OutputFilesView::showHelpPageForSelection()
{
    for (const OutputFile& f : selectedFiles())
        showHelpPageForFile(f);
}

void OutputFilesView::viewDetails()
{
    emit viewDetailsRequested();
}

// Acts on the link that nameValue put in the status line. Errors come first and open the report
// alert; a flattened file opens the general help; a file that was not reduced leads to its details
// or to the help page for its type. Each earlier case returns, so a flattened file never reaches
// the last one.
void OutputFilesView::clickableElementClicked(int column, int row)
{
    if (column != OutputFilesModel::NameColumn || !m_model->filesList())
        return;
    auto file = m_model->fileForRow(row);
    if (!file)
        return;
    const int64_t status = file->status();
    if ((status & kStatusErrorBit) || !file->additionalStatusMessage().isEmpty()) {
        const QString error =
            outputFileErrorStatusToString(status, file->additionalStatusCode(), file->additionalStatusMessage());
        if (error.isEmpty())
            return;
        // Kept in a member because the alert shows this text, the mail sends it, and
        // lastErrorReport gives it out afterwards. If there is no error text, the method has
        // already returned and the previous report stays.
        m_lastErrorReport = errorReportText(file->inputPath(), error);
        AlertSpec a;
        a.style = AlertSpec::Warning;
        a.iconName = "warning_icon";
        a.message = localized("Slimdoc was unable to optimize a file due to an error.", kTable);
        auto* accessory = new QWidget;
        auto* l = new QVBoxLayout(accessory);
        auto* heading = new QLabel(localized("Please share this problem with us.", kTable));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        auto* request = new QLabel(localized(
            "Please share this error report with us so we can continue to improve Slimdoc. The report contains only "
            "technical details relating to the error, and all information is treated as confidential and anonymous.",
            kTable));
        request->setWordWrap(true);
        auto* report = new QTextBrowser;
        report->setObjectName("errorReport");
        report->setPlainText(m_lastErrorReport);
        report->setFixedHeight(140);
        // The href is a marker and not an address. The label does not open links itself by
        // default, so it emits linkActivated, and the handler below compares the marker.
        auto* tips = new QLabel(QString("<a href=\"kTroubleShootingLink\">%1</a>")
                                    .arg(localized("Click here for troubleshooting tips", kTable).toHtmlEscaped()));
        connect(tips, &QLabel::linkActivated, this, [](const QString& link) {
            if (link == "kTroubleShootingLink" && WindowHooks::shared().showHelpLink)
                WindowHooks::shared().showHelpLink(localized("HELP_ERRORS"));
        });
        l->addWidget(heading);
        l->addWidget(request);
        l->addWidget(report);
        l->addWidget(tips);
        accessory->setFixedWidth(500);
        a.accessory = accessory;
        a.buttons << localized("Close", kTable) << localized("Send report", kTable);
        // An answer of 1 is taken as "Send report", the second button added, so the order of the
        // buttons matters.
        if (AlertPresenter::current().runModal(a, window()) == 1) {
            const QString link = errorReportMailLink(ResultHooks::shared().supportAddress,
                                                     AppVersion::currentVersion().versionString(), m_lastErrorReport);
            // The link is already percent-encoded. Strict parsing rejects a malformed one, where
            // the tolerant mode would try to repair it.
            Workspace::current().openUrl(QUrl(link, QUrl::StrictMode));
        }
        return;
    }
    if (file->isFlattened()) {
        if (WindowHooks::shared().showHelpLink)
            WindowHooks::shared().showHelpLink(localized("HELP_ERRORS"));
        return;
    }
    if (status == StatusNotReduced) {
        if (supportsDetails(file->path())) {
            // The details signal carries no row, so the clicked row is first made the only
            // selected one.
            m_table->clearSelection();
            m_table->selectRow(row);
            viewDetails();
        } else {
            showHelpPageForFile(*file);
        }
    }
}

void OutputFilesView::updateContextMenu()
{
    const auto files = selectedFiles();
    const bool oneRow = numberOfSelectedFiles() == 1;
    // Set only when exactly one row is selected and its file was found. The entries for originals
    // and details depend on it, so they stay hidden for several rows.
    const std::optional<OutputFile> single =
        oneRow && files.size() == 1 ? std::optional<OutputFile>(files.front()) : std::nullopt;
    const bool success = single && (single->status() & kStatusSuccessBit);
    const bool details = single && !extensionOf(single->path()).isEmpty() && supportsDetails(single->path());
    m_menuItems[1003]->setVisible(oneRow);
    m_menuItems[1004]->setVisible(oneRow);
    m_menuItems[1005]->setVisible(success);
    m_menuItems[1006]->setVisible(success);
    m_menuItems[1008]->setVisible(details);
    m_menuItems[1001]->setVisible(true);
    m_menuItems[1002]->setVisible(true);
    for (int tag : {1003, 1004})
        m_menuItems[tag]->setEnabled(oneRow);
    for (int tag : {1005, 1006})
        m_menuItems[tag]->setEnabled(success);
    m_menuItems[1008]->setEnabled(details);
    // A separator shows when a visible entry stands between it and the previous separator (or
    // the start); one that ends the menu stays hidden.
    bool seenVisible = false;
    // Entry visibility must be settled before this pass, which reads it. For one file that failed
    // but supports details, the entries for the original are hidden: the first two separators
    // show, and the third is hidden because nothing visible stands between it and the second.
    const QList<QAction*> actions = m_menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QAction* a = actions[i];
        if (a->isSeparator()) {
            a->setVisible(seenVisible && i != actions.size() - 1);
            seenVisible = false;
        } else if (a->isVisible()) {
            seenVisible = true;
        }
    }
}

} // namespace sda
