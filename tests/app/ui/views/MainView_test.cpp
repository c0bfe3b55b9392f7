/*
 * Tests the main view: its file list, the save, folder and profile pop-ups, the toolbar and the
 * keyboard paths between them. The fixture connects a recording delegate that counts requests and
 * decides whether optimization may start. Pop-up entries carry tags as item data; some stand for a
 * setting and change the model, others are commands that open a panel or ask the delegate.
 * Stepping onto a command must not run it, and a cancelled panel must leave the model and pop-up
 * unchanged. Fakes for panels and alerts supply the user's answers.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLabel>
#include <map>
#include <QPushButton>

#include "AppState.h"
#include "UiTestSupport.h"
#include "views/InputFilesView.h"
#include "views/MainView.h"
#include "alerts/Alerts.h"
#include "widgets/KeyPerformableButton.h"
#include "widgets/PopUpButton.h"
#include "widgets/ToolbarItems.h"

using namespace sda;
using namespace sldctest;

namespace {

// Counts each kind of request separately, so a test can also prove that an unwanted one did not
// happen.
struct RecordingDelegate : MainViewDelegate {
    MainView* own = nullptr;
    int changes = 0, starts = 0, newProfile = 0, manage = 0, edit = 0;
    std::vector<std::optional<QString>> details;
    // Compares the sender with the view under test and needs at least one file. The Optimize
    // button follows this answer, so it is disabled for an empty list.
    bool mainViewIsAllowedToStartOptimization(MainView* sender) override
    {
        return sender == own && sender->inputFileList().filesCount() > 0;
    }
    void mainViewOptimizationRequest(MainView*) override { ++starts; }
    void mainViewEditOptimizationProfileRequest(MainView*) override { ++edit; }
    void mainViewNewOptimizationProfileRequest(MainView*) override { ++newProfile; }
    void mainViewManageProfilesRequest(MainView*) override { ++manage; }
    void mainViewSettingsModelChanged(MainView*) override { ++changes; }
    // Keeps the argument as an optional, because a request without a single file is recorded as an
    // empty value and not dropped.
    void mainViewViewDetailsRequest(MainView*, const std::optional<QString>& path) override { details.push_back(path); }
};

// Reads the tag stored with the current entry, so tests do not depend on titles or positions.
int tagOf(const QComboBox* box)
{
    return box->currentData().toInt();
}

class MainViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppState();
        // Must be set before the delegate is connected: until then the permission check would
        // compare the sender with null and refuse.
        delegate.own = &view;
        view.setDelegate(&delegate);
        view.setSettingsModel(SettingsModel::defaultSettings());
        view.toolbar();
    }
    QString file(const std::string& name) { return writeTypedFile(dir.file(name), 100); }
    UiApp app;
    ScratchDir dir;
    MainView view;
    RecordingDelegate delegate;
};

TEST_F(MainViewTest, OptimizeIsEnabledOnceTheListHoldsAFileAndIsTheDefaultButton)
{
    EXPECT_FALSE(view.optimizeButton()->isEnabled());
    view.addFilesWithPaths({file("a.docx")});
    EXPECT_TRUE(view.optimizeButton()->isEnabled());
    // The default button is the one that Return presses when the focus is elsewhere in the window.
    EXPECT_TRUE(view.optimizeButton()->isDefault());
    // Return on the view presses Optimize.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent() delivers the key before it returns, so the counter can be read on the next line.
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_EQ(delegate.starts, 1);
    // On the focused button, pressing and releasing Return acts once, on the release.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view.optimizeButton(), &press);
    // Still 1: if the press acted as well as the release, one keystroke would start two runs.
    EXPECT_EQ(delegate.starts, 1);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view.optimizeButton(), &release);
    EXPECT_EQ(delegate.starts, 2);
    view.clearAllFiles();
    EXPECT_FALSE(view.optimizeButton()->isEnabled());
}

// A pair of pop-up tags with the save mode it must give; an empty mode means that the pair maps to
// none.
struct ModeRow {
    int saveTag;
    int folderTag;
    std::optional<uint64_t> mode;
};

TEST(SaveModeForTags, FollowsThePopUps)
{
    // Copies and backups depend on the folder: the same-folder tag gives one mode, and both the
    // recent tag and the plain 0 give the custom-folder mode. Replacing without backup ignores the
    // folder, even -1. The unknown save tag 99 gives no mode at all.
    const ModeRow rows[] = {{TagSaveCopies, TagFolderSame, SaveModeCopyInSameFolder},
                            {TagSaveCopies, TagFolderRecent, SaveModeCopyInCustomFolder},
                            {TagSaveCopies, 0, SaveModeCopyInCustomFolder},
                            {TagSaveReplaceWithBackup, TagFolderSame, SaveModeReplaceWithBackupInSameFolder},
                            {TagSaveReplaceWithBackup, TagFolderRecent, SaveModeReplaceWithBackupInCustomFolder},
                            {TagSaveReplace, TagFolderSame, SaveModeReplaceWithoutBackup},
                            {TagSaveReplace, -1, SaveModeReplaceWithoutBackup},
                            {99, TagFolderSame, std::nullopt}};
    // The tags are added to the message, since all rows share one line and a failure could not be
    // told apart otherwise.
    for (const ModeRow& r : rows)
        EXPECT_EQ(saveModeForTags(r.saveTag, r.folderTag), r.mode) << r.saveTag << "/" << r.folderTag;
}

TEST_F(MainViewTest, PopUpsShowTheModelsSaveMode)
{
    SettingsModel s = SettingsModel::defaultSettings();
    s.saveFilesMode = SaveModeReplaceWithoutBackup;
    view.setSettingsModel(s);
    EXPECT_EQ(tagOf(view.savePopup()), TagSaveReplace);
    // Without copies or backups there is nothing to put in a folder, so that choice is disabled.
    EXPECT_FALSE(view.folderPopup()->isEnabled());
    s.saveFilesMode = SaveModeCopyInCustomFolder;
    // The mode alone does not say which folder is meant; the path added here is what the pop-up
    // must show as its current entry.
    s.addCustomTargetPath(QString::fromStdString(dir.path()));
    view.setSettingsModel(s);
    EXPECT_EQ(tagOf(view.savePopup()), TagSaveCopies);
    EXPECT_EQ(tagOf(view.folderPopup()), TagFolderRecent);
    EXPECT_EQ(view.folderPopup()->currentText(), QString::fromStdString(dir.path()));
    // The command for choosing a folder stays at the end, after the folders themselves.
    EXPECT_EQ(view.folderPopup()->itemData(view.folderPopup()->count() - 1).toInt(), TagFolderChoose);
}

TEST_F(MainViewTest, ChoosingReplaceWithoutBackupsReportsTheChange)
{
    // The tag is cast to int so that findData() compares it with the stored item data as an int.
    view.chooseSaveEntry(view.savePopup()->findData(int(TagSaveReplace)));
    EXPECT_EQ(view.settingsModel()->saveFilesMode, uint64_t(SaveModeReplaceWithoutBackup));
    // One choice must give exactly one report.
    EXPECT_EQ(delegate.changes, 1);
}

TEST_F(MainViewTest, CancellingTheFolderPanelLeavesEverythingAsItWas)
{
    // No folder is set in the fake, so the panel counts the question and answers as if it had been
    // cancelled.
    FakePanelPresenter panels;
    const uint64_t before = view.settingsModel()->saveFilesMode;
    const int beforeFolder = tagOf(view.folderPopup());
    view.chooseFolderEntry(view.folderPopup()->findData(int(TagFolderChoose)));
    EXPECT_EQ(panels.asked, 1);
    EXPECT_EQ(view.settingsModel()->saveFilesMode, before);
    // The command entry was picked, so the pop-up has to go back to the entry that was shown
    // before.
    EXPECT_EQ(tagOf(view.folderPopup()), beforeFolder);
    EXPECT_EQ(delegate.changes, 0);
}

TEST_F(MainViewTest, ASixthFolderDropsTheOldestAndIsSelected)
{
    FakePanelPresenter panels;
    std::vector<QString> folders;
    // Chooses six different folders one after the other, each through the panel.
    for (int i = 0; i < 6; ++i) {
        const QString f = QString::fromStdString(dir.file("folder" + std::to_string(i)));
        QDir().mkpath(f);
        folders.push_back(f);
        panels.folder = f;
        // The command is looked up again in each round because its index moves down as folders are
        // added above it.
        view.chooseFolderEntry(view.folderPopup()->findData(int(TagFolderChoose)));
    }
    EXPECT_EQ(view.settingsModel()->saveFilesMode, uint64_t(SaveModeCopyInCustomFolder));
    EXPECT_EQ(view.folderPopup()->currentText(), folders[5]);
    // Only five folders are kept, so the sixth pushes out folder0, which was chosen first.
    EXPECT_EQ(view.folderPopup()->findText(folders[0]), -1);
    // One entry for the same folder, five recent folders and the choosing command make seven.
    EXPECT_EQ(view.folderPopup()->count(), 1 + 5 + 1);
}

TEST_F(MainViewTest, ManageProfilesReturnsToTheCurrentProfile)
{
    const QString current = view.settingsModel()->currentProfileName();
    view.chooseProfileEntry(view.profilePopup()->findData(int(TagProfileManage)));
    EXPECT_EQ(delegate.manage, 1);
    // Manage is a command and not a profile, so the pop-up must show the profile in use again.
    EXPECT_EQ(view.profilePopup()->currentText(), current);
    view.chooseProfileEntry(view.profilePopup()->findData(int(TagProfileNew)));
    EXPECT_EQ(delegate.newProfile, 1);
    // Choosing another profile stores it in the model.
    const int other = view.profilePopup()->currentIndex() == 0 ? 1 : 0;
    view.chooseProfileEntry(other);
    EXPECT_EQ(view.settingsModel()->currentProfileName(), view.profilePopup()->itemText(other));
    // Only the real choice of a profile counts as a change. Manage and New came before it and must
    // not have added to the counter.
    EXPECT_EQ(delegate.changes, 1);
    // The built-in profiles are not editable.
    EXPECT_FALSE(view.editProfileButton()->isEnabled());
}

TEST_F(MainViewTest, ToolbarFollowsTheSelection)
{
    view.addFilesWithPaths({file("a.docx"), file("b.jpg")});
    // Reads the state as it was last set by validateToolbarItems(), so the test calls that after
    // each change of the selection.
    auto enabled = [&](const char* id) { return view.toolbarItem(id)->isItemEnabled(); };
    // Starts from a known state, whatever adding the files did to the selection.
    view.inputFilesView()->tableView()->clearSelection();
    view.validateToolbarItems();
    EXPECT_TRUE(enabled("kAddFilesToolbarItemIdentifier"));
    EXPECT_FALSE(enabled("kRemoveFilesToolbarItemIdentifier"));
    EXPECT_FALSE(enabled("kOpenToolbarItemIdentifier"));
    EXPECT_TRUE(enabled("kSelectAllToolbarItemIdentifier"));
    view.inputFilesView()->tableView()->selectRow(0);
    view.validateToolbarItems();
    EXPECT_TRUE(enabled("kOpenToolbarItemIdentifier"));
    EXPECT_TRUE(enabled("kViewDetailsToolbarItemIdentifier"));
    view.inputFilesView()->selectAllAction();
    view.validateToolbarItems();
    // With everything selected there is nothing left to select, and the actions for a single file
    // are off while Remove stays on.
    EXPECT_FALSE(enabled("kSelectAllToolbarItemIdentifier"));
    EXPECT_FALSE(enabled("kShowInFolderToolbarItemIdentifier"));
    EXPECT_FALSE(enabled("kViewDetailsToolbarItemIdentifier"));
    EXPECT_TRUE(enabled("kRemoveFilesToolbarItemIdentifier"));
    // Compares the whole list, so the order of the toolbar items is fixed as well as their
    // presence.
    EXPECT_EQ(toolbarIdentifiers(view.toolbar()),
              (QStringList{"kAddFilesToolbarItemIdentifier", "kOpenToolbarItemIdentifier",
                           "kShowInFolderToolbarItemIdentifier", "kViewDetailsToolbarItemIdentifier",
                           "kSelectAllToolbarItemIdentifier", "kRemoveFilesToolbarItemIdentifier"}));
}

TEST_F(MainViewTest, DetailsAskForTheSingleSelectedFile)
{
    const QString a = file("a.pptx");
    view.addFilesWithPaths({a, file("b.docx")});
    view.inputFilesView()->tableView()->selectRow(0);
    // With one row selected, the request carries the path of that file.
    view.viewDetailsAction();
    view.inputFilesView()->selectAllAction();
    view.viewDetailsAction();
    ASSERT_EQ(delegate.details.size(), 2u);
    EXPECT_EQ(delegate.details[0], std::optional<QString>(a));
    // With two files selected no single one is meant. The delegate is still called, but with an
    // empty path.
    EXPECT_FALSE(delegate.details[1].has_value());
}

TEST_F(MainViewTest, OverTheLimitTheAlertDecidesWhetherTheFilesThatFitAreAdded)
{
    QStringList paths;
    // Two files more than the limit of 10000, so the outcome of the alert can be seen in the
    // count.
    for (int i = 0; i < 10002; ++i)
        paths << file("f" + std::to_string(i) + ".png");
    FakeAlertPresenter alerts;
    // An answer is the index of a button in the alert: 0 is "Continue" and 1 is "Cancel".
    alerts.answers = {1}; // Cancel: none is added
    view.addFilesWithPaths(paths);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList{"Continue", "Cancel"}));
    EXPECT_EQ(view.inputFileList().filesCount(), 0u);
    alerts.answers = {0}; // Continue: the files that fit
    view.addFilesWithPaths(paths);
    // Continue fills the list up to the limit and leaves out the remaining two.
    EXPECT_EQ(view.inputFileList().filesCount(), 10000u);
    // With the list full, only "Continue" is offered, and nothing is added.
    view.addFilesWithPaths({file("one-more.docx")});
    // The alerts add up over the test: one for Cancel, one for Continue and this third one for the
    // full list.
    ASSERT_EQ(alerts.shown.size(), 3u);
    EXPECT_EQ(alerts.shown[2].buttons, QStringList{"Continue"});
    EXPECT_EQ(view.inputFileList().filesCount(), 10000u);
}

// Every way in (arguments, drops, the Add panel) goes through the view's add path.
TEST_F(MainViewTest, FilesWithNothingToTellTheirTypeByAreListedAndOnesOfAnotherTypeExplained)
{
    FakeAlertPresenter alerts;
    // With no content there is nothing that contradicts the extension, so the file is listed as
    // named.
    const std::string empty = dir.file("empty.pdf");
    writeFile(empty, "");
    const std::string renamed = dir.file("scan.pdf");
    // The eight bytes of the PNG signature under a .pdf name, so content and extension disagree.
    writeFile(renamed, std::string("\x89PNG\r\n\x1A\n", 8) + "png");
    view.addFilesWithPaths({QString::fromStdString(empty), QString::fromStdString(renamed), file("deck.pptx")});
    // The empty file and the presentation go in; the renamed picture does not.
    EXPECT_EQ(view.inputFileList().filesCount(), 2u);
    EXPECT_TRUE(view.inputFileList().containsFile(QString::fromStdString(empty)));
    // The alert comes once the files that were taken are in the list.
    ASSERT_TRUE(processEventsUntil([&] { return alerts.shown.size() == 1; }));
    EXPECT_EQ(alerts.shown[0].message, "A file was not added");
    EXPECT_TRUE(alerts.shown[0].informative.contains("scan.pdf"));
    EXPECT_FALSE(alerts.shown[0].informative.contains("empty.pdf"));
    EXPECT_EQ(alerts.shown[0].buttons, QStringList{"OK"});
    // Files of unsupported types stay out without a word, as before.
    view.addFilesWithPaths({file("notes.txt")});
    // Gives a delayed alert time to show up. Checking at once would pass even if one were still on
    // its way.
    processEventsFor(50);
    EXPECT_EQ(alerts.shown.size(), 1u);
}

} // namespace

namespace {

// A key with its modifiers, sent while the file table has the focus.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* expectedFocus; // object name of the control that takes the focus
};

// Adds the parameter to the existing fixture. TestWithParam would bring a second Test base class,
// so the bare interface is used.
class MainViewKeyboard : public MainViewTest, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(MainViewKeyboard, TheFileListLetsTheFocusGoOn)
{
    view.addFilesWithPaths({file("a.docx")});
    view.show();
    // A widget gets the keyboard focus only in the active window, so the window is shown and
    // activated before the focus is set.
    view.activateWindow();
    QWidget* table = view.findChild<QWidget*>("inputFilesTable");
    ASSERT_NE(table, nullptr);
    table->setFocus();
    QCoreApplication::processEvents();
    // If the focus never reached the table, the key below would prove nothing.
    ASSERT_TRUE(table->hasFocus());
    QKeyEvent press(QEvent::KeyPress, GetParam().key, GetParam().modifiers);
    QApplication::sendEvent(table, &press);
    QCoreApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // A table normally uses Tab to move between its cells. Here the focus has to leave it, or
    // keyboard users would be stuck in the list.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), GetParam().expectedFocus);
}

// Tab and Ctrl+Tab must both end at the profile pop-up.
INSTANTIATE_TEST_SUITE_P(Keys, MainViewKeyboard,
                         ::testing::Values(KeyCase{"tab", Qt::Key_Tab, Qt::NoModifier, "profilePopup"},
                                           KeyCase{"ctrl_tab", Qt::Key_Tab, Qt::ControlModifier, "profilePopup"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainViewTest, TheChoicesLabelsReachTheirPopUpsWithAlt)
{
    // Maps each label's text to the object name of its buddy, the widget that gets the focus from
    // the label's Alt key. A label that is missing or has no buddy gives an empty name here, so
    // the comparison fails without a crash.
    std::map<QString, QString> buddies;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->buddy())
            buddies[label->text()] = label->buddy()->objectName();
    // The letter after the ampersand is the Alt key: P here, then A and O, so the three do not
    // collide.
    EXPECT_EQ(buddies[QStringLiteral("&Profile:")], QStringLiteral("profilePopup"));
    EXPECT_EQ(buddies[QStringLiteral("S&ave:")], QStringLiteral("savePopup"));
    EXPECT_EQ(buddies[QStringLiteral("F&older:")], QStringLiteral("folderPopup"));
}

// Stepping through a pop-up onto a command shows it; only Return or Space runs it, and leaving
// puts back the item in use.
struct StepCase {
    const char* name;
    bool folder; // the folder pop-up, else the profile pop-up
    int key; // 0: the wheel, one notch down
    int run; // the key that then runs the command
};

class MainViewPopUpSteps : public MainViewTest, public ::testing::WithParamInterface<StepCase> { };

// Moves a pop-up down by a key or, if the key is 0, by the wheel, which lets one table of cases
// cover both.
void stepDown(QComboBox* box, int key)
{
    if (key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        return;
    }
    const QPointF at(box->width() / 2.0, box->height() / 2.0);
    // The event is placed at the centre of the box. Qt counts wheel angles in eighths of a degree,
    // so -120 is 15 degrees, one usual notch, turned down.
    QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
}

TEST_P(MainViewPopUpSteps, AStepShowsACommandWithoutRunningIt)
{
    FakePanelPresenter panels;
    view.show();
    PopUpButton* box = GetParam().folder ? view.folderPopup() : view.profilePopup();
    const int command = box->findData(GetParam().folder ? int(TagFolderChoose) : int(TagProfileNew));
    // Guards the step back below: with -1 for a missing entry, or 0, there would be no item before
    // the command.
    ASSERT_GT(command, 0);
    // The item before the command: the only folder, or the last profile.
    box->setCurrentIndex(command - 1);
    const QString inUse = box->currentText();
    box->setFocus();
    stepDown(box, GetParam().key);
    // The command is shown but nothing has happened yet: no panel, no request and no change of the
    // settings.
    EXPECT_EQ(box->currentIndex(), command);
    EXPECT_EQ(panels.asked, 0);
    EXPECT_EQ(delegate.newProfile, 0);
    EXPECT_EQ(delegate.changes, 0);

    // The same box still shows the command, and this key confirms it.
    QKeyEvent run(QEvent::KeyPress, GetParam().run, Qt::NoModifier);
    QApplication::sendEvent(box, &run);
    if (GetParam().folder) {
        EXPECT_EQ(panels.asked, 1);
        EXPECT_EQ(box->currentText(), inUse); // the cancelled panel leaves the folder in use
    } else {
        EXPECT_EQ(delegate.newProfile, 1);
    }
}

// End and Page Down are used for the folder pop-up only, where the command is the last entry and
// both keys therefore land on it.
INSTANTIATE_TEST_SUITE_P(Steps, MainViewPopUpSteps,
                         ::testing::Values(StepCase{"folder_down_return", true, Qt::Key_Down, Qt::Key_Return},
                                           StepCase{"folder_end_space", true, Qt::Key_End, Qt::Key_Space},
                                           StepCase{"folder_pagedown_enter", true, Qt::Key_PageDown, Qt::Key_Enter},
                                           StepCase{"folder_wheel_return", true, 0, Qt::Key_Return},
                                           StepCase{"profile_down_return", false, Qt::Key_Down, Qt::Key_Return},
                                           StepCase{"profile_wheel_space", false, 0, Qt::Key_Space}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainViewTest, LeavingAPopUpThatShowsACommandPutsBackTheItemInUse)
{
    FakePanelPresenter panels;
    view.show();
    // Needed for real focus events, since putting the old item back depends on the pop-up losing
    // the focus.
    view.activateWindow();
    PopUpButton* box = view.folderPopup();
    box->setFocus();
    QCoreApplication::processEvents();
    const QString inUse = box->currentText();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(box, &down);
    // Makes sure that the pop-up really shows the command; otherwise there would be nothing to put
    // back.
    ASSERT_EQ(box->currentData().toInt(), int(TagFolderChoose));
    view.optimizeButton()->setEnabled(true);
    view.savePopup()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->currentText(), inUse);
    // Leaving must not run the command either.
    EXPECT_EQ(panels.asked, 0);
}

TEST_F(MainViewTest, AStepOntoAFolderChoosesItAtOnce)
{
    FakePanelPresenter panels;
    const QString folder = QString::fromStdString(dir.file("kept"));
    QDir().mkpath(folder);
    panels.folder = folder;
    // Puts one folder into the pop-up, then the next choice returns to the same folder. The
    // entries are now the same folder, "kept" and the command, with the first one current.
    view.chooseFolderEntry(view.folderPopup()->findData(int(TagFolderChoose)));
    ASSERT_EQ(view.settingsModel()->saveFilesMode, uint64_t(SaveModeCopyInCustomFolder));
    view.chooseFolderEntry(view.folderPopup()->findData(int(TagFolderSame)));
    ASSERT_EQ(view.settingsModel()->saveFilesMode, uint64_t(SaveModeCopyInSameFolder));
    view.show();
    PopUpButton* box = view.folderPopup();
    // Preparing the pop-up has already reported changes, so only an increase from here on counts.
    const int changes = delegate.changes;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(box, &down);
    EXPECT_EQ(box->currentText(), folder);
    // A folder is a setting and not a command, so the step stores it without waiting for Return.
    EXPECT_EQ(view.settingsModel()->saveFilesMode, uint64_t(SaveModeCopyInCustomFolder));
    EXPECT_GT(delegate.changes, changes);
    // Still the one panel from the preparation: stepping onto a known folder asks nothing.
    EXPECT_EQ(panels.asked, 1);
}

} // namespace
