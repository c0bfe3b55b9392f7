/*
 * Builds the file preferences dialog and keeps its controls and an optional settings copy in step.
 * User edits go straight into that copy through the signal handlers, while setSettings() replaces
 * it and refreshes everything through rebuild(). The handlers listen to signals that only user
 * actions raise, so filling the controls from code does not write back. OK and Cancel change and
 * save nothing here: they report to the delegate, which can read settings() and pass it to
 * commitSettings(). Until settings are given, the dialog shows its texts but ignores edits.
 */
#include "ui/profiles/FilePreferencesWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "alerts/WindowUtils.h"
#include "settings/SettingsManager.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/LocalizedText.h"

namespace sda {

namespace {

QString localized(const char* key)
{
    return LocalizedText::text(QString::fromUtf8(key));
}

// The order of the items is part of the stored format: the chosen index goes into the settings as
// the placement mode, so 0 is after the name and 1 before it. Adding or reordering items changes
// what saved values mean.
void fillPlacement(QComboBox* popup)
{
    popup->clear();
    popup->addItem(localized("After name"));
    popup->addItem(localized("Before name"));
}

} // namespace

const QString& FilePreferencesWindowController::disallowedTextFieldSymbols()
{
    static const QString symbols = QStringLiteral("\\/*?:\"<>|");
    return symbols;
}

// Removes every occurrence of each listed character, so "a:b*c" becomes "abc". Text made only of
// such characters comes back empty. namingTextEdited() filters by the same list but also has to
// keep the cursor in place.
QString FilePreferencesWindowController::withoutDisallowedSymbols(const QString& text)
{
    QString cleaned = text;
    for (const QChar symbol : disallowedTextFieldSymbols())
        cleaned.remove(symbol);
    return cleaned;
}

// Creates the controls without their texts, which rebuild() fills in at the end. The object names
// are set apart from the visible texts, so they stay the same in every language.
FilePreferencesWindowController::FilePreferencesWindowController(QWidget* parent) : QDialog(parent)
{
    addCloseShortcuts(this);
    setObjectName("FilePreferencesWindowController");
    auto* outer = new QVBoxLayout(this);

    m_generalLabel = new QLabel(this);
    m_generalLabel->setObjectName("generalLabel");
    QFont bold = m_generalLabel->font();
    bold.setBold(true);
    m_generalLabel->setFont(bold);
    outer->addWidget(m_generalLabel);

    auto* grid = new QGridLayout;
    m_optimizedLabel = new QLabel(this);
    m_optimizedLabel->setObjectName("addTextToOptimizedCopiesLabel");
    m_optimizedText = new QLineEdit(this);
    m_optimizedText->setObjectName("optimizedFileNamesAdditionalTextField");
    m_optimizedPlace = new QComboBox(this);
    m_optimizedPlace->setObjectName("optimizedAdditionalTextPlacePopupButton");
    m_optimizedLabel->setBuddy(m_optimizedText);
    m_backupLabel = new QLabel(this);
    m_backupLabel->setObjectName("addTextToBackupFilenamesLabel");
    m_backupText = new QLineEdit(this);
    m_backupText->setObjectName("backupFileNamesAdditionalTextField");
    m_backupPlace = new QComboBox(this);
    m_backupPlace->setObjectName("backupAdditionalTextPlacePopupButton");
    m_backupLabel->setBuddy(m_backupText);
    grid->addWidget(m_optimizedLabel, 0, 0);
    grid->addWidget(m_optimizedText, 0, 1);
    grid->addWidget(m_optimizedPlace, 0, 2);
    grid->addWidget(m_backupLabel, 1, 0);
    grid->addWidget(m_backupText, 1, 1);
    grid->addWidget(m_backupPlace, 1, 2);
    outer->addLayout(grid);

    m_keepNames = new QCheckBox(this);
    m_keepNames->setObjectName("keepOriginalFilenamesCheckbox");
    m_dateAndTime = new QCheckBox(this);
    m_dateAndTime->setObjectName("saveOptimizedFileWithDateAndTimeCheckbox");
    m_warnReplacing = new QCheckBox(this);
    m_warnReplacing->setObjectName("warnReplacingCheckbox");
    outer->addWidget(m_keepNames);
    outer->addWidget(m_dateAndTime);
    outer->addWidget(m_warnReplacing);

    m_finderLabel = new QLabel(this);
    m_finderLabel->setObjectName("finderLabel");
    m_finderLabel->setFont(bold);
    outer->addSpacing(8);
    outer->addWidget(m_finderLabel);
    auto* finderRow = new QHBoxLayout;
    m_profileSelect = new QCheckBox(this);
    m_profileSelect->setObjectName("profileSelectCheckbox");
    m_profileSelector = new QComboBox(this);
    m_profileSelector->setObjectName("profileSelectorButton");
    finderRow->addWidget(m_profileSelect);
    finderRow->addWidget(m_profileSelector, 1);
    outer->addLayout(finderRow);

    auto* buttons = new QHBoxLayout;
    m_helpButton = new QPushButton(QStringLiteral("?"), this);
    m_helpButton->setObjectName("helpButton");
    // Push buttons in a dialog are auto-default and would take over Enter when focused. Turning
    // that off here and on Cancel leaves Enter to OK.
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
    outer->addSpacing(8);
    outer->addLayout(buttons);

    // textEdited is not raised by setText(), so the handler can write the cleaned text back into
    // the field without calling itself again.
    connect(m_optimizedText, &QLineEdit::textEdited, this, [this] { namingTextEdited(m_optimizedText); });
    connect(m_backupText, &QLineEdit::textEdited, this, [this] { namingTextEdited(m_backupText); });
    // activated comes only from a choice by the user, so clearing and refilling the list in
    // rebuild() cannot overwrite the stored mode.
    connect(m_optimizedPlace, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_settings && index >= 0)
            m_settings->namingOptimizedFileAddTextMode = static_cast<uint64_t>(index);
    });
    connect(m_backupPlace, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_settings && index >= 0)
            m_settings->namingBackupFileAddTextMode = static_cast<uint64_t>(index);
    });
    connect(m_keepNames, &QCheckBox::clicked, this, [this](bool on) {
        if (m_settings)
            m_settings->keepOriginalFilenamesWhenSavingToNewFolder = on;
    });
    connect(m_dateAndTime, &QCheckBox::clicked, this, [this](bool on) {
        if (m_settings)
            m_settings->preserveOriginalFileTimestamp = on;
    });
    connect(m_warnReplacing, &QCheckBox::clicked, this, [this](bool on) {
        if (m_settings)
            m_settings->isWarnReplacingOriginalFileSuppressed = on;
    });
    connect(m_profileSelect, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_settings)
            return;
        m_settings->isSettingsWithFinderUsed = on;
        // Refreshes at once because the profile list is enabled only while this box is checked.
        updateGUI();
    });
    // Stores the name as displayed, which is the localised one; updateProfileSelectorButton()
    // compares against the same form when it looks for the stored profile.
    connect(m_profileSelector, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_settings && index >= 0)
            m_settings->setFinderProfileName(m_profileSelector->itemText(index));
    });
    connect(m_okButton, &QPushButton::clicked, this, [this] { okButtonClicked(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
    connect(m_helpButton, &QPushButton::clicked, this, [this] { helpButtonClicked(); });
    // No settings are present yet, so this sets only the titles, labels and placement items; the
    // values follow with setSettings().
    rebuild();
}

FilePreferencesWindowController::~FilePreferencesWindowController() = default;

// Replaces the whole copy, so edits made since the previous call are dropped. The caller's object
// is not touched by later edits in the dialog.
void FilePreferencesWindowController::setSettings(const SettingsModel& settings)
{
    m_settings = settings.copy();
    rebuild();
}

// Sets all texts again and then the values. The placement lists must be filled before updateGUI()
// runs, since clearing them loses the current index and an index can be selected only once its
// item exists.
void FilePreferencesWindowController::rebuild()
{
    m_updating = true;
    fillPlacement(m_optimizedPlace);
    fillPlacement(m_backupPlace);
    setWindowTitle(localized("Preferences"));
    m_generalLabel->setText(localized("General"));
    m_finderLabel->setText(localized("Finder"));
    m_optimizedLabel->setText(localized("Add text to optimized copies:"));
    m_backupLabel->setText(localized("Add text to backup filenames:"));
    m_keepNames->setText(localized("Keep original filenames when saving files to a new folder"));
    m_dateAndTime->setText(localized("Save optimized file with current date and time"));
    m_warnReplacing->setText(localized("WarnReplacingCheckbox"));
    m_profileSelect->setText(localized("UseSettingsWithFinder"));
    m_okButton->setText(localized("OK"));
    m_cancelButton->setText(localized("Cancel"));
    m_updating = false;
    updateGUI();
    updateProfileSelectorButton();
}

// Copies the settings into the controls, never the other way, and does nothing while there are
// none. It leaves the contents of the profile list to updateProfileSelectorButton() and sets only
// whether that list is enabled.
void FilePreferencesWindowController::updateGUI()
{
    if (!m_settings)
        return;
    const SettingsModel& s = *m_settings;
    // setText() moves the cursor to the end, so the field is written only when it differs. During
    // typing the copy already holds the same text, and the cursor stays where the user left it.
    if (m_optimizedText->text() != s.namingAddTextOptimized)
        m_optimizedText->setText(s.namingAddTextOptimized);
    if (m_backupText->text() != s.namingAddTextBackup)
        m_backupText->setText(s.namingAddTextBackup);
    // Only 0 and 1 have an item. A stored mode of 2 or more gives index -1, an empty selection,
    // and the stored value stays as it is until the user picks an item.
    m_optimizedPlace->setCurrentIndex(
        s.namingOptimizedFileAddTextMode < 2 ? static_cast<int>(s.namingOptimizedFileAddTextMode) : -1);
    m_backupPlace->setCurrentIndex(s.namingBackupFileAddTextMode < 2 ? static_cast<int>(s.namingBackupFileAddTextMode)
                                                                     : -1);
    m_dateAndTime->setChecked(s.preserveOriginalFileTimestamp);
    m_keepNames->setChecked(s.keepOriginalFilenamesWhenSavingToNewFolder);
    m_warnReplacing->setChecked(s.isWarnReplacingOriginalFileSuppressed);
    m_profileSelect->setChecked(s.isSettingsWithFinderUsed);
    // Both naming texts are required: clearing either one disables OK until it has a character
    // again.
    m_okButton->setEnabled(!s.namingAddTextOptimized.isEmpty() && !s.namingAddTextBackup.isEmpty());
    m_profileSelector->setEnabled(s.isSettingsWithFinderUsed);
}

// Refills the list from the profiles in the settings copy, not from the profile service, so it
// shows the profiles as they were when the copy was made.
void FilePreferencesWindowController::updateProfileSelectorButton()
{
    m_profileSelector->clear();
    if (!m_settings)
        return;
    bool known = false;
    for (const OptimizationProfile& profile : m_settings->profiles()) {
        m_profileSelector->addItem(profile.localizedName());
        if (profile.localizedName() == m_settings->finderProfileName())
            known = true;
    }
    // A stored name that matches no profile falls back to the balanced one. This affects only what
    // is shown; the name in the copy changes when the user picks an entry. If the balanced name is
    // not listed either, findText() gives -1 and nothing is selected.
    const QString chosen =
        known ? m_settings->finderProfileName() : OptimizationProfile::balancedProfile().localizedName();
    m_profileSelector->setCurrentIndex(m_profileSelector->findText(chosen));
}

// Cleans the edited field of disallowed characters, stores the result in the copy and refreshes
// the OK button. Both naming fields share it, and the pointer tells which setting to write.
void FilePreferencesWindowController::namingTextEdited(QLineEdit* field)
{
    if (!m_settings)
        return;
    QString text = field->text();
    // One character at a time, as typing or pasting put them there.
    for (;;) {
        // Each round finds the first disallowed character and removes it. With "a:b*" pasted and
        // the cursor at 4, the first round removes index 1, giving "ab*" with the cursor at 3; the
        // second removes index 2, giving "ab" with the cursor at 2; the third finds nothing and
        // leaves the loop.
        qsizetype at = -1;
        for (qsizetype i = 0; i < text.size() && at < 0; ++i)
            if (disallowedTextFieldSymbols().contains(text[i]))
                at = i;
        if (at < 0)
            break;
        text.remove(at, 1);
        // Has to be read before setText(), which moves the cursor to the end. It steps back by one
        // only if the removed character stood before it.
        const int cursor = field->cursorPosition();
        field->setText(text);
        field->setCursorPosition(qMin(cursor > at ? cursor - 1 : cursor, static_cast<int>(text.size())));
    }
    if (field == m_backupText)
        m_settings->namingAddTextBackup = text;
    else
        m_settings->namingAddTextOptimized = text;
    updateGUI();
}

// The new settings become current before the save is tried, and nothing here puts the old ones
// back when it returns false. The manager gets its own copy, so the dialog's one can still be
// edited afterwards.
bool FilePreferencesWindowController::commitSettings(const SettingsModel& edited, SettingsManager& manager)
{
    manager.setCurrentSettings(edited.copy());
    return manager.saveUserDefaults();
}

// Reports false for "not cancelled" and leaves the dialog open; hiding it and taking the settings
// is up to the delegate. Without a delegate the click has no effect.
void FilePreferencesWindowController::okButtonClicked()
{
    if (m_delegate)
        m_delegate->filePreferencesWindowControllerDidFinish(this, false);
}

void FilePreferencesWindowController::cancelButtonClicked()
{
    if (m_delegate)
        m_delegate->filePreferencesWindowControllerDidFinish(this, true);
}

// Escape and the window's close button arrive here through QDialog. The base version is not
// called, so the dialog does not hide itself: the delegate hears of a cancel and decides, just as
// for the Cancel button.
void FilePreferencesWindowController::reject()
{
    cancelButtonClicked();
}

// The page is looked up like any other localised text, so each language can lead to its own page.
void FilePreferencesWindowController::helpButtonClicked()
{
    HelpLinks::showHelpLink(localized("HELP_SETTINGS_PREFERENCES"));
}

} // namespace sda
