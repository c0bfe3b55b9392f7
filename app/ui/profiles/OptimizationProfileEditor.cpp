/*
 * Builds a dialog with a name field and one tab for each of five formats, and edits a private copy
 * of a profile through them. Each control writes into that copy as the user changes it, and
 * updateGUI goes the other way, filling the controls from the copy. The m_updating flag keeps a
 * refresh from being taken for an edit. OK ends any edit in progress, lets the validator judge the
 * copy and only then tells the delegate; Cancel tells the delegate without judging. setMode and
 * setProfileValidator do not refresh the window, so the mode is best set before setProfile, which
 * does.
 */
#include "ui/profiles/OptimizationProfileEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "alerts/WindowUtils.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/LocalizedText.h"
#include "alerts/AlertPresenter.h"
#include "ui/help/SystemBeep.h"
#include "widgets/BorderedTextField.h"

namespace sda {

namespace {

// The custom size last entered on any tab, shared by all editors in the process and starting at
// 1280 x 720. resolutionChosen reads it when the custom entry is picked, and customSizeEdited
// writes it.
uint64_t g_lastCustomWidth = 1280;
uint64_t g_lastCustomHeight = 720;

QString localized(const char* key)
{
    return LocalizedText::text(QString::fromUtf8(key));
}

using Flag = bool FileTypeOptimizationProfile::*;

// One row describes a checkbox that may appear on several tabs: its object name without the format
// prefix, its title key, the bool it edits and the tabs that have it. Because property is a
// pointer to member, the same row works on whichever sub-profile belongs to the tab.
struct BoxRole {
    const char* role;
    const char* titleKey;
    Flag property;
    // Indexed by Format, so the five values must keep the order of that enum.
    std::array<bool, OptimizationProfileEditor::FormatCount> tabs; // PDF PPT Word Excel JPEG
};

// The row order is the order of the boxes on a tab. Reading the third flag of each row, the Word
// tab gets six boxes, from AllowJpegCompressionCheckbox to PreserveCompatibility2007Checkbox;
// reading the fifth, the JPEG tab gets only RemoveEXIFDataCheckbox. A new option needs just a new
// row here, as buildSection and updateSection work from this table.
const BoxRole kBoxes[] = {
    {"AllowJpegCompressionCheckbox",
     QT_TRANSLATE_NOOP("Localizable", "AllowJPEGCompression"),
     &FileTypeOptimizationProfile::allowJPEGConversion,
     {true, true, true, true, false}},
    {"DeletePrivateApplicationDataCheckbox",
     QT_TRANSLATE_NOOP("Localizable", "Delete private application data"),
     &FileTypeOptimizationProfile::deletePrivateAppData,
     {true, false, false, false, false}},
    {"SubsetEmbeddedFonts",
     QT_TRANSLATE_NOOP("Localizable", "Subset embedded fonts"),
     &FileTypeOptimizationProfile::subsetEmbeddedFonts,
     {true, false, false, false, false}},
    {"DeleteCroppedAreasOfPictureCheckbox",
     QT_TRANSLATE_NOOP("Localizable", "Delete cropped areas of pictures"),
     &FileTypeOptimizationProfile::deleteCroppedAreas,
     {false, true, true, true, false}},
    {"FlattenEmbeddedObjectsCheckbox",
     QT_TRANSLATE_NOOP("Localizable", "Flatten embedded objects"),
     &FileTypeOptimizationProfile::flattenEmbeddedObjects,
     {false, true, true, true, false}},
    {"ReducePNGColorDepthCheckbox",
     QT_TRANSLATE_NOOP("Localizable", "ReducePNGColorDepth"),
     &FileTypeOptimizationProfile::allowQuantization,
     {false, true, true, true, false}},
    {"OptimizeImagesOnSlideMastersCheckbox",
     QT_TRANSLATE_NOOP("Localizable", "Optimize images on slide masters"),
     &FileTypeOptimizationProfile::optimizeImagesOnSlideMasters,
     {false, true, false, false, false}},
    {"AllowRemoveEmbeddedChartDataCheckbox",
     QT_TRANSLATE_NOOP("Localizable", "AllowRemoveEmbeddedChartData"),
     &FileTypeOptimizationProfile::allowRemoveEmbeddedChartData,
     {false, true, true, false, false}},
    {"PreserveCompatibility2007Checkbox",
     QT_TRANSLATE_NOOP("Localizable", "MaintainCompatibilityWord2007"),
     &FileTypeOptimizationProfile::preserveWord2007Compatibility,
     {false, false, true, false, false}},
    {"RemoveEXIFDataCheckbox",
     QT_TRANSLATE_NOOP("Localizable", "Remove EXIF data"),
     &FileTypeOptimizationProfile::removeEXIF,
     {false, false, false, false, true}},
};

// Indexed by Format, like the prefixes in formatPrefix; both must change together with the enum.
const char* const kTabTitles[] = {"PDF", "PowerPoint", "Word", "Excel", "JPEG"};

} // namespace

const char* OptimizationProfileEditor::formatPrefix(Format format)
{
    // The prefix starts the object name of each control on a tab, such as "pdf" in
    // "pdfJpegQualityStepper". FormatCount is not a valid argument, since it would read past the
    // end.
    static const char* const prefixes[] = {"pdf", "ppt", "word", "excel", "jpeg"};
    return prefixes[format];
}

uint64_t OptimizationProfileEditor::lastCustomWidth()
{
    return g_lastCustomWidth;
}
uint64_t OptimizationProfileEditor::lastCustomHeight()
{
    return g_lastCustomHeight;
}

// Stores both values as given, without clamping them.
void OptimizationProfileEditor::setLastCustomSize(uint64_t width, uint64_t height)
{
    g_lastCustomWidth = width;
    g_lastCustomHeight = height;
}

// Turns typed text into a size within the permitted range. Empty text, letters and numbers too
// large for qlonglong all fail to parse and give the minimum, as does a negative number; a number
// that parses but is above the maximum gives the maximum.
uint64_t OptimizationProfileEditor::clampedCustomSize(const QString& text)
{
    bool ok = false;
    // The value is parsed as signed so that "-5" arrives as -5 and falls below the minimum. The
    // limits are cast to the same signed type to keep the comparisons signed.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < static_cast<qlonglong>(kMinimumResolutionSize))
        return kMinimumResolutionSize;
    if (value > static_cast<qlonglong>(kMaximumResolutionSize))
        return kMaximumResolutionSize;
    return static_cast<uint64_t>(value);
}

OptimizationProfileEditor::OptimizationProfileEditor(QWidget* parent) : QDialog(parent)
{
    addCloseShortcuts(this);
    setObjectName("SDAOptimizationProfileEditor");
    setWindowModality(Qt::WindowModal);
    auto* outer = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName("nameLabel");
    m_nameTextField = new BorderedTextField(this);
    m_nameTextField->setObjectName("nameTextField");
    m_nameLabel->setBuddy(m_nameTextField);
    nameRow->addWidget(m_nameLabel);
    nameRow->addWidget(m_nameTextField, 1);
    outer->addLayout(nameRow);

    m_tabView = new QTabWidget(this);
    m_tabView->setObjectName("tabView");
    // The sections have to exist before updateGUI runs at the end of the constructor, because it
    // uses the controls of each one.
    for (int f = 0; f < FormatCount; ++f)
        buildSection(static_cast<Format>(f));
    outer->addWidget(m_tabView, 1);

    auto* buttons = new QHBoxLayout;
    m_helpButton = new QPushButton(QStringLiteral("?"), this);
    m_helpButton->setObjectName("helpButton");
    // A push button in a dialog is auto-default unless told otherwise and would take over the
    // Return key when focused. Turning this off for Help and Cancel leaves Return with OK.
    m_helpButton->setAutoDefault(false);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName("cancelButton");
    m_cancelButton->setAutoDefault(false);
    m_okButton = new QPushButton(this);
    m_okButton->setObjectName("okButton");
    m_okButton->setDefault(true);
    buttons->addWidget(m_helpButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    outer->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, [this] { okButtonClicked(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
    connect(m_helpButton, &QPushButton::clicked, this, [this] { helpButtonClicked(); });
    // textEdited is emitted for the user's typing but not for setText, so nameEdited and updateGUI
    // can write to the field without starting nameEdited again.
    connect(m_nameTextField, &QLineEdit::textEdited, this, [this] { nameEdited(); });
    updateGUI();
}

OptimizationProfileEditor::~OptimizationProfileEditor() = default;

// Gives a reference into the working copy, so writing through it changes m_profile at once. The
// default branch serves JPEG.
FileTypeOptimizationProfile& OptimizationProfileEditor::subProfile(Format format)
{
    switch (format) {
    case PDF:
        return m_profile.pdfProfile;
    case PPT:
        return m_profile.pptProfile;
    case Word:
        return m_profile.wordProfile;
    case Excel:
        return m_profile.excelProfile;
    default:
        return m_profile.jpegProfile;
    }
}

// Creates the controls of one tab, stores them in m_sections and connects them. The handlers
// capture the format and look up the sub-profile when they run, so they act on whatever profile
// setProfile has put in place by then.
void OptimizationProfileEditor::buildSection(Format format)
{
    const QString prefix = QString::fromLatin1(formatPrefix(format));
    Section& s = m_sections[format];
    auto* page = new QWidget(m_tabView);
    page->setObjectName(prefix + "Tab");
    auto* column = new QVBoxLayout(page);

    auto* qualityRow = new QHBoxLayout;
    s.qualityLabel = new QLabel(page);
    s.qualityLabel->setObjectName(prefix + "JpegQualityLabel");
    s.quality = new QSpinBox(page);
    s.quality->setObjectName(prefix + "JpegQualityStepper");
    s.quality->setRange(static_cast<int>(kMinimumJpegQuality), static_cast<int>(kMaximumJpegQuality));
    s.qualityLabel->setBuddy(s.quality);
    qualityRow->addWidget(s.qualityLabel);
    qualityRow->addWidget(s.quality);
    qualityRow->addStretch(1);
    column->addLayout(qualityRow);

    s.resize = new QCheckBox(page);
    s.resize->setObjectName(prefix + "ResizeImagesForDisplayCheckbox");
    s.resolution = new QComboBox(page);
    s.resolution->setObjectName(prefix + "ResizeImagesForDisplayPopupButton");
    // Each item carries its index in possibleResolutions as data, and resolutionChosen uses that
    // to find the resolution again.
    for (size_t i = 0; i < Resolution::possibleResolutions().size(); ++i)
        s.resolution->addItem(Resolution::possibleResolutions()[i].stringValue(), static_cast<int>(i));
    auto* resizeRow = new QHBoxLayout;
    resizeRow->addWidget(s.resize);
    resizeRow->addWidget(s.resolution, 1);
    column->addLayout(resizeRow);

    auto* customGrid = new QGridLayout;
    s.resolutionLabel = new QLabel(page);
    s.resolutionLabel->setObjectName(prefix + "ResolutionLabel");
    s.widthLabel = new QLabel(page);
    s.widthLabel->setObjectName(prefix + "WidthLabel");
    s.heightLabel = new QLabel(page);
    s.heightLabel->setObjectName(prefix + "HeightLabel");
    s.customWidth = new QLineEdit(page);
    s.customWidth->setObjectName(prefix + "CustomWidthField");
    s.customHeight = new QLineEdit(page);
    s.customHeight->setObjectName(prefix + "CustomHeightField");
    s.widthLabel->setBuddy(s.customWidth);
    s.heightLabel->setBuddy(s.customHeight);
    customGrid->addWidget(s.resolutionLabel, 0, 0);
    customGrid->addWidget(s.widthLabel, 0, 1);
    customGrid->addWidget(s.customWidth, 0, 2);
    customGrid->addWidget(s.heightLabel, 0, 3);
    customGrid->addWidget(s.customHeight, 0, 4);
    customGrid->setColumnStretch(5, 1);
    column->addLayout(customGrid);

    for (const BoxRole& role : kBoxes) {
        if (!role.tabs[format])
            continue;
        auto* box = new QCheckBox(localized(role.titleKey), page);
        box->setObjectName(prefix + role.role);
        column->addWidget(box);
        // Keeps the box together with its member pointer, so that updateSection can refresh it
        // without going through the table again.
        s.boxes.emplace_back(box, role.property);
        const Flag property = role.property;
        // clicked comes from the user and not from setChecked, so this handler needs no check of
        // m_updating.
        connect(box, &QCheckBox::clicked, this,
                [this, format, box, property] { subProfile(format).*property = box->isChecked(); });
    }
    column->addStretch(1);
    m_tabView->addTab(page, QString::fromLatin1(kTabTitles[format]));

    // Unlike clicked, valueChanged is also emitted when setValue changes the number. Without the
    // check, filling the spin box would write back into the profile, and a stored quality outside
    // the range would be replaced by the clamped one just by being shown.
    connect(s.quality, qOverload<int>(&QSpinBox::valueChanged), this, [this, format](int value) {
        if (m_updating)
            return;
        subProfile(format).jpegQuality = static_cast<uint64_t>(value);
    });
    // allowResizing must be stored before updateCustomFields is called, because that method
    // decides from the profile, not from the checkbox, whether the size fields are enabled.
    connect(s.resize, &QCheckBox::clicked, this, [this, format] {
        Section& section = m_sections[format];
        subProfile(format).allowResizing = section.resize->isChecked();
        section.resolution->setEnabled(section.resize->isChecked());
        updateCustomFields(format);
    });
    // activated is emitted only for a choice by the user, so setCurrentIndex in updateSection does
    // not lead back here.
    connect(s.resolution, qOverload<int>(&QComboBox::activated), this, [this, format] { resolutionChosen(format); });
    connect(s.customWidth, &QLineEdit::editingFinished, this, [this, format] { customSizeEdited(format, true); });
    connect(s.customHeight, &QLineEdit::editingFinished, this, [this, format] { customSizeEdited(format, false); });
}

void OptimizationProfileEditor::setProfile(const OptimizationProfile& profile)
{
    // The controls edit m_profile, while m_originalProfile stays as it was given, so that the
    // validator can compare the two on OK.
    m_profile = profile.copy();
    m_originalProfile = profile;
    m_tabView->setCurrentIndex(0);
    updateGUI();
}

// Rewrites the labels and all values from m_profile. Text that has been typed but not yet stored
// is lost, which is why okButtonClicked calls clearFirstResponder first.
void OptimizationProfileEditor::updateGUI()
{
    m_updating = true;
    setWindowTitle(localized(m_mode == CreateMode ? "New Optimize Profile" : "Edit Optimize Profile"));
    m_nameLabel->setText(localized("Name:"));
    m_okButton->setText(localized("OK"));
    m_cancelButton->setText(localized("Cancel"));
    for (int f = 0; f < FormatCount; ++f) {
        Section& s = m_sections[f];
        s.qualityLabel->setText(localized("JPEG quality:"));
        s.resize->setText(localized("Resize images for display at:"));
        s.resolutionLabel->setText(QStringLiteral("%1:").arg(localized("Resolution")));
        s.widthLabel->setText(QStringLiteral("%1:").arg(localized("Width")));
        s.heightLabel->setText(QStringLiteral("%1:").arg(localized("Height")));
    }
    m_nameTextField->setText(m_profile.localizedName());
    // A profile that is not editable can be looked at, but OK stays disabled for it.
    m_okButton->setEnabled(!m_nameTextField->text().isEmpty() && m_profile.isEditable);
    for (int f = 0; f < FormatCount; ++f)
        updateSection(static_cast<Format>(f));
    m_updating = false;
}

// Fills one tab from its sub-profile. It runs both inside updateGUI and alone from
// resolutionChosen, so it puts back the earlier value of m_updating; setting it to false would end
// the protection after the first tab of updateGUI's loop.
void OptimizationProfileEditor::updateSection(Format format)
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    Section& s = m_sections[format];
    FileTypeOptimizationProfile& sub = subProfile(format);
    s.quality->setValue(static_cast<int>(sub.jpegQuality));
    s.resize->setChecked(sub.allowResizing);
    // findText gives -1 for a text that is not in the list, and the combo box then shows no
    // selection.
    const int index = s.resolution->findText(sub.screenResolution.stringValue());
    s.resolution->setCurrentIndex(index);
    s.resolution->setEnabled(sub.allowResizing);
    updateCustomFields(format);
    for (auto& [box, property] : s.boxes)
        box->setChecked(sub.*property);
    m_updating = wasUpdating;
}

// The size fields can be edited only when resizing is on and the resolution is custom. With
// resizing off, a custom size stays visible but disabled; for a fixed resolution both fields are
// emptied.
void OptimizationProfileEditor::updateCustomFields(Format format)
{
    Section& s = m_sections[format];
    const FileTypeOptimizationProfile& sub = subProfile(format);
    const bool custom = sub.screenResolution.isCustom;
    const bool enabled = sub.allowResizing && custom;
    s.customWidth->setEnabled(enabled);
    s.customHeight->setEnabled(enabled);
    if (custom) {
        s.customWidth->setText(QString::number(sub.screenResolution.width));
        s.customHeight->setText(QString::number(sub.screenResolution.height));
    } else {
        s.customWidth->clear();
        s.customHeight->clear();
    }
}

void OptimizationProfileEditor::resolutionChosen(Format format)
{
    // Stores a custom size still being typed before the choice replaces the resolution, so that
    // the shared last size is up to date when it is read below.
    clearFirstResponder();
    Section& s = m_sections[format];
    const int index = s.resolution->currentData().toInt();
    if (index < 0 || index >= static_cast<int>(Resolution::possibleResolutions().size()))
        return;
    // A copy is taken, so filling in the custom size leaves the entry in possibleResolutions
    // untouched.
    Resolution chosen = Resolution::possibleResolutions()[static_cast<size_t>(index)];
    if (chosen.isCustom) {
        chosen.width = g_lastCustomWidth;
        chosen.height = g_lastCustomHeight;
    }
    subProfile(format).screenResolution = chosen;
    updateSection(format);
}

// Clamps the typed width or height, shows the clamped number, and stores it both as the shared
// last size and in the profile of this tab.
void OptimizationProfileEditor::customSizeEdited(Format format, bool width)
{
    Section& s = m_sections[format];
    QLineEdit* field = width ? s.customWidth : s.customHeight;
    // A disabled field may have been emptied by updateCustomFields. Going on would turn that empty
    // text into the minimum size and overwrite the shared last size with it.
    if (!field->isEnabled())
        return;
    const uint64_t value = clampedCustomSize(field->text());
    field->setText(QString::number(value));
    (width ? g_lastCustomWidth : g_lastCustomHeight) = value;
    Resolution& resolution = subProfile(format).screenResolution;
    if (resolution.isCustom)
        (width ? resolution.width : resolution.height) = value;
}

void OptimizationProfileEditor::clearFirstResponder()
{
    // Ends an edit in progress the way leaving the field would.
    QWidget* focused = QApplication::focusWidget();
    for (int f = 0; f < FormatCount; ++f) {
        if (focused == m_sections[f].customWidth)
            customSizeEdited(static_cast<Format>(f), true);
        else if (focused == m_sections[f].customHeight)
            customSizeEdited(static_cast<Format>(f), false);
    }
    // Losing the focus may emit editingFinished and run customSizeEdited a second time. That does
    // no harm, as the field already holds the clamped number and the same value is stored again.
    if (focused && focused->window() == this)
        focused->clearFocus();
}

// Checks the name after each edit by the user. Slashes are dropped, an empty name is stored but
// disables OK, and other names are kept only if the validator accepts them; with no validator set,
// every non-empty name is refused.
void OptimizationProfileEditor::nameEdited()
{
    QString text = m_nameTextField->text();
    text.remove(QLatin1Char('/'));
    if (text != m_nameTextField->text()) {
        // setText moves the cursor to the end, so its position is saved and limited to the shorter
        // text. For "ab/" with the cursor at 3, the text becomes "ab" and the cursor 2.
        const int cursor = m_nameTextField->cursorPosition();
        m_nameTextField->setText(text);
        m_nameTextField->setCursorPosition(qMin(cursor, static_cast<int>(text.size())));
    }
    if (text.isEmpty()) {
        m_profile.name = QString();
    } else if (m_validator && m_validator->profileWithNameCanBeStored(text)) {
        m_profile.name = text;
    } else {
        // m_profile still holds the last accepted name, so the field goes back to that one.
        m_nameTextField->setText(m_profile.localizedName());
        SystemBeep::beep();
    }
    m_okButton->setEnabled(!m_nameTextField->text().isEmpty());
}

void OptimizationProfileEditor::okButtonClicked()
{
    // Must come before the checks and before updateGUI, otherwise a size still being typed would
    // be missing from the profile.
    clearFirstResponder();
    for (int f = 0; f < FormatCount; ++f) {
        Resolution& resolution = subProfile(static_cast<Format>(f)).screenResolution;
        if (!resolution.isCustom)
            continue;
        // A custom size that came with the profile and was never edited has not been through
        // clampedCustomSize, so it is raised to the minimum here. Fixed resolutions are skipped.
        resolution.width = qMax<uint64_t>(resolution.width, kMinimumResolutionSize);
        resolution.height = qMax<uint64_t>(resolution.height, kMinimumResolutionSize);
    }
    updateGUI();
    std::optional<sldcfoundation::ServiceError> error;
    // With no validator the profile counts as accepted. The original is passed as null when
    // setProfile was never called.
    if (m_validator)
        error = m_validator->validateEditedProfile(m_profile, m_originalProfile ? &*m_originalProfile : nullptr);
    if (error) {
        AlertSpec alert;
        alert.iconName = "warning_icon";
        alert.message = QString::fromStdString(error->description);
        alert.buttons << localized("OK");
        AlertPresenter::current().runModal(alert, this);
        // The dialog stays open with the working copy intact, so the user can correct it and press
        // OK again.
        return;
    }
    // Nothing here closes the dialog, either on OK or on Cancel; that is left to the delegate.
    if (m_delegate)
        m_delegate->profileEditorFinished(this, false);
}

void OptimizationProfileEditor::cancelButtonClicked()
{
    // If the focus is in a custom size field, leaving it can still run customSizeEdited, so the
    // number typed may become the shared last size even though the edit is cancelled.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == this)
        focused->clearFocus();
    if (m_delegate)
        m_delegate->profileEditorFinished(this, true);
}

// QDialog calls this for Escape. The base version is not called, so the dialog does not hide
// itself and the delegate hears of Escape just as it does of the Cancel button.
void OptimizationProfileEditor::reject()
{
    cancelButtonClicked();
}

void OptimizationProfileEditor::helpButtonClicked()
{
    HelpLinks::showHelpLink(localized("HELP_SETTINGS_PROFILES"));
}

} // namespace sda
