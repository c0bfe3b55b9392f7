/*
 * Puts a finished temporary result where the save mode wants it, as a new copy or over the
 * original, and turns system errors into result statuses. placeResult picks the route; both routes
 * write to a hidden work file in the target's folder, sync it, give it the original's attributes
 * and only then rename it. Copies and backups take their name from freeDestination, which may
 * advance the approved path held in the shared input file, and they try again when the name is
 * taken meanwhile. In replacement the backup comes first, so the original is untouched until the
 * last rename.
 */
#include "jobs/ResultPlacement.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/FileSystemUtils.h"
#include "settings/SettingsModel.h"

namespace sda {

namespace {

// Paths reach the system calls as UTF-8, whatever the locale.
std::string bytes(const QString& s)
{
    return s.toUtf8().toStdString();
}

std::string folderOf(const std::string& path)
{
    return sldcfoundation::parentFolder(path);
}

void makeFolders(const std::string& folder)
{
    // Recursion climbs to the nearest existing ancestor, then creates folders on the way back
    // down. A failed mkdir is not reported here; creating the work file in that folder fails next
    // and supplies the error.
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
        return;
    makeFolders(folderOf(folder));
    ::mkdir(folder.c_str(), 0755);
}

void syncFolder(const std::string& folder)
{
    // A rename changes the folder, not the file, so the folder needs its own sync for the new name
    // to survive a power loss. This is best effort: a failure does not undo the placement.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames without ever replacing what stands at the target: EEXIST when something does.
int renameNoReplace(const std::string& from, const std::string& to)
{
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL means the file system does not know the flag and ENOSYS that the kernel lacks the
    // call; both go on to the hard link. Other errors, EEXIST among them, are final answers.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // File systems without the flag: a hard link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// Copies the content of one open file into another and syncs it; 0 or the error.
int copyContent(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        // A write may take fewer bytes than offered: if 65536 were read and 40000 written, the
        // next turn offers the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of zero bytes sets no error, so it is reported as EIO instead of looping
            // forever.
            if (w <= 0)
                return w < 0 ? errno : EIO;
            done += w;
        }
    }
    // Some write errors surface only at the sync, so the copy counts as complete only after it
    // succeeds.
    return ::fsync(out) == 0 ? 0 : errno;
}

int copyIntoDescriptor(const std::string& from, int out)
{
    // Only the source is opened and closed here; the output descriptor stays the caller's to
    // close.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    int e = copyContent(in, out);
    ::close(in);
    return e;
}

// A hidden work file beside the target, created exclusively.
int workFileBeside(const std::string& target, std::string* path)
{
    // The work file shares the target's folder so that the later rename or link stays within one
    // file system. mkstemp fills in the six X characters in place and creates the file with mode
    // 0600. On failure errno is left for the caller to read.
    std::string name = folderOf(target) + "/.sldc-place-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return -1;
    *path = name;
    return fd;
}

int setTimes(const std::string& path, const struct stat& original)
{
    struct timespec times[2] = {original.st_atim, original.st_mtim};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
}

// Copies a file to a name that must stay free until the copy is complete; EEXIST when taken.
int copyToNewName(const std::string& from, const std::string& to, const std::string& attributesFrom,
                  const struct stat* dates)
{
    std::string work;
    int out = workFileBeside(to, &work);
    if (out < 0)
        return errno;
    int e = copyIntoDescriptor(from, out);
    ::close(out);
    // Dates are set after the content, since writing would change the modification time again.
    // Unlike in replaceOriginal, a date that cannot be set fails the whole copy.
    if (!e) {
        sldcfoundation::copyACL(attributesFrom, work);
        if (dates)
            e = setTimes(work, *dates);
    }
    if (!e)
        e = renameNoReplace(work, to);
    // On failure the work file goes and the target name was never created. EEXIST from the rename
    // reaches the callers, which then look for another name.
    if (e)
        ::unlink(work.c_str());
    else
        syncFolder(folderOf(to));
    return e;
}

bool sameItem(const std::string& a, const std::string& b)
{
    // Device and inode identify the file, so a hard link or symbolic link to the input is
    // recognised under another name. If either path cannot be examined the answer is false.
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool accessDenied(int e)
{
    return e == EACCES || e == EPERM || e == EROFS;
}

} // namespace

// The input file, the settings and the flag are kept by reference or pointer and must outlive this
// object. A null flag means the work cannot be cancelled.
ResultPlacement::ResultPlacement(InputFile& inputFile, const SettingsModel& settings,
                                 const std::atomic<bool>* cancelled)
    : m_input(inputFile), m_settings(settings), m_cancelled(cancelled)
{
}

int64_t ResultPlacement::statusForError(Step step, int e, int64_t* code, QString* message)
{
    *code = 0;
    *message = QString();
    // A full disk or an exhausted quota gives the same status at every step, so it is tested
    // first.
    if (e == ENOSPC || e == EDQUOT)
        return StatusInsufficientDiskSpace;
    // The code and message were cleared above and are filled only for the save error statuses. In
    // MakeBackup, for example, EIO gives StatusBackupSaveError with the error number and its text,
    // while EACCES gives StatusBackupAccessDenied with neither.
    const bool denied = accessDenied(e);
    switch (step) {
    case Step::ReadOriginalAttributes:
        if (e == ENOENT || e == ENOTDIR)
            return StatusReadFileMissing;
        return denied ? StatusReadAccessDenied : StatusUnexpected;
    case Step::MakeBackup:
        if (e == ENOENT)
            return StatusReadFileMissing;
        if (e == EBUSY || e == ETXTBSY)
            return StatusBackupFileInUse;
        if (e == EEXIST)
            return StatusBackupFileExists;
        if (denied)
            return StatusBackupAccessDenied;
        *code = e;
        *message = QString::fromUtf8(std::strerror(e));
        return StatusBackupSaveError;
    case Step::SetBackupDates:
        return e == EEXIST ? StatusBackupFileExists : StatusBackupAccessDenied;
    case Step::ReplaceOriginal:
        // These errors share one status here, though MakeBackup and MoveCopy tell them apart.
        if (denied || e == ENOENT || e == EBUSY || e == ETXTBSY || e == EEXIST)
            return StatusReplaceAccessDenied;
        *code = e;
        *message = QString::fromUtf8(std::strerror(e));
        return StatusOptimizedSaveError;
    case Step::MoveCopy:
        if (e == ENOENT)
            return StatusReadFileMissing;
        if (e == EBUSY || e == ETXTBSY)
            return StatusOptimizedFileInUse;
        if (e == EEXIST)
            return StatusWriteFileExists;
        if (denied)
            return StatusWriteAccessDenied;
        *code = e;
        *message = QString::fromUtf8(std::strerror(e));
        return StatusOptimizedSaveError;
    case Step::SetCopyDates:
        return StatusWriteAccessDenied;
    }
    return StatusUnexpected;
}

QString ResultPlacement::uniqueFileFromOriginalFile(const QString& path, int* fd)
{
    const std::string base = bytes(path);
    for (unsigned n = 1; n < 100000; ++n) {
        const std::string candidate = base + "." + std::to_string(n);
        // O_EXCL makes the test and the creation one step, so two processes cannot get the same
        // name. With report.pdf.1 taken, report.pdf yields report.pdf.2.
        int f = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (f >= 0) {
            *fd = f;
            return QString::fromStdString(candidate);
        }
        // Any other error, such as a folder without write access, would likely repeat for each
        // number, so the search ends.
        if (errno != EEXIST)
            break;
    }
    *fd = -1;
    return QString();
}

QString ResultPlacement::freeDestination()
{
    const std::string input = bytes(m_input.path());
    for (int guard = 0; guard < 100000; ++guard) {
        const std::string destination = bytes(m_input.approvedDestinationPath);
        struct stat st;
        // lstat looks at the link itself, so a symbolic link with a missing target still counts as
        // taken.
        const bool exists = ::lstat(destination.c_str(), &st) == 0;
        // What stands there is removed, except the input itself, whatever its name.
        if (!exists)
            return m_input.approvedDestinationPath;
        // The input, a folder or anything that cannot be unlinked stays, and the search moves to
        // the next name. For a symbolic link only the link is removed, not its target.
        if (!sameItem(destination, input) && !S_ISDIR(st.st_mode) && ::unlink(destination.c_str()) == 0)
            return m_input.approvedDestinationPath;
        if (!m_input.fileNameGenerator)
            return QString();
        // The new name is stored in the input file, so a later call carries on from it instead of
        // starting over.
        m_input.approvedDestinationPath = m_input.fileNameGenerator->nextFilePath();
    }
    return QString();
}

PlacementResult ResultPlacement::placeResult(const QString& pathForResult)
{
    PlacementResult r;
    if (pathForResult.isEmpty())
        return r;
    const bool preserveDateTime = !m_settings.preserveOriginalFileTimestamp;
    switch (m_settings.saveFilesMode) {
    // Both backup modes take the same route, because the backup's folder is already part of the
    // approved destination path.
    case SaveModeReplaceWithBackupInSameFolder:
    case SaveModeReplaceWithBackupInCustomFolder:
        r = replaceOriginal(pathForResult, true, preserveDateTime);
        break;
    case SaveModeReplaceWithoutBackup:
        r = replaceOriginal(pathForResult, false, preserveDateTime);
        break;
    case SaveModeCopyInSameFolder:
    case SaveModeCopyInCustomFolder:
        r = createOptimizedCopy(pathForResult, preserveDateTime);
        break;
    default:
        return r;
    }
    // Cancellation replaces the status only when nothing was placed; a result that reached its
    // final name keeps its success even if the flag is set later.
    if (r.resultPath.isEmpty() && cancelled()) {
        r.status = StatusCancelled;
        r.additionalStatusCode = 0;
        r.additionalStatusMessage = QString();
    }
    return r;
}

PlacementResult ResultPlacement::createOptimizedCopy(const QString& temporaryOutput, bool preserveDateTime)
{
    PlacementResult r;
    if (temporaryOutput.isEmpty())
        return r;
    const std::string original = bytes(m_input.path()), temp = bytes(temporaryOutput);
    struct stat attributes;
    // The original is examined only when its dates are wanted, and before any name is freed.
    if (preserveDateTime && ::stat(original.c_str(), &attributes) != 0) {
        r.status =
            statusForError(Step::ReadOriginalAttributes, errno, &r.additionalStatusCode, &r.additionalStatusMessage);
        return r;
    }
    for (int guard = 0; guard < 1000; ++guard) {
        const QString destinationText = freeDestination();
        if (destinationText.isEmpty()) {
            r.status = StatusWriteFileExists;
            break;
        }
        const std::string destination = bytes(destinationText);
        makeFolders(folderOf(destination));
        // The copy gets its final name only once it is complete, and never over another file.
        int e = copyToNewName(temp, destination, original, preserveDateTime ? &attributes : nullptr);
        // Another process took the name after freeDestination found it free; the next round
        // handles whatever stands there now.
        if (e == EEXIST)
            continue;
        if (e) {
            r.status = statusForError(Step::MoveCopy, e, &r.additionalStatusCode, &r.additionalStatusMessage);
            if (r.status == StatusUnexpected && !sldcfoundation::hasSpaceToPlaceItem(temp, destination))
                r.status = StatusInsufficientDiskSpace;
            break;
        }
        r.status = StatusSuccess;
        r.resultPath = destinationText;
        break;
    }
    ::unlink(temp.c_str());
    if (r.status == StatusSuccess && r.resultPath.isEmpty())
        r.status = StatusUnexpected;
    return r;
}

PlacementResult ResultPlacement::replaceOriginal(const QString& temporaryOutput, bool createBackup,
                                                 bool preserveDateTime)
{
    PlacementResult r;
    if (temporaryOutput.isEmpty() || m_input.path().isEmpty())
        return r;
    const std::string original = bytes(m_input.path()), temp = bytes(temporaryOutput);
    struct stat attributes;
    // This comes before the backup, so a missing original ends the work with nothing created.
    if (::stat(original.c_str(), &attributes) != 0) {
        r.status =
            statusForError(Step::ReadOriginalAttributes, errno, &r.additionalStatusCode, &r.additionalStatusMessage);
        return r;
    }
    QString backup;
    if (createBackup) {
        for (int guard = 0; guard < 1000; ++guard) {
            const QString backupText = freeDestination();
            if (backupText.isEmpty()) {
                r.status = StatusBackupFileExists;
                return r;
            }
            makeFolders(folderOf(bytes(backupText)));
            // The backup is a copy, not a move, so the original keeps its name and content
            // throughout this step.
            int e = copyToNewName(original, bytes(backupText), original, preserveDateTime ? &attributes : nullptr);
            if (e == EEXIST)
                continue;
            if (e) {
                r.status = statusForError(Step::MakeBackup, e, &r.additionalStatusCode, &r.additionalStatusMessage);
                if (r.status == StatusUnexpected && !sldcfoundation::hasSpaceToPlaceItem(original, bytes(backupText)))
                    r.status = StatusInsufficientDiskSpace;
                return r;
            }
            backup = backupText;
            break;
        }
        if (backup.isEmpty())
            return r;
    }
    // This is the last look at the flag; from here the replacement runs to its end.
    if (cancelled())
        return r;

    // The replacement is finished beside the original (same file system), with the original's
    // permissions and dates, synced, and then renamed over it in one step. It is written under a
    // hidden name of our own rather than the original's name with a number added, so that a job
    // killed half way leaves nothing a user could take for a copy of the document.
    std::string replacement;
    int fd = workFileBeside(original, &replacement);
    if (fd < 0) {
        r.status = statusForError(Step::ReplaceOriginal, errno, &r.additionalStatusCode, &r.additionalStatusMessage);
        return r;
    }
    int e = copyIntoDescriptor(temp, fd);
    ::close(fd);
    if (e) {
        ::unlink(replacement.c_str());
        r.status = statusForError(Step::ReplaceOriginal, e, &r.additionalStatusCode, &r.additionalStatusMessage);
        // Errors such as EBUSY also map to the access denied status. When the cause was not a
        // permission and the result does not fit, the full disk is reported instead.
        if (r.status == StatusReplaceAccessDenied && !accessDenied(e) &&
            !sldcfoundation::hasSpaceToPlaceItem(temp, replacement))
            r.status = StatusInsufficientDiskSpace;
        return r;
    }
    // The rename puts a different file under the original's name, so its permissions must be in
    // place beforehand or the document would keep the 0600 of the work file.
    sldcfoundation::copyACL(original, replacement);
    // Dates are cosmetic: one that cannot be set does not stop the replacement.
    if (preserveDateTime && setTimes(replacement, attributes) != 0)
        qWarning("Cannot set the dates of %s: %s", replacement.c_str(), std::strerror(errno));
    if (::rename(replacement.c_str(), original.c_str()) != 0) {
        // errno is saved first because the unlink calls below may overwrite it.
        e = errno;
        ::unlink(replacement.c_str());
        // The original still stands unchanged, so its backup is no longer needed.
        if (!backup.isEmpty())
            ::unlink(bytes(backup).c_str());
        r.status = statusForError(Step::ReplaceOriginal, e, &r.additionalStatusCode, &r.additionalStatusMessage);
        return r;
    }
    syncFolder(folderOf(original));
    r.status = StatusSuccess;
    r.resultPath = m_input.path();
    return r;
}

} // namespace sda
