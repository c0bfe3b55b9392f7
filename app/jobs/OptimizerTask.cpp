/*
 * Carries one input file from access checks to a single result record. The start step picks a
 * temporary output path, registers with the service for settings and progress, runs the access
 * checks and sends the request. The service's completion then leads either straight to the stop
 * step or, after a successful run, through a placement thread that ends in the same step. Service
 * calls, placement and cancellation can come on different threads, so the flags and sizes are
 * atomic, while the record and the delegate sit behind a mutex.
 */
#include "jobs/OptimizerTask.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "foundation/Traces.h"
#include "foundation/Bookmark.h"
#include "foundation/FileSystemUtils.h"
#include "jobs/AccessChecks.h"
#include "jobs/EngineSettingsSourceAdapter.h"
#include "jobs/FileBookmarkManager.h"
#include "jobs/OutputFileStatus.h"
#include "jobs/ResultPlacement.h"

namespace sda {

namespace {

// Engine states as the service reports them.
constexpr int kEngineStateDone = 1;
constexpr int kEngineStateFailed = 2;
// The service's own failure, used when no folder bookmark can be made.
constexpr int kEngineErrorServiceFailure = 9;

std::string bytes(const QString& s)
{
    return s.toUtf8().toStdString();
}

QByteArray dataOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// Creates missing parents first by recursion: for /a/b/c with only /a present, the calls go down
// to /a, return there, then make /a/b and /a/b/c. An empty path, the root or an existing entry
// ends the recursion.
void makeFolders(const std::string& folder)
{
    struct stat st;
    if (folder.empty() || folder == "/" || ::stat(folder.c_str(), &st) == 0)
        return;
    makeFolders(sldcfoundation::parentFolder(folder));
    // EEXIST is no failure, because another thread or process may create the folder between the
    // stat and this call. Other errors are only printed, and the caller goes on.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), std::strerror(errno));
}

// A fresh name of eight unique characters with the extension, in the folder; the name is
// reserved for a moment and freed again so that the engine writes the file itself.
QString nextTemporaryFilePathWithExtension(const QString& folder, const QString& extension)
{
    std::string pattern = bytes(folder) + "/XXXXXXXX";
    // The suffix length tells mkstemps how many characters after the placeholder to leave alone:
    // "pdf" gives ".pdf" and a length of 4, no extension gives 0.
    const std::string suffix = extension.isEmpty() ? std::string() : "." + bytes(extension);
    pattern += suffix;
    int fd = ::mkstemps(pattern.data(), int(suffix.size()));
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s\n", pattern.c_str(), std::strerror(errno));
        return QString::fromStdString(pattern);
    }
    ::close(fd);
    ::unlink(pattern.c_str());
    return QString::fromStdString(pattern);
}

QString processTemporaryFolder()
{
    std::optional<std::string> path = sldcfoundation::temporaryFilePath();
    if (!path)
        return QString::fromLocal8Bit(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    return QString::fromStdString(sldcfoundation::parentFolder(*path));
}

// The settings source of one file: the task's settings for the service's file types.
class TaskSettingsSource : public EngineSettingsSource {
public:
    TaskSettingsSource(const SettingsModel& settings, const QString& path) : m_adapter(&settings, path) { }
    void settingsWithFileType(int32_t fileType, std::function<void(std::optional<SDEngineSettings>)> reply) override
    {
        // Makes sure that a request for settings gets a reply: when the adapter returns without
        // calling back, the answer is nothing. The callback refers to locals of this method, so
        // the adapter has to call it before it returns.
        bool answered = false;
        m_adapter.settingsWithFileType(fileType, [&](std::optional<SDEngineSettings> s) {
            answered = true;
            reply(std::move(s));
        });
        if (!answered)
            reply(std::nullopt);
    }

private:
    EngineSettingsSourceAdapter m_adapter;
};

} // namespace

std::shared_ptr<OptimizerTask> OptimizerTask::make(const std::optional<InputFile>& inputFile,
                                                   const std::optional<SettingsModel>& settings,
                                                   std::shared_ptr<EngineServiceProxy> service)
{
    if (!inputFile || !settings || !service)
        return nullptr;
    return std::shared_ptr<OptimizerTask>(new OptimizerTask(*inputFile, *settings, std::move(service)));
}

OptimizerTask::OptimizerTask(const InputFile& inputFile, const SettingsModel& settings,
                             std::shared_ptr<EngineServiceProxy> service)
    : m_inputFile(inputFile), m_settings(settings.copy()), m_service(std::move(service))
{
}

OptimizerTask::~OptimizerTask() = default;

void OptimizerTask::start()
{
    if (m_started || m_finished)
        return;
    // Set before any work, so a second call does nothing, even after the task has ended.
    m_started = true;
    m_startTime = std::chrono::system_clock::now();
    internalStart();
}

void OptimizerTask::cancel()
{
    // The flag goes up before the service is told, so a completion that arrives in response
    // already finds the task cancelled and is recorded as such.
    m_canceled = true;
    m_service->tickWithCancel(true);
}

double OptimizerTask::progress() const
{
    if (m_fillBar)
        return 1.0;
    // Read once into a local, so the zero test and the division use the same value. With 30 of 120
    // processed the result is 0.25; if another 120 is then announced it drops to 0.125, so
    // progress can go backwards.
    const uint64_t job = m_jobSize;
    if (job == 0)
        return 0.0;
    return double(m_processedSize.load()) / double(job);
}

std::optional<OutputFile> OptimizerTask::outputFile() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_outputFile;
}

