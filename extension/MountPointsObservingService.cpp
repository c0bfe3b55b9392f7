/*
 * Computes the set of served folders from the mount table and the cloud folders in the home
 * folder, and keeps it behind a mutex for queries from other threads. start() runs a thread that
 * waits for table changes and calls updateMountPoints() for each, which replaces the whole set and
 * then reports it. start() computes nothing itself, so the set stays empty until the first change
 * or a direct call of updateMountPoints(). stop() wakes the thread through a pipe and joins it.
 */
#include "MountPointsObservingService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdfinder {

namespace {

// The table escapes blanks, tabs, line breaks and backslashes as three octal digits.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // All three digits must lie inside the field. "My\040Disk" gives octal 40, which is 32, a
        // blank, so the result is "My Disk".
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            // "\777" would be 511, more than a byte holds, so it stays as written.
            if (ok && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // Decoded only once all bytes are back, because one UTF-8 character may span several escapes.
    return QString::fromUtf8(out);
}

bool isKernelFileSystem(const QByteArray& type, const QString& mountPoint)
{
    static const QList<QByteArray> kernelTypes = {
        "proc",        "sysfs",      "devtmpfs",   "devpts", "cgroup", "cgroup2",  "mqueue",  "debugfs",
        "tracefs",     "securityfs", "pstore",     "bpf",    "autofs", "configfs", "fusectl", "hugetlbfs",
        "binfmt_misc", "efivarfs",   "rpc_pipefs", "nsfs",   "ramfs",  "selinuxfs"};
    if (kernelTypes.contains(type))
        return true;
    for (const char* system : {"/proc", "/sys", "/dev", "/run"}) {
        const QString root = QLatin1String(system);
        // The slash keeps the match to whole path components: "/dev/shm" is below "/dev",
        // "/developer" is not.
        if (mountPoint == root || mountPoint.startsWith(root + QLatin1Char('/'))) {
            // Removable media are mounted below /run/media.
            return !mountPoint.startsWith(QStringLiteral("/run/media/"));
        }
    }
    return false;
}

bool isFolder(const QString& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string MountPointsObservingService::mountTablePath()
{
    // A variable that is set but empty counts as unset.
    if (const char* table = std::getenv("SLDC_MOUNT_TABLE"); table && *table)
        return table;
    return "/proc/self/mounts";
}

QStringList MountPointsObservingService::mountedVolumes(const std::string& tablePath)
{
    QStringList volumes;
    QFile table(QString::fromStdString(tablePath));
    if (!table.open(QIODevice::ReadOnly))
        return volumes;
    int lines = 0;
    // A mount table of more lines than this is not one a desktop has.
    // The kernel's table reports a size of 0, so it is read until a read gives nothing.
    while (lines++ < 100000) {
        const QByteArray line = table.readLine(64 * 1024);
        // A blank line still holds its line break, so it does not end the loop here; it fails the
        // field count below.
        if (line.isEmpty())
            break;
        // The fields are device, mount point and type: "/dev/sdb1 /media/My\040Disk ext4 rw 0 0"
        // gives "/media/My Disk" and "ext4". Splitting at blanks works because blanks inside a
        // field are escaped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QString mountPoint = unescapeMountField(fields[1]);
        if (!mountPoint.startsWith(QLatin1Char('/')) || isKernelFileSystem(fields[2], mountPoint))
            continue;
        if (!volumes.contains(mountPoint))
            volumes.append(mountPoint);
    }
    return volumes;
}

MountPointsObservingService::MountPointsObservingService() = default;

MountPointsObservingService::~MountPointsObservingService()
{
    stop();
}

void MountPointsObservingService::setOnMountPointsChangeBlock(ChangeBlock block)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_onChange = std::move(block);
}

void MountPointsObservingService::updateMountPoints()
{
    std::set<QString> folders;
    for (const QString& volume : mountedVolumes(mountTablePath()))
        folders.insert(volume);
    const QString home = QDir::homePath();
    const QString cloudDocs = home + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs");
    if (isFolder(cloudDocs))
        folders.insert(cloudDocs);
    for (const QString& candidate :
         {home + QStringLiteral("/OneDrive"), home + QStringLiteral("/Library/CloudStorage")}) {
        if (!isFolder(candidate))
            continue;
        // A OneDrive folder is served itself. CloudStorage is only a container, so its subfolders
        // are served instead, and of those just the ones whose name starts with "OneDrive".
        if (QFileInfo(candidate).fileName() != QLatin1String("CloudStorage")) {
            folders.insert(candidate);
            continue;
        }
        const QFileInfoList entries = QDir(candidate).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries)
            if (entry.fileName().startsWith(QLatin1String("OneDrive")))
                folders.insert(entry.absoluteFilePath());
    }
    ChangeBlock block;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_mountPoints = folders;
        // The block is copied under the lock and called after it, since a block that asks
        // isMonitored() or mountPointsURLS() would otherwise lock the same mutex twice.
        block = m_onChange;
    }
    if (block)
        block(folders);
}

