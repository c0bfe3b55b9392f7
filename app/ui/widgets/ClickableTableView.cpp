/*
 * Turns mouse positions into cells and asks the cell's delegate which part of it is clickable.
 * Pressing and hovering use the same lookup, so the hand cursor and the reported click agree on
 * the area. Events that are not used up here go on to QTableView.
 */
#include "widgets/ClickableTableView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "widgets/ImageAndTextDelegate.h"

namespace sda {

ClickableTableView::ClickableTableView(QWidget* parent) : QTableView(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change on plain hovering.
    setMouseTracking(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    verticalHeader()->hide();
    setWordWrap(false);
    // Tab leaves the table for the next control instead of walking its cells.
    setTabKeyNavigation(false);
}

void ClickableTableView::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab leave the table as well, as they do in desktop dialogs.
    const bool ctrlTab =
        (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier);
    if (ctrlTab) {
        // Shift+Tab usually arrives as Key_Backtab, but a Tab with the Shift modifier is taken as
        // backwards too. If no other widget takes the focus, the key falls through to the base
        // class.
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        if (focusNextPrevChild(!back)) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

QRectF ClickableTableView::clickableRectAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    // Only ImageAndTextDelegate can name a clickable part, so cells drawn by another delegate have
    // none.
    auto* d = qobject_cast<ImageAndTextDelegate*>(itemDelegateForIndex(index));
    if (!d)
        return {};
    return d->clickableRect(QRectF(visualRect(index)), index.data(Qt::DisplayRole), font());
}

QModelIndex ClickableTableView::clickableIndexAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    // A point outside the cells gives an invalid index, which clickableRectAt() turns into an
    // empty rectangle, so no separate test is needed.
    const QRectF r = clickableRectAt(index);
    return !r.isEmpty() && r.contains(point) ? index : QModelIndex();
}

bool ClickableTableView::extendSelectionForContextMenuAt(const QPoint& point)
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !selectionModel())
        return false;
    // There is no Clear flag, so with rows 2 and 3 selected a right click on row 5 leaves 2, 3 and
    // 5 selected.
    selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

void ClickableTableView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons skip the link test, so a right click on a link is treated like one elsewhere
    // in the row.
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = clickableIndexAt(event->position().toPoint());
        if (index.isValid()) {
            emit clickableElementClicked(index.column(), index.row());
            event->accept();
            return; // the click is used up: the selection stays as it was
        }
    }
    QTableView::mousePressEvent(event);
}

void ClickableTableView::mouseMoveEvent(QMouseEvent* event)
{
    const bool overLink = clickableIndexAt(event->position().toPoint()).isValid();
    // The cursor is set on the viewport, the widget that shows the cells and whose coordinates the
    // mouse events use.
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

void ClickableTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click below the last row emits nothing. The signal goes out before the base class
    // handles the event.
    if (index.isValid())
        emit rowDoubleClicked(index.row());
    QTableView::mouseDoubleClickEvent(event);
}

void ClickableTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // indexAt() expects viewport coordinates, so the global position is converted first. With no
    // menu set, a menu already deleted, or no row under the pointer, the base class handles the
    // event.
    const QPoint at = viewport()->mapFromGlobal(event->globalPos());
    if (m_customContextMenu && extendSelectionForContextMenuAt(at)) {
        m_customContextMenu->exec(event->globalPos());
        return;
    }
    QTableView::contextMenuEvent(event);
}

} // namespace sda