std::shared_ptr<OptimizerTaskDelegate> OptimizerTask::delegate() const
{
    // The caller gets its own shared pointer, which keeps the delegate alive during a call made
    // after the lock is released.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_delegate;
}

void OptimizerTask::setDelegate(std::shared_ptr<OptimizerTaskDelegate> delegate)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_delegate = std::move(delegate);
}

int64_t OptimizerTask::outputFileStatusFromEngineError(int error)
{
    // The order is the mapping: engine error 1 takes the first entry and 26 the last. Error 5
    // gives StatusNotReduced, while 0 or 27 falls outside and gives StatusUnexpected. Moving or
    // inserting an entry shifts the meaning of the errors after it.
    static const int64_t kStatuses[] = {
        StatusPDFSaveFailed,
        StatusPDFPortfolio,
        StatusDigitallySigned,
        StatusUnableToTag,
        StatusNotReduced,
        StatusPasswordProtected,
        StatusCancelled,
        StatusTypeNotSupported,
        StatusError,
        StatusVersionTooNew,
        StatusAlreadyOptimized,
        StatusVersionTooOld,
        StatusFeatureUnsupported,
        StatusPDFOpenFailed,
        StatusUnsupportedApplication,
        StatusTIFFAlreadyCompressed,
        StatusTIFFUnsupportedTags,
        StatusInsufficientDiskSpace,
        StatusOptimizedFileInUse,
        StatusBackupFileInUse,
        StatusOtherError,
        StatusBackupSaveError,
        StatusPDFLibraryError,
        StatusOptimizedSaveError,
        StatusReadAccessDenied,
        StatusWriteAccessDenied,
    };
    constexpr int count = int(sizeof kStatuses / sizeof kStatuses[0]);
    if (error < 1 || error > count)
        return StatusUnexpected;
    return kStatuses[error - 1];
}

void OptimizerTask::internalStart()
{
    // The exchange lets one caller through even when two arrive together. The flag stays up while
    // the engine works, and the progress callbacks ignore calls while it is down.
    if (m_internalStarted.exchange(true))
        return;
    const QString inputPath = m_inputFile.path();
    const QString folder = m_temporaryFolder.isEmpty() ? processTemporaryFolder() : m_temporaryFolder;
    makeFolders(bytes(folder));
    // Chosen before the access checks and with the input's extension, so the stop step has a path
    // to clean up whatever the outcome.
    m_pathForResult = nextTemporaryFilePathWithExtension(folder, QFileInfo(inputPath).suffix());

    // The member keeps the source alive for as long as the task lives. Source and progress
    // delegate are both registered before the request goes out, so they are in place when the
    // service first calls back.
    m_settingsSource = std::make_shared<TaskSettingsSource>(m_settings, inputPath);
    m_service->setSettingsSource(m_settingsSource);
    m_service->setProgressDelegate(shared_from_this());

    // Any status other than 0 ends the task here with that status, and no request is sent.
    const int64_t status = AccessChecks::canOptimizeFile(m_inputFile, m_settings, m_accessPresenter);
    if (status != 0) {
        internalStopWithStatus(status, QString(), 0, QString(), false);
        return;
    }
    sendRequest();
}

