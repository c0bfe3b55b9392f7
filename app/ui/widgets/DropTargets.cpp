/*
 * Lets a table and a plain view take drops through a delegate. On entering, the delegate is asked
 * once and its answer is stored. Move events repeat that answer, and leaving clears it. Only a
 * copy is accepted, so an answer other than CopyAction refuses the drag. Both widgets draw the
 * highlight border after their own content, so that it lies on top.
 */
#include "widgets/DropTargets.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

namespace sda {

// URLs take precedence: when there are some, the text is not looked at, even if none of them is a
// local file and the result is empty.
QStringList filePathsFromMimeData(const QMimeData* data)
{
    QStringList paths;
    if (!data)
        return paths;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
        return paths;
    }
    // The legacy list of file names: one path a line.
    if (data->hasFormat("text/plain")) {
        for (const QString& line : data->text().split('\n', Qt::SkipEmptyParts)) {
            const QString p = line.trimmed();
            // Only absolute paths count. A line "/tmp/a.pdf" with a trailing carriage return is
            // trimmed and kept, while "a.pdf" is skipped.
            if (p.startsWith('/'))
                paths << p;
        }
    }
    return paths;
}

void DropHighlight::paint(QWidget* on) const
{
    if (!show || !borderColor.isValid())
        return;
    QPainter p(on);
    QPen pen(borderColor, 3.0);
    p.setPen(pen);
    // The pen is 3 wide and centred on the line, so insetting by half of it keeps the whole stroke
    // inside the widget.
    p.drawRect(QRectF(on->rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

DropTargetTableView::DropTargetTableView(QWidget* parent) : ClickableTableView(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // DropOnly also keeps the table's own rows from being dragged out.
    setDragDropMode(QAbstractItemView::DropOnly);
}

void DropTargetTableView::setShowHighlightBorder(bool show)
{
    m_highlight.show = show;
    // The border is painted on the viewport, so that is the widget to repaint.
    viewport()->update();
}

void DropTargetTableView::dragEnterEvent(QDragEnterEvent* event)
{
    // Starts from a refusal, so a missing delegate or a table that is refusing drags rejects the
    // drag, and no answer from an earlier drag carries over.
    m_stored = Qt::IgnoreAction;
    if (!isRefusingDrags() && m_dropDelegate)
        m_stored = m_dropDelegate->dropTargetDragEntered(this, event->mimeData(), event->possibleActions());
    if (m_stored == Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropTargetTableView::dragMoveEvent(QDragMoveEvent* event)
{
    // Move events come repeatedly, so the stored answer is used instead of asking the delegate
    // each time.
    if (m_stored == Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropTargetTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_dropDelegate)
        m_dropDelegate->dropTargetDragExited(this);
    m_stored = Qt::IgnoreAction;
    event->accept();
}

void DropTargetTableView::dropEvent(QDropEvent* event)
{
    // The delegate performs the drop only if it agreed to a copy on entry. The short-circuit order
    // also guards against a missing delegate.
    const bool accepted = m_stored == Qt::CopyAction && m_dropDelegate &&
                          m_dropDelegate->dropTargetPerformDrop(this, event->mimeData(), event->possibleActions());
    m_stored = Qt::IgnoreAction;
    // Started after the delegate has returned, for accepted and refused drops alike.
    m_afterDrop.start();
    if (accepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropTargetTableView::keyPressEvent(QKeyEvent* event)
{
    const bool isDelete = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // If there is no delegate, or it answers false, the key continues to the table's normal
    // handling.
    if (isDelete && m_deleteDelegate && m_deleteDelegate->handleDeleteKey(this)) {
        event->accept();
        return;
    }
    ClickableTableView::keyPressEvent(event);
}

void DropTargetTableView::paintEvent(QPaintEvent* event)
{
    // The cells are painted first; the other order would let them cover the border.
    ClickableTableView::paintEvent(event);
    m_highlight.paint(viewport());
}

ColorFilledView::ColorFilledView(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void ColorFilledView::setShowHighlightBorder(bool show)
{
    m_highlight.show = show;
    update();
}

void ColorFilledView::dragEnterEvent(QDragEnterEvent* event)
{
    // Unlike the table, this view has no refusal test, so the delegate alone decides.
    m_stored = m_dropDelegate ? m_dropDelegate->dropTargetDragEntered(this, event->mimeData(), event->possibleActions())
                              : Qt::IgnoreAction;
    if (m_stored == Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ColorFilledView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_stored == Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ColorFilledView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_dropDelegate)
        m_dropDelegate->dropTargetDragExited(this);
    m_stored = Qt::IgnoreAction;
    event->accept();
}

void ColorFilledView::dropEvent(QDropEvent* event)
{
    const bool accepted =
        m_dropDelegate && m_dropDelegate->dropTargetPerformDrop(this, event->mimeData(), event->possibleActions());
    if (accepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ColorFilledView::paintEvent(QPaintEvent*)
{
    // The braces end this painter before the highlight opens its own, since Qt allows only one
    // active painter on a widget. An invalid colour leaves the background unpainted.
    if (m_background.isValid()) {
        QPainter p(this);
        p.fillRect(rect(), m_background);
    }
    m_highlight.paint(this);
}

} // namespace sda
