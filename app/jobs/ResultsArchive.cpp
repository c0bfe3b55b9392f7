/*
 * Packs a set of files into one zip archive and reports which of them had to be left out. Files
 * are first tested by opening them, then given distinct entry names, added with their time and
 * mode, and written to a hidden file beside the destination. That file is synced and renamed over
 * the destination as the last step, so a failure before it leaves an earlier archive there as it
 * was. Failure paths after the work file is created remove it.
 */
#include "jobs/ResultsArchive.h"

#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileSystemUtils.h"
#include "zipkit/ZipArchive.h"

namespace sda {

namespace {

std::string bytes(const QString& s)
{
    return s.toUtf8().toStdString();
}

void syncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool syncFile(const std::string& path)
{
    // Syncing through a second descriptor works because fsync acts on the file, not on the handle
    // that wrote it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString zipError(const zipkit::ZipArchive& archive)
{
    return QString::fromUtf8(archive.lastError().c_str());
}

} // namespace

QStringList ResultsArchive::uniqueEntryNames(const QStringList& files)
{
    // Names match the input by position. The files a/report.pdf, b/Report.pdf and c/report.pdf
    // become report.pdf, Report(2).pdf and report(3).pdf.
    QStringList names;
    QSet<QString> taken; // entry names compare without letter case, as most unpackers do
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        QString candidate = name;
        // Only the last dot starts the extension, and a leading dot does not: a second a.tar.gz
        // becomes a.tar(2).gz and a second .profile becomes .profile(2).
        const int dot = name.lastIndexOf(u'.');
        const QString base = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        for (int n = 2; taken.contains(candidate.toLower()); ++n)
            candidate = base + QStringLiteral("(%1)").arg(n) + ext;
        taken.insert(candidate.toLower());
        names << candidate;
    }
    return names;
}

ResultsArchive::Outcome ResultsArchive::createArchive(const QStringList& files, const QString& destination)
{
    Outcome outcome;
    const std::string target = bytes(destination);
    const std::string folder = sldcfoundation::parentFolder(target);

    QStringList readable;
    for (const QString& file : files) {
        const std::string path = bytes(file);
        struct stat st;
        // Opening the file tests real read access, and fstat on the descriptor describes that same
        // file. Folders and other non-regular items are left out.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            outcome.leftOut << file;
        else
            readable << file;
        if (fd >= 0)
            ::close(fd);
    }
    if (readable.isEmpty()) {
        outcome.error = QStringLiteral("none of the files can be read");
        return outcome;
    }

    // The archive is written under a hidden name beside its destination and renamed when complete.
    std::string work = folder + "/.sldc-zip-XXXXXX";
    int fd = ::mkstemp(work.data());
    if (fd < 0) {
        outcome.error = QString::fromLocal8Bit(std::strerror(errno));
        return outcome;
    }
    // The mask can only be read by setting it, so it is put back at once. mkstemp gave mode 0600;
    // with a mask of 022 the archive gets the usual 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);

    // Discarded unless written.
    zipkit::ZipArchive archive;
    if (!archive.create(work)) {
        outcome.error = zipError(archive);
        ::unlink(work.c_str());
        return outcome;
    }
    // Names are fixed before adding, so a file left out below still holds its name and the others
    // keep their numbers.
    const QStringList names = uniqueEntryNames(readable);
    for (int i = 0; i < readable.size(); ++i) {
        const std::string path = bytes(readable[i]);
        struct stat st;
        // The file may have vanished since the first test; it is then left out rather than ending
        // the archive.
        if (::stat(path.c_str(), &st) != 0) {
            outcome.leftOut << readable[i];
            continue;
        }
        std::optional<zipkit::ZipEntry> entry = archive.addFile(path, bytes(names[i]));
        if (!entry) {
            // A file the archive cannot take is left out; a name it refuses ends the archive.
            if (!QFileInfo(readable[i]).isReadable()) {
                outcome.leftOut << readable[i];
                continue;
            }
            outcome.error = zipError(archive);
            ::unlink(work.c_str());
            return outcome;
        }
        if (!entry->setModificationTime(st.st_mtime) || !entry->setUnixMode(st.st_mode)) {
            outcome.error = zipError(archive);
            ::unlink(work.c_str());
            return outcome;
        }
    }
    // Nothing is written when every file was left out.
    if (archive.numEntries() == 0) {
        outcome.error = QStringLiteral("none of the files can be read");
        ::unlink(work.c_str());
        return outcome;
    }
    // Writing does everything; its failure leaves no archive.
    if (!archive.writeAndClose()) {
        outcome.error = zipError(archive);
        ::unlink(work.c_str());
        return outcome;
    }
    // The content is synced before the rename, so the final name does not come to stand for
    // unsaved data after a crash.
    if (!syncFile(work) || ::rename(work.c_str(), target.c_str()) != 0) {
        outcome.error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(work.c_str());
        return outcome;
    }
    syncFolder(folder);
    // Success can still come with entries in leftOut, so callers need to look at both.
    outcome.written = true;
    return outcome;
}

} // namespace sda
