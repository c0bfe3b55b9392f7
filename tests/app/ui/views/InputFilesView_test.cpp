/*
 * Checks the view that shows the list of input files: its table, the drop area for an empty list,
 * the context menu and the actions on selected files. The list is the shared state. It reports
 * changes through a callback that the fixture connects to the view, so files may be added or
 * removed through either one. Table rows follow the sort order while list indexes follow the order
 * of adding, and the tests check that actions translate between the two.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "AppState.h"
#include "UiTestSupport.h"
#include "views/InputFilesView.h"
#include "widgets/ImageAndTextField.h"

using namespace sda;
using namespace sldctest;

namespace {

class InputFilesViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uiApp();
        auto types = std::make_shared<InputFilesListFilesTypesConstraint>();
        // Uniqueness is asked only when adding, while the type rule applies to both adding and
        // checking. One constraint object serves both lists.
        list.setConstraintsForAdding({std::make_shared<InputFilesListFileUniqueConstraint>(), types});
        list.setConstraintsForChecking({types});
        // Without this link the view would not hear about changes made directly on the list, and
        // the drop area would stay up after the first file.
        list.didChange = [this](const InputFilesList&) { view.filesListDidChange(); };
        view.setFilesList(&list);
        view.resize(500, 300);
    }
    // The view is declared after the list and so is destroyed first. Clearing the callback makes
    // sure that the list cannot call a view that is already gone.
    void TearDown() override { list.didChange = nullptr; }
    // Writes a file of the given size in the scratch folder and returns its path; the sizes matter
    // to the test that sorts by size.
    QString file(const std::string& name, size_t size) { return writeTypedFile(dir.file(name), size); }
    UiApp app;
    ScratchDir dir;
    InputFilesList list;
    InputFilesView view;
};

TEST_F(InputFilesViewTest, EmptyListShowsTheDropAreaAndTheFirstFileTheTable)
{
    EXPECT_TRUE(view.isShowingEmptyArea());
    ASSERT_TRUE(view.addFiles({file("a.docx", 10)}));
    EXPECT_FALSE(view.isShowingEmptyArea());
    ASSERT_TRUE(view.totalsField()->value().text.has_value());
    EXPECT_TRUE(view.totalsField()->value().text->contains("1"));
    // Goes around the view on purpose: the switch back to the drop area has to come through the
    // change callback.
    list.removeAllFiles();
    EXPECT_TRUE(view.isShowingEmptyArea());
}

TEST_F(InputFilesViewTest, RemovingAfterSortingRemovesTheFilesShownInTheRows)
{
    // List order is small, big, mid. By falling size the rows become big (3000), mid (500), small
    // (10).
    view.addFiles({file("small.docx", 10), file("big.pptx", 3000), file("mid.pdf", 500)});
    view.model()->sort(InputFilesModel::SizeColumn, Qt::DescendingOrder);
    // Row 0 now shows big.pptx, which is list index 1.
    EXPECT_EQ(view.model()->listIndexForRow(0), 1u);
    view.tableView()->selectRow(0);
    EXPECT_EQ(view.selectedFiles().front().name(), "big.pptx");
    EXPECT_TRUE(view.removeSelectedFiles());
    ASSERT_EQ(list.filesCount(), 2u);
    // Had the row number been used as the list index, row 0 would have removed small.docx instead.
    EXPECT_FALSE(list.containsFile(QString::fromStdString(dir.file("big.pptx"))));
    EXPECT_EQ(view.numberOfSelectedRows(), 0);
    EXPECT_FALSE(view.removeSelectedFiles()); // nothing selected any more
}

TEST_F(InputFilesViewTest, SelectLastSelectsTheRowOfTheLastAddedFile)
{
    // a.docx is added last but sorts to the first row, so selecting the bottom row would pick
    // b.docx and fail.
    view.addFiles({file("b.docx", 10), file("a.docx", 20)});
    view.model()->sort(InputFilesModel::NameColumn, Qt::AscendingOrder);
    view.selectLastAction();
    ASSERT_EQ(view.selectedFiles().size(), 1u);
    EXPECT_EQ(view.selectedFiles().front().name(), "a.docx");
}

TEST_F(InputFilesViewTest, DragsAreAcceptedOnlyForCopiesOfAddableFiles)
{
    const QString docx = file("a.docx", 10);
    const QString txt = file("notes.txt", 10);
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(docx), QUrl::fromLocalFile(txt)});
    // One addable file among the dragged ones is enough to accept the drag as a copy.
    EXPECT_EQ(view.dropTargetDragEntered(view.tableView(), &mixed, Qt::CopyAction), Qt::CopyAction);
    EXPECT_TRUE(view.tableView()->showsHighlightBorder());
    // Only move or link offered: refused.
    EXPECT_EQ(view.dropTargetDragEntered(view.tableView(), &mixed, Qt::MoveAction | Qt::LinkAction), Qt::IgnoreAction);
    // A refusal also has to take away the border left by the accepted drag before it.
    EXPECT_FALSE(view.tableView()->showsHighlightBorder());
    QMimeData unsupported;
    unsupported.setUrls({QUrl::fromLocalFile(txt)});
    EXPECT_EQ(view.dropTargetDragEntered(view.emptyArea(), &unsupported, Qt::CopyAction), Qt::IgnoreAction);
    // A drop adds the supported files only.
    EXPECT_TRUE(view.dropTargetPerformDrop(view.emptyArea(), &mixed, Qt::CopyAction));
    // Of the two dropped files only a.docx goes in; the .txt is left out without failing the drop.
    EXPECT_EQ(list.filesCount(), 1u);
    EXPECT_FALSE(view.emptyArea()->showsHighlightBorder());
    // Another view's calls are refused.
    QWidget other;
    EXPECT_EQ(view.dropTargetDragEntered(&other, &mixed, Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_FALSE(view.dropTargetPerformDrop(&other, &mixed, Qt::CopyAction));
}

TEST_F(InputFilesViewTest, ContextMenuEntriesFollowTheSelection)
{
    view.addFiles({file("a.docx", 10), file("b.png", 10)});
    // Updates the menu before reading it, because the visible entries depend on the current
    // selection. Separators are noted as "-", so stray or doubled ones fail the comparison too.
    auto visible = [&] {
        QStringList titles;
        view.updateContextMenu();
        for (QAction* a : view.contextMenu()->actions())
            if (a->isVisible())
                titles << (a->isSeparator() ? "-" : a->text());
        return titles;
    };
    view.tableView()->selectRow(0);
    EXPECT_EQ(visible(), (QStringList{"Open", "Show in folder", "-", "View details", "-", "Remove"}));
    view.tableView()->selectAll();
    // With two files selected only Remove is left, and no separator may stay above it.
    EXPECT_EQ(visible(), QStringList{"Remove"});
    view.tableView()->clearSelection();
    view.tableView()->selectRow(1); // a picture: no details
    EXPECT_EQ(visible(), (QStringList{"Open", "Show in folder", "-", "Remove"}));
}

TEST_F(InputFilesViewTest, OpenAlertsOnlyWhenTheFirstFileFails)
{
    view.addFiles({file("a.docx", 10), file("b.docx", 10)});
    FakeWorkspace workspace;
    FakeAlertPresenter alerts;
    // Set before the action runs, so both attempts to open fail.
    workspace.openSucceeds = false;
    view.tableView()->selectAll();
    view.openAction();
    // Both files are tried although the first one fails, yet only a single alert appears instead
    // of one for each file.
    EXPECT_EQ(workspace.opened.size(), 2);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "File Not Opened");
    view.showInFolderAction();
    ASSERT_EQ(workspace.revealed.size(), 1u);
    // Showing in the folder works differently from opening: one request carries both paths.
    EXPECT_EQ(workspace.revealed[0].size(), 2);
}

TEST_F(InputFilesViewTest, OpenPanelAddsTheChosenFiles)
{
    FakePanelPresenter panels;
    // The fake panel answers at once with these files, so no real dialog blocks the test.
    panels.files = QStringList{file("a.xlsx", 10)};
    view.setAllowedExtensionsForOpenPanel({"xlsx"});
    view.addAction();
    EXPECT_EQ(list.filesCount(), 1u);
    EXPECT_EQ(panels.offeredExtensions, QStringList{"xlsx"});
    // An empty optional stands for a cancelled panel, and the list must keep its one file.
    panels.files.reset(); // cancelled
    view.addAction();
    EXPECT_EQ(list.filesCount(), 1u);
}

TEST_F(InputFilesViewTest, DeleteKeyRemovesTheSelectionOnlyFromItsOwnTable)
{
    view.addFiles({file("a.docx", 10)});
    EXPECT_FALSE(view.handleDeleteKey(view.tableView())); // nothing selected: the table handles the key
    view.tableView()->selectRow(0);
    QWidget other;
    // A row is selected by now, so the refusal is due to the foreign widget alone.
    EXPECT_FALSE(view.handleDeleteKey(&other));
    EXPECT_TRUE(view.handleDeleteKey(view.tableView()));
    EXPECT_EQ(list.filesCount(), 0u);
}

} // namespace