std::set<QString> MountPointsObservingService::mountPointsURLS() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mountPoints;
}

bool MountPointsObservingService::isMonitored(const QString& path) const
{
    // Makes the path absolute and resolves dots by text alone, so "/mnt/a/../b" becomes "/mnt/b";
    // symbolic links are not followed.
    const QString item = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    std::lock_guard<std::mutex> guard(m_lock);
    for (const QString& folder : m_mountPoints) {
        // The root needs its own test because adding a slash to it gives "//", which no cleaned
        // path starts with. For the others the slash keeps "/mnt/usb2" out of "/mnt/usb".
        if (folder == QLatin1String("/") || item == folder || item.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

void MountPointsObservingService::start()
{
    // A second start while the thread runs does nothing. If no pipe can be made, no thread starts,
    // since nothing could wake it.
    if (m_watcher.joinable() || ::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        return;
    m_watcher = std::thread([this] { watch(); });
}

void MountPointsObservingService::stop()
{
    if (m_watcher.joinable()) {
        const char wake = 1;
        if (::write(m_wakePipe[1], &wake, 1) < 0) { /* closing the pipe below ends the wait too */
        }
        // Joined before the pipe is closed, because the thread still polls its read end.
        m_watcher.join();
    }
    for (int& fd : m_wakePipe)
        if (fd >= 0) {
            ::close(fd);
            // Resetting to -1 makes a repeated stop() harmless and lets start() open a new pipe.
            fd = -1;
        }
}

void MountPointsObservingService::watch()
{
    const std::string path = mountTablePath();
    int table = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat last { };
    ::stat(path.c_str(), &last);
    for (;;) {
        // The kernel's table signals a change as an exceptional condition; a plain file (a
        // table given for tests) is looked at every 2 s instead.
        pollfd fds[2] = {{m_wakePipe[0], POLLIN, 0}, {table, POLLPRI, 0}};
        // When the table could not be opened, only the pipe is polled, and the timeout still leads
        // to the file check every 2 s.
        const int ready = ::poll(fds, table >= 0 ? 2 : 1, 2000);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        bool changed = table >= 0 && (fds[1].revents & (POLLPRI | POLLERR));
        struct stat now { };
        // Size and nanoseconds are compared as well as seconds, so a file rewritten twice within
        // one second is still noticed.
        if (::stat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
            (now.st_mtim.tv_sec != last.st_mtim.tv_sec || now.st_mtim.tv_nsec != last.st_mtim.tv_nsec ||
             now.st_size != last.st_size)) {
            changed = true;
            last = now;
        }
        // The change block therefore runs on this thread and must not call stop(), which would
        // make the thread join itself.
        if (changed)
            updateMountPoints();
    }
    if (table >= 0)
        ::close(table);
}

} // namespace sdfinder
