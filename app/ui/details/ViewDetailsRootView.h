// The content of the details window: the file's name and folder above a scrolling two-column
// table of the rows, with a context menu that copies them as text.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/details/ViewDetailsRow.h"

class QLabel;
class QScrollArea;

namespace sda {

class ViewDetailsRootView : public QWidget {
    Q_OBJECT
public:
    ViewDetailsRootView(QString fileName, QString directoryPath, std::vector<ViewDetailsRow> rows,
                        std::optional<QString> helpSourcePath, QWidget* parent = nullptr);
    // From a file alone: the rows come from the analysis, which this waits for.
    explicit ViewDetailsRootView(const std::optional<QString>& filePath, QWidget* parent = nullptr);

    const QString& fileName() const { return m_fileName; }
    const QString& directoryPath() const { return m_directoryPath; }
    const std::vector<ViewDetailsRow>& rows() const { return m_rows; }
    const std::optional<QString>& helpSourcePath() const { return m_helpSourcePath; }
    // The command of the context menu.
    void copyRows() const;
    // The row widgets, in list order (tests read texts and styles from them).
    QWidget* rowWidget(const QString& id) const;

    // A long name is shortened in the middle, keeping its beginning and its extension.
    static QString elidedTitle(const QString& text, const QFont& font, int width);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void updateTitles();

    QString m_fileName;
    QString m_directoryPath;
    std::vector<ViewDetailsRow> m_rows;
    std::optional<QString> m_helpSourcePath;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_folderLabel = nullptr;
};

} // namespace sda
