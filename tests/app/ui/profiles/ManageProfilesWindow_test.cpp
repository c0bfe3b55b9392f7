/*
 * Exercises the profile manager window together with the shared profiles service and the files it
 * keeps on disk. Tests start from a reset state with three built-in profiles, add user profiles
 * through the service where needed, then press the window's buttons and drive the editor that the
 * window opens. Results are checked in three places: the table and its selection, the service's
 * list, and the profile files. User profiles must be added before the window is built in these
 * tests, since the rows are looked up right after construction.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "AppState.h"
#include "settings/ProfilesService.h"
#include "settings/ProfilesStorage.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/profiles/ManageProfilesWindowController.h"

using namespace sda;
using namespace sldctest;

namespace {

// Builds the path as storage folder, slash, name, dot, extension. The name goes in unchanged, so
// the tests use plain names that are valid as file names.
std::string profileFile(const QString& name)
{
    return ProfilesService::sharedInstance().storage().pathToStorage() + "/" + name.toStdString() + "." +
           kProfileExtension;
}

// Keeps the sender of each call, so a test can check that the window reported itself and did so
// exactly once.
class RecordingManageDelegate : public ManageProfilesWindowControllerDelegate {
public:
    void manageProfilesWindowControllerDidFinish(ManageProfilesWindowController* c) override { finished.push_back(c); }
    std::vector<ManageProfilesWindowController*> finished;
};

class ManageProfilesTest : public ::testing::Test {
protected:
    void SetUp() override { resetAppState(); }
    // Stores a user profile made from the editable Balanced form under a new name. The synchronous
    // save puts the file on disk before the helper returns, which the file checks rely on.
    void addUserProfile(const QString& name)
    {
        OptimizationProfile p = OptimizationProfile::balancedProfileEditable();
        p.name = name;
        ProfilesService::sharedInstance().addProfile(p);
        ProfilesService::sharedInstance().saveProfilesSync();
    }
    // Finds a profile by the text in column 0, so tests do not depend on the sort order. Returns
    // -1 when there is no such row. Passing that to selectRow() would clear the selection, so a
    // missing name shows up as disabled buttons or no selected profile.
    int rowOf(ManageProfilesWindowController& window, const QString& name)
    {
        auto* model = window.tableView()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r, 0)).toString() == name)
                return r;
        return -1;
    }
    // Selects the old name first so that typing replaces it instead of adding to it.
    void typeName(OptimizationProfileEditor* editor, const QString& name)
    {
        editor->nameTextField()->setFocus();
        editor->nameTextField()->selectAll();
        QTest::keyClicks(editor->nameTextField(), name);
    }
    // Lives as long as the test, so alerts raised at any step are collected here. Tests compare
    // the running total, not the alerts of one step.
    RecordingAlertPresenter alerts;
};

} // namespace

TEST_F(ManageProfilesTest, BuiltInsCanOnlyBeDuplicated)
{
    ManageProfilesWindowController window;
    EXPECT_EQ(window.tableView()->model()->rowCount(), 3);
    ASSERT_TRUE(window.selectedProfile());
    // A new window starts with Balanced selected, so the button states below belong to a built-in
    // profile.
    EXPECT_EQ(window.selectedProfile()->name, kBalancedSettingsModelProfileName);
    EXPECT_TRUE(window.button("duplicateButton")->isEnabled());
    EXPECT_FALSE(window.button("editButtton")->isEnabled());
    EXPECT_FALSE(window.button("deleteButton")->isEnabled());
    // Row -1 means no selection, and then even Duplicate has nothing to work on.
    window.selectRow(-1);
    EXPECT_FALSE(window.button("duplicateButton")->isEnabled());
    // Row 7 lies beyond the three rows. The model must answer with an invalid QVariant instead of
    // reading past its list.
    EXPECT_EQ(window.tableView()->model()->data(window.tableView()->model()->index(7, 0)), QVariant());
}

TEST_F(ManageProfilesTest, NewProfileLandsOnDiskAndIsSelected)
{
    ManageProfilesWindowController window;
    window.show();
    window.button("createNewProfileButton")->click();
    OptimizationProfileEditor* editor = window.optimizationProfileEditorWindowController();
    // The pointer is used on the following lines, so the test has to stop here if no editor was
    // created.
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->mode(), OptimizationProfileEditor::CreateMode);
    EXPECT_EQ(editor->nameTextField()->text(), QString());
    // A new profile starts without a name, and an empty name keeps OK disabled until something is
    // typed.
    EXPECT_FALSE(editor->okButton()->isEnabled());
    typeName(editor, "Mine");
    editor->okButton()->click();
    EXPECT_FALSE(editor->isVisible());
    // The file must exist as soon as the click returns; no explicit save is made here.
    EXPECT_TRUE(fileExists(profileFile("Mine")));
    EXPECT_TRUE(ProfilesService::sharedInstance().profileWithName("Mine"));
    ASSERT_TRUE(window.selectedProfile());
    // The selection moves to the new profile, and since that is a user profile, Edit and Delete
    // become available.
    EXPECT_EQ(window.selectedProfile()->name, "Mine");
    EXPECT_TRUE(window.button("editButtton")->isEnabled());
    EXPECT_TRUE(window.button("deleteButton")->isEnabled());
}

TEST_F(ManageProfilesTest, DuplicateOfBuiltInStartsFromItsEditableForm)
{
    ManageProfilesWindowController window;
    window.show();
    const QString strong = kStrongSettingsModelProfileName;
    window.selectRow(rowOf(window, strong));
    window.button("duplicateButton")->click();
    OptimizationProfileEditor* editor = window.optimizationProfileEditorWindowController();
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(editor->mode(), OptimizationProfileEditor::CreateMode);
    // The copy gets a name of its own, the original name followed by " (Copy)", so it does not
    // clash with the built-in it came from.
    EXPECT_EQ(editor->profile().name, strong + " (Copy)");
    EXPECT_TRUE(editor->profile().isEditable);
    // The values must come from the Strong profile. A copy that fell back to another built-in
    // would still have the right name.
    EXPECT_EQ(editor->profile().pdfProfile.screenResolution,
              OptimizationProfile::strongProfileEditable().pdfProfile.screenResolution);
    editor->cancelButton()->click();
    // Cancelling leaves just the three built-ins, so the duplicate must not reach the service
    // before OK.
    EXPECT_EQ(ProfilesService::sharedInstance().profiles().size(), 3u);
}

TEST_F(ManageProfilesTest, DeleteRemovesTheFileAtOnce)
{
    addUserProfile("Gone");
    // Without this check the test could pass even if the file had never been written.
    ASSERT_TRUE(fileExists(profileFile("Gone")));
    ManageProfilesWindowController window;
    window.selectRow(rowOf(window, "Gone"));
    window.button("deleteButton")->click();
    EXPECT_FALSE(fileExists(profileFile("Gone")));
    EXPECT_EQ(rowOf(window, "Gone"), -1);
    // Deleting asks for no confirmation: the list of alerts stays empty.
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(ManageProfilesTest, EditKeepsOwnNameAndRefusesAnotherProfilesName)
{
    addUserProfile("First");
    addUserProfile("Second");
    ManageProfilesWindowController window;
    window.show();
    window.selectRow(rowOf(window, "Second"));
    window.button("editButtton")->click();
    OptimizationProfileEditor* editor = window.optimizationProfileEditorWindowController();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->mode(), OptimizationProfileEditor::EditMode);
    // "First" belongs to the other profile, so OK must raise one alert and leave the editor open
    // for another try.
    typeName(editor, "First");
    editor->okButton()->click();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_TRUE(editor->isVisible());

    // The profile's own name is already in the service too, but it must not count as a clash. The
    // alert count stays at 1 and the editor closes.
    typeName(editor, "Second");
    editor->okButton()->click();
    EXPECT_EQ(alerts.alerts.size(), 1u);
    EXPECT_FALSE(editor->isVisible());
    // Three built-ins plus the two added ones: an edit must not leave an extra entry behind.
    EXPECT_EQ(ProfilesService::sharedInstance().profiles().size(), 5u);
}

TEST_F(ManageProfilesTest, RenameReplacesTheFile)
{
    addUserProfile("Old");
    ManageProfilesWindowController window;
    window.show();
    std::optional<QString> saved;
    // The result is dereferenced at once, which holds because "Old" was added above. The callback
    // receives the name under which the profile was saved.
    window.showOptimizationProfileEditorForProfile(*ProfilesService::sharedInstance().profileWithName("Old"), &window,
                                                   [&](std::optional<QString> name) { saved = name; });
    OptimizationProfileEditor* editor = window.optimizationProfileEditorWindowController();
    typeName(editor, "New");
    editor->okButton()->click();
    // The callback has already run when the click returns, and it reports the new name, not the
    // old one.
    EXPECT_EQ(saved, QString("New"));
    EXPECT_TRUE(fileExists(profileFile("New")));
    // A rename has to remove the old file as well, or the profile would exist twice on disk.
    EXPECT_FALSE(fileExists(profileFile("Old")));
    EXPECT_EQ(window.selectedProfile()->name, "New");
}

TEST_F(ManageProfilesTest, CancelledEditorReportsNoName)
{
    ManageProfilesWindowController window;
    window.show();
    // Starts with a value, so the empty result below can only come from the callback having run
    // with no name.
    std::optional<QString> saved = QString("unset");
    window.showOptimizationProfileEditorForProfile(std::nullopt, &window,
                                                   [&](std::optional<QString> name) { saved = name; });
    window.optimizationProfileEditorWindowController()->cancelButton()->click();
    EXPECT_FALSE(saved);
    // No window: nothing is shown.
    window.showOptimizationProfileEditorForProfile(std::nullopt, nullptr, nullptr);
    // The editor object outlives its closing, so it can still be asked. A call without a parent
    // window must leave it hidden and must cope with an empty callback.
    EXPECT_FALSE(window.optimizationProfileEditorWindowController()->isVisible());
}

TEST_F(ManageProfilesTest, CloseTellsTheDelegateAndRefreshSelectsTheFirstRow)
{
    addUserProfile("Mine");
    RecordingManageDelegate delegate;
    ManageProfilesWindowController window;
    window.setDelegate(&delegate);
    // Selects a user profile first, so that the jump to Balanced after the refresh is a visible
    // change.
    window.selectRow(rowOf(window, "Mine"));
    window.refreshIfNeeded();
    EXPECT_EQ(window.selectedProfile()->name, kBalancedSettingsModelProfileName);
    window.button("closeButton")->click();
    EXPECT_EQ(delegate.finished, std::vector<ManageProfilesWindowController*>({&window}));
}
