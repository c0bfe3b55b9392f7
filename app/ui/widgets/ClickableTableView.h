// A table whose cells may hold a clickable part (a link in the status line): the pointing hand
// shows over it and a click there is reported instead of selecting. Right clicks on rows extend
// the selection and show the custom menu.
#pragma once

#include <QPointer>
#include <QTableView>

#include <QMenu>

namespace sda {

class ImageAndTextDelegate;

class ClickableTableView : public QTableView {
    Q_OBJECT
public:
    explicit ClickableTableView(QWidget* parent = nullptr);

    void setCustomContextMenu(QMenu* menu) { m_customContextMenu = menu; }
    QMenu* customContextMenu() const { return m_customContextMenu; }

    // The clickable rectangle of a cell, in viewport coordinates; empty when the cell has none.
    QRectF clickableRectAt(const QModelIndex& index) const;
    // The cell whose clickable part holds the viewport point; invalid when none does.
    QModelIndex clickableIndexAt(const QPoint& point) const;
    // Adds the row under the point to the selection (keeping the rows already selected) and
    // answers whether a row was hit; used before the custom menu opens.
    bool extendSelectionForContextMenuAt(const QPoint& point);
    // The width the cells of a column need, for views that fit columns to their values.
    using QTableView::sizeHintForColumn;

signals:
    void clickableElementClicked(int column, int row);
    void rowDoubleClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QMenu> m_customContextMenu;
};

} // namespace sda
