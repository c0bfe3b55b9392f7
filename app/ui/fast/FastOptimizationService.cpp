/*
 * Turns each file manager command into a job object, lets jobs wait in one queue and runs a single
 * job at a time behind its own progress window. enqueTask filters the paths and builds the job,
 * startStep takes the front job and starts it, and the window's didFinish signal leads through the
 * job's delegate back to the service, which then starts the next. Job kinds differ in
 * settingsToUse, asked just before the start, and in what they do with the results. The service
 * must be started once before a queued job runs. Finished jobs are deleted through the event loop
 * because their own callbacks are still running.
 */
#include "fast/FastOptimizationService.h"

#include <QApplication>
#include <QDir>
#include <QMetaObject>
#include <QTimer>
#include <cstdio>

#include "alerts/Alerts.h"
#include "alerts/PanelPresenter.h"
#include "foundation/FileSystemUtils.h"
#include "jobs/MailSenders.h"
#include "jobs/ResultsArchive.h"
#include "main/OptimizationWindow.h"
#include "settings/SettingsManager.h"

namespace sda {

namespace {

// Folders of mailing jobs whose mail was handed over: the mail client may still read the
// attachments, so they are removed before the next job starts rather than with their job.
QStringList& handedOverTemporaryFolders()
{
    // Shared by the mailing jobs, which add to it, and by startStep, which empties it. There is no
    // lock: the adding is done in a step queued to the main thread.
    static QStringList folders;
    return folders;
}

// The empty path has to be turned away first, since QDir takes it as the current directory and
// would delete that with all its contents. A folder that does not exist counts as removed. Failure
// is only logged.
void removeFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    if (QDir(path).removeRecursively())
        std::fprintf(stderr, "Temporary file %s has been removed\n", qPrintable(path));
    else
        std::fprintf(stderr, "Error: can't remove temporary file %s <%s>\n", qPrintable(path), "not removed");
}

} // namespace

// --- the base job ---

FastOptimizationServiceTask::FastOptimizationServiceTask(const InputFilesList& files, const SettingsModel& settings)
    : m_settings(settings.copy()), m_inputFiles(files.copy())
{
}

// Only a job destroyed while its window is still attached gets here with m_window set; after
// didFinish the pointer is null and the window is closed elsewhere.
FastOptimizationServiceTask::~FastOptimizationServiceTask()
{
    if (m_window)
        m_window->deleteLater();
}

// Runs the step in a later turn of the main event loop, even when the caller is already on the
// main thread. A completion passed here therefore never runs inside the function that queued it.
void FastOptimizationServiceTask::onMainQueue(std::function<void()> step)
{
    QMetaObject::invokeMethod(qApp, std::move(step), Qt::QueuedConnection);
}

bool FastOptimizationServiceTask::hasOptimizedFiles() const
{
    return m_outputFiles && m_outputFiles->isContainSuccessfullyOptimizedFiles();
}

bool FastOptimizationServiceTask::hasFailedFiles() const
{
    return m_outputFiles && m_outputFiles->isContainFailedOptimizedFiles();
}

SettingsModel FastOptimizationServiceTask::settingsToUse()
{
    return m_settings.copy();
}

// Creates the window, hands it the files and settings, and takes over its answer on whether the
// job began. After a failed start the window is dropped and started() stays false, which tells the
// service to go on to the next job.
void FastOptimizationServiceTask::start()
{
    if (m_started || m_finished || m_window)
        return;
    m_window = new OptimizationWindow(jobFactory ? jobFactory : OptimizationJobFactory(&makeServiceOptimizationJob));
    // Connected before the window starts, so that an early finish already has a listener.
    connect(m_window, &OptimizationWindow::didFinish, this, &FastOptimizationServiceTask::optimizationWindowDidFinish);
    // Virtual: the mailing and zip kinds choose their temporary folder in this call, and the
    // folder is then created from temporaryPath below. A failure to create it is logged but does
    // not stop the start.
    const SettingsModel settings = settingsToUse();
    if (!settings.temporaryPath.isEmpty() && !QDir().mkpath(settings.temporaryPath))
        std::fprintf(stderr, "Error: can't create temporary folder %s\n", qPrintable(settings.temporaryPath));
    m_window->startAsStandAloneWindow(m_inputFiles, settings);
    m_started = m_window->started();
    if (!m_started) {
        m_window->deleteLater();
        m_window = nullptr;
    }
}

