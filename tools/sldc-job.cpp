// Runs one optimisation job through the engine service without a window: the files, a
// profile and a save mode; one line per file and the totals on standard output.
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "foundation/TemporaryFolder.h"
#include "jobs/DestinationCollisions.h"
#include "jobs/InputFilesList.h"
#include "jobs/Optimizer.h"
#include "jobs/OutputFileStatus.h"
#include "settings/ProfilesService.h"
#include "settings/SettingsManager.h"
#include "settings/SettingsModel.h"

namespace {

// Exit codes of the tool.
enum JobExitCode : int {
    // Codes 0 to 2 tell how a job ended, those from 64 on that none was started. helpText()
    // repeats the numbers as plain text, so both have to be changed together.
    JobExitAllOptimized = 0,
    JobExitSomeFailed = 1,
    JobExitCancelled = 2,
    JobExitUsage = 64,
    JobExitUnknownProfile = 65,
    JobExitMissingFile = 66,
    JobExitMissingFolder = 69,
    JobExitReplaceNotConfirmed = 75,
};

// Shared by helpText() and usageError(), so the short form of the command line is kept in one
// place.
const char kUsageLine[] = "usage: sldc-job [--profile NAME] [--mode MODE] [--folder DIR] [--collisions ANSWER]\n"
                          "                [--replace-originals] [--keep-dates|--new-dates] FILE...\n"
                          "       sldc-job --help\n";

std::string helpText()
{
    std::string text = kUsageLine;
    text += "\n"
            "Optimises the files one after another through the engine service and places each\n"
            "result as the save mode says. An original is never lost: it is replaced only by a\n"
            "complete optimised file, and its backup is complete before that.\n"
            "\n"
            "Options (each overrides the stored settings for this run only):\n"
            "  --profile NAME       the optimisation profile by name, such as the built-ins\n"
            "                       \"Balanced Compression\" (taken when none is stored),\n"
            "                       \"Strong Compression \u2014 Smallest Files\" and\n"
            "                       \"Basic Compression \u2014 Better Quality\"\n"
            "  --mode MODE          0 or backup: back up the original beside it, then replace it\n"
            "                       1 or backup-folder: back up into DIR, then replace the original\n"
            "                       2 or copy: write an optimised copy beside the original\n"
            "                       3 or copy-folder: write the optimised copy into DIR\n"
            "                       4 or replace: replace the original without a backup\n"
            "  --folder DIR         the custom folder of modes 1 and 3 (must exist)\n"
            "  --collisions ANSWER  when destinations exist already: keep (keep both, the new\n"
            "                       file numbered; the default), skip, replace, or cancel\n"
            "  --replace-originals  confirm mode 4 (asked unless the warning is suppressed)\n"
            "  --keep-dates         give results the original's dates (the stored choice otherwise)\n"
            "  --new-dates          leave results with the time they were written\n"
            "  --help               print this text and exit with 0\n"
            "\n"
            "Standard output, one line per file in input order, written as the file ends,\n"
            "fields separated by tabs:\n"
            "  STATUS  INPUT-SIZE  RESULT-SIZE  INPUT  DESTINATION  TEXT\n"
            "STATUS is the result code: 256 optimised; 512 to 546 warnings (518 cancelled or\n"
            "skipped, 546 unexpected, such as a service that ended); 1024 to 1028 errors.\n"
            "DESTINATION is \"-\" when nothing was placed. Then one line of totals:\n"
            "  total  FILES  FAILED  INPUT-SIZE  RESULT-SIZE\n"
            "Traces go to standard error.\n"
            "\n"
            "Exit codes:\n"
            "  0   every file was optimised\n"
            "  1   the job ran and at least one file was not optimised\n"
            "  2   the job was cancelled (SIGINT, SIGTERM or --collisions cancel); a second\n"
            "      signal ends the job at once, listing only the files done so far\n"
            "  64  wrong use of the command line\n"
            "  65  no profile of that name\n"
            "  66  a FILE does not exist or its path is not absolute after resolution\n"
            "  69  the custom folder of modes 1 and 3 is missing\n"
            "  75  mode 4 without --replace-originals while its warning is not suppressed\n"
            "Codes 64 to 75 are given before any file is touched.\n"
            "\n"
            "Settings keys read from the stored settings (dictionary SDASettingsDictionary of the\n"
            "user defaults in $XDG_CONFIG_HOME, default ~/.config):\n"
            "  currentProfileName, saveFilesMode, customTargetPath, preserveOriginalFileTimestamp,\n"
            "  keepOriginalFilenamesWhenSavingToNewFolder, isWarnReplacingOriginalFileSuppressed,\n"
            "  namingAddTextBackup, namingAddTextOptimized, namingBackupFileAddTextMode,\n"
            "  namingOptimizedFileAddTextMode\n"
            "Profiles come from the profile files in $XDG_DATA_HOME (default ~/.local/share).\n"
            "The engine service is sldc-engine-service beside this tool or in ../service.\n";
    return text;
}

// Returns the exit code so that main can print the message and leave in one statement.
int usageError(const char* message)
{
    std::fprintf(stderr, "sldc-job: %s\n%s", message, kUsageLine);
    return JobExitUsage;
}

// Accepts the number or the name of a mode. The position in kNames is the value stored in
// saveFilesMode: "copy" matches at index 2, as does "2", so the order of the names must not
// change. The comparison is exact, "02" is refused, and *mode is left alone on failure.
bool parseMode(const std::string& text, uint64_t* mode)
{
    static const char* const kNames[] = {"backup", "backup-folder", "copy", "copy-folder", "replace"};
    for (uint64_t i = 0; i < 5; ++i) {
        if (text == std::to_string(i) || text == kNames[i]) {
            *mode = i;
            return true;
        }
    }
    return false;
}

// Case matters here, and an unknown answer leaves *solution as it was.
bool parseCollisions(const std::string& text, int* solution)
{
    if (text == "keep")
        *solution = sda::CollisionKeepBoth;
    else if (text == "skip")
        *solution = sda::CollisionSkip;
    else if (text == "replace")
        *solution = sda::CollisionReplace;
    else if (text == "cancel")
        *solution = sda::CollisionCancel;
    else
        return false;
    return true;
}

// A tab or line break inside a text would add a field or a line to the tab-separated output;
// "a\tb\nc" becomes "a b c".
QString oneLine(QString text)
{
    text.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    return text;
}

// Looks the status up as a warning first and as an error only if that gives a null string; only
// the error lookup uses the additional code and message. A status known to neither gives an empty
// last field, not a missing one.
QString statusText(const sda::OutputFile& file)
{
    const int64_t status = file.status();
    if (status == sda::StatusSuccess)
        return QStringLiteral("Optimized");
    QString text = sda::outputFileWarningStatusToString(status);
    if (text.isNull())
        text = sda::outputFileErrorStatusToString(status, file.additionalStatusCode(), file.additionalStatusMessage());
    return text.isNull() ? QString() : oneLine(text);
}

// Answers the job's questions from the command line, traces its progress and writes each
// file's line as the file ends: a job that is killed has told what it did up to then.
class CommandLineJobDelegate : public sda::OptimizerDelegate {
public:
    // The solution is chosen before the job starts, because nobody can be asked while it runs.
    explicit CommandLineJobDelegate(int solution) : m_solution(solution) { }
    void optimizerProgressDidChanged(sda::Optimizer& job) override
    {
        // Progress may be reported many times for one file, but only a change of file is traced.
        // The remembered value is the index plus one, so that 0 can mean that no file was traced
        // yet: the first file has index 0, is compared as 1 and is printed as "file 1".
        const uint64_t index = job.currentFileIndex();
        if (m_lastIndex == index + 1)
            return;
        m_lastIndex = index + 1;
        std::fprintf(stderr, "sldc-job: file %llu of %zu: %s\n", static_cast<unsigned long long>(index + 1),
                     job.countOfFiles(), job.currentFileName().toUtf8().constData());
    }
    void optimizerDidFinish(sda::Optimizer&) override { }
    void optimizerDidEndFile(sda::Optimizer&, const sda::OutputFile& file) override
    {
        // The lock keeps this apart from writeRest(), which reads m_written and sets m_closed. A
        // file that ends after the closing is not written here, since the totals line must stay
        // the last one.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_closed)
            return;
        writeLine(file);
        // writeRest() takes this count as the index of the first unwritten result, so files have
        // to end in the order of the results list.
        ++m_written;
    }
    void optimizerDidFoundCollisions(sda::Optimizer&, uint64_t filesWithSameName, uint64_t optimizingFilesCount,
                                     int* solution) override
    {
        // The question goes to standard error, which keeps standard output to file lines and
        // totals. The one answer from the command line holds for all collisions of the job.
        std::fprintf(stderr, "sldc-job: %s %s\n",
                     sda::CollisionPresenter::titleText(filesWithSameName).toUtf8().constData(),
                     sda::CollisionPresenter::infoText(optimizingFilesCount).toUtf8().constData());
        *solution = m_solution;
    }

