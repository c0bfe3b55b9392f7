#include "jobs/OutputFileStatus.h"

namespace sda {

namespace {

const char* const kWarningTexts[] = {
    "Unable to create PDF file (save failed).",
    "File type not supported (PDF portfolio).",
    "Digitally signed file.",
    "Unable to tag the file.",
    "File not reduced (No content to optimize).",
    "Password protected or encrypted file.",
    "Optimization cancelled.",
    "File type not supported.",
    "File version not yet supported (file too new).",
    "File already optimized by Slimdoc.",
    "File version not supported (too old).",
    "File feature unsupported (resave file and try again).",
    "Unable to create PDF file (open failed).",
    "File created by an unsupported application",
    "TIFF file is already compressed",
    "TIFF file contains unsupported tags",
    "Insufficient disk space to save file.",
    "Optimized file not created (in use).",
    "Backup file cannot be created (in use).",
    "Cannot read original file (access denied).",
    "Cannot read original file (file doesn't exist).",
    "Cannot read original file (folder doesn't exist).",
    "Cannot read original file (file is open in another program).",
    "Cannot write optimized file (access denied).",
    "Cannot write optimized file (file already exist).",
    "Cannot write optimized file (folder doesn't exist).",
    "Cannot write optimized file (file is open in another program).",
    "Cannot replace original file (access denied).",
    "Cannot replace original file (folder doesn't exist).",
    "Cannot replace original file (file is open in another program).",
    "Cannot write backup file (access denied).",
    "Cannot write backup file (file already exist).",
    "Cannot write backup file (folder doesn't exist).",
    "Cannot write backup file (file is open in another program).",
};

} // namespace

bool isKnownOutputFileStatus(int64_t s)
{
    return s == StatusSuccess || (s >= StatusPDFSaveFailed && s <= StatusUnexpected) ||
           (s >= StatusError && s <= StatusOtherError);
}

QString outputFileWarningStatusToString(int64_t status)
{
    if ((status & kStatusWarningBit) == 0)
        return QString();
    if (status >= StatusPDFSaveFailed && status <= StatusBackupFileOpen)
        return QString::fromUtf8(kWarningTexts[status - StatusPDFSaveFailed]);
    return QStringLiteral("Unexpected exception.");
}

QString outputFileErrorStatusToString(int64_t status, int64_t code, const QString& message)
{
    if ((status & kStatusErrorBit) == 0 && message.isNull())
        return QString();
    QString format;
    switch (status) {
    case StatusBackupSaveError:
        format = QStringLiteral("Unable to save original file in backup folder. Error code [%1]. Error message [%2].");
        break;
    case StatusPDFLibraryError:
        format = QStringLiteral("PDF library exception. Error code [%1]. Error message [%2].");
        break;
    case StatusOptimizedSaveError:
        format = QStringLiteral("Unable to save optimized file in folder. Error code [%1]. Error message [%2].");
        break;
    default:
        format = QStringLiteral("Error code [%1]. Error message [%2].");
        break;
    }
    return format.arg(int(code)).arg(message.isNull() ? QStringLiteral("(null)") : message);
}

QString outputFileCommonDescriptionForError()
{
    return QStringLiteral("Internal error, click to view details");
}

} // namespace sda