// Closes the job's side of the run. Without results the delegate is told at once; with results the
// kind of job handles them first and the delegate is told from the completion. In both cases the
// delegate comes before the closing, so the next job's window can open before this one goes.
void FastOptimizationServiceTask::optimizationWindowDidFinish(OptimizationWindow* sender)
{
    // A second signal from the same window also ends here, because m_window is null by then.
    if (sender != m_window)
        return;
    // The local pointer takes over the window, so the destructor no longer deletes it. It is a
    // QPointer because the closing may happen in a later turn, when the window could already be
    // gone.
    QPointer<OptimizationWindow> window = m_window;
    m_window = nullptr;
    m_finished = window->finished();
    auto closeWindow = [window] {
        if (!window)
            return;
        window->close();
        window->deleteLater();
    };
    if (!m_finished || !window->outputFiles()) {
        if (delegate)
            delegate(this);
        closeWindow();
        return;
    }
    // The completion can outlive the job. The window is closed even when the job no longer exists
    // and nobody is left to tell.
    QPointer<FastOptimizationServiceTask> self = this;
    optimizationFinishedWithOutputFiles(*window->outputFiles(), [self, closeWindow] {
        if (self && self->delegate)
            self->delegate(self);
        closeWindow();
    });
}

void FastOptimizationServiceTask::optimizationFinishedWithOutputFiles(const OutputFilesList& results,
                                                                      std::function<void()> completion)
{
    // Stored before the completion is queued: the service reads it through hasFailedFiles and
    // outputFiles when the delegate is called.
    m_outputFiles = results;
    onMainQueue(std::move(completion));
}

// --- mailing ---

FastOptimizationServiceTaskWithMailing::~FastOptimizationServiceTaskWithMailing()
{
    // Runs for zip jobs too. Once a mail was handed over, the folder belongs to the list of handed
    // over folders and must survive the job.
    if (!m_succeed)
        cleanUpTemporaryPath();
}

// Picks the folder on first use and returns the same one afterwards. If none could be had the
// member stays empty, and the next call tries again.
const QString& FastOptimizationServiceTaskWithMailing::internalTemporaryPath()
{
    if (m_internalTemporaryPath.isEmpty())
        if (std::optional<std::string> path = sldcfoundation::temporaryFilePath())
            m_internalTemporaryPath = QString::fromStdString(*path);
    return m_internalTemporaryPath;
}

// Clearing the member makes a second call do nothing, as when the job ended without copies and its
// destructor calls this again.
void FastOptimizationServiceTaskWithMailing::cleanUpTemporaryPath()
{
    if (m_internalTemporaryPath.isEmpty())
        return;
    removeFolder(m_internalTemporaryPath);
    m_internalTemporaryPath.clear();
}

SettingsModel FastOptimizationServiceTaskWithMailing::settingsToUse()
{
    SettingsModel settings = m_settings.copy();
    const QString folder = internalTemporaryPath();
    settings.saveFilesMode = 3;
    // Taken out before it is put in front, so the folder is listed once and comes first: with
    // folder T, the list A, T, B becomes T, A, B.
    settings.customTargetPaths.removeAll(folder);
    settings.customTargetPaths.prepend(folder);
    settings.temporaryPath = folder;
    settings.namingAddTextOptimized = QString();
    return settings;
}

// Keeps the order of the results and leaves out those without a path, so the list can be shorter
// than the results, or empty.
QStringList FastOptimizationServiceTaskWithMailing::resultPaths(const OutputFilesList& results)
{
    QStringList paths;
    for (size_t i = 0; i < results.filesCount(); ++i) {
        const std::optional<OutputFile> file = results.outputFileAtIndex(i);
        if (file && !file->path().isEmpty())
            paths << file->path();
    }
    return paths;
}