    // Writes the lines of the results not written yet and the totals of all; no line
    // comes after them.
    void writeRest(const sda::OutputFilesList& results)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under the lock before the results are gone through, so no line can come between the
        // rest and the totals.
        m_closed = true;
        // All results enter the totals, but only those from index m_written on are printed: with
        // two lines written and three results, only index 2 is. The sums are added to the members,
        // so this must run once per delegate.
        results.enumerateFiles([&](const sda::OutputFile& file, size_t index) {
            const bool ok = !sda::isFailedStatus(file.status());
            if (!ok)
                ++m_failed;
            m_inputTotal += file.inputSize();
            // A failed file counts with its input size, as nothing was saved on it. One file
            // reduced from 100 to 60 and a failed one of 50 give the totals 150 and 110.
            m_outputTotal += ok ? file.size() : file.inputSize();
            if (index >= m_written)
                writeLine(file);
        });
        std::printf("total\t%zu\t%llu\t%llu\t%llu\n", results.filesCount(), static_cast<unsigned long long>(m_failed),
                    static_cast<unsigned long long>(m_inputTotal), static_cast<unsigned long long>(m_outputTotal));
        std::fflush(stdout);
    }
    // Counted in writeRest() only; until that has run the value is 0.
    uint64_t failed() const { return m_failed; }

private:
    // Standard output is a pipe or a file more often than a terminal: each line is flushed.
    static void writeLine(const sda::OutputFile& file)
    {
        // A failed file shows its input size as the result size and "-" as the destination, so
        // each line has the same six fields and agrees with the totals.
        const bool ok = !sda::isFailedStatus(file.status());
        std::printf("%lld\t%llu\t%llu\t%s\t%s\t%s\n", static_cast<long long>(file.status()),
                    static_cast<unsigned long long>(file.inputSize()),
                    static_cast<unsigned long long>(ok ? file.size() : file.inputSize()),
                    file.inputPath().toUtf8().constData(), ok ? file.path().toUtf8().constData() : "-",
                    statusText(file).toUtf8().constData());
        std::fflush(stdout);
    }

