#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "AppState.h"
#include "settings/ProfilesService.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/help/LocalizedText.h"
#include "ui/help/SystemBeep.h"
#include "ui/profiles/OptimizationProfileEditor.h"

using namespace sda;
using namespace sldctest;

namespace {

// Names up to five characters may be stored; a taken name is refused on OK.
class ShortNameValidator : public OptimizationProfileValidator {
public:
    // An empty result accepts the profile and an error refuses it. The second argument plays no
    // part here, so the answer depends on the name alone.
    std::optional<sldcfoundation::ServiceError> validateEditedProfile(const OptimizationProfile& edited,
                                                                      const OptimizationProfile*) const override
    {
        ++validations;
        if (edited.name != "taken")
            return std::nullopt;
        sldcfoundation::ServiceError e;
        e.code = -1;
        e.description = "This profile name is already used.";
        return e;
    }
    // Five characters is the limit, so "abcde" passes and "abcdef" does not. "taken" has exactly
    // five: it can be typed in full and is then refused only on OK.
    bool profileWithNameCanBeStored(const QString& name) const override { return !name.isEmpty() && name.size() <= 5; }
    // Mutable because the counting happens in a const method.
    mutable int validations = 0;
};

class RecordingEditorDelegate : public OptimizationProfileEditorDelegate {
public:
    void profileEditorFinished(OptimizationProfileEditor* editor, bool cancelled) override
    {
        calls.push_back(cancelled);
        last = editor;
    }
    std::vector<bool> calls;
    // Starts as null, so a test can tell a missing call from one with the right sender.
    OptimizationProfileEditor* last = nullptr;
};

class ProfileEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppState();
        // The last custom size is static and would carry over from one test to the next. Setting
        // it here gives every test of this fixture the same 1280 by 720.
        OptimizationProfileEditor::setLastCustomSize(1280, 720);
        editor.setMode(OptimizationProfileEditor::CreateMode);
        editor.setDelegate(&delegate);
        editor.setProfileValidator(validator);
        OptimizationProfile start = OptimizationProfile::balancedProfileEditable();
        // Three of the five allowed characters, which leaves room for exactly two more in the
        // length test.
        start.name = "abc";
        editor.setProfile(start);
        editor.show();
    }
    // Looks a control up by type and name. The result is null if the editor has no such child,
    // which one test uses to prove that a box is absent.
    template <typename T>
    T* control(const QString& name)
    {
        return editor.findChild<T*>(name);
    }
    // Picks an entry of a tab's resolution pop-up by its title. The assertion guards against a
    // title that is not found, but it ends only this helper; the calling test goes on.
    void chooseResolution(const QString& prefix, const QString& title)
    {
        auto* popup = control<QComboBox>(prefix + "ResizeImagesForDisplayPopupButton");
        const int index = popup->findText(title);
        ASSERT_GE(index, 0);
        popup->setCurrentIndex(index);
        // Changing the index in code does not send activated(), so it is emitted here to imitate a
        // choice by the user.
        emit popup->activated(index);
    }
    // Sending the keys neither presses Return nor moves the focus, so editingFinished() is emitted
    // by hand. The size fields are corrected at that point, not at each key; otherwise the "1" of
    // "150" would be raised before the rest was typed.
    void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        emit field->editingFinished();
    }

    std::shared_ptr<ShortNameValidator> validator = std::make_shared<ShortNameValidator>();
    RecordingEditorDelegate delegate;
    RecordingAlertPresenter alerts;
    // Declared last, so it is destroyed first, while the delegate and the validator still exist.
    OptimizationProfileEditor editor;
};

} // namespace

TEST_F(ProfileEditorTest, SlashNeverReachesTheName)
{
    editor.nameTextField()->clear();
    QTest::keyClicks(editor.nameTextField(), "a/b");
    EXPECT_EQ(editor.nameTextField()->text(), "ab");
    // The filtered text must also reach the profile; checking the field alone would miss a slash
    // that had been stored before the filter ran.
    EXPECT_EQ(editor.profile().name, "ab");
}

TEST_F(ProfileEditorTest, EmptyNameDisablesOk)
{
    EXPECT_TRUE(editor.okButton()->isEnabled());
    editor.nameTextField()->setFocus();
    editor.nameTextField()->selectAll();
    QTest::keyClick(editor.nameTextField(), Qt::Key_Backspace);
    EXPECT_FALSE(editor.okButton()->isEnabled());
    EXPECT_EQ(editor.profile().name, QString());
}

