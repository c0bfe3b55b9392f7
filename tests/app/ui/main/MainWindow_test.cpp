/*
 * Drives the main window from handing in files to showing results, with a fake job in place of the
 * optimization. A click on the optimize button makes the factory create a job, and the test ends
 * it by calling finish with a result list, upon which the result view takes the place of the main
 * view. The fixture resets the settings before it builds a window, and the shared record tells how
 * many jobs were made and with how many files. Window hooks and the fake presenters take the place
 * of dialogs and other windows. The later tests cover keyboard access, the update check and the
 * frame saved between runs.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QScreen>
#include <QPushButton>
#include <QToolBar>

#include "AppState.h"
#include "UiTestSupport.h"
#include "alerts/ReplaceOriginalFilesWarning.h"
#include "main/MainWindow.h"
#include "main/OptimizationWindow.h"
#include "main/WindowHooks.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"
#include "views/InputFilesView.h"
#include "widgets/KeyPerformableButton.h"

using namespace sda;
using namespace sldctest;

namespace {

// Answers the replace question without a dialog, for as long as the object lives. The destructor
// clears the presenter, so the helper is not left with a pointer to a dead local. It sets null and
// not the previous presenter, so two of these must not overlap.
struct AnswerReplace : ReplaceWarningPresenter {
    AnswerReplace() { ReplaceOriginalFilesWarningHelper::setPresenter(this); }
    ~AnswerReplace() override { ReplaceOriginalFilesWarningHelper::setPresenter(nullptr); }
    bool showReplaceWarning(bool& hidden) override
    {
        ++shown;
        // The "do not ask again" tick travels separately from the answer, so a No can carry it
        // too.
        hidden = tickHide;
        return yes;
    }
    int shown = 0;
    bool yes = true;
    bool tickHide = false;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the window is built, because the window is constructed on these settings
        // and would otherwise start from what the last test left.
        resetAppState();
        shared = std::make_shared<FakeJob::Shared>();
        window = std::make_unique<MainWindow>(UserDefaults::standard(), fakeJobFactory(shared));
    }
    void TearDown() override
    {
        window.reset();
        // Hooks are process-wide and may capture locals of a test that has already returned, so
        // they are replaced with empty ones. The window is destroyed first, while they are still
        // set.
        WindowHooks::shared() = WindowHooks();
    }
    QString file(const std::string& name) { return writeTypedFile(dir.file(name), 20000); }
    OutputFilesList results()
    {
        OutputFilesList list;
        list.addOutputFile(*OutputFile::make(file("out.docx"), file("in.docx"), 40000, StatusSuccess, 0, {}, false));
        return list;
    }
    // Changes the mode in two steps: the stored settings are edited in place, then handed to the
    // main view, which is not told of the edit otherwise.
    void setSaveMode(uint64_t mode)
    {
        window->settingsManager()->currentSettings()->saveFilesMode = mode;
        window->mainView()->setSettingsModel(*window->settingsManager()->currentSettings());
    }
    // Needs at least one file in the list, or the button starts nothing. It returns void because a
    // gtest ASSERT can only be used in a function of that type.
    void runJobToTheEnd()
    {
        window->mainView()->optimizeButton()->click();
        ASSERT_NE(shared->job, nullptr);
        shared->job->finish(results());
    }
    // Members are built in this order and destroyed in reverse, so app exists before the window
    // and outlives it.
    UiApp app;
    ScratchDir dir;
    std::shared_ptr<FakeJob::Shared> shared;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, FilesHandedInBeforeLoadingWaitAndOnlyTheLastListCounts)
{
    window->addFilesWithPaths({file("a.docx")});
    // Replaces the list from the call before instead of adding to it: after show there are 2
    // files, not 3.
    window->addFilesWithPaths({file("b.docx"), file("c.pptx")});
    EXPECT_FALSE(window->isWindowLoaded());
    window->show();
    EXPECT_TRUE(window->isWindowLoaded());
    EXPECT_EQ(window->currentViewController(), window->mainView());
    EXPECT_EQ(window->mainView()->inputFileList().filesCount(), 2u);
    EXPECT_NE(window->findChild<QToolBar*>("kMainViewToolbarIdentifier"), nullptr);
}

TEST_F(MainWindowTest, AJobSwapsInTheResultViewAndBackRestoresTheMainView)
{
    window->show();
    window->addFilesWithPaths({file("a.docx")});
    EXPECT_TRUE(window->mainView()->optimizeButton()->isEnabled());
    window->mainView()->optimizeButton()->click();
    ASSERT_NE(window->optimizationWindow(), nullptr);
    ASSERT_NE(shared->job, nullptr);
    EXPECT_EQ(shared->lastCount, 1u);
    // While the job runs, profiles and preferences are not offered.
    WindowHooks::shared().runManageProfiles = [](QWidget*) {};
    WindowHooks::shared().showFilePreferences = [](QWidget*, const SettingsModel&, auto) {};
    window->validateMenuItems();
    EXPECT_FALSE(window->manageProfilesMenuAction()->isEnabled());
    EXPECT_FALSE(window->filePreferencesMenuAction()->isEnabled());
    // A second request while the sheet exists does nothing.
    window->mainViewOptimizationRequest(window->mainView());
    EXPECT_EQ(shared->made, 1);
    // Ends the job by hand. Within this call the views are swapped and the sheet is dropped, so
    // the checks below need no event loop.
    shared->job->finish(results());
    EXPECT_EQ(window->currentViewController(), window->resultView());
    EXPECT_EQ(window->optimizationWindow(), nullptr);
    EXPECT_NE(window->findChild<QToolBar*>("kResultViewToolbarIdentifier"), nullptr);
    EXPECT_EQ(window->resultView()->outputFiles()->filesCount(), 1u);
    window->validateMenuItems();
    EXPECT_TRUE(window->manageProfilesMenuAction()->isEnabled());
    // Going back also discards the results: the optional becomes empty, not a list with no files.
    window->resultView()->backButton()->click();
    EXPECT_EQ(window->currentViewController(), window->mainView());
    EXPECT_FALSE(window->resultView()->outputFiles().has_value());
}

// After a run that made copies the inputs are still there to be run again, so going back keeps
// them. After either replacing mode the list comes back empty.
TEST_F(MainWindowTest, RestartKeepsTheListOnlyWhenCopiesWereMade)
{
    window->show();
    struct Row {
        uint64_t mode;
        size_t filesAfter;
    };
    // Says yes to the replace question, which the mode without a backup would otherwise put to the
    // user.
    AnswerReplace replace;
    for (const Row& r : {Row{SaveModeCopyInSameFolder, 1}, Row{SaveModeReplaceWithBackupInSameFolder, 0},
                         Row{SaveModeReplaceWithoutBackup, 0}}) {
        setSaveMode(r.mode);
        // The first row leaves its file in the list, so the list is emptied to let the next row
        // start from exactly one file.
        window->mainView()->clearAllFiles();
        window->addFilesWithPaths({file("a.docx")});
        runJobToTheEnd();
        window->resultView()->backButton()->click();
        EXPECT_EQ(window->mainView()->inputFileList().filesCount(), r.filesAfter) << r.mode;
    }
}

// The job has already finished here; showing its results is enough for new files to be refused.
// The list still counts only a.docx.
TEST_F(MainWindowTest, FilesArrivingWhileResultsAreShownAreRefusedWithAnAlert)
{
    FakeAlertPresenter alerts;
    window->show();
    window->addFilesWithPaths({file("a.docx")});
    runJobToTheEnd();
    window->addFilesWithPaths({file("b.docx")});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "Can't handle file(s). Optimization process already running.");
    EXPECT_EQ(alerts.sheetWindows[0], window.get());
    EXPECT_EQ(window->mainView()->inputFileList().filesCount(), 1u);
}

TEST_F(MainWindowTest, AnAlertOverTheSheetReappearsOnTheWindowWhenTheJobEnds)
{
    FakeAlertPresenter alerts;
    // A held sheet stays open until the test ends it, so the alert is still up when the job
    // finishes.
    alerts.holdSheets = true;
    window->show();
    window->addFilesWithPaths({file("a.docx")});
    window->mainView()->optimizeButton()->click();
    window->addFilesWithPaths({file("b.docx")});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.sheetWindows[0], window->optimizationWindow());
    window->addFilesWithPaths({file("c.docx")}); // at most one such alert
    EXPECT_EQ(alerts.shown.size(), 1u);
    // The sheet that carried the alert goes away with the job. The alert is therefore shown a
    // second time, now on the main window, which takes the count from 1 to 2.
    shared->job->finish(results());
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.sheetWindows[1], window.get());
}

// A hidden window cannot show the alert, so the window remembers that it owes one, shows it after
// the next show and then clears the note.
TEST_F(MainWindowTest, ARefusedHandInWhileHiddenIsShownOnceTheWindowAppears)
{
    FakeAlertPresenter alerts;
    window->show();
    window->addFilesWithPaths({file("a.docx")});
    runJobToTheEnd();
    window->hide();
    window->addFilesWithPaths({file("b.docx")});
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(window->isOptimizationInProgressAlertOwed());
    window->show();
    // The owed alert arrives through the event loop and not within show itself, hence the wait.
    ASSERT_TRUE(processEventsUntil([&] { return !alerts.shown.empty(); }));
    EXPECT_FALSE(window->isOptimizationInProgressAlertOwed());
}

// The answer and the tick are handled apart: No stops this start, yet the tick is stored. The
// second click then makes a job while the question count stays at 1.
TEST_F(MainWindowTest, ReplaceWarningDeclinedStartsNothingAndStoresTheHideChoice)
{
    window->show();
    window->addFilesWithPaths({file("a.docx")});
    setSaveMode(SaveModeReplaceWithoutBackup);
    AnswerReplace replace;
    replace.yes = false;
    replace.tickHide = true;
    window->mainView()->optimizeButton()->click();
    EXPECT_EQ(replace.shown, 1);
    EXPECT_EQ(shared->made, 0);
    EXPECT_TRUE(window->settingsManager()->currentSettings()->isWarnReplacingOriginalFileSuppressed);
    // Hidden from now on: the job starts without asking.
    window->mainView()->optimizeButton()->click();
    EXPECT_EQ(replace.shown, 1);
    EXPECT_EQ(shared->made, 1);
}

// Calls the helper directly, with no window or job. The presenter is registered so that a question
// would be counted.
TEST_F(MainWindowTest, ReplaceWarningIsNeverShownForOtherModes)
{
    AnswerReplace replace;
    for (uint64_t mode : {0, 1, 2, 3}) {
        SettingsModel s = SettingsModel::defaultSettings();
        s.saveFilesMode = mode;
        EXPECT_TRUE(ReplaceOriginalFilesWarningHelper::canOptimizeWithSettings(&s, nullptr));
    }
    EXPECT_EQ(replace.shown, 0);
}

TEST_F(MainWindowTest, AMissingCustomFolderStopsTheStartAndCanBeDropped)
{
    FakeAlertPresenter alerts;
    alerts.holdSheets = true;
    window->show();
    window->addFilesWithPaths({file("a.docx")});
    const QString gone = QString::fromStdString(dir.file("gone"));
    // The folder exists while it is added and handed to the view, and is removed only afterwards.
    // This way it goes missing between the choice and the start.
    QDir().mkpath(gone);
    SettingsModel* s = window->settingsManager()->currentSettings();
    s->addCustomTargetPath(gone);
    s->saveFilesMode = SaveModeCopyInCustomFolder;
    window->mainView()->setSettingsModel(*s);
    QDir(gone).removeRecursively();
    window->mainView()->optimizeButton()->click();
    // The alert comes up through the event loop, so the click alone is not enough to see it.
    ASSERT_TRUE(processEventsUntil([&] { return !alerts.shown.empty(); }));
    EXPECT_TRUE(alerts.shown[0].message.contains(gone));
    EXPECT_EQ(shared->made, 0);
    EXPECT_EQ(window->optimizationWindow(), nullptr);
    alerts.endSheet(1); // Yes: drop the folder
    // Fetched again instead of reusing the earlier pointer, so that the check reads the settings
    // as they stand after the answer.
    s = window->settingsManager()->currentSettings();
    EXPECT_FALSE(s->customTargetPaths.contains(gone));
    // findText gives -1 when no entry matches, so the folder has left the pop-up as well as the
    // settings.
    EXPECT_EQ(window->mainView()->folderPopup()->findText(gone), -1);
}

TEST_F(MainWindowTest, MenuCommandsReachTheCurrentView)
{
    window->show();
    FakePanelPresenter panels;
    panels.files = QStringList{file("a.docx")};
    // Enabled states are brought up to date by this call, so it is repeated below after the
    // selection has changed. Details need a selected file, adding files does not.
    window->validateMenuItems();
    EXPECT_TRUE(window->addFilesMenuAction()->isEnabled());
    EXPECT_FALSE(window->viewDetailsMenuAction()->isEnabled());
    EXPECT_FALSE(window->addFilesMenuAction()->shortcut().isEmpty());
    window->addFilesMenuAction()->trigger();
    EXPECT_EQ(window->mainView()->inputFileList().filesCount(), 1u);
    window->mainView()->inputFilesView()->selectLastAction();
    window->validateMenuItems();
    EXPECT_TRUE(window->viewDetailsMenuAction()->isEnabled());
    std::optional<QString> asked;
    // Records the path and returns null, so no details window is opened. The path has to be that
    // of the selected file.
    WindowHooks::shared().createDetailsWindow = [&](const std::optional<QString>& path, QWidget*) -> QWidget* {
        asked = path;
        return nullptr;
    };
    window->viewDetailsMenuAction()->trigger();
    EXPECT_EQ(asked, std::optional<QString>(panels.files->front()));
}

// Walks Qt's focus chain from the file table and notes the next five stops, which must lead
// through the choices to the optimize button.
TEST_F(MainWindowTest, TabOrderRunsThroughTheChoicesToOptimize)
{
    window->show();
    MainView* v = window->mainView();
    QWidget* w = v->inputFilesView()->tableView();
    std::vector<QWidget*> order;
    for (int i = 0; i < 5; ++i) {
        w = w->nextInFocusChain();
        // The chain also links widgets that Tab passes over, such as labels. Only the focus policy
        // is looked at, not whether a widget is enabled or visible.
        while (w && !(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        order.push_back(w);
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{v->profilePopup(), v->editProfileButton(), v->savePopup(), v->folderPopup(),
                                            v->optimizeButton()}));
}

// The letter after "&" in a text, lower-cased; null without one.
QChar mnemonicOf(const QString& text)
{
    // Stops one short of the end, so text[i + 1] always exists and a lone "&" at the very end is
    // no mnemonic.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text[i + 1].toLower();
        // A double "&" stands for a literal ampersand, so both characters are skipped. In "A &&
        // &B" the pair at 2 and 3 is passed over and the "&" at 5 gives "b".
        ++i;
    }
    return QChar();
}

// Menus and fields share the Alt key. A letter used twice would be ambiguous, and the key would no
// longer go straight to its target.
TEST_F(MainWindowTest, TheChoicesLeaveTheMenuBarItsLetters)
{
    window->show();
    QList<QChar> menus, fields;
    for (QAction* menu : window->menuBar()->actions())
        menus << mnemonicOf(menu->text());
    // Only a label with a buddy moves the focus by its letter, so the others are left out.
    for (QLabel* label : window->mainView()->findChildren<QLabel*>())
        if (label->buddy())
            fields << mnemonicOf(label->text());
    ASSERT_EQ(menus.size(), 3);
    ASSERT_EQ(fields.size(), 3);
    for (QChar letter : fields) {
        EXPECT_FALSE(letter.isNull());
        EXPECT_FALSE(menus.contains(letter)) << QString(letter).toStdString();
        // The list includes the letter itself, so a count of 1 means that no other field uses it.
        EXPECT_EQ(fields.count(letter), 1) << QString(letter).toStdString();
    }
}

// One key press and the effect expected of it. Exactly one of menu and focus is set, and a
// non-null menu selects the menu branch of the test.
struct AltKeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* menu; // the menu that opens, or null
    const char* focus; // else the pop-up that takes the focus
};

class MainWindowKeys : public MainWindowTest, public ::testing::WithParamInterface<AltKeyCase> { };

TEST_P(MainWindowKeys, MenusOpenAndFieldsTakeTheFocusByTheirLetters)
{
    window->addFilesWithPaths({file("a.docx")});
    window->show();
    window->activateWindow();
    // activateWindow only asks for activation. Keys and focus depend on the window being active,
    // so the test waits until it is.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window.get(); }));
    // The focus starts in the table, so a pop-up that has it afterwards must have got it through
    // the key.
    window->mainView()->inputFilesView()->tableView()->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(window.get(), Qt::Key(GetParam().key), GetParam().modifiers);
    QCoreApplication::processEvents();
    QAction* active = window->menuBar()->activeAction();
    if (GetParam().menu) {
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->text(), QString::fromUtf8(GetParam().menu));
        ASSERT_NE(active->menu(), nullptr);
        EXPECT_TRUE(processEventsUntil([&] { return active->menu()->isVisible(); }));
        // Closes the pop-up so that it does not stay open past this case.
        active->menu()->close();
    } else {
        EXPECT_EQ(active, nullptr);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), GetParam().focus);
    }
}

// F10 carries no letter and is expected to open the first menu, just as Alt+F does. The name of a
// case becomes part of the test's name, so it is kept to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, MainWindowKeys,
                         ::testing::Values(AltKeyCase{"alt_f", Qt::Key_F, Qt::AltModifier, "&File", nullptr},
                                           AltKeyCase{"alt_s", Qt::Key_S, Qt::AltModifier, "&Settings", nullptr},
                                           AltKeyCase{"alt_h", Qt::Key_H, Qt::AltModifier, "&Help", nullptr},
                                           AltKeyCase{"f10", Qt::Key_F10, Qt::NoModifier, "&File", nullptr},
                                           AltKeyCase{"alt_p", Qt::Key_P, Qt::AltModifier, nullptr, "profilePopup"},
                                           AltKeyCase{"alt_a", Qt::Key_A, Qt::AltModifier, nullptr, "savePopup"},
                                           AltKeyCase{"alt_o", Qt::Key_O, Qt::AltModifier, nullptr, "folderPopup"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, UpdateCheckOpensTheLinkOnlyForANewerVersion)
{
    FakeAlertPresenter alerts;
    QStringList opened;
    WindowHooks::shared().showLink = [&](const QString& l) { opened << l; };
    // One version far above and one far below any plausible current one, so the test need not
    // change with each release.
    for (auto [latest, expectOpen] : {std::pair{QString("999.0"), true}, std::pair{QString("0.0.1"), false}}) {
        // The init-capture makes a real variable of the structured binding, which C++17 lambdas
        // cannot capture directly.
        WindowHooks::shared().checkForUpdates = [latest = latest](auto done) {
            done(latest, "https://example.invalid/get-${VERSION}", QString());
        };
        const int before = opened.size();
        const size_t alertsBefore = alerts.shown.size();
        window->checkForUpdates();
        // A check ends either in an opened link or in an alert, so the wait accepts whichever
        // comes. Waiting for a link alone would fail for the older version.
        ASSERT_TRUE(processEventsUntil([&] { return opened.size() > before || alerts.shown.size() > alertsBefore; }));
        EXPECT_EQ(opened.size() > before, expectOpen) << latest.toStdString();
    }
    ASSERT_EQ(opened.size(), 1);
    // The window fills in the placeholder before it passes the link to the hook.
    EXPECT_FALSE(opened[0].contains("${VERSION}"));
    EXPECT_EQ(alerts.shown.back().message, "No updates available at this time");
}

} // namespace

TEST_F(MainWindowTest, TheFrameIsKeptBetweenRunsAndPlacedOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A first run: the window lies inside the screen, room kept for the frame.
    window->show();
    EXPECT_TRUE(available.contains(window->geometry())) << available.width() << "x" << available.height();
    window->setGeometry(QRect(available.x() + 20, available.y() + 40, 650, 490));
    // Hiding is what stores the frame, as "x y width height". With the available area starting at
    // 0,0 the text is "20 40 650 490".
    window->hide();
    EXPECT_EQ(UserDefaults::standard().objectForKey(MainWindow::frameKey()).toString(),
              QString("%1 %2 650 490").arg(available.x() + 20).arg(available.y() + 40));
    // The next run takes the saved frame.
    auto next = std::make_unique<MainWindow>(UserDefaults::standard(), fakeJobFactory(shared));
    next->show();
    EXPECT_EQ(next->geometry(), QRect(available.x() + 20, available.y() + 40, 650, 490));
    // Has to come before the new value is written below, because hiding stores this window's frame
    // and would overwrite it.
    next->hide();
    // A saved frame off the screen is not used.
    UserDefaults::standard().setObject(MainWindow::frameKey(), "5000 5000 700 500");
    auto third = std::make_unique<MainWindow>(UserDefaults::standard(), fakeJobFactory(shared));
    third->show();
    EXPECT_TRUE(available.contains(third->geometry()));
}

// A start on a screen too small for the saved frame (a larger scale) shows it smaller but saves it
// as it was, so that the next start on a larger screen opens it whole; what the user changes is kept.
TEST_F(MainWindowTest, AFrameTheScreenMadeSmallerIsSavedAsItWasAskedFor)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Asks for 300 more than the available height. On an area 600 high that starts at 0,0 this is
    // "30 60 700 900".
    const QString asked =
        QString("%1 %2 %3 %4").arg(available.x() + 30).arg(available.y() + 60).arg(700).arg(available.height() + 300);
    UserDefaults::standard().setObject(MainWindow::frameKey(), asked);
    window->show();
    EXPECT_LT(window->height(), available.height());
    EXPECT_TRUE(available.contains(window->geometry()));
    window->hide();
    EXPECT_EQ(UserDefaults::standard().objectForKey(MainWindow::frameKey()).toString(), asked);

    // Shown again and resized by the user: the user's size is kept, the place asked for too.
    auto next = std::make_unique<MainWindow>(UserDefaults::standard(), fakeJobFactory(shared));
    next->show();
    // Only the size counts as the user's change, so the saved text takes 660 by 490 but keeps the
    // asked position, even if the window was shown elsewhere.
    next->resize(660, 490);
    next->hide();
    EXPECT_EQ(UserDefaults::standard().objectForKey(MainWindow::frameKey()).toString(),
              QString("%1 %2 660 490").arg(available.x() + 30).arg(available.y() + 60));
    // Moved by the user: the new place is kept.
    auto third = std::make_unique<MainWindow>(UserDefaults::standard(), fakeJobFactory(shared));
    third->show();
    third->move(third->pos() + QPoint(7, 9));
    // The saved frame is compared with geometry, which leaves out the window decoration, while pos
    // and move include it. The expected place is therefore read back after the move instead of
    // being calculated.
    const QPoint moved = third->geometry().topLeft();
    third->hide();
    EXPECT_EQ(UserDefaults::standard().objectForKey(MainWindow::frameKey()).toString(),
              QString("%1 %2 660 490").arg(moved.x()).arg(moved.y()));
}
