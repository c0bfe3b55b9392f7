// The preferences of file naming and handling and the profile for commands from the file
// manager. It edits a private copy of the settings; the host takes the copy on OK.
#pragma once

#include <QDialog>
#include <optional>

#include "settings/SettingsModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sda {

class FilePreferencesWindowController;
class SettingsManager;

class FilePreferencesWindowControllerDelegate {
public:
    virtual ~FilePreferencesWindowControllerDelegate() = default;
    virtual void filePreferencesWindowControllerDidFinish(FilePreferencesWindowController* controller,
                                                          bool cancelled) = 0;
};

class FilePreferencesWindowController : public QDialog {
    Q_OBJECT
public:
    explicit FilePreferencesWindowController(QWidget* parent = nullptr);
    ~FilePreferencesWindowController() override;

    void setDelegate(FilePreferencesWindowControllerDelegate* delegate) { m_delegate = delegate; }
    // Keeps a copy and rebuilds the window from it.
    void setSettings(const SettingsModel& settings);
    const std::optional<SettingsModel>& settings() const { return m_settings; }

    // Characters never allowed in the naming texts.
    static const QString& disallowedTextFieldSymbols();
    static QString withoutDisallowedSymbols(const QString& text);

    // What the host does with the copy on OK: it becomes the current settings and is saved.
    // False when the store could not be written.
    static bool commitSettings(const SettingsModel& edited, SettingsManager& manager);

    void okButtonClicked();
    void cancelButtonClicked();
    void helpButtonClicked();
    void updateGUI();
    void updateProfileSelectorButton();

    QLineEdit* optimizedFileNamesAdditionalTextField() const { return m_optimizedText; }
    QLineEdit* backupFileNamesAdditionalTextField() const { return m_backupText; }
    QComboBox* optimizedAdditionalTextPlacePopupButton() const { return m_optimizedPlace; }
    QComboBox* backupAdditionalTextPlacePopupButton() const { return m_backupPlace; }
    QCheckBox* keepOriginalFilenamesCheckbox() const { return m_keepNames; }
    QCheckBox* saveOptimizedFileWithDateAndTimeCheckbox() const { return m_dateAndTime; }
    QCheckBox* warnReplacingCheckbox() const { return m_warnReplacing; }
    QCheckBox* profileSelectCheckbox() const { return m_profileSelect; }
    QComboBox* profileSelectorButton() const { return m_profileSelector; }
    QPushButton* okButton() const { return m_okButton; }

protected:
    void reject() override; // Escape is Cancel

private:
    void namingTextEdited(QLineEdit* field);
    void rebuild();

    std::optional<SettingsModel> m_settings;
    FilePreferencesWindowControllerDelegate* m_delegate = nullptr;
    bool m_updating = false;

    QLabel* m_generalLabel = nullptr;
    QLabel* m_finderLabel = nullptr;
    QLabel* m_optimizedLabel = nullptr;
    QLabel* m_backupLabel = nullptr;
    QLineEdit* m_optimizedText = nullptr;
    QLineEdit* m_backupText = nullptr;
    QComboBox* m_optimizedPlace = nullptr;
    QComboBox* m_backupPlace = nullptr;
    QCheckBox* m_keepNames = nullptr;
    QCheckBox* m_dateAndTime = nullptr;
    QCheckBox* m_warnReplacing = nullptr;
    QCheckBox* m_profileSelect = nullptr;
    QComboBox* m_profileSelector = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_helpButton = nullptr;
};

} // namespace sda
