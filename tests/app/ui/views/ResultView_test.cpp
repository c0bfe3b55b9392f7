/*
 * Checks how finished optimisation results are presented, from a single status line and the totals
 * up to the whole result screen. A small builder writes an output into a scratch folder, wraps it
 * in an OutputFile and adds it to a list, which the tests hand to an OutputFilesView or a
 * ResultView. The tests then change the selection or trigger an action directly and read back the
 * model, menus and toolbar. Fakes for alerts, the workspace and panels, and a hook for mail,
 * record what would otherwise reach the user, so they must be in place before the action they
 * observe.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>

#include "AppState.h"
#include "UiTestSupport.h"
#include "main/WindowHooks.h"
#include "settings/UserDefaults.h"
#include "views/OutputFilesView.h"
#include "views/ResultView.h"
#include "widgets/ClickableTableView.h"
#include "widgets/ImageAndTextField.h"
#include "widgets/ToolbarItems.h"

using namespace sda;
using namespace sldctest;

namespace {

// Keeps the scratch folder and the list together, so a test can still ask for paths in the folder
// after its files have been added. Both paths of a result come from its name, so names should
// differ within one instance.
class Results {
public:
    OutputFile add(const std::string& name, int64_t status, uint64_t inputSize, size_t outputSize,
                   const QString& message = {}, bool flattened = false)
    {
        const QString out = writeTypedFile(dir.file(name), outputSize);
        // Nothing is written at the input path here. The input size is passed in as a number,
        // which lets a case claim 100000 bytes without creating such a file.
        const QString in = QString::fromStdString(dir.file("orig-" + name));
        // The code passed along with the message is 7 when there is a message and 0 when there is
        // none, so a case asks for an engine error just by giving a text.
        auto f = OutputFile::make(out, in, inputSize, status, message.isEmpty() ? 0 : 7, message, flattened);
        list.addOutputFile(*f);
        return *f;
    }
    ScratchDir dir;
    OutputFilesList list;
};

struct LineCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and hold just
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string file;
    int64_t status;
    QString message;
    bool expectLink;
    QString linkText;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// LineCase. A failure then prints the case name rather than a dump of the object's bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatusLine : public ::testing::TestWithParam<LineCase> { };

TEST_P(StatusLine, CarriesTheRightLink)
{
    const LineCase& c = GetParam();
    Results r;
    const OutputFile f = r.add(c.file, c.status, 100000, 10, c.message);
    // nameValue is called on the class with a null image, so the wording can be checked without a
    // view or a UiApp.
    const ImageAndTextValue v = OutputFilesModel::nameValue(f, QImage());
    // The assertion ends the test when there is no bottom text, because the lines below
    // dereference it.
    ASSERT_TRUE(v.bottomText.has_value());
    EXPECT_EQ(v.isClickable(), c.expectLink) << v.bottomText->toStdString();
    if (c.expectLink) {
        // The range is a start and a length, which is what mid expects, not a start and an end.
        const auto range = *v.bottomTextClickableRange;
        EXPECT_EQ(v.bottomText->mid(range.first, range.second), c.linkText);
    }
}

// The expected link depends on the status and on the extension. A file that was not reduced offers
// details for docx, an explanation for tiff and nothing for jpg, and the extension is matched by
// case, so a.DOCX has no link. A digitally signed file that carries an engine message gets the
// same link as an internal error.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLine,
    ::testing::Values(LineCase{"Success", "a.docx", StatusSuccess, {}, false, {}},
                      LineCase{"NotReducedDocx", "a.docx", StatusNotReduced, {}, true, "View details"},
                      LineCase{"NotReducedTiff", "a.tiff", StatusNotReduced, {}, true, "Find out why"},
                      LineCase{"NotReducedCapitals", "a.DOCX", StatusNotReduced, {}, false, {}},
                      LineCase{"NotReducedJpeg", "a.jpg", StatusNotReduced, {}, false, {}},
                      LineCase{
                          "Error", "a.pptx", StatusBackupSaveError, {}, true, "Internal error, click to view details"},
                      LineCase{"WarningWithMessage", "a.pptx", StatusDigitallySigned, "engine text", true,
                               "Internal error, click to view details"}),
    [](const auto& info) { return std::string(info.param.name); });

// Going from 1000 to 754 saves 24.6 percent, which is cut to 24 rather than rounded to 25. An
// output larger than its input counts as 0 instead of wrapping round in unsigned arithmetic, and
// an input total of 0 also gives 0, where a plain division would fail.
TEST(Totals, ReductionIsTruncatedAndZeroShowsDashes)
{
    EXPECT_EQ(totalsReduction(1000, 754), 24u);
    EXPECT_EQ(totalsReduction(1000, 1000), 0u);
    EXPECT_EQ(totalsReduction(1000, 2000), 0u);
    EXPECT_EQ(totalsReduction(0, 0), 0u);
    EXPECT_TRUE(totalsSubText(1000, 1000).endsWith("--"));
    EXPECT_TRUE(totalsSubText(1000, 754).endsWith("24%"));
}

TEST(ErrorReport, TextAndMailLink)
{
    const QString report = errorReportText("/in/a.pptx", "Failed (code 7)");
    EXPECT_EQ(report, "\nInput file: /in/a.pptx\n\nError description:\nFailed (code 7)");
    // The body holds the characters that have a meaning in a mailto link. A bare & would end the
    // body field and start another one, so it must arrive as %26, and the line break as %0A.
    const QString link = errorReportMailLink("help@example.invalid", "2.1", "a&b c\n=?");
    EXPECT_TRUE(link.startsWith("mailto:help@example.invalid?Subject=Slimdoc%20Davodid%20v2.1"));
    EXPECT_TRUE(link.endsWith("&body=a%26b%20c%0A%3D%3F"));
}

// GoogleTest constructs the fixture before it calls SetUp and destroys it after the test body, so
// the UiApp member exists before the state is reset and outlives the widgets local to a test. The
// reset keeps results stored by one test from showing up in the next.
class ResultViewTest : public ::testing::Test {
protected:
    void SetUp() override { resetAppState(); }
    UiApp app;
};

struct TotalsCase {
    const char* name;
    std::vector<int64_t> statuses;
    bool shown;
};

class TotalsLine : public ::testing::TestWithParam<TotalsCase> { };

// A parameterised test cannot use the ResultViewTest fixture as it stands, so this one creates its
// own UiApp. It is declared before the view so that it is destroyed after it.
TEST_P(TotalsLine, ShowsForTwoOrMoreResultsWhateverTheirStatus)
{
    UiApp app;
    OutputFilesView view;
    Results r;
    int n = 0;
    // The counter gives distinct names, f0.docx, f1.docx and so on. Input and output are both 1000
    // bytes, so the cases differ just in the number of results and their statuses.
    for (int64_t status : GetParam().statuses)
        r.add("f" + std::to_string(n++) + ".docx", status, 1000, 1000);
    view.setFilesList(r.list);
    EXPECT_EQ(view.isTotalsShown(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TotalsLine,
    ::testing::Values(TotalsCase{"single_success", {StatusSuccess}, false},
                      TotalsCase{"single_cancelled", {StatusCancelled}, false},
                      TotalsCase{"all_cancelled", {StatusCancelled, StatusCancelled, StatusCancelled}, true},
                      TotalsCase{"all_failed", {StatusPDFSaveFailed, StatusTypeNotSupported}, true},
                      TotalsCase{"mixed", {StatusSuccess, StatusNotReduced, StatusCancelled}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultViewTest, ColumnsReadInTheOrderOfTheTotalsWithAlignedTitles)
{
    OutputFilesView view;
    const QHeaderView* header = view.tableView()->horizontalHeader();
    // On screen: name, input size, optimised size, reduction (the totals line's order).
    EXPECT_EQ(header->logicalIndex(0), int(OutputFilesModel::NameColumn));
    // logicalIndex turns a position on screen into a model column, so these checks hold the
    // displayed order in place even if the enum is numbered differently.
    EXPECT_EQ(header->logicalIndex(1), int(OutputFilesModel::SizeColumn));
    EXPECT_EQ(header->logicalIndex(2), int(OutputFilesModel::OptimizedColumn));
    EXPECT_EQ(header->logicalIndex(3), int(OutputFilesModel::PercentColumn));
    // The role combines horizontal and vertical flags; the mask drops the vertical part so that
    // the comparison does not depend on it.
    const auto alignment = [&](OutputFilesModel::Column c) {
        return view.model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(OutputFilesModel::NameColumn), int(Qt::AlignLeft));
    EXPECT_EQ(alignment(OutputFilesModel::SizeColumn), int(Qt::AlignRight));
    EXPECT_EQ(alignment(OutputFilesModel::OptimizedColumn), int(Qt::AlignRight));
    EXPECT_EQ(alignment(OutputFilesModel::PercentColumn), int(Qt::AlignHCenter));
}

TEST_F(ResultViewTest, TableTotalsAndFramesFollowTheListSize)
{
    OutputFilesView view;
    Results r;
    r.add("a.docx", StatusSuccess, 1000, 500);
    view.setFilesList(r.list);
    EXPECT_FALSE(view.isTotalsShown());
    r.add("b.pptx", StatusNotReduced, 2000, 2000);
    // The list is handed over again after the second add, so the test does not rely on the view
    // noticing changes to a list it was given earlier.
    view.setFilesList(r.list);
    EXPECT_TRUE(view.isTotalsShown());
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.numberOfSelectedFiles(), 1u); // the first row is selected
    view.setFilesList(std::nullopt);
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_FALSE(view.isTotalsShown());
}

// The sizes are chosen so that status and percentage disagree. The reductions are 0 percent for a,
// 66 for b and 50 for c, so ascending percentages would put a first, whereas the status order puts
// the success b first and the failed a last.
TEST_F(ResultViewTest, SortingByTheReductionColumnOrdersByStatus)
{
    OutputFilesView view;
    Results r;
    r.add("a.docx", StatusBackupSaveError, 10, 10);
    r.add("b.docx", StatusSuccess, 30, 10);
    r.add("c.docx", StatusNotReduced, 20, 10);
    view.setFilesList(r.list);
    view.model()->sort(OutputFilesModel::PercentColumn, Qt::AscendingOrder);
    EXPECT_EQ(view.model()->fileForRow(0)->name(), "b.docx");
    EXPECT_EQ(view.model()->fileForRow(2)->name(), "a.docx");
    // By input size, descending, the order is b with 30, c with 20 and a with 10.
    view.model()->sort(OutputFilesModel::SizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(view.model()->fileForRow(0)->name(), "b.docx");
    EXPECT_EQ(view.model()->fileForRow(1)->name(), "c.docx");
}

TEST_F(ResultViewTest, MailingAFailureAttachesItsOriginalAfterTheWarning)
{
    OutputFilesView view;
    Results r;
    const OutputFile ok = r.add("a.docx", StatusSuccess, 1000, 500);
    const OutputFile bad = r.add("b.docx", StatusBackupSaveError, 1000, 500);
    view.setFilesList(r.list);
    view.selectAllAction();
    // The fake is not passed to the view; constructing it is enough for alerts to be recorded, so
    // it must exist before the mail action runs.
    FakeAlertPresenter alerts;
    QStringList mailed;
    ResultHooks::shared().sendMail = [&](const QStringList& p) {
        mailed = p;
        return true;
    };
    view.mailSelectedFiles();
    // The hook is shared and its lambda refers to the local list mailed, so it has to be cleared
    // before that list goes out of scope.
    ResultHooks::shared().sendMail = nullptr;
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "One or more of the optimized files do not exist.");
    // The successful result is sent as its optimised output and the failed one as its input, in
    // list order.
    EXPECT_EQ(mailed, (QStringList{ok.path(), bad.inputPath()}));
}

TEST_F(ResultViewTest, ContextMenuForTwoRowsAndForOneFailure)
{
    OutputFilesView view;
    Results r;
    r.add("a.docx", StatusSuccess, 1000, 500);
    r.add("b.jpg", StatusBackupSaveError, 1000, 500);
    view.setFilesList(r.list);
    // Refreshes the menu before reading it, since visibility depends on the current selection.
    // Hidden entries are skipped and separators become a dash, so the expected lists also fix the
    // grouping.
    auto visible = [&] {
        QStringList titles;
        view.updateContextMenu();
        for (QAction* a : view.contextMenu()->actions())
            if (a->isVisible())
                titles << (a->isSeparator() ? "-" : a->text());
        return titles;
    };
    view.selectAllAction();
    EXPECT_EQ(visible(), (QStringList{"Send by email", "Add to Zip", "-"}));
    // Leaves row 1, the failed b.jpg, as the sole selection. Open and Show in folder appear for
    // one row and are absent for two.
    view.tableView()->clearSelection();
    view.tableView()->selectRow(1);
    EXPECT_EQ(visible(), (QStringList{"Send by email", "Add to Zip", "-", "Open", "Show in folder", "-"}));
}

TEST_F(ResultViewTest, StatusLinksOpenTheReportTheHelpPageOrTheDetails)
{
    OutputFilesView view;
    Results r;
    r.add("a.pptx", StatusBackupSaveError, 1000, 500, "engine says no");
    r.add("b.tiff", StatusNotReduced, 1000, 1000);
    r.add("c.pptx", StatusNotReduced, 1000, 1000);
    view.setFilesList(r.list);
    FakeAlertPresenter alerts;
    FakeWorkspace workspace;
    alerts.answers = {1}; // Send report
    // The arguments are the column and then the row, so 0, 2 further down means the third file,
    // while 1, 0 means the second column of the first.
    view.clickableElementClicked(0, 0);
    ASSERT_EQ(alerts.shown.size(), 1u);
    // The answer queued above is an index into these buttons counted from 0, so 1 picks Send
    // report.
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList{"Close", "Send report"}));
    EXPECT_TRUE(view.lastErrorReport().contains("Input file: " + r.list.outputFileAtIndex(0)->inputPath()));
    EXPECT_TRUE(view.lastErrorReport().contains("engine says no"));
    ASSERT_EQ(workspace.urls.size(), 1u);
    EXPECT_EQ(workspace.urls[0].scheme(), "mailto");
    // A tiff that is not reduced opens its type's help page.
    view.clickableElementClicked(0, 1);
    ASSERT_EQ(workspace.urls.size(), 2u);
    EXPECT_TRUE(workspace.urls[1].toString().endsWith("ftb-tiff-mac"));
    // A pptx that is not reduced selects its row alone and asks for the details.
    int details = 0;
    QObject::connect(&view, &OutputFilesView::viewDetailsRequested, [&] { ++details; });
    // Selecting everything first makes the later count of 1 meaningful: the click itself must have
    // narrowed the selection from three rows.
    view.selectAllAction();
    view.clickableElementClicked(0, 2);
    EXPECT_EQ(details, 1);
    EXPECT_EQ(view.numberOfSelectedFiles(), 1u);
    // Other columns do nothing.
    view.clickableElementClicked(1, 0);
    // Still the one alert from the first click. Row 0 is the failed file, so a click handled in
    // this column would have raised a second.
    EXPECT_EQ(alerts.shown.size(), 1u);
}

struct RecordingResultDelegate : ResultViewDelegate {
    int close = 0, restart = 0;
    std::vector<std::optional<QString>> details;
    void resultViewCloseRequest(ResultView*) override { ++close; }
    void resultViewRestartRequest(ResultView*) override { ++restart; }
    void resultViewViewDetailsRequest(ResultView*, const std::optional<QString>& p) override { details.push_back(p); }
};

// The inner scope destroys the first view before the next is built, so the list must come back
// through the stored defaults. The third view is built while the second is still alive, so
// clearing has to reach the defaults in setOutputFiles itself and not on destruction.
TEST_F(ResultViewTest, StoresEveryListAndTheNextViewStartsWithIt)
{
    Results r;
    r.add("a.docx", StatusSuccess, 1000, 500);
    r.add("b.docx", StatusSuccess, 1000, 400);
    {
        ResultView view(UserDefaults::standard());
        EXPECT_FALSE(view.outputFiles().has_value());
        view.setOutputFiles(r.list);
    }
    ResultView next(UserDefaults::standard());
    ASSERT_TRUE(next.outputFiles().has_value());
    EXPECT_EQ(next.outputFiles()->filesCount(), 2u);
    next.setOutputFiles(std::nullopt);
    ResultView third(UserDefaults::standard());
    EXPECT_FALSE(third.outputFiles().has_value());
}

TEST_F(ResultViewTest, ToolbarAndMoreOptionsFollowTheSelection)
{
    Results r;
    r.add("a.docx", StatusSuccess, 1000, 500);
    r.add("b.jpg", StatusSuccess, 1000, 400);
    ResultView view(UserDefaults::standard());
    RecordingResultDelegate delegate;
    view.setDelegate(&delegate);
    view.setOutputFiles(r.list);
    view.toolbar();
    auto enabled = [&](const char* id) { return view.toolbarItem(id)->isItemEnabled(); };
    // The first row is selected.
    EXPECT_TRUE(enabled("kOpenToolbarItemIdentifier"));
    EXPECT_TRUE(enabled("kViewDetailsToolbarItemIdentifier"));
    EXPECT_TRUE(view.validateCommand(ViewCommand::ViewDetails));
    // With both rows selected, Open is off because it needs a single file, and Select All is off
    // because nothing is left to select.
    view.outputFilesView()->selectAllAction();
    EXPECT_FALSE(enabled("kOpenToolbarItemIdentifier"));
    EXPECT_TRUE(enabled("kSendByEmailToolbarItemIdentifier"));
    EXPECT_FALSE(enabled("kSelectAllToolbarItemIdentifier"));
    // Visibility is worked out by this call, so it has to be repeated after a change of selection
    // before the actions are read.
    view.validateMoreOptionsMenu();
    // The list holds pointers to the menu's actions, so it can be read again after the next
    // validation. Entries are picked by position, so inserting one into the menu shifts the
    // indexes 0, 2 and 5 used below.
    const QList<QAction*> more = view.moreOptionsMenu()->actions();
    EXPECT_TRUE(more[0]->isVisible()); // add to zip
    EXPECT_FALSE(more[2]->isVisible()); // open original
    EXPECT_TRUE(more[5]->isVisible()); // export
    view.outputFilesView()->tableView()->clearSelection();
    view.outputFilesView()->tableView()->selectRow(1);
    EXPECT_FALSE(enabled("kViewDetailsToolbarItemIdentifier")); // a picture has no analysis
    view.validateMoreOptionsMenu();
    EXPECT_TRUE(more[2]->isVisible());
    // Export writes every result.
    FakePanelPresenter panels;
    // Takes the place of the path a user would choose in the save dialog.
    panels.savePath = QString::fromStdString(r.dir.file("out.csv"));
    view.onExportItem();
    // Just b.jpg is selected at this point, so finding a.docx as well shows that export ignores
    // the selection.
    EXPECT_NE(readFile(r.dir.file("out.csv")).find("b.jpg"), std::string::npos);
    EXPECT_NE(readFile(r.dir.file("out.csv")).find("a.docx"), std::string::npos);
    // Back is reported to the delegate as a restart request and quit as a close request.
    view.backButton()->click();
    view.quitButton()->click();
    EXPECT_EQ(delegate.restart, 1);
    EXPECT_EQ(delegate.close, 1);
}

} // namespace