void OptimizerTask::sendRequest()
{
    const std::string input = bytes(m_inputFile.path());
    auto& bookmarks = FileBookmarkManager::defaultManager();
    if (!bookmarks.defaultBookmarked(input))
        bookmarks.addDocumentBookmarkWithURL(input);
    const bool accessing = sldcfoundation::SecurityScope::startAccessing(input);
    // Each way out after this point has to call this, so that a started access is matched by one
    // stop; it does nothing when access was not started.
    auto stopAccess = [&] {
        if (accessing)
            sldcfoundation::SecurityScope::stopAccessing(input);
    };

    // A missing input bookmark does not stop the request, which still carries the plain path. The
    // folder bookmark below is required.
    std::optional<QByteArray> inputBookmark;
    if (auto b = sldcfoundation::Bookmark::create(input, false))
        inputBookmark = dataOf(b->encode());
    const std::string folder = sldcfoundation::parentFolder(bytes(m_pathForResult));
    std::optional<sldcfoundation::Bookmark> folderBookmark = sldcfoundation::Bookmark::create(folder, true);
    if (!folderBookmark)
        folderBookmark = sldcfoundation::Bookmark::create(folder, false);
    if (!folderBookmark) {
        std::fprintf(stderr, "%s: no bookmark of the output folder\n", folder.c_str());
        m_internalStarted = false;
        stopAccess();
        // Goes through the normal completion path: error 9 becomes StatusError, or StatusCancelled
        // if the task was cancelled meanwhile.
        completedOptimization(kEngineStateFailed, kEngineErrorServiceFailure, std::nullopt);
        return;
    }

    // Three answers are possible: true means the outcome comes later through
    // completedOptimization, false is a refusal, and nothing means that no answer came.
    std::optional<bool> accepted = m_service->optimize(inputBookmark, m_inputFile.path().toUtf8(),
                                                       m_pathForResult.toUtf8(), dataOf(folderBookmark->encode()));
    stopAccess();
    if (accepted && !*accepted) {
        // Refused (the service is busy): the job records the file as unexpected.
        m_finished = true;
        // Only the end is announced and no record is made, so outputFile() stays empty. The
        // finished flag is already up, so a stray completion is ignored.
        auto self = shared_from_this();
        onQueue([self] {
            self->m_internalStarted = false;
            self->informEnd();
        });
        return;
    }
    if (!accepted && m_service->isValid()) {
        // Sent but never answered by a service that is still there.
        std::fprintf(stderr, "Service did not answer the optimisation request\n");
        // After this stop the finished flag is up, and a completion that still comes in late is
        // dropped.
        internalStopWithStatus(StatusUnexpected, QString(), 0, QString(), false);
    }
    // A service that has gone is noticed by the job's liveness check, which moves on.
}

void OptimizerTask::fillBar()
{
    if (!m_internalStarted)
        return;
    m_fillBar = true;
    informProgress();
}

void OptimizerTask::setJobSize(uint64_t size, bool)
{
    if (!m_internalStarted)
        return;
    // Sizes are added up rather than replaced, so the total may be announced in several parts.
    m_jobSize += size;
}

void OptimizerTask::updateProgressSize(uint64_t size, bool)
{
    sldcfoundation::traceLine("Progress recieved: %llu", static_cast<unsigned long long>(size));
    if (!m_internalStarted)
        return;
    // The compound assignment on the atomic returns the new total of exactly this step, so the
    // traced value is right even when updates overlap.
    const uint64_t sum = m_processedSize += size;
    sldcfoundation::traceLine("All Progress: %llu", static_cast<unsigned long long>(sum));
    informProgress();
}

