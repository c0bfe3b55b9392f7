// The progress of a running job: which file of how many, its name, a bar and Cancel; as a
// window-modal sheet on the main window, or as a window of its own. Before the job starts it
// checks that a custom destination folder still exists and that the list did not overflow.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "main/OptimizationJob.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QMenu;

namespace sda {

class SettingsManager;

class OptimizationWindow : public QDialog {
    Q_OBJECT
public:
    explicit OptimizationWindow(OptimizationJobFactory factory, QWidget* parent = nullptr);
    ~OptimizationWindow() override;

    static bool isPossibleToStartForFilesList(const InputFilesList* list);

    // The missing-folder check answers through these: the settings to update, the window the
    // alert appears on, and who shows the updated settings.
    void setMissingFolderHandling(SettingsManager* manager, QWidget* alertWindow,
                                  std::function<void(const SettingsModel&)> updateWithSettings);

    void startAsSheetForWindow(QWidget* parent, const InputFilesList& files, const SettingsModel& settings);
    void startAsStandAloneWindow(const InputFilesList& files, const SettingsModel& settings);

    bool started() const { return m_job && m_job->started(); }
    bool finished() const { return m_job && m_job->finished(); }
    std::optional<OutputFilesList> outputFiles() const { return m_job ? m_job->outputFiles() : std::nullopt; }
    OptimizationJob* job() const { return m_job.get(); }
    bool isMissingFolderAlertOpen() const { return m_folderAlertOpen; }

    // The display, for the main thread.
    void updateUI();
    QString progressText() const;
    QString fileNameText() const;
    double barValue() const;
    QString statusText() const { return m_statusText; }
    QPushButton* cancelButton() const { return m_cancel; }

    void cancelJob();

signals:
    void didFinish(sda::OptimizationWindow* sender);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool start(QWidget* parent, const InputFilesList& files, const SettingsModel& settings, bool sheet);
    bool missingFolderStopsStart(const SettingsModel& settings);
    void jobEnded();

    OptimizationJobFactory m_factory;
    std::unique_ptr<OptimizationJob> m_job;
    QString m_progressFormat;
    bool m_startedAsSheet = false;
    bool m_folderAlertOpen = false;
    QLabel* m_progressLabel;
    QLabel* m_fileNameLabel;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QString m_statusText;
    QSystemTrayIcon* m_statusItem = nullptr;
    QMenu* m_statusMenu = nullptr;
    SettingsManager* m_manager = nullptr;
    QPointer<QWidget> m_alertWindow;
    std::function<void(const SettingsModel&)> m_updateWithSettings;
};

} // namespace sda
