// The result table: name with status line (and its link), input size, reduction or a warning
// or error mark, optimised size; a totals line under it; and the commands on the selection.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "jobs/OutputFilesList.h"
#include "widgets/ImageAndTextValue.h"

class QMenu;
class QAction;

namespace sda {

class ClickableTableView;
class IconProvider;
class ImageAndTextField;

class OutputFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, SizeColumn = 1, PercentColumn = 2, OptimizedColumn = 3 };
    explicit OutputFilesModel(QObject* parent = nullptr);

    void setFilesList(const std::optional<OutputFilesList>& list);
    const std::optional<OutputFilesList>& filesList() const { return m_list; }
    void setIconProvider(const IconProvider* provider) { m_iconProvider = provider; }
    std::optional<OutputFile> fileForRow(int row) const;
    size_t listIndexForRow(int row) const;
    void setThumbnail(const QString& path, const QImage& image) { m_thumbnails.insert(path, image); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // The name column's value for a result: icon, name and status line with its link.
    static ImageAndTextValue nameValue(const OutputFile& file, const QImage& icon);
    static const QStringList& allowedExtensions();

private:
    void rebuildOrder();
    std::optional<OutputFilesList> m_list;
    const IconProvider* m_iconProvider = nullptr;
    std::vector<size_t> m_sorted;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    mutable QHash<QString, QImage> m_icons;
    QHash<QString, QImage> m_thumbnails;
};

// The reduction of the totals line: (1 - output / input) x 100 truncated, 0 when undefined or negative.
uint64_t totalsReduction(uint64_t inputTotal, uint64_t outputTotal);
// The text of the totals line's subtext: input total, output total and reduction ("--" for 0).
QString totalsSubText(uint64_t inputTotal, uint64_t outputTotal);
// The report of the error alert.
QString errorReportText(const QString& inputPath, const QString& errorText);
// The mailto link that sends a report to the support address.
QString errorReportMailLink(const QString& address, const QString& version, const QString& report);

class OutputFilesView : public QWidget {
    Q_OBJECT
public:
    explicit OutputFilesView(QWidget* parent = nullptr);

    void setFilesList(const std::optional<OutputFilesList>& list);
    const std::optional<OutputFilesList>& filesList() const { return m_model->filesList(); }
    void setIconProvider(const IconProvider* provider);

    size_t numberOfSelectedFiles() const;
    std::vector<OutputFile> selectedFiles() const;
    void enumerateStatusesOfSelectedFiles(
        const std::function<void(size_t position, int64_t status, bool& stop)>& visit) const;
    void selectAllAction();

    void mailSelectedFiles();
    void zipSelectedFiles();
    void openSelectedFiles(bool useInput);
    void showInFinderSelectedFiles(bool useInput);
    void showHelpPageForFile(const OutputFile& file);
    void showHelpPageForSelection();
    void viewDetails();
    // A click on the status link of a row (column 0 only).
    void clickableElementClicked(int column, int row);

    ClickableTableView* tableView() const { return m_table; }
    OutputFilesModel* model() const { return m_model; }
    ImageAndTextField* totalsField() const { return m_totals; }
    bool isTotalsShown() const;
    QMenu* contextMenu() const { return m_menu; }
    void updateContextMenu();
    // The text of the last error report built.
    const QString& lastErrorReport() const { return m_lastErrorReport; }

signals:
    void selectionChanged();
    void viewDetailsRequested();

private:
    void updateSubviews();
    // The input size, the optimised size and the reduction as wide as their titles and values.
    void fitValueColumns();
    void updateTotalsSubTextWidth();
    void fetchThumbnails();
    bool singleSuccess() const;

    OutputFilesModel* m_model;
    ClickableTableView* m_table;
    ImageAndTextField* m_totals;
    const IconProvider* m_iconProvider = nullptr;
    QMenu* m_menu;
    QHash<int, QAction*> m_menuItems;
    QString m_lastErrorReport;
};

} // namespace sda
