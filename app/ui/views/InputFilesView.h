// The input list of the next job: a table of names (with icons) and sizes over a totals line,
// or a drop area while the list is empty. Files come in through the open panel and drops.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <vector>

#include "jobs/InputFilesList.h"
#include "widgets/DropTargets.h"

class QMenu;
class QStackedLayout;
class QLabel;

namespace sda {

class IconProvider;
class ImageAndTextField;

// Rows of the input list in display order; the order is rebuilt on every list change or sort.
class InputFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, SizeColumn = 1 };
    explicit InputFilesModel(QObject* parent = nullptr);

    void setFilesList(InputFilesList* list);
    void setIconProvider(const IconProvider* provider) { m_iconProvider = provider; }
    void reload();
    // The list index shown in a row; a row beyond the order is taken as the index itself.
    size_t listIndexForRow(int row) const;
    int rowForListIndex(size_t index) const; // -1 when no row shows it
    const std::vector<size_t>& sortedIndices() const { return m_sorted; }
    void setThumbnail(const QString& path, const QImage& image);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void rebuildOrder();
    QImage iconFor(const InputFile& file) const;

    InputFilesList* m_list = nullptr;
    const IconProvider* m_iconProvider = nullptr;
    std::vector<size_t> m_sorted;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    mutable QHash<QString, QImage> m_icons;
    QHash<QString, QImage> m_thumbnails;
};

class InputFilesView : public QWidget, public DropTargetDelegate, public DeleteKeyDelegate {
    Q_OBJECT
public:
    explicit InputFilesView(QWidget* parent = nullptr);

    void setFilesList(InputFilesList* list);
    void setIconProvider(const IconProvider* provider);
    void setAllowedExtensionsForOpenPanel(const QStringList& extensions) { m_allowedExtensions = extensions; }
    // Called by the owner of the list whenever the list changed.
    void filesListDidChange();

    void addAction();
    void removeAction() { removeSelectedFiles(); }
    void selectAllAction();
    void selectLastAction();
    void openAction();
    void showInFolderAction();
    bool addFiles(const QStringList& paths);
    bool removeSelectedFiles();

    bool isRemoveAllowed() const;
    int numberOfSelectedRows() const;
    bool canShowViewDetails() const;
    std::vector<InputFile> selectedFiles() const;

    bool isShowingEmptyArea() const;
    DropTargetTableView* tableView() const { return m_table; }
    ColorFilledView* emptyArea() const { return m_empty; }
    ImageAndTextField* totalsField() const { return m_totals; }
    InputFilesModel* model() const { return m_model; }
    QMenu* contextMenu() const { return m_menu; }
    // Shows and hides the context menu's entries for the current selection (as before it opens).
    void updateContextMenu();

    // Drops, from the table or the drop area.
    Qt::DropAction dropTargetDragEntered(QWidget* view, const QMimeData* data, Qt::DropActions offered) override;
    void dropTargetDragExited(QWidget* view) override;
    bool dropTargetPerformDrop(QWidget* view, const QMimeData* data, Qt::DropActions offered) override;
    bool handleDeleteKey(QWidget* table) override;

signals:
    void actionAllowedChanged();
    void viewDetailsRequested();

private:
    void updateSubviews();
    void updateTotals();
    void fetchThumbnails();
    void setBorder(QWidget* view, bool show);

    InputFilesList* m_list = nullptr;
    const IconProvider* m_iconProvider = nullptr;
    QStringList m_allowedExtensions;
    InputFilesModel* m_model;
    DropTargetTableView* m_table;
    ColorFilledView* m_empty;
    ImageAndTextField* m_totals;
    QWidget* m_content;
    QStackedLayout* m_stack;
    QMenu* m_menu;
    QAction* m_openItem;
    QAction* m_showItem;
    QAction* m_detailsItem;
    QAction* m_removeItem;
};

} // namespace sda
