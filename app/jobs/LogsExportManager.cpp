/*
 * Turns the results of a job into one CSV text and writes it to disk. exportText builds a row for
 * each result, passing the paths and the details text through csvField, and exportFilesOutput
 * hands the finished text to an atomic write.
 */
#include "jobs/LogsExportManager.h"

#include <QStringList>
#include <cerrno>
#include <cstring>

#include "settings/UserDefaults.h"

namespace sda {

const char* const LogsExportManager::kDefaultFileName = "slimdoc-export.csv";

// The apostrophe goes in before the quoting test, so it ends up inside the quotes: =A1,B1 becomes
// "'=A1,B1".
QString LogsExportManager::csvField(const QString& value)
{
    QString v = value;
    // A cell starting like a formula would be run by a spreadsheet; make it plain text.
    if (!v.isEmpty() &&
        (v[0] == u'=' || v[0] == u'+' || v[0] == u'-' || v[0] == u'@' || v[0] == u'\t' || v[0] == u'\r'))
        v.prepend(u'\'');
    if (v.contains(u',') || v.contains(u'"') || v.contains(u'\n') || v.contains(u'\r') || v.startsWith(u' ') ||
        v.endsWith(u' ')) {
        // Inner quotes are doubled before the outer pair is put on, or the outer pair would be
        // doubled too.
        v.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        v = u'"' + v + u'"';
    }
    return v;
}

QByteArray LogsExportManager::exportText(const std::vector<OutputFile>& files)
{
    QStringList lines;
    lines << QStringList{"Original Path", "Optimized Path", "Original Size", "Optimized Size", "Status", "Details"}
                 .join(u',');
    for (const OutputFile& f : files) {
        const uint64_t size = f.size(), input = f.inputSize();
        QString status = QStringLiteral("Success");
        QString optimizedPath = f.path();
        // Later tests override earlier ones, so a cancelled file with equal sizes ends as
        // Canceled, not NotReduced.
        if (input <= size)
            status = QStringLiteral("NotReduced");
        if (isFailedStatus(f.status())) {
            status = QStringLiteral("Failed");
            optimizedPath.clear();
        }
        if (f.status() == StatusCancelled) {
            status = QStringLiteral("Canceled");
            optimizedPath.clear();
        }
        const QString details = outputFileWarningStatusToString(f.status());
        // Equal sizes put 0 in the optimized size cell: 500 and 500 give 500,0.
        QStringList fields{csvField(f.inputPath()),
                           csvField(optimizedPath),
                           QString::number(qlonglong(input)),
                           QString::number(qulonglong(size == input ? 0 : size)),
                           status,
                           csvField(details.isNull() ? QString() : details)};
        lines << fields.join(u',');
    }
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

bool LogsExportManager::exportFilesOutput(const std::vector<OutputFile>& files, const std::string& path,
                                          std::string* error)
{
    // Cleared so that a failure which sets no errno is reported as EIO, not as some older error.
    errno = 0;
    if (writeFileAtomically(path, exportText(files)))
        return true;
    if (error)
        *error = std::string("Cannot write ") + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
}

} // namespace sda
