#include "jobs/ResultsArchive.h"

#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "foundation/FileSystemUtils.h"

namespace sda {

namespace {

std::string bytes(const QString& s)
{
    return s.toUtf8().toStdString();
}

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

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
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString zipError(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace

QStringList ResultsArchive::uniqueEntryNames(const QStringList& files)
{
    QStringList names;
    QSet<QString> taken; // entry names compare without letter case, as most unpackers do
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        QString candidate = name;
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
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);

    int error = 0;
    std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open(work.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        outcome.error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        ::unlink(work.c_str());
        return outcome;
    }
    const QStringList names = uniqueEntryNames(readable);
    for (int i = 0; i < readable.size(); ++i) {
        const std::string path = bytes(readable[i]);
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            outcome.leftOut << readable[i];
            continue;
        }
        zip_source_t* source = zip_source_file(archive.get(), path.c_str(), 0, -1);
        if (!source) {
            outcome.leftOut << readable[i];
            continue;
        }
        const zip_int64_t index = zip_file_add(archive.get(), names[i].toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            outcome.error = zipError(archive.get());
            ::unlink(work.c_str());
            return outcome;
        }
        const auto entry = zip_uint64_t(index);
        if (zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_mtime(archive.get(), entry, st.st_mtime, 0) != 0 ||
            zip_file_set_external_attributes(archive.get(), entry, 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(st.st_mode & 0xffff) << 16) != 0) {
            outcome.error = zipError(archive.get());
            ::unlink(work.c_str());
            return outcome;
        }
    }
    // zip_close writes everything; its failure leaves no archive.
    if (zip_close(archive.get()) != 0) {
        outcome.error = zipError(archive.get());
        ::unlink(work.c_str());
        return outcome;
    }
    archive.release();
    if (!syncFile(work) || ::rename(work.c_str(), target.c_str()) != 0) {
        outcome.error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(work.c_str());
        return outcome;
    }
    syncFolder(folder);
    outcome.written = true;
    return outcome;
}

} // namespace sda