    int m_solution;
    // Index of the last traced file plus one; 0 before the first.
    uint64_t m_lastIndex = 0;
    // Guards m_closed and m_written, and keeps the lines on standard output whole and in order.
    std::mutex m_lock;
    bool m_closed = false;
    size_t m_written = 0;
    uint64_t m_failed = 0, m_inputTotal = 0, m_outputTotal = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("slimdoc-davodid"));
    // An empty optional means that the option was not given, and the stored setting then stays. If
    // an option is repeated, the last one counts.
    std::optional<QString> profileName, folder;
    std::optional<uint64_t> mode;
    std::optional<bool> preserveDates;
    int solution = sda::CollisionKeepBoth;
    bool replaceConfirmed = false;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it
        // again as an option or a file. It is taken even if it starts with a dash: "--profile
        // --mode" asks for a profile named "--mode". At the end of the line the result is null.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)name;
            return argv[++i];
        };
        if (arg == "--help") {
            std::fputs(helpText().c_str(), stdout);
            return 0;
        } else if (arg == "--profile") {
            const char* v = value("--profile");
            if (!v)
                return usageError("--profile needs a NAME");
            profileName = QString::fromUtf8(v);
        } else if (arg == "--mode") {
            const char* v = value("--mode");
            uint64_t m = 0;
            if (!v || !parseMode(v, &m))
                return usageError("--mode needs 0 to 4 or a mode's name");
            mode = m;
        } else if (arg == "--folder") {
            const char* v = value("--folder");
            if (!v || !*v)
                return usageError("--folder needs a DIR");
            // Resolved against the current directory, so that a relative DIR compares equal to the
            // same folder among the stored absolute paths.
            folder = QFileInfo(QString::fromUtf8(v)).absoluteFilePath();
        } else if (arg == "--collisions") {
            const char* v = value("--collisions");
            if (!v || !parseCollisions(v, &solution))
                return usageError("--collisions needs keep, skip, replace or cancel");
        } else if (arg == "--replace-originals") {
            replaceConfirmed = true;
        } else if (arg == "--keep-dates") {
            preserveDates = true;
        } else if (arg == "--new-dates") {
            preserveDates = false;
        } else if (arg == "--") {
            // All that follows "--" is a file, even with a leading dash. The inner loop moves i to
            // argc and so ends the outer one too.
            for (++i; i < argc; ++i)
                files << QString::fromUtf8(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Reached only with at least one character after the dash; a lone "-" is taken as a
            // file name.
            return usageError(("unknown option " + arg).c_str());
        } else {
            files << QString::fromUtf8(argv[i]);
        }
    }
    if (files.isEmpty())
        return usageError("no FILE given");

    // What an earlier killed run of this user left in the temporary folder goes now; a
    // finished job leaves that folder as it found it.
    sldcfoundation::TemporaryFolder::removeLeftovers(sldcfoundation::TemporaryFolder::oldestProcessStart());
    // The destructor runs on every return below, early ones included. As the object is declared
    // before the list and the job, it is destroyed after them, and the folder stays while main
    // still holds the job.
    struct TemporaryFolderRemoval {
        ~TemporaryFolderRemoval() { sldcfoundation::TemporaryFolder::remove(); }
    } temporaryFolderRemoval;

    sda::SettingsManager& manager = sda::SettingsManager::defaultManager();
    // The options are applied to a copy, which keeps them out of the manager's current settings.
    // If there are none, the defaults are the starting point.
    sda::SettingsModel settings =
        manager.currentSettings() ? manager.currentSettings()->copy() : sda::SettingsModel::defaultSettings();
    if (profileName) {
        // Checked before the name is set, so a mistyped profile ends the run here instead of
        // reaching the job.
        if (!sda::ProfilesService::sharedInstance().profileWithName(*profileName)) {
            std::fprintf(stderr, "sldc-job: no profile named \"%s\"\n", profileName->toUtf8().constData());
            return JobExitUnknownProfile;
        }
        settings.setCurrentProfileName(*profileName);
    }
    if (mode)
        settings.saveFilesMode = *mode;
    if (folder) {
        // Removing the folder first avoids a second entry: "/a", "/b" with --folder /b becomes
        // "/b", "/a".
        settings.customTargetPaths.removeAll(*folder);
        settings.customTargetPaths.prepend(*folder);
    }
    if (preserveDates)
        settings.preserveOriginalFileTimestamp = !*preserveDates;
    // Asked only after --mode and --folder have been applied, because the answer depends on both.
    const QString customFolder = settings.currentModeCustomFolder();
    const bool customMode = settings.saveFilesMode == sda::SaveModeReplaceWithBackupInCustomFolder ||
                            settings.saveFilesMode == sda::SaveModeCopyInCustomFolder;
    // With --mode 3 and no folder stored or given, customFolder is empty and the run ends with 69.
    // A path that names a regular file is refused as well, and a missing folder is not created.
    if (customMode && (customFolder.isEmpty() || !QFileInfo(sda::settingsPath(customFolder)).isDir())) {
        std::fprintf(stderr, "sldc-job: the folder \"%s\" does not exist\n", customFolder.toUtf8().constData());
        return JobExitMissingFolder;
    }
    // Either the stored suppression of the warning or --replace-originals is enough to go on. The
    // other modes pass without confirmation.
    if (settings.saveFilesMode == sda::SaveModeReplaceWithoutBackup &&
        !settings.isWarnReplacingOriginalFileSuppressed && !replaceConfirmed) {
        std::fprintf(stderr, "sldc-job: mode 4 replaces the originals for good; confirm with --replace-originals\n");
        return JobExitReplaceNotConfirmed;
    }

    // Every file is checked before the job is made, so one missing name among many ends the run
    // with none of them processed.
    QStringList paths;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.exists()) {
            std::fprintf(stderr, "sldc-job: %s does not exist\n", file.toUtf8().constData());
            return JobExitMissingFile;
        }
        paths << info.absoluteFilePath();
    }
    sda::InputFilesList list(paths);
    // paths has at least one entry here, so a count of zero means that the list accepted none of
    // them.
    if (list.filesCount() == 0) {
        std::fprintf(stderr, "sldc-job: no file to optimise\n");
        return JobExitMissingFile;
    }

    // SIGINT and SIGTERM cancel the job; a thread of its own waits for them.
    sigset_t stopSignals;
    // Blocked before this function starts its thread or the job, since new threads inherit the
    // signal mask. A thread with these signals unblocked could receive one, and its default action
    // would end the process without the remaining lines and the totals.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared before the job, so it is destroyed after main has let go of the job that calls it.
    CommandLineJobDelegate delegate(solution);
    std::shared_ptr<sda::Optimizer> job = sda::Optimizer::make(&list, &settings);
    if (!job)
        return JobExitMissingFile;
    job->setDelegate(&delegate);
    std::atomic<bool> interrupted{false};
    // The weak pointer lets the job end while this thread goes on waiting; a signal that comes
    // later finds no job and does nothing. The thread is detached because it may sit in sigwait()
    // for good, and joining it would keep the tool from ending.
    std::thread([&stopSignals, weak = std::weak_ptr<sda::Optimizer>(job), &interrupted] {
        int signal = 0;
        while (sigwait(&stopSignals, &signal) == 0) {
            // The first signal lets the running file end as cancelled; a second one ends the job at once.
            const bool again = interrupted.exchange(true);
            // exchange() returns the value before the call: false at the first signal, which leads
            // to cancel(), and true at each later one, which leads to cancelImmediate(). The
            // locked pointer keeps the job alive during the call.
            if (auto j = weak.lock()) {
                if (again)
                    j->cancelImmediate();
                else
                    j->cancel();
            }
        }
    }).detach();

    job->start();
    // The hour is no limit for the job: when it runs out, the loop simply waits again until the
    // job reports its end.
    while (!job->waitUntilFinished(std::chrono::hours(1))) { }
    std::optional<sda::OutputFilesList> results = job->outputFiles();
    // From here on the job no longer has the delegate to call; the remaining lines and the totals
    // are written by main.
    job->setDelegate(nullptr);

    // Has to come before failed() is asked below, as the failures are counted in it. Without
    // results neither file lines nor totals are printed.
    if (results)
        delegate.writeRest(*results);
    std::fflush(stdout);
    // Cancelling takes precedence over failures: a job stopped after a failed file gives 2, not 1.
    // A signal alone is enough, even if the job had no file left to cancel.
    if (job->canceled() || interrupted)
        return JobExitCancelled;
    return delegate.failed() == 0 ? JobExitAllOptimized : JobExitSomeFailed;
}
