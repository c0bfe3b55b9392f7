/*
 * Runs one job from start to finish behind a small progress dialog. Both public start methods lead
 * to start(), which passes its checks in order, has the factory make the job, shows the window and
 * hands the job three callbacks. Progress events lead to updateUI(), which reads the job's state
 * afresh, and the finish event leads to jobEnded(), which emits didFinish to its listeners. The
 * job pointer is shared by all of these and is never reset, so a window serves a single job.
 */
#include "main/OptimizationWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "alerts/AlertPresenter.h"
#include "alerts/Alerts.h"
#include "alerts/Localized.h"
#include "alerts/ReplaceOriginalFilesWarning.h"
#include "alerts/WindowUtils.h"
#include "jobs/DestinationCollisions.h"
#include "jobs/Optimizer.h"
#include "settings/SettingsManager.h"
#include "widgets/SystemImage.h"

namespace sda {

// The labels, bar and button are made without a parent; adding them to the layout of this dialog
// gives them their owner. updateUI() comes last because it writes to the labels and the bar.
OptimizationWindow::OptimizationWindow(OptimizationJobFactory factory, QWidget* parent)
    : QDialog(parent), m_factory(std::move(factory))
{
    setObjectName("OptimizationWindow");
    setWindowTitle(localized("Optimizing", "OptimizationWindow"));
    m_progressFormat = localized("Optimizing file %1 of %2", "OptimizationWindow");
    m_progressLabel = new QLabel;
    m_progressLabel->setObjectName("progressText");
    m_fileNameLabel = new QLabel;
    m_fileNameLabel->setObjectName("fileNameText");
    m_fileNameLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_bar = new QProgressBar;
    // Thousandths instead of percent, so the bar moves in finer steps; updateUI() and barValue()
    // both rely on this scale.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(localized("Cancel"));
    m_cancel->setObjectName("cancelButton");
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &OptimizationWindow::cancelJob);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_progressLabel);
    layout->addWidget(m_fileNameLabel);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    // The percentage and a Cancel entry in the desktop's status area, where there is one.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_statusMenu = new QMenu(localized("Slimdoc Progress Menu"), this);
        QAction* cancel = m_statusMenu->addAction(localized("Cancel"));
        cancel->setShortcut(QKeySequence(Qt::Key_Escape));
        connect(cancel, &QAction::triggered, this, &OptimizationWindow::cancelJob);
        // Only created here; start() shows the icon and jobEnded() hides it, so it is visible just
        // while a job runs.
        m_statusItem = new QSystemTrayIcon(SystemImage::icon("slimdoc-davodid"), this);
        m_statusItem->setContextMenu(m_statusMenu);
    }
    updateUI();
}

OptimizationWindow::~OptimizationWindow()
{
    if (m_job && !m_job->finished())
        m_job->cancel();
}

bool OptimizationWindow::isPossibleToStartForFilesList(const InputFilesList* list)
{
    return Optimizer::isAbleToOptimizeFilesFromList(list);
}

// The manager is kept as a plain pointer and has to outlive its use here, while the alert window
// may go away earlier because a QPointer holds it. Without a manager, the answer to remove the
// folder changes nothing.
void OptimizationWindow::setMissingFolderHandling(SettingsManager* manager, QWidget* alertWindow,
                                                  std::function<void(const SettingsModel&)> updateWithSettings)
{
    m_manager = manager;
    m_alertWindow = alertWindow;
    m_updateWithSettings = std::move(updateWithSettings);
}

void OptimizationWindow::startAsSheetForWindow(QWidget* parent, const InputFilesList& files,
                                               const SettingsModel& settings)
{
    start(parent, files, settings, true);
}

void OptimizationWindow::startAsStandAloneWindow(const InputFilesList& files, const SettingsModel& settings)
{
    start(nullptr, files, settings, false);
}

// Returns true when the start must not go on. The question is answered later through the callback,
// which does not resume the start: the caller has to start again.
bool OptimizationWindow::missingFolderStopsStart(const SettingsModel& settings)
{
    const QString folder = settings.currentModeCustomFolder();
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return false;
    // A second attempt while the question is open is stopped too, without a second alert.
    if (m_folderAlertOpen)
        return true;
    // Set before the alert is requested, so that even an answer given at once finds the flag to
    // clear.
    m_folderAlertOpen = true;
    QWidget* host = m_alertWindow ? m_alertWindow.data() : parentWidget();
    if (host) {
        host->show();
        host->raise();
    }
    // The alert may outlive this window, so the callback checks the guarded pointer before it
    // touches a member.
    QPointer<OptimizationWindow> self = this;
    Alerts::showAbsentDirectoryAlert(host, folder, [self, folder](bool remove) {
        if (!self)
            return;
        self->m_folderAlertOpen = false;
        if (!remove || !self->m_manager || !self->m_manager->currentSettings())
            return;
        SettingsModel* current = self->m_manager->currentSettings();
        // The folder goes out of the settings and the custom path is switched off before saving,
        // so the stored settings and those shown by the callback agree.
        current->removeCustomTargetPath(folder, true);
        current->isFinderCustomPath = false;
        self->m_manager->saveUserDefaults();
        if (self->m_updateWithSettings)
            self->m_updateWithSettings(*current);
    });
    return true;
}

