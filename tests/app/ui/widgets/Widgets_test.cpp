/*
 * Covers window placement, alerts, symbols, table cells, menus and drop targets, mostly by calling
 * the helpers directly and comparing results with exact values. Where behaviour depends on events,
 * the cases build real widgets after uiApp() and send key, mouse or drag events to them, to the
 * viewport in the case of tables. Alerts are answered by a FakeAlertPresenter that lives only as
 * long as its scope, and they appear only once the event loop runs. The table cases share
 * ImageAndTextValue as the cell's data and ImageAndTextDelegate as what measures it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>

#include "UiTestSupport.h"
#include <memory>
#include "alerts/Alerts.h"
#include "alerts/WindowUtils.h"
#include "widgets/DropTargets.h"
#include "widgets/ImageAndTextDelegate.h"
#include "widgets/ImageAndTextValue.h"
#include "widgets/SystemImage.h"
#include "widgets/ToolbarItems.h"

using namespace sda;
using namespace sldctest;

namespace {

TEST(WindowPlacement, CentresOnTheReferenceFrame)
{
    // Odd differences are rounded down: (801 - 400) / 2 gives 200 and (601 - 300) / 2 gives 150,
    // each added to the frame's origin of 100. On the screen below, (1921 - 400) / 2 gives 760.
    EXPECT_EQ(centeredOrigin(QRect(100, 100, 801, 601), QSize(400, 300)), QPoint(300, 250));
    EXPECT_EQ(screenCenteredOrigin(QSize(1921, 1080), QSize(400, 300)), QPoint(760, 390));
}

// All sizes and rectangles but the available one are without the window's frame. An empty saved
// rectangle stands for a window that has no stored place yet.
struct FittingCase {
    const char* name;
    QRect available;
    QSize wanted;
    QRect saved;
    QRect expected;
};

class WindowFitting : public ::testing::TestWithParam<FittingCase> { };

TEST_P(WindowFitting, KeepsTheWholeFrameOnTheScreen)
{
    const FittingCase& c = GetParam();
    // Left, top, right and bottom: the title bar takes 32 above, the other borders 4 each. A
    // window can therefore use 8 less than the available width and 36 less than the height.
    const QMargins frame(4, 32, 4, 4);
    const QRect placed = fittedWindowGeometry(c.available, c.wanted, c.saved, QSize(640, 480), frame);
    EXPECT_EQ(placed, c.expected);
    // The frame is added back before the check, because the placed rectangle alone could fit while
    // its title bar lies off the screen.
    EXPECT_TRUE(c.available.contains(placed.marginsAdded(frame))) << c.name;
}

// The frame is centred, then the margins are added. On the roomy screen it is 828 x 636, so x is
// (1920 - 828) / 2 + 4 = 550 and y is (1080 - 636) / 2 + 32 = 254. A saved rectangle keeps its
// size if it fits and is only moved: x becomes 1280 - 4 - 700 = 576. The available area wins over
// the minimum size: 600 x 400 leaves 592 x 364, although the minimum passed is 640 x 480.
INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFitting,
    ::testing::Values(
        // 1280 x 800 at a scale of 1.5 leaves 853 x 533 for the window.
        FittingCase{"scaled_small_screen", QRect(0, 0, 853, 533), QSize(820, 600), QRect(), QRect(16, 32, 820, 497)},
        FittingCase{"roomy_screen_centres", QRect(0, 0, 1920, 1080), QSize(820, 600), QRect(),
                    QRect(550, 254, 820, 600)},
        FittingCase{"panel_on_top", QRect(0, 30, 1280, 770), QSize(820, 600), QRect(), QRect(230, 129, 820, 600)},
        FittingCase{"saved_frame_kept", QRect(0, 0, 1920, 1080), QSize(820, 600), QRect(100, 80, 900, 700),
                    QRect(100, 80, 900, 700)},
        FittingCase{"saved_frame_pulled_back", QRect(0, 0, 1280, 800), QSize(820, 600), QRect(900, 500, 700, 500),
                    QRect(576, 296, 700, 500)},
        FittingCase{"saved_frame_too_large", QRect(0, 0, 1280, 800), QSize(820, 600), QRect(0, 0, 2000, 1500),
                    QRect(4, 32, 1272, 764)},
        FittingCase{"screen_below_the_minimum", QRect(0, 0, 600, 400), QSize(820, 600), QRect(),
                    QRect(4, 32, 592, 364)}),
    [](const auto& info) { return std::string(info.param.name); });

// Both window kinds are needed: a QDialog already reacts to Escape by itself, while a QMainWindow
// closes on neither key without the added shortcuts.
struct CloseKeyCase {
    const char* name;
    bool dialog;
    QKeySequence key;
};

class CloseShortcuts : public ::testing::TestWithParam<CloseKeyCase> { };

TEST_P(CloseShortcuts, CloseTheSideWindow)
{
    sldctest::uiApp();
    std::unique_ptr<QWidget> window;
    if (GetParam().dialog)
        window = std::make_unique<QDialog>();
    else
        window = std::make_unique<QMainWindow>();
    addCloseShortcuts(window.get());
    window->show();
    window->activateWindow();
    // A window's shortcuts fire only while it is active, so a key sent before activation would be
    // lost and the case would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keySequence(window.get(), GetParam().key);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, CloseShortcuts,
                         ::testing::Values(CloseKeyCase{"window_escape", false, QKeySequence(Qt::Key_Escape)},
                                           CloseKeyCase{"window_ctrl_w", false, QKeySequence(Qt::CTRL | Qt::Key_W)},
                                           CloseKeyCase{"dialog_escape", true, QKeySequence(Qt::Key_Escape)},
                                           CloseKeyCase{"dialog_ctrl_w", true, QKeySequence(Qt::CTRL | Qt::Key_W)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPlacement, ColoursAreTheWarningAndErrorColours)
{
    // As bytes these are 205 for the warning's green and 222 for the error's red.
    EXPECT_NEAR(warningColor().greenF(), 0.8039, 1e-3);
    EXPECT_NEAR(errorColor().redF(), 0.8706, 1e-3);
}

TEST(SharedAlerts, FilesCountAlertButtons)
{
    // With true as the last argument, 0 leaves nothing to cancel to but Continue, and 5 offers
    // both buttons. With false there is a single OK, even for 5. The limit appears in the text as
    // plain digits, without a thousands separator.
    EXPECT_EQ(Alerts::filesCountConstraintAlert("MainView", 0, 10000, true).buttons, QStringList{"Continue"});
    EXPECT_EQ(Alerts::filesCountConstraintAlert("MainView", 5, 10000, true).buttons,
              (QStringList{"Continue", "Cancel"}));
    EXPECT_EQ(Alerts::filesCountConstraintAlert("MainView", 5, 10000, false).buttons, QStringList{"OK"});
    EXPECT_TRUE(Alerts::filesCountConstraintAlert("MainView", 5, 10000, true).informative.contains("10000"));
}

TEST(SharedAlerts, AbsentFolderAnswersYesOnlyForTheSecondButton)
{
    uiApp();
    const AlertSpec a = Alerts::absentDirectoryAlert("/gone/folder");
    EXPECT_TRUE(a.message.contains("\n\"/gone/folder\"\n"));
    EXPECT_EQ(a.buttons, (QStringList{"No", "Yes"}));
    // Answers are button indexes: 0 is No, 1 is Yes, and -1 matches no button and must count as
    // No.
    for (auto [answer, expected] : {std::pair{0, false}, std::pair{1, true}, std::pair{-1, false}}) {
        // The presenter is not passed to the alert; it takes effect by existing, so each round
        // builds its own with one answer.
        FakeAlertPresenter alerts;
        alerts.answers = {answer};
        // An empty optional tells "not answered yet" from an answer of false.
        std::optional<bool> got;
        Alerts::showAbsentDirectoryAlert(nullptr, "/gone", [&](bool yes) { got = yes; });
        EXPECT_FALSE(got.has_value()); // shown on the next pass of the event loop
        ASSERT_TRUE(processEventsUntil([&] { return got.has_value(); }));
        EXPECT_EQ(*got, expected);
    }
    // Without a block nothing is shown.
    FakeAlertPresenter alerts;
    Alerts::showAbsentDirectoryAlert(nullptr, "/gone", nullptr);
    // Since an alert is shown on a later pass of the event loop, checking at once would prove
    // nothing; the loop runs for a while first.
    processEventsFor(20);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST(Symbols, AreBundledAndTinted)
{
    uiApp();
    for (const char* name : {"warning_icon", "plus.circle", "trash", "flag.fill", "xmark", "ellipsis.circle"})
        EXPECT_TRUE(SystemImage::exists(name)) << name;
    const QImage tinted = SystemImage::tinted("xmark", 16, Qt::red);
    ASSERT_FALSE(tinted.isNull());
    // One nearly opaque, clearly red pixel is enough. The edges of the symbol may be blended with
    // transparency, so not every pixel can be held to the full colour.
    bool red = false;
    for (int y = 0; y < tinted.height() && !red; ++y)
        for (int x = 0; x < tinted.width() && !red; ++x) {
            const QColor c = tinted.pixelColor(x, y);
            red = c.alpha() > 200 && c.red() > 200 && c.green() < 50;
        }
    EXPECT_TRUE(red);
    // An unknown name gives a null image, which callers can test for.
    EXPECT_TRUE(SystemImage::image("no-such-symbol", 16).isNull());
}

TEST(ImageAndText, ClickableRangeNeedsABottomText)
{
    // The fourth argument is the bottom text. Without it the range has nothing to point into, so
    // make() drops it instead of keeping a link that cannot be drawn.
    const auto v = ImageAndTextValue::make(std::nullopt, QString("a"), std::nullopt, std::nullopt,
                                           std::pair<qsizetype, qsizetype>{0, 1});
    EXPECT_FALSE(v.bottomTextClickableRange.has_value());
    EXPECT_FALSE(v.isClickable());
    const auto w = ImageAndTextValue::make(std::nullopt, QString("a"), std::nullopt, QString("link"),
                                           std::pair<qsizetype, qsizetype>{0, 4});
    EXPECT_TRUE(w.isClickable());
    // Ranges are start and length, not start and end: "File not reduced " has 17 characters and
    // "View details" has 12.
    EXPECT_EQ(rangeOfText("File not reduced View details", "View details"), (std::pair<qsizetype, qsizetype>{17, 12}));
}

TEST(ImageAndText, ClickableAreaLiesInTheLowerHalf)
{
    uiApp();
    ImageAndTextDelegate cell;
    // The range covers all 14 characters of "Internal error", so the link starts where the bottom
    // text starts.
    const auto v = ImageAndTextValue::withBottomTextBold(
        ImageAndTextValue::make(std::nullopt, QString("name.docx"), std::nullopt, QString("Internal error"),
                                std::pair<qsizetype, qsizetype>{0, 14}),
        true);
    const QRectF frame(0, 0, 400, 44);
    const QRectF r = cell.clickableRect(frame, v, QFont());
    ASSERT_FALSE(r.isEmpty());
    // Half of the 44-point row is 22. A click on the name in the upper half must therefore miss
    // the link.
    EXPECT_GE(r.top(), 22);
    EXPECT_EQ(r.left(), 10);
    // Without a link there is no clickable area.
    EXPECT_TRUE(cell.clickableRect(frame, ImageAndTextValue::make(std::nullopt, QString("x")), QFont()).isEmpty());
}

// A name too long for its column is cut at its tail on its own line, not wrapped into the
// status line under it; a text cell sized to its contents leaves room for the cell's borders.
TEST(ImageAndText, TextsAreCutAtTheirTailAndColumnsFitThem)
{
    uiApp();
    const QFont font;
    const QFontMetricsF metrics(font);
    const QString name = "quarterly-report-of-the-whole-year-2024.docx";
    const QString shown = ImageAndTextDelegate::shownText(name, font, 140);
    EXPECT_FALSE(shown.contains(u'\n'));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // Without its last character, the ellipsis, the shown text must be a prefix of the name:
    // nothing is cut from the middle or the front.
    EXPECT_TRUE(name.startsWith(shown.chopped(1)));
    EXPECT_LE(metrics.horizontalAdvance(shown), 140);
    EXPECT_EQ(ImageAndTextDelegate::shownText("a.docx", font, 140), "a.docx");
    // A line break that belongs to the text is kept, as long as both lines fit.
    EXPECT_EQ(ImageAndTextDelegate::shownText("one\ntwo", font, 140), "one\ntwo");

    QStandardItemModel model(1, 1);
    // A plain string, not an ImageAndTextValue: the delegate has to measure such cells too.
    model.setData(model.index(0, 0), QString("1,234.5 KB"));
    QTableView table;
    table.setModel(&model);
    ImageAndTextDelegate cell;
    QStyleOptionViewItem option;
    option.initFrom(&table);
    // The borders count twice, once for each side. Without them a column sized to its contents
    // would cut the very text it was sized for.
    EXPECT_GE(cell.sizeHint(option, model.index(0, 0)).width(),
              metrics.horizontalAdvance("1,234.5 KB") + 2 * kCellHorizontalBorders);
}

TEST(Menus, TitlesBecomeEntriesAndTheMarkerASeparator)
{
    uiApp();
    std::vector<int> chosen;
    // Created without a parent, the menu belongs to the caller, here the unique_ptr.
    std::unique_ptr<QMenu> menu(MenuToolBarItem::createMenu(
        {"A", MenuToolBarItem::separatorItemId(), "B"}, [&](int i) { chosen.push_back(i); }, nullptr));
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    menu->actions()[2]->trigger();
    // The index is the position in the list of titles with the separator counted, so B reports 2
    // and not 1.
    EXPECT_EQ(chosen, std::vector<int>{2});

    QMenu profiles;
    profiles.addAction("Balanced");
    profiles.addAction("---");
    installSeparatorMenuDelegate(&profiles);
    // The separators are made when the menu is about to show. Emitting the signal does that
    // without opening a popup, which would need a user to close it.
    emit profiles.aboutToShow();
    EXPECT_TRUE(profiles.actions()[1]->isSeparator());
}

// Accepts each drag as a copy and each drop, and counts the drags it was asked about.
struct RecordingDropDelegate : DropTargetDelegate {
    int entered = 0;
    Qt::DropAction dropTargetDragEntered(QWidget*, const QMimeData*, Qt::DropActions) override
    {
        ++entered;
        return Qt::CopyAction;
    }
    void dropTargetDragExited(QWidget*) override { }
    bool dropTargetPerformDrop(QWidget*, const QMimeData*, Qt::DropActions) override { return true; }
};

TEST(DropTargets, ReadsFileUrlsOrTheLegacyNameList)
{
    QMimeData urls;
    // The web address has no local file behind it and must be left out of the result.
    urls.setUrls({QUrl::fromLocalFile("/tmp/a.docx"), QUrl("https://example.invalid/b.docx")});
    EXPECT_EQ(filePathsFromMimeData(&urls), QStringList{"/tmp/a.docx"});
    QMimeData names;
    // Plain text is read as one path per line; a line that is no path is skipped without spoiling
    // the others.
    names.setText("/tmp/a.pdf\n/tmp/b.png\nnot a path");
    EXPECT_EQ(filePathsFromMimeData(&names), (QStringList{"/tmp/a.pdf", "/tmp/b.png"}));
    EXPECT_TRUE(filePathsFromMimeData(nullptr).isEmpty());
}

TEST(DropTargets, TableRefusesDragsForAQuarterSecondAfterADrop)
{
    uiApp();
    // Declared before the table so that it outlives it; the table is given only a pointer.
    RecordingDropDelegate delegate;
    DropTargetTableView table;
    table.setDropDelegate(&delegate);
    table.resize(200, 200);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.docx")});
    auto enter = [&] {
        // A new event for each try, because the accepted flag is stored in the event and would
        // carry over.
        QDragEnterEvent e(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table.viewport(), &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(enter());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.viewport(), &drop);
    EXPECT_TRUE(table.isRefusingDrags());
    // The count is taken after the drop, so the checks below do not depend on how often the drop
    // itself asked.
    const int asked = delegate.entered;
    EXPECT_FALSE(enter());
    EXPECT_EQ(delegate.entered, asked); // the delegate is not asked during the pause
    // Waits a little longer than the pause, so that a timer firing late does not fail the case.
    processEventsFor(DropTargetTableView::kRefuseAfterDropMilliseconds + 30);
    EXPECT_TRUE(enter());
    EXPECT_EQ(delegate.entered, asked + 1);
}

TEST(DropTargets, BorderNeedsAColour)
{
    uiApp();
    ColorFilledView view;
    view.setBackgroundColor(Qt::white);
    // Switching the border on is not enough: with no colour set, the white background must stay
    // untouched.
    view.setShowHighlightBorder(true);
    view.resize(50, 50);
    QImage img(50, 50, QImage::Format_ARGB32);
    img.fill(Qt::white);
    // Painted on the same image both times, so the blue found at the end can only come from the
    // second pass.
    view.render(&img);
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::white));
    view.setDropBorderColor(Qt::blue);
    view.render(&img);
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::blue));
}

TEST(ClickableTable, AClickOnALinkIsReportedAndDoesNotSelect)
{
    uiApp();
    QStandardItemModel model(2, 1);
    for (int r = 0; r < 2; ++r) {
        auto* item = new QStandardItem;
        // Each row has a bottom text that is a link over its whole length, which gives a place to
        // click.
        item->setData(QVariant::fromValue(ImageAndTextValue::make(std::nullopt, QString("f%1").arg(r), std::nullopt,
                                                                  QString("Internal error"),
                                                                  std::pair<qsizetype, qsizetype>{0, 14})),
                      Qt::DisplayRole);
        model.setItem(r, 0, item);
    }
    ClickableTableView table;
    table.setItemDelegate(new ImageAndTextDelegate(&table));
    table.setModel(&model);
    table.verticalHeader()->setDefaultSectionSize(44);
    table.resize(400, 200);
    table.show();
    std::vector<std::pair<int, int>> clicks;
    QObject::connect(&table, &ClickableTableView::clickableElementClicked, [&](int c, int r) {
        clicks.push_back({c, r});
    });
    // The rectangle is in viewport coordinates, so its centre can be used for an event sent to the
    // viewport.
    const QRectF link = table.clickableRectAt(model.index(1, 0));
    ASSERT_FALSE(link.isEmpty());
    // Only the press is sent and no release: the click is reported on the press, which is also
    // when a table would normally select the row.
    QMouseEvent press(QEvent::MouseButtonPress, link.center(), table.viewport()->mapToGlobal(link.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.viewport(), &press);
    // The signal gives the column first and the row second, so this is column 0 in row 1.
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_TRUE(table.selectionModel()->selectedRows().isEmpty());
    // Right-click on another row extends the selection.
    table.selectRow(0);
    // Row 0 must stay selected while row 1 is added, so that a context menu acts on both.
    EXPECT_TRUE(table.extendSelectionForContextMenuAt(table.visualRect(model.index(1, 0)).center()));
    EXPECT_EQ(table.selectionModel()->selectedRows().size(), 2);
}

} // namespace