void OptimizerTask::completedOptimization(int state, int error, const std::optional<SLDCOptimizationInfo>& info)
{
    // One completion per task; anything later belongs to nobody.
    if (m_finished || m_completed.exchange(true))
        return;
    const bool flattened = info && info->isFlattened();
    m_endTime = std::chrono::system_clock::now();
    sldcfoundation::traceLine("Processing task time: %f",
                              std::chrono::duration<double>(m_endTime - m_startTime).count());
    // Cancellation is tested first and wins over a finished engine run: the output is then not
    // placed, and the stop step deletes it.
    if (m_canceled) {
        internalStopWithStatus(StatusCancelled, QString(), 0, QString(), flattened);
    } else if (state == kEngineStateFailed) {
        internalStopWithStatus(outputFileStatusFromEngineError(error), QString(),
                               info && info->errorCode() ? *info->errorCode() : 0,
                               info && info->errorDescription() ? *info->errorDescription() : QString(), flattened);
    } else if (state == kEngineStateDone) {
        placeResultToTheRightPlace(flattened);
    } else {
        internalStopWithStatus(StatusUnexpected, QString(), 0, QString(), flattened);
    }
}

void OptimizerTask::placeResultToTheRightPlace(bool flattened)
{
    // The detached thread holds this reference, so the task cannot be destroyed while placement is
    // running.
    auto self = shared_from_this();
    // Placement is file work: off the connection's thread, which keeps serving the service.
    std::thread([self, flattened] {
        PlacementResult r;
        {
            // Placement gets the address of the cancel flag, so a cancel() during the file work is
            // visible to it. The inner scope destroys the placement object before the stop step
            // deletes the temporary output.
            ResultPlacement placement(self->m_inputFile, self->m_settings, &self->m_canceled);
            r = placement.placeResult(self->m_pathForResult);
        }
        // The result path is tested before the cancel flag: a file that has already been placed
        // counts as a success even if the cancel came at the last moment.
        if (!r.resultPath.isEmpty())
            self->internalStopWithStatus(StatusSuccess, r.resultPath, 0, QString(), flattened);
        else if (self->m_canceled)
            self->internalStopWithStatus(StatusCancelled, QString(), 0, QString(), flattened);
        else
            self->internalStopWithStatus(r.status, QString(), r.additionalStatusCode, r.additionalStatusMessage,
                                         flattened);
    }).detach();
}

void OptimizerTask::internalStopWithStatus(int64_t status, const QString& resultPath, int64_t additionalStatusCode,
                                           const QString& additionalStatusMessage, bool flattened)
{
    {
        // The flags and the record change under one lock, so of two competing stops the first one
        // wins and the other leaves without informing the delegate again.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_outputFile)
            return; // set exactly once
        m_internalStarted = false;
        m_finished = true;
        m_fillBar = true;
        // Without a result the record points at the input file itself, so its path is still
        // usable.
        const QString path = resultPath.isEmpty() ? m_inputFile.path() : resultPath;
        m_outputFile = OutputFile::make(path, m_inputFile.path(), m_inputFile.size(), status, additionalStatusCode,
                                        additionalStatusMessage, flattened);
    }
    // Whatever the outcome, the temporary output is of no use now (a replace only copies it).
    if (!m_pathForResult.isEmpty())
        ::unlink(bytes(m_pathForResult).c_str());
    // Posted with the lock released: without a queue the blocks run right here, and a delegate
    // that reads outputFile() would otherwise block on the same mutex. Progress goes first, and it
    // reads 1.0 because the bar is already filled.
    auto self = shared_from_this();
    onQueue([self] { self->informProgress(); });
    onQueue([self] { self->informEnd(); });
}

void OptimizerTask::onQueue(std::function<void()> block)
{
    if (m_queue)
        m_queue->post(std::move(block));
    else
        block();
}

void OptimizerTask::informProgress()
{
    // A cancelled task reports no more progress, but its end is still announced.
    if (m_canceled)
        return;
    if (auto d = delegate())
        d->optimizerTaskProgressDidChanged(*this);
}

void OptimizerTask::informEnd()
{
    if (auto d = delegate())
        d->optimizerTaskDidFinished(*this);
}

} // namespace sda
