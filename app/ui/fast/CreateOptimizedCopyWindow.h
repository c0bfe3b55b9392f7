// Asked first by the file manager's copy, backup-and-replace and replace commands (unless the
// user chose to run them without asking): the profile and where copies or backups go. The
// choice is stored for later commands; then the application delegate queues the job.
#pragma once

#include <QDialog>
#include <QStringList>

#include "settings/SettingsModel.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace sda {

class CreateOptimizedCopyWindow;

class OptimizedCopyWindowDelegate {
public:
    virtual ~OptimizedCopyWindowDelegate() = default;
    virtual bool windowShouldClose(CreateOptimizedCopyWindow* sender) = 0;
    virtual void optimize(CreateOptimizedCopyWindow* sender, const SettingsModel& settings,
                          const QStringList& urls) = 0;
};

class CreateOptimizedCopyWindow : public QDialog {
    Q_OBJECT
public:
    // Tags of the destination items.
    enum DestinationTag { TagOtherFolder = 0, TagSameFolder = 13, TagChooseFolder = 14, TagFirstCustomFolder = 15 };

    explicit CreateOptimizedCopyWindow(const SettingsModel& settings, QWidget* parent = nullptr);

    void setActionDelegate(OptimizedCopyWindowDelegate* delegate) { m_actionDelegate = delegate; }
    // Also names the files in the window, so the user sees what the command is about.
    void setUrls(const QStringList& urls);
    const QStringList& urls() const { return m_urls; }
    const SettingsModel& settingsModel() const { return m_settingsModel; }

    void onOptimizeClick();
    void onCancelClick();
    void createBackupInPopupButtonClicked(int index);
    void optimizationProfilePopupButtonClicked(int index);
    void updateModeAppearence();

    QComboBox* optimizationProfilePopupButton() const { return m_profiles; }
    QComboBox* createBackupInPopupButton() const { return m_destinations; }
    QLabel* createBackupInLabel() const { return m_destinationLabel; }
    QLabel* filesLabel() const { return m_filesLabel; }
    QPushButton* helpButton() const { return m_help; }
    void helpButtonClicked();
    bool isAlertShowing() const { return m_alertShowing; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateProfilePopup();
    void chooseFolder();

    SettingsModel m_settingsModel;
    OptimizedCopyWindowDelegate* m_actionDelegate = nullptr;
    QStringList m_urls;
    bool m_alertShowing = false;
    bool m_updating = false;
    QComboBox* m_profiles;
    QComboBox* m_destinations;
    QLabel* m_destinationLabel;
    QLabel* m_filesLabel;
    QPushButton* m_help;
    QPushButton* m_optimize;
    QPushButton* m_cancel;
};

} // namespace sda
