// Before a job replaces originals without keeping backups, the user confirms it; the dialog
// can be hidden for the future.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace sda {

class SettingsManager;
class SettingsModel;

class ReplaceOriginalFilesWarning : public QDialog {
    Q_OBJECT
public:
    explicit ReplaceOriginalFilesWarning(QWidget* parent = nullptr);
    bool isWarningHidden() const { return m_hidden; }
    void setIsWarningHidden(bool hidden);
    // 1 for Yes, 0 for No.
    int runModal();

    QPushButton* yesButton() const { return m_yes; }
    QPushButton* noButton() const { return m_no; }
    QCheckBox* hideWarningCheckbox() const { return m_hide; }

private:
    bool m_hidden = false;
    QPushButton* m_yes;
    QPushButton* m_no;
    QCheckBox* m_hide;
};

// Shows the dialog and answers whether the user chose Yes; hidden is the check box, in and out.
class ReplaceWarningPresenter {
public:
    virtual ~ReplaceWarningPresenter() = default;
    virtual bool showReplaceWarning(bool& hidden) = 0;
};

class ReplaceOriginalFilesWarningHelper {
public:
    // True when the job may go on: always, unless the mode replaces without backups and the
    // warning is not hidden; then the user decides. A changed hide choice is stored on the
    // settings and on the manager's current settings.
    static bool canOptimizeWithSettings(SettingsModel* settings, SettingsManager* manager);
    static void setPresenter(ReplaceWarningPresenter* presenter); // nullptr: the real dialog
};

} // namespace sda
