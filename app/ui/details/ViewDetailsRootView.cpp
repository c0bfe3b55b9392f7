/*
 * Shows a file's name and folder above a scrolling list of detail rows, and copies those rows from
 * a context menu. One constructor receives finished rows, the other gets them from the parser
 * while it runs; both must fill the members before calling build(), which creates the row widgets
 * once. After that only the two titles change: each resize shortens them again from the full
 * strings kept in the members.
 */
#include "ui/details/ViewDetailsRootView.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include "ui/details/ViewDetailsParser.h"
#include "ui/help/LocalizedText.h"

namespace sda {

namespace {

const QString kMissing = QString(QChar(0x2014));

QFont systemFont(bool bold)
{
    QFont font;
    font.setPixelSize(14);
    font.setBold(bold);
    return font;
}

QLabel* rowText(const QString& text, bool bold, bool secondary, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Names and values come from outside, so text such as "<b>" must appear as written and not be
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(bold));
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Cuts at the last slash: "/a/b.pdf" gives "/a", and "b.pdf" gives an empty text.
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QString();
    // For "/b.pdf" the cut below would leave nothing, so the root is named explicitly.
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

} // namespace

ViewDetailsRootView::ViewDetailsRootView(QString fileName, QString directoryPath, std::vector<ViewDetailsRow> rows,
                                         std::optional<QString> helpSourcePath, QWidget* parent)
    : QWidget(parent), m_fileName(std::move(fileName)), m_directoryPath(std::move(directoryPath)),
      m_rows(std::move(rows)), m_helpSourcePath(std::move(helpSourcePath))
{
    build();
}

ViewDetailsRootView::ViewDetailsRootView(const std::optional<QString>& filePath, QWidget* parent)
    : QWidget(parent), m_helpSourcePath(filePath)
{
    if (filePath) {
        m_fileName = QFileInfo(*filePath).fileName();
        m_directoryPath = folderOf(*filePath);
        // A bare file name has no folder part, so a dash takes its place.
        if (m_directoryPath.isEmpty())
            m_directoryPath = kMissing;
        m_rows = ViewDetailsParser::rowsForFileURL(*filePath);
    } else {
        m_fileName = kMissing;
        m_directoryPath = kMissing;
    }
    build();
}

void ViewDetailsRootView::build()
{
    setMinimumSize(360, 280);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName("fileNameLabel");
    m_nameLabel->setFont(systemFont(true));
    m_nameLabel->setTextFormat(Qt::PlainText);
    // The 20 pixels on either side are the 40 that updateTitles() subtracts, so the two must
    // change together.
    m_nameLabel->setContentsMargins(20, 16, 20, 0);
    m_folderLabel = new QLabel(this);
    m_folderLabel->setObjectName("folderLabel");
    m_folderLabel->setFont(systemFont(true));
    m_folderLabel->setTextFormat(Qt::PlainText);
    m_folderLabel->setForegroundRole(QPalette::PlaceholderText);
    m_folderLabel->setContentsMargins(20, 4, 20, 0);
    outer->addWidget(m_nameLabel);
    outer->addWidget(m_folderLabel);
    outer->addSpacing(10);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("rowsScrollArea");
    // Makes the content follow the width of the visible area, so long texts wrap instead of
    // needing the horizontal bar that is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const ViewDetailsRow& row : m_rows) {
        auto* rowBox = new QWidget(content);
        // rowWidget() finds a row by this name, so ids have to be unique within the window.
        rowBox->setObjectName(row.id);
        if (row.kind == ViewDetailsRow::SectionHeader) {
            auto* stack = new QVBoxLayout(rowBox);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(0);
            stack->addWidget(divider(rowBox));
            auto* line = new QHBoxLayout;
            line->setContentsMargins(16, 4, 16, 4);
            line->setSpacing(8);
            // The stretch of 1 against 0 gives spare width to the left text and keeps the right
            // one at the edge.
            line->addWidget(rowText(row.left, true, false, Qt::AlignLeft, rowBox), 1);
            line->addWidget(rowText(row.right, true, false, Qt::AlignRight, rowBox), 0);
            stack->addLayout(line);
            stack->addWidget(divider(rowBox));
        } else {
            auto* line = new QHBoxLayout(rowBox);
            line->setContentsMargins(32, 6, 16, 6);
            line->setSpacing(8);
            // A total is bold on both sides, while an indented row is dimmed on the left only.
            QLabel* left = rowText(row.left, row.isTotal, row.isIndented, Qt::AlignLeft, rowBox);
            // Every data row uses the same two names, so a label has to be searched for below its
            // own row widget.
            left->setObjectName("left");
            QLabel* right = rowText(row.right, row.isTotal, false, Qt::AlignRight, rowBox);
            right->setObjectName("right");
            line->addWidget(left, 1);
            line->addWidget(right, 0);
        }
        column->addWidget(rowBox);
    }
    // Takes up the spare height, so that a short list stays at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // Needs both labels to exist. The width may still change before the window appears, and
    // resizeEvent() then repeats the work.
    updateTitles();
}

QString ViewDetailsRootView::elidedTitle(const QString& text, const QFont& font, int width)
{
    // Two lines at most: wrap as far as two lines go, then shorten the rest in the middle so the
    // beginning and the extension stay visible.
    const QFontMetrics metrics(font);
    // With no width there is nothing to wrap against, so the full text is returned, as it is when
    // it fits on one line.
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    QTextLayout layout(text, font);
    // Lines can be created only between beginLayout() and endLayout(). One line is enough, as only
    // the position of the first break is needed.
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const int firstLength = first.textLength();
    // A text without a place to break stays whole in the first line even when it is too wide, so
    // it is shortened on a single line instead.
    if (firstLength <= 0 || firstLength >= text.size())
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    const QString rest = text.mid(firstLength);
    // The newline fixes the break where the layout found it. For 50 characters breaking after 30,
    // the first 30 stay whole and the other 20 are shortened only if they are too wide.
    return text.left(firstLength) + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideMiddle, width);
}

void ViewDetailsRootView::updateTitles()
{
    const int width = qMax(0, this->width() - 40);
    // Works from the stored string and not from the label's current text, so widening the window
    // brings hidden characters back.
    m_nameLabel->setText(elidedTitle(m_fileName, m_nameLabel->font(), width));
    m_folderLabel->setText(elidedTitle(m_directoryPath, m_folderLabel->font(), width));
    m_nameLabel->setToolTip(m_fileName);
    m_folderLabel->setToolTip(m_directoryPath);
}

void ViewDetailsRootView::resizeEvent(QResizeEvent* event)
{
    // The widget already has its new size at this point, so updateTitles() measures the right
    // width.
    QWidget::resizeEvent(event);
    updateTitles();
}

QWidget* ViewDetailsRootView::rowWidget(const QString& id) const
{
    // Searches all levels and gives null for an unknown id. Names set in build(), such as
    // "folderLabel", are found as well.
    return findChild<QWidget*>(id);
}

void ViewDetailsRootView::copyRows() const
{
    // Without a path the copied text begins with an empty line; with no rows either, the clipboard
    // is left as it was.
    ViewDetailsClipboardExporter::copyToPasteboard(m_helpSourcePath.value_or(QString()), m_rows);
}

void ViewDetailsRootView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(LocalizedText::text("Copy"));
    connect(copy, &QAction::triggered, this, [this] { copyRows(); });
    // Blocks until the menu closes, so the menu can live on the stack and the copy has run before
    // it is destroyed.
    menu.exec(event->globalPos());
}

} // namespace sda