// With no copies there is nothing to attach: the folder goes at once and the job ends without a
// mail. Otherwise the job stays the running one until the mail sender answers, which holds back
// the jobs behind it.
void FastOptimizationServiceTaskWithMailing::optimizationFinishedWithOutputFiles(const OutputFilesList& results,
                                                                                 std::function<void()> completion)
{
    const QStringList paths = resultPaths(results);
    if (paths.isEmpty()) {
        cleanUpTemporaryPath();
        onMainQueue(std::move(completion));
        return;
    }
    Mail mail;
    mail.atachmentsURLs = paths;
    QPointer<FastOptimizationServiceTaskWithMailing> self = this;
    MailSendersProvider::sharedProvider().defaultSender().sendMail(mail, [self, completion](bool) {
        // The answer is moved to the main thread before it touches the job or the shared list. The
        // completion is called even if the job is gone.
        onMainQueue([self, completion] {
            if (self) {
                // Handed over, whatever the answer: the folder stays for the mail client.
                self->m_succeed = true;
                handedOverTemporaryFolders().append(self->m_internalTemporaryPath);
            }
            completion();
        });
    });
}

// --- zip ---

void FastOptimizationServiceTaskWithZip::optimizationFinishedWithOutputFiles(const OutputFilesList& results,
                                                                             std::function<void()> completion)
{
    const QStringList paths = resultPaths(results);
    const std::optional<QString> destination = PanelPresenter::current().chooseSavePath(
        QStringLiteral("Save File"), QStringLiteral("zip"), QString(), QApplication::activeWindow());
    if (destination && !destination->isEmpty()) {
        // The archive is written before the completion is queued, so the copies are still there
        // while they are read. If the user cancels the dialog, no archive is made and the job ends
        // as usual.
        const ResultsArchive::Outcome outcome = ResultsArchive::createArchive(paths, *destination);
        if (!outcome.written)
            std::fprintf(stderr, "Error: can't write the archive %s\n", qPrintable(*destination));
    }
    // The copies are removed with the job (m_succeed stays false).
    onMainQueue(std::move(completion));
}

// --- the three kinds with Finder settings ---

SettingsModel FastOptimizationServiceTaskCreateOptimizedCopies::settingsToUse()
{
    // The save mode is overridden only when these settings are marked as used with Finder;
    // otherwise the mode they came with stands.
    SettingsModel settings = m_settings.copy();
    if (settings.isSettingsWithFinderUsed)
        settings.saveFilesMode = 2;
    return settings;
}

SettingsModel FastOptimizationServiceTaskBackupAndReplaceOriginals::settingsToUse()
{
    SettingsModel settings = m_settings.copy();
    if (settings.isSettingsWithFinderUsed)
        settings.saveFilesMode = 0;
    return settings;
}

SettingsModel FastOptimizationServiceTaskReplaceOriginals::settingsToUse()
{
    // Here the mode is set without a condition, so whatever the given settings hold, the command
    // decides it.
    SettingsModel settings = m_settings.copy();
    settings.saveFilesMode = 4;
    return settings;
}

// --- the service ---

FastOptimizationService& FastOptimizationService::sharedService()
{
    static FastOptimizationService service;
    return service;
}

FastOptimizationService::FastOptimizationService()
{
    auto types = std::make_shared<InputFilesListFilesTypesConstraint>();
    // The file manager offers files by their names; the user learns why one was not taken.
    types->filesOfAnotherTypeRefused = [](const QStringList& paths) {
        Alerts::showFilesOfAnotherTypeAlert(paths, nullptr);
    };
    // Built once and given to every job's list before its files are added.
    m_constraints = {std::make_shared<InputFilesListFileUniqueConstraint>(), types,
                     std::make_shared<InputFilesListFilesCountConstraint>()};
}

FastOptimizationService::~FastOptimizationService() = default;

// Later calls do nothing. The first one starts the front of whatever was queued before it.
void FastOptimizationService::start()
{
    if (m_started)
        return;
    m_started = true;
    startStep();
}

// Passing no settings makes enqueTask use the current ones, as for plain and mailing jobs.
bool FastOptimizationService::addURLsForFastOptimizationAndZip(const QStringList& paths)
{
    return enqueTask(Kind::Zip, paths, std::nullopt);
}

bool FastOptimizationService::addURLsForFastOptimization(const QStringList& paths, bool mailAfterFinish)
{
    return enqueTask(mailAfterFinish ? Kind::Mailing : Kind::Plain, paths, std::nullopt);
}

bool FastOptimizationService::createOptimizedCopiesForURLs(const QStringList& paths, const SettingsModel& settings)
{
    return enqueTask(Kind::CreateOptimizedCopies, paths, settings);
}

bool FastOptimizationService::backupAndReplaceOriginalsForURLs(const QStringList& paths, const SettingsModel& settings)
{
    return enqueTask(Kind::BackupAndReplaceOriginals, paths, settings);
}

