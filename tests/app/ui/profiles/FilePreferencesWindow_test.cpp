/*
 * Drives the file preferences window through its real widgets and checks the settings copy that it
 * edits. The fixture resets the application state, keeps the default settings as a baseline, and
 * hands them to the window before showing it. Tests then type, click or pick entries, and compare
 * window.settings() with that untouched baseline. The last test goes further: it commits the
 * edited copy to the settings manager, reloads it from the stored defaults and checks that the
 * edits survived.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppState.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/profiles/FilePreferencesWindowController.h"

using namespace sda;
using namespace sldctest;

namespace {

class RecordingPreferencesDelegate : public FilePreferencesWindowControllerDelegate {
public:
    // Appends instead of overwriting, so a test can check both how often the window finished and
    // in which order: true for Cancel, false for OK.
    void filePreferencesWindowControllerDidFinish(FilePreferencesWindowController*, bool cancelled) override
    {
        calls.push_back(cancelled);
    }
    std::vector<bool> calls;
};

class FilePreferencesTest : public ::testing::Test {
protected:
    // The state is reset before the defaults are read and the window gets its settings, so
    // leftovers from an earlier test cannot leak into the baseline.
    void SetUp() override
    {
        resetAppState();
        settings = SettingsModel::defaultSettings();
        window.setDelegate(&delegate);
        window.setSettings(settings);
        window.show();
    }
    // Types like a user would. The old text is selected first so that the first key replaces it.
    // An empty text has no keys to send, so Backspace deletes the selection instead.
    void replaceText(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
    // The baseline. Edits go to the window's own settings, so a test can derive its expected
    // values from this object afterwards.
    SettingsModel settings;
    RecordingPreferencesDelegate delegate;
    // Declared after the delegate and therefore destroyed before it, so the delegate pointer stays
    // valid for the window's whole life.
    FilePreferencesWindowController window;
};

} // namespace

TEST_F(FilePreferencesTest, ShowsTheSettings)
{
    EXPECT_EQ(window.optimizedFileNamesAdditionalTextField()->text(), settings.namingAddTextOptimized);
    EXPECT_EQ(window.backupFileNamesAdditionalTextField()->text(), settings.namingAddTextBackup);
    EXPECT_EQ(window.optimizedAdditionalTextPlacePopupButton()->count(), 2);
    EXPECT_EQ(window.optimizedAdditionalTextPlacePopupButton()->currentIndex(),
              static_cast<int>(settings.namingOptimizedFileAddTextMode));
    EXPECT_EQ(window.profileSelectorButton()->count(), 3);
    // The profile pop-up is usable only while the Finder setting is on, so its enabled state must
    // equal the flag.
    EXPECT_EQ(window.profileSelectorButton()->isEnabled(), settings.isSettingsWithFinderUsed);
}

TEST_F(FilePreferencesTest, DisallowedCharactersAreRemoved)
{
    // A pasted text: one change with all of it.
    window.optimizedFileNamesAdditionalTextField()->setFocus();
    window.optimizedFileNamesAdditionalTextField()->selectAll();
    // insert() replaces the selection in a single change, which is how pasted text arrives. The
    // filter must therefore clean a whole string, not only the last typed character: "a:b/c"
    // becomes "abc".
    window.optimizedFileNamesAdditionalTextField()->insert("a:b/c");
    EXPECT_EQ(window.optimizedFileNamesAdditionalTextField()->text(), "abc");
    EXPECT_EQ(window.settings()->namingAddTextOptimized, "abc");
    // Here the characters arrive one key at a time. The seven between x and y are dropped as they
    // come, which leaves "xy" in the field and in the settings.
    replaceText(window.backupFileNamesAdditionalTextField(), "x*?\"<>|\\y");
    EXPECT_EQ(window.settings()->namingAddTextBackup, "xy");
}

TEST_F(FilePreferencesTest, EmptyNamingTextDisablesOk)
{
    EXPECT_TRUE(window.okButton()->isEnabled());
    replaceText(window.backupFileNamesAdditionalTextField(), "");
    EXPECT_FALSE(window.okButton()->isEnabled());
    // One character is enough to make the field valid again, so the button must be re-evaluated on
    // each edit and not only when the window opens.
    QTest::keyClicks(window.backupFileNamesAdditionalTextField(), "k");
    EXPECT_TRUE(window.okButton()->isEnabled());
}

TEST_F(FilePreferencesTest, UnknownFinderProfileSelectsBalancedWithoutChangingIt)
{
    // A name that matches no entry of the pop-up, as happens when a profile has been deleted while
    // the settings still refer to it.
    settings.setFinderProfileName("Deleted profile");
    settings.isSettingsWithFinderUsed = true;
    window.setSettings(settings);
    EXPECT_EQ(window.profileSelectorButton()->currentText(), QString(kBalancedSettingsModelProfileName));
    // The fallback is for display only. Writing the shown Balanced name back would silently lose
    // the stored choice, even if the user touched nothing.
    EXPECT_EQ(window.settings()->finderProfileName(), "Deleted profile");
    window.profileSelectCheckbox()->click();
    EXPECT_FALSE(window.profileSelectorButton()->isEnabled());
    EXPECT_FALSE(window.settings()->isSettingsWithFinderUsed);
    // Switching the feature off must not overwrite the stored name either.
    EXPECT_EQ(window.settings()->finderProfileName(), "Deleted profile");
}

TEST_F(FilePreferencesTest, CheckBoxesAndPopupsWriteTheCopy)
{
    window.warnReplacingCheckbox()->click();
    window.keepOriginalFilenamesCheckbox()->click();
    window.saveOptimizedFileWithDateAndTimeCheckbox()->click();
    window.profileSelectCheckbox()->click();
    auto* popup = window.backupAdditionalTextPlacePopupButton();
    // The pop-up has two entries, so 1 minus the index gives the other one: 0 becomes 1 and 1
    // becomes 0.
    const int other = 1 - popup->currentIndex();
    popup->setCurrentIndex(other);
    // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test emits it by hand.
    emit popup->activated(other);
    const QString strong = kStrongSettingsModelProfileName;
    const int strongIndex = window.profileSelectorButton()->findText(strong);
    window.profileSelectorButton()->setCurrentIndex(strongIndex);
    emit window.profileSelectorButton()->activated(strongIndex);

    const SettingsModel& edited = *window.settings();
    // Each box was clicked once, so its flag must be the opposite of the baseline, whatever the
    // default is.
    EXPECT_EQ(edited.isWarnReplacingOriginalFileSuppressed, !settings.isWarnReplacingOriginalFileSuppressed);
    EXPECT_EQ(edited.keepOriginalFilenamesWhenSavingToNewFolder, !settings.keepOriginalFilenamesWhenSavingToNewFolder);
    EXPECT_EQ(edited.preserveOriginalFileTimestamp, !settings.preserveOriginalFileTimestamp);
    EXPECT_EQ(edited.isSettingsWithFinderUsed, !settings.isSettingsWithFinderUsed);
    EXPECT_EQ(edited.namingBackupFileAddTextMode, static_cast<uint64_t>(other));
    EXPECT_EQ(edited.finderProfileName(), strong);
}

TEST_F(FilePreferencesTest, OkRoundTripsThroughTheStoreAndCancelKeepsTheCurrentSettings)
{
    SettingsManager& manager = SettingsManager::defaultManager();
    manager.setCurrentSettings(settings.copy());
    replaceText(window.optimizedFileNamesAdditionalTextField(), "-small");
    window.warnReplacingCheckbox()->click();

    window.cancelButtonClicked();
    EXPECT_EQ(delegate.calls, std::vector<bool>({true}));
    // The edits made above exist only in the window's copy; the manager must still hold the old
    // text.
    EXPECT_EQ(manager.currentSettings()->namingAddTextOptimized, settings.namingAddTextOptimized);

    // The window keeps its edits after Cancel was reported, so the same object can go on to test
    // OK. The recorded calls add up to {true, false}.
    window.okButton()->click();
    EXPECT_EQ(delegate.calls, std::vector<bool>({true, false}));
    // The recording delegate stores nothing, so the test commits the edited settings itself.
    ASSERT_TRUE(FilePreferencesWindowController::commitSettings(*window.settings(), manager));

    // Resetting the defaults object and loading again means that the values checked below come
    // from the store and not from the settings held in memory.
    UserDefaults::standard().reset();
    manager.loadUserDefaults();
    ASSERT_TRUE(manager.currentSettings());
    EXPECT_EQ(manager.currentSettings()->namingAddTextOptimized, "-small");
    EXPECT_EQ(manager.currentSettings()->isWarnReplacingOriginalFileSuppressed,
              !settings.isWarnReplacingOriginalFileSuppressed);
    // A field that was not edited must come back unchanged from the round trip.
    EXPECT_EQ(manager.currentSettings()->namingAddTextBackup, settings.namingAddTextBackup);
}