// Returns true only once the job has been started. A refusal by any check comes before the factory
// call and leaves no new job behind, so the same window can be tried again.
bool OptimizationWindow::start(QWidget* parent, const InputFilesList& files, const SettingsModel& settings, bool sheet)
{
    if (missingFolderStopsStart(settings))
        return false;
    // Refuses a second start, even after the first job has finished.
    if (m_job || !m_factory)
        return false;
    if (files.countConstraintOverload()) {
        bringToFront(parent ? parent->window() : this);
        AlertSpec alert = Alerts::filesCountConstraintAlert(
            "OptimizationWindow", files.filesCount(), InputFilesListFilesCountConstraint::filesCountLimit(), true);
        // Answer 0 goes on with the list as it is; any other answer gives up the start.
        if (AlertPresenter::current().runModal(alert, parent ? parent : this) != 0)
            return false;
    }
    if (!sheet) {
        // The main window asks about replacing the originals itself before it opens the sheet.
        SettingsModel asked = settings.copy();
        if (!ReplaceOriginalFilesWarningHelper::canOptimizeWithSettings(&asked, m_manager))
            return false;
    }
    m_job = m_factory(files, settings.copy());
    if (!m_job)
        return false;
    m_startedAsSheet = sheet;
    if (sheet && parent) {
        // setParent() hides the widget and replaces its window flags, so the old flags are passed
        // along and open() follows only afterwards. The modality is also set while the window is
        // hidden, as Qt ignores a change on a visible one.
        setParent(parent->window(), windowFlags() | Qt::Sheet | Qt::Dialog);
        setWindowModality(Qt::WindowModal);
        centerWindowOn(this, parent);
        open();
    } else {
        setWindowModality(Qt::NonModal);
        show();
        raise();
    }
    if (m_statusItem)
        m_statusItem->show();
    // The callbacks hold a guarded pointer, since an event may still arrive after the window is
    // gone; a collision question is then answered with cancel.
    QPointer<OptimizationWindow> self = this;
    OptimizationJob::Events events;
    events.progressChanged = [self] {
        if (self)
            self->updateUI();
    };
    events.finished = [self] {
        if (self)
            self->jobEnded();
    };
    events.collisions = [self](uint64_t sameName, uint64_t count) -> int {
        if (!self)
            return CollisionCancel;
        AlertSpec a;
        a.style = AlertSpec::Warning;
        a.iconName = "warning_icon";
        a.message = CollisionPresenter::titleText(sameName);
        a.informative = CollisionPresenter::infoText(count);
        a.buttons << localized("Keep both", "DestinationCollisionsAlert")
                  << localized("Skip", "DestinationCollisionsAlert")
                  << localized("Replace", "DestinationCollisionsAlert")
                  << localized("Cancel", "DestinationCollisionsAlert");
        const int answer = AlertPresenter::current().runModal(a, self);
        // Buttons count from 0 in the order added above, and the solution is that index plus one:
        // Keep both gives 1, Replace gives 3. A negative answer counts as cancel.
        return answer < 0 ? CollisionCancel : answer + 1;
    };
    // Started last, when the window, the icon and the callbacks are all in place for the first
    // event.
    m_job->start(std::move(events));
    updateUI();
    return true;
}

QString OptimizationWindow::progressText() const
{
    return m_progressLabel->text();
}
QString OptimizationWindow::fileNameText() const
{
    return m_fileNameLabel->text();
}
double OptimizationWindow::barValue() const
{
    return m_bar->value() / 1000.0;
}

// Safe to call at any stage: without a started job the texts are empty and the bar is at 0, after
// the end the texts are empty and the bar is full.
void OptimizationWindow::updateUI()
{
    double progress = 0.0;
    if (!m_job || !m_job->started()) {
        m_progressLabel->clear();
        m_fileNameLabel->clear();
    } else if (m_job->finished()) {
        m_progressLabel->clear();
        m_fileNameLabel->clear();
        progress = 1.0;
    } else {
        // The file index counts from 0, so index 0 of 3 files reads as file 1 of 3.
        m_progressLabel->setText(m_progressFormat.arg(m_job->currentFileIndex() + 1).arg(m_job->countOfFiles()));
        m_fileNameLabel->setText(m_job->currentFileName());
        progress = std::clamp(m_job->currentProgress(), 0.0, 1.0);
    }
    // The bar cuts off and the text rounds: a progress of 0.456 sets the bar to 456 and the text
    // to 46%.
    m_bar->setValue(int(progress * 1000));
    m_statusText = QString::asprintf("%.0f%%", 100.0 * progress);
    if (m_statusItem)
        m_statusItem->setToolTip(m_statusText);
}

// Only asks the job to stop. The window stays until the job's finish event reaches jobEnded().
void OptimizationWindow::cancelJob()
{
    if (m_job)
        m_job->cancel();
}

void OptimizationWindow::jobEnded()
{
    updateUI();
    if (m_statusItem)
        m_statusItem->hide();
    if (m_startedAsSheet) {
        // Ending the sheet orders it out and tells the delegate.
        hide();
        setResult(-1000);
        emit didFinish(this);
        return;
    }
    // The signature is matched as text, so it has to name the type with its namespace, just as the
    // signal's declaration does.
    if (receivers(SIGNAL(didFinish(sda::OptimizationWindow*))) > 0)
        emit didFinish(this);
    else
        close();
}

void OptimizationWindow::closeEvent(QCloseEvent* event)
{
    if (m_job && !m_job->finished())
        m_job->cancelImmediate();
    QDialog::closeEvent(event);
}

void OptimizationWindow::reject()
{
    // Escape cancels the job; the sheet goes once the job has ended.
    cancelJob();
}

} // namespace sda