TEST_F(ProfileEditorTest, NameTooLongIsRefusedWhileTyping)
{
    // The beep counter is shared by the whole process, so only the difference from this starting
    // value means anything.
    const int beeps = SystemBeep::count();
    editor.nameTextField()->setFocus();
    // Moves the cursor to the end without selecting, so the keys are added to "abc". "d" and "e"
    // fit and give "abcde"; "f" would be the sixth character, so it is refused with one beep.
    editor.nameTextField()->end(false);
    QTest::keyClicks(editor.nameTextField(), "def");
    EXPECT_EQ(editor.nameTextField()->text(), "abcde");
    EXPECT_EQ(editor.profile().name, "abcde");
    EXPECT_EQ(SystemBeep::count(), beeps + 1);
}

TEST_F(ProfileEditorTest, TitlesFollowTheMode)
{
    EXPECT_EQ(editor.windowTitle(), LocalizedText::text("New Optimize Profile"));
    editor.setMode(OptimizationProfileEditor::EditMode);
    // The title is checked only after this call, which brings the window in line with the new
    // mode.
    editor.updateGUI();
    EXPECT_EQ(editor.windowTitle(), LocalizedText::text("Edit Optimize Profile"));
}

// One input text with the size it must give.
struct ClampCase {
    const char* typed;
    uint64_t value;
};

// GoogleTest finds this by the argument type and prints the typed text in quotes when a case
// fails, which also makes the empty text visible.
inline void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"';
}

class ProfileEditorClamp : public ::testing::TestWithParam<ClampCase> { };

TEST_P(ProfileEditorClamp, CustomSizeIsClamped)
{
    EXPECT_EQ(OptimizationProfileEditor::clampedCustomSize(GetParam().typed), GetParam().value);
}

