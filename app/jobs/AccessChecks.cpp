/*
 * Decides whether a file can go on to be optimised and turns the first obstacle into a status.
 * canOptimizeFile enters checkFolders at depth 0, which goes on to checkInputFile when the folders
 * pass or the user grants access. After a grant of its own, checkInputFile goes back to
 * checkFolders one level deeper, so the depth bounds the recursion. Grants are kept as bookmarks
 * in the shared FileBookmarkManager.
 */
#include "jobs/AccessChecks.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileSystemUtils.h"
#include "jobs/FileBookmarkManager.h"
#include "jobs/OutputFileStatus.h"
#include "settings/SettingsModel.h"

namespace sda {

namespace {

using sldcfoundation::accessErrorForPath;

// A granted folder reruns the checks; a user who keeps granting without effect is not asked forever.
constexpr int kMaximumRounds = 3;

std::string bytes(const QString& s)
{
    return s.toUtf8().toStdString();
}

// Opening and reading one byte fetches a file kept elsewhere; the outcome is for the checks.
void ensureFileIsDownloaded(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    char byte;
    (void)::read(fd, &byte, 1);
    ::close(fd);
}

struct Role {
    const char* key;
    int64_t notWritable;
    int64_t missing;
};

// The order decides the result: checkFolders stops at the first role that fails, so a bad original
// folder hides a bad backup folder. The keys must match those of the map the settings return.
const Role kRoles[] = {
    {"originalFolder", StatusReplaceAccessDenied, StatusReplaceFolderMissing},
    {"optimizeFolder", StatusWriteAccessDenied, StatusWriteFolderMissing},
    {"backupFolder", StatusBackupAccessDenied, StatusBackupFolderMissing},
};

} // namespace

int64_t AccessChecks::canOptimizeFile(const InputFile& input, const SettingsModel& settings,
                                      AccessRequestPresenter* presenter)
{
    return checkFolders(input, settings, presenter, 0);
}

bool AccessChecks::requestUserAccess(const QString& path, bool isFolder, AccessRequestPresenter* presenter)
{
    if (!presenter)
        return false;
    // A cancel ends the loop with false, another item starts the next round, and the requested
    // item ends it with the result of a read check.
    for (int round = 0; round < kMaximumRounds; ++round) {
        std::optional<QString> chosen = presenter->requestUserAccess(path, isFolder);
        if (!chosen)
            return false;
        const QString chosenPath = settingsPath(*chosen);
        auto& bookmarks = FileBookmarkManager::defaultManager();
        // Saved before the comparison, so a grant for another item is kept too.
        bookmarks.addFileBookmarkWithPath(bytes(chosenPath), bytes(chosenPath));
        FileBookmarkManager::saveDefault();
        // Another item than the one asked for: ask again.
        if (chosenPath != path)
            continue;
        return accessErrorForPath(bytes(path), sldcfoundation::AccessRead) == 0;
    }
    return false;
}

int64_t AccessChecks::checkFolders(const InputFile& input, const SettingsModel& settings,
                                   AccessRequestPresenter* presenter, int depth)
{
    const QMap<QString, QString> folders = settings.currentFoldersPathsWithOriginalFilePath(input.path());
    int64_t status = 0;
    bool mayAsk = true;
    QString last;
    for (const Role& role : kRoles) {
        const QString key = QString::fromLatin1(role.key);
        if (!folders.contains(key))
            continue;
        last = folders.value(key);
        const std::string folder = bytes(last);
        struct stat st;
        // stat follows links, so a link to a folder passes, while a plain file at this path counts
        // as missing.
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            const int error = accessErrorForPath(folder, sldcfoundation::AccessWrite);
            if (error == 0)
                continue;
            status = role.notWritable;
            // Denied by permissions or by a read-only file system: the status is returned with no
            // question. Another error, such as EPERM, leaves the question open, as does a missing
            // folder.
            mayAsk = error != EACCES && error != EROFS;
            break;
        }
        status = role.missing;
        break;
    }
    if (status == 0)
        return checkInputFile(input, settings, presenter, depth);
    if (mayAsk && requestUserAccess(last, true, presenter))
        return checkInputFile(input, settings, presenter, depth);
    return status;
}

int64_t AccessChecks::checkInputFile(const InputFile& input, const SettingsModel& settings,
                                     AccessRequestPresenter* presenter, int depth)
{
    const std::string path = bytes(input.path());
    ensureFileIsDownloaded(path);
    int64_t status = 0;
    int error = accessErrorForPath(path, sldcfoundation::AccessExists);
    if (error != 0) {
        status = (error == EPERM || error == EACCES) ? StatusReadAccessDenied : StatusReadFileMissing;
    } else {
        error = accessErrorForPath(path, sldcfoundation::AccessRead);
        if (error != 0)
            status = StatusReadAccessDenied;
    }
    // An EACCES denial is returned without a question, and so is a missing file.
    if (status == StatusReadAccessDenied && error != EACCES) {
        // Access may come through the bookmark of a folder above.
        if (FileBookmarkManager::defaultManager().defaultBookmarked(path) &&
            accessErrorForPath(path, sldcfoundation::AccessRead) == 0)
            return 0;
        const QString folder = input.path().left(input.path().lastIndexOf(u'/'));
        // With a limit of 3, depths 0 and 1 may ask and depth 2 may not, so the checks run at most
        // three times for one file.
        if (depth + 1 < kMaximumRounds && requestUserAccess(folder, true, presenter))
            return checkFolders(input, settings, presenter, depth + 1);
        return StatusReadAccessDenied;
    }
    return status;
}

} // namespace sda