bool FastOptimizationService::replaceOriginalsForURLs(const QStringList& paths, const SettingsModel& settings)
{
    return enqueTask(Kind::ReplaceOriginals, paths, settings);
}

// True means the job was queued, not that it will succeed: one whose window does not start is
// dropped later without a report to this caller.
bool FastOptimizationService::enqueTask(Kind kind, const QStringList& paths, const std::optional<SettingsModel>& given)
{
    std::optional<SettingsModel> settings = given;
    if (!settings) {
        SettingsModel* current = SettingsManager::defaultManager().currentSettings();
        // Copied at queue time, so a change of the current settings while the job waits does not
        // reach it.
        if (current)
            settings = current->copy();
    }
    if (paths.isEmpty() || !settings)
        return false;
    InputFilesList list;
    // Must come before addFiles, which applies them. Of three paths with one refused, the job gets
    // two; with all refused, nothing is queued.
    list.setConstraintsForAdding(m_constraints);
    list.addFiles(paths);
    if (list.filesCount() == 0)
        return false;
    std::unique_ptr<FastOptimizationServiceTask> task;
    switch (kind) {
    case Kind::Plain:
        task = std::make_unique<FastOptimizationServiceTask>(list, *settings);
        break;
    case Kind::Mailing:
        task = std::make_unique<FastOptimizationServiceTaskWithMailing>(list, *settings);
        break;
    case Kind::Zip:
        task = std::make_unique<FastOptimizationServiceTaskWithZip>(list, *settings);
        break;
    case Kind::CreateOptimizedCopies:
        task = std::make_unique<FastOptimizationServiceTaskCreateOptimizedCopies>(list, *settings);
        break;
    case Kind::BackupAndReplaceOriginals:
        task = std::make_unique<FastOptimizationServiceTaskBackupAndReplaceOriginals>(list, *settings);
        break;
    case Kind::ReplaceOriginals:
        task = std::make_unique<FastOptimizationServiceTaskReplaceOriginals>(list, *settings);
        break;
    }
    m_queueOfTasksToStart.push_back(std::move(task));
    startStep();
    return true;
}

// Does nothing before the service is started or while a job runs, so it can be called after every
// change of the queue. The loop passes over jobs that do not start: with A and B waiting and A
// failing, B is tried in the same call.
void FastOptimizationService::startStep()
{
    if (!m_started || !m_startedTasks.empty())
        return;
    while (!m_queueOfTasksToStart.empty()) {
        // The folders of earlier mails are no longer needed once the next job starts.
        for (const QString& folder : handedOverTemporaryFolders())
            removeFolder(folder);
        handedOverTemporaryFolders().clear();
        std::unique_ptr<FastOptimizationServiceTask> task = std::move(m_queueOfTasksToStart.front());
        m_queueOfTasksToStart.erase(m_queueOfTasksToStart.begin());
        // The delegate and the factory must be set before start, which reads the factory and may
        // lead to the delegate.
        task->delegate = [this](FastOptimizationServiceTask* t) { fastOptimizationServiceTaskDidFinished(t); };
        task->jobFactory = jobFactory;
        task->start();
        if (task->started()) {
            m_startedTasks.push_back(std::move(task));
            return;
        }
        // Dropped later: it may still be inside its own start.
        task->delegate = nullptr;
        task.release()->deleteLater();
    }
}

void FastOptimizationService::fastOptimizationServiceTaskDidFinished(FastOptimizationServiceTask* task)
{
    // Reports from any job but the running one are ignored. m_startedTasks holds one job at most.
    if (m_startedTasks.empty() || m_startedTasks.front().get() != task)
        return;
    std::unique_ptr<FastOptimizationServiceTask> done = std::move(m_startedTasks.front());
    // Emptied before startStep, whose guard would otherwise see a running job and leave the queue
    // standing.
    m_startedTasks.clear();
    done->delegate = nullptr;
    // The running slot is already free here, so if this block queues a job, the front of the queue
    // starts at once and the startStep below finds it running.
    if (done->hasFailedFiles() && onOptimizationFailedBlock && done->outputFiles())
        onOptimizationFailedBlock(*done->outputFiles());
    // The task is still on the stack of its own callback.
    done.release()->deleteLater();
    startStep();
}

} // namespace sda
