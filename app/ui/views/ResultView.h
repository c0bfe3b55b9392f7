// The outcome of a job: the result table with its toolbar (mail, open, show in folder, details,
// select all, more options) and a bottom panel with Back and Quit. Every list it receives is
// stored, so the next start shows it again.
#pragma once

#include <QPointer>
#include <memory>
#include <optional>

#include "jobs/OutputFilesList.h"
#include "widgets/ViewController.h"

class QMenu;
class QPushButton;

namespace sda {

class CustomToolbarItem;
class IconProvider;
class OutputFilesView;
class ResultView;
class UserDefaults;

class ResultViewDelegate {
public:
    virtual ~ResultViewDelegate() = default;
    virtual void resultViewCloseRequest(ResultView* sender) = 0;
    virtual void resultViewRestartRequest(ResultView* sender) = 0;
    virtual void resultViewViewDetailsRequest(ResultView* sender, const std::optional<QString>& path) = 0;
};

class ResultView : public ViewController {
    Q_OBJECT
public:
    enum Mode { NormalOptimization = 0, FastOptimization = 1 };
    explicit ResultView(UserDefaults& defaults, Mode mode = NormalOptimization, QWidget* parent = nullptr);
    ~ResultView() override;

    void setDelegate(ResultViewDelegate* delegate) { m_delegate = delegate; }
    std::optional<OutputFilesList> outputFiles() const;
    void setOutputFiles(const std::optional<OutputFilesList>& list);

    QToolBar* toolbar() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    bool implementsCommand(ViewCommand command) const override { return command == ViewCommand::ViewDetails; }
    bool validateCommand(ViewCommand command) const override;
    void performCommand(ViewCommand command) override;

    void updateToolbar();
    CustomToolbarItem* toolbarItem(const QString& identifier) const;
    QMenu* moreOptionsMenu() const { return m_moreMenu; }
    // Shows, hides, enables and disables the more-options entries for the selection.
    void validateMoreOptionsMenu();
    void onExportItem();
    bool isViewDetailsAllowed() const;

    OutputFilesView* outputFilesView() const { return m_table; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* quitButton() const { return m_quit; }

private:
    void toolbarItemClicked(CustomToolbarItem* item);
    void viewDetails();

    ResultViewDelegate* m_delegate = nullptr;
    std::unique_ptr<OutputFilesListPersistenceManager> m_persistence;
    std::unique_ptr<IconProvider> m_iconProvider;
    OutputFilesView* m_table;
    QPointer<QToolBar> m_toolbar;
    QMenu* m_moreMenu;
    QPushButton* m_back;
    QPushButton* m_quit;
    QPushButton* m_help;
    Mode m_mode;
};

} // namespace sda