// The range is 200 to 99999: 150 is raised to 200, 123456 is cut to 99999 and 800 passes. Text
// that is no number, a negative number and an empty field all end at 200.
INSTANTIATE_TEST_SUITE_P(Sizes, ProfileEditorClamp,
                         ::testing::Values(ClampCase{"150", 200}, ClampCase{"123456", 99999}, ClampCase{"abc", 200},
                                           ClampCase{"-5", 200}, ClampCase{"800", 800}, ClampCase{"", 200}),
                         [](const ::testing::TestParamInfo<ClampCase>& info) {
                             // The index serves as the name because texts such as "-5" or an empty
                             // one are not valid in a test name.
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(ProfileEditorTest, CustomSizeIsSharedByTheTabs)
{
    chooseResolution("pdf", "Custom");
    auto* pdfWidth = control<QLineEdit>("pdfCustomWidthField");
    auto* pdfHeight = control<QLineEdit>("pdfCustomHeightField");
    EXPECT_TRUE(pdfWidth->isEnabled());
    // The fields are filled with the last custom size set in SetUp, not with zeros.
    EXPECT_EQ(pdfWidth->text(), "1280");
    EXPECT_EQ(pdfHeight->text(), "720");
    typeInto(pdfWidth, "800");
    typeInto(pdfHeight, "600");
    EXPECT_EQ(editor.profile().pdfProfile.screenResolution.width, 800u);
    EXPECT_EQ(editor.profile().pdfProfile.screenResolution.height, 600u);

    // The size typed on the pdf tab is now the last custom size, so the word tab must offer 800 by
    // 600 and no longer 1280 by 720.
    chooseResolution("word", "Custom");
    EXPECT_EQ(control<QLineEdit>("wordCustomWidthField")->text(), "800");
    EXPECT_EQ(control<QLineEdit>("wordCustomHeightField")->text(), "600");
    EXPECT_TRUE(editor.profile().wordProfile.screenResolution.isCustom);

    typeInto(pdfWidth, "150");
    // The correction shows in the field as well, so the user sees the size that is really stored.
    EXPECT_EQ(pdfWidth->text(), "200");
    EXPECT_EQ(editor.profile().pdfProfile.screenResolution.width, 200u);
}

TEST_F(ProfileEditorTest, ResizeBoxEnablesPopupAndCustomFields)
{
    auto* resize = control<QCheckBox>("pptResizeImagesForDisplayCheckbox");
    auto* popup = control<QComboBox>("pptResizeImagesForDisplayPopupButton");
    auto* width = control<QLineEdit>("pptCustomWidthField");
    // The rest of the test counts on the box being checked at the start, since each click only
    // toggles it.
    ASSERT_TRUE(resize->isChecked());
    EXPECT_TRUE(popup->isEnabled());
    EXPECT_FALSE(width->isEnabled()); // not custom
    resize->click();
    EXPECT_FALSE(editor.profile().pptProfile.allowResizing);
    EXPECT_FALSE(popup->isEnabled());
    resize->click();
    EXPECT_TRUE(popup->isEnabled());
    // Two conditions have to hold for the size fields: resizing is on and the resolution is
    // custom. Turning resizing on again meets only the first.
    EXPECT_FALSE(width->isEnabled());
    chooseResolution("ppt", "Custom");
    EXPECT_TRUE(width->isEnabled());
    // Now the resolution is custom but resizing is off, so the fields must be disabled again.
    resize->click();
    EXPECT_FALSE(width->isEnabled());
}

TEST_F(ProfileEditorTest, BoxesAndQualityWriteTheWorkingCopyOnly)
{
    auto* flatten = control<QCheckBox>("wordFlattenEmbeddedObjectsCheckbox");
    ASSERT_TRUE(flatten);
    // Read before the click, so the test works with either default.
    const bool before = editor.profile().wordProfile.flattenEmbeddedObjects;
    flatten->click();
    EXPECT_EQ(editor.profile().wordProfile.flattenEmbeddedObjects, !before);
    // The click reached the working copy alone; the profile as it was passed in must still show
    // the old value.
    EXPECT_EQ(editor.orginalProfile()->wordProfile.flattenEmbeddedObjects, before);
    control<QSpinBox>("jpegJpegQualityStepper")->setValue(8);
    EXPECT_EQ(editor.profile().jpegProfile.jpegQuality, 8u);
    // The tabs hold only their own boxes.
    EXPECT_EQ(control<QCheckBox>("excelAllowRemoveEmbeddedChartDataCheckbox"), nullptr);
    EXPECT_EQ(control<QCheckBox>("jpegAllowJpegCompressionCheckbox"), nullptr);
    EXPECT_NE(control<QCheckBox>("pdfSubsetEmbeddedFonts"), nullptr);
    EXPECT_NE(control<QCheckBox>("jpegRemoveEXIFDataCheckbox"), nullptr);
}

TEST_F(ProfileEditorTest, OkValidatesAndRaisesSmallCustomSizes)
{
    OptimizationProfile start = editor.profile();
    // Width, height and the custom flag are set directly in the profile, which goes around the
    // correction made by the size fields. OK therefore has to apply the lower limit itself, to
    // both sides: 150 by 100 becomes 200 by 200.
    start.excelProfile.screenResolution = {150, 100, true};
    editor.setProfile(start);
    editor.okButtonClicked();
    EXPECT_EQ(editor.profile().excelProfile.screenResolution.width, 200u);
    EXPECT_EQ(editor.profile().excelProfile.screenResolution.height, 200u);
    EXPECT_EQ(delegate.calls, std::vector<bool>({false}));
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(ProfileEditorTest, RefusedProfileShowsAlertAndKeepsTheSheet)
{
    editor.nameTextField()->clear();
    QTest::keyClicks(editor.nameTextField(), "taken");
    editor.okButton()->click();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, "This profile name is already used.");
    EXPECT_EQ(alerts.alerts[0].iconName, "warning_icon");
    // A refused profile must not count as finished, or the owner would close the sheet and the
    // input would be lost.
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_TRUE(editor.isVisible());
    // The typed name is kept, so the user can correct it instead of starting over.
    EXPECT_EQ(editor.profile().name, "taken");
}

TEST_F(ProfileEditorTest, CancelTellsTheDelegate)
{
    editor.cancelButton()->click();
    EXPECT_EQ(delegate.calls, std::vector<bool>({true}));
    EXPECT_EQ(delegate.last, &editor);
}

TEST_F(ProfileEditorTest, HelpOpensTheProfilesPage)
{
    // Has to exist before the button is pressed, so that the link is recorded when it is opened.
    RecordingLinkOpener links;
    editor.helpButtonClicked();
    ASSERT_EQ(links.opened.size(), 1u);
    EXPECT_EQ(links.opened[0].toString().toStdString(),
              (HelpLinks::helpSiteBaseURL() + LocalizedText::text("HELP_SETTINGS_PROFILES")).toStdString());
}
