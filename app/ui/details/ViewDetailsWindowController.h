// Opens the analysis of one file in a window of its own: asks the engine service through the
// analysis bridge, waits, turns the report into rows and shows them with a copy and a help
// button. When the analysis cannot be made it shows an alert that says why and opens nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "ui/details/ViewDetailsRow.h"

class QAction;
class QToolBar;
class QWidget;

namespace sda {

class ViewDetailsRootView;
class ViewDetailsWindow;

extern const char* const kViewDetailsToolbarIdentifier;
extern const char* const kCopyToolbarItemIdentifier;
extern const char* const kHelpToolbarItemIdentifier;

class ViewDetailsWindowController : public QObject {
    Q_OBJECT
public:
    // The controller lives with its window and goes when the window is closed; callers keep
    // no reference. Nothing when the alert was shown instead.
    static ViewDetailsWindowController* createWithFileURL(const std::optional<QString>& filePath,
                                                          QWidget* alertParent = nullptr);
    // No file and no rows.
    ViewDetailsWindowController();
    ViewDetailsWindowController(std::optional<QString> filePath, std::vector<ViewDetailsRow> rows);
    ~ViewDetailsWindowController() override;

    // Centres the window on the parent (when given) and brings it to the front as key window.
    void showWindowCenteredOnWindow(QWidget* parent);

    ViewDetailsWindow* window() const { return m_window; }
    ViewDetailsRootView* rootView() const { return m_rootView; }
    const std::optional<QString>& detailsFileURL() const { return m_detailsFileURL; }
    const std::vector<ViewDetailsRow>& displayRows() const { return m_displayRows; }
    QAction* toolbarItem(const QString& identifier) const;
    void toolbarItemClicked(const QString& identifier);

    // The window's place so that its centre is the parent's centre, keeping its size.
    static QRect centeredGeometry(const QRect& window, const QRect& parent);

private:
    void makeWindow();

    std::optional<QString> m_detailsFileURL;
    std::vector<ViewDetailsRow> m_displayRows;
    QPointer<ViewDetailsWindow> m_window;
    ViewDetailsRootView* m_rootView = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_copyItem = nullptr;
    QAction* m_helpItem = nullptr;
};

} // namespace sda
