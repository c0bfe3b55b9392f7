// Views that accept files dragged from the file manager (text/uri-list) and leave every
// decision to a delegate: the input table and the filled area shown while the list is empty.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QUrl>
#include <QWidget>

#include "widgets/ClickableTableView.h"

class QMimeData;

namespace sda {

// Reads the local file paths of a drag: its file URLs, or else the legacy list of file names.
QStringList filePathsFromMimeData(const QMimeData* data);

class DropTargetDelegate {
public:
    virtual ~DropTargetDelegate() = default;
    // Answers Qt::CopyAction to accept the drag, Qt::IgnoreAction to refuse it.
    virtual Qt::DropAction dropTargetDragEntered(QWidget* view, const QMimeData* data, Qt::DropActions offered) = 0;
    virtual void dropTargetDragExited(QWidget* view) = 0;
    virtual bool dropTargetPerformDrop(QWidget* view, const QMimeData* data, Qt::DropActions offered) = 0;
};

class DeleteKeyDelegate {
public:
    virtual ~DeleteKeyDelegate() = default;
    // True when the key was used.
    virtual bool handleDeleteKey(QWidget* table) = 0;
};

// Shared by both views: the highlight border drawn while the delegate accepts a drag.
struct DropHighlight {
    bool show = false;
    QColor borderColor;
    void paint(QWidget* on) const;
};

class DropTargetTableView : public ClickableTableView {
    Q_OBJECT
public:
    static constexpr int kRefuseAfterDropMilliseconds = 250;
    explicit DropTargetTableView(QWidget* parent = nullptr);

    void setDropDelegate(DropTargetDelegate* d) { m_dropDelegate = d; }
    void setDeleteKeyDelegate(DeleteKeyDelegate* d) { m_deleteDelegate = d; }
    void setDropBorderColor(const QColor& c) { m_highlight.borderColor = c; }
    bool showsHighlightBorder() const { return m_highlight.show; }
    void setShowHighlightBorder(bool show);
    // For 0.25 s after any drop the table takes no new drag.
    bool isRefusingDrags() const
    {
        return m_afterDrop.isValid() && m_afterDrop.elapsed() < kRefuseAfterDropMilliseconds;
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DropTargetDelegate* m_dropDelegate = nullptr;
    DeleteKeyDelegate* m_deleteDelegate = nullptr;
    DropHighlight m_highlight;
    Qt::DropAction m_stored = Qt::IgnoreAction;
    QElapsedTimer m_afterDrop;
};

class ColorFilledView : public QWidget {
    Q_OBJECT
public:
    explicit ColorFilledView(QWidget* parent = nullptr);

    void setDropDelegate(DropTargetDelegate* d) { m_dropDelegate = d; }
    void setBackgroundColor(const QColor& c)
    {
        m_background = c;
        update();
    }
    void setDropBorderColor(const QColor& c) { m_highlight.borderColor = c; }
    bool showsHighlightBorder() const { return m_highlight.show; }
    void setShowHighlightBorder(bool show);
    // While set, mouse events pass through the view.
    void setIgnoreEvents(bool ignore) { setAttribute(Qt::WA_TransparentForMouseEvents, ignore); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DropTargetDelegate* m_dropDelegate = nullptr;
    DropHighlight m_highlight;
    QColor m_background;
    Qt::DropAction m_stored = Qt::IgnoreAction;
};

} // namespace sda
