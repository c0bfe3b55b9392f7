/*
 * Checks status numbers and turns them into display texts in the interface language. Warnings and
 * errors are told apart by a bit in the status: warnings are looked up by position in a table of
 * fixed texts, errors are formatted with a detail code and message. Both functions return a null
 * string when the status is not theirs, so a caller can try one after the other.
 */
#include "jobs/OutputFileStatus.h"

#include <QCoreApplication>

namespace sda {

namespace {

// Has to match the context written in the QT_TRANSLATE_NOOP marks below. Translations are filed
// under that context, and with a different name the lookup would fall back to the English text.
const char* const kTable = "OutputFileStatus";

// The text of the interface language's catalogue, else the English one.
QString localizedStatusText(const char* text)
{
    return QCoreApplication::translate(kTable, text);
}

// Indexed by the distance from StatusPDFSaveFailed, so the order has to follow the status numbers
// without gaps up to StatusBackupFileOpen. The marks only make the texts known to the translation
// tools; the translation itself happens at each lookup, in the language active then.
const char* const kWarningTexts[] = {
    QT_TRANSLATE_NOOP("OutputFileStatus", "Unable to create PDF file (save failed)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "File type not supported (PDF portfolio)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Digitally signed file."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Unable to tag the file."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "File not reduced (No content to optimize)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Password protected or encrypted file."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Optimization cancelled."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "File type not supported."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "File version not yet supported (file too new)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "File already optimized by Slimdoc."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "File version not supported (too old)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "File feature unsupported (resave file and try again)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Unable to create PDF file (open failed)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "File created by an unsupported application"),
    QT_TRANSLATE_NOOP("OutputFileStatus", "TIFF file is already compressed"),
    QT_TRANSLATE_NOOP("OutputFileStatus", "TIFF file contains unsupported tags"),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Insufficient disk space to save file."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Optimized file not created (in use)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Backup file cannot be created (in use)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot read original file (access denied)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot read original file (file doesn't exist)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot read original file (folder doesn't exist)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot read original file (file is open in another program)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot write optimized file (access denied)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot write optimized file (file already exist)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot write optimized file (folder doesn't exist)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot write optimized file (file is open in another program)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot replace original file (access denied)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot replace original file (folder doesn't exist)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot replace original file (file is open in another program)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot write backup file (access denied)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot write backup file (file already exist)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot write backup file (folder doesn't exist)."),
    QT_TRANSLATE_NOOP("OutputFileStatus", "Cannot write backup file (file is open in another program)."),
};

} // namespace

bool isKnownOutputFileStatus(int64_t s)
{
    // Success and two closed ranges count as known; a number between or outside them does not, and
    // OutputFile::make turns it into StatusUnexpected.
    return s == StatusSuccess || (s >= StatusPDFSaveFailed && s <= StatusUnexpected) ||
           (s >= StatusError && s <= StatusOtherError);
}

QString outputFileWarningStatusToString(int64_t status)
{
    if ((status & kStatusWarningBit) == 0)
        return QString();
    // The range test keeps the index inside the table: StatusPDFSaveFailed gives 0, the next
    // status 1. Other statuses that carry the warning bit get the general text below.
    if (status >= StatusPDFSaveFailed && status <= StatusBackupFileOpen)
        return localizedStatusText(kWarningTexts[status - StatusPDFSaveFailed]);
    return localizedStatusText(QT_TRANSLATE_NOOP("OutputFileStatus", "Unexpected exception."));
}

QString outputFileErrorStatusToString(int64_t status, int64_t code, const QString& message)
{
    // A non-null message is enough to get a text even without the error bit, which fits
    // OutputFile::make keeping code and message in that case.
    if ((status & kStatusErrorBit) == 0 && message.isNull())
        return QString();
    QString format;
    // Three statuses name the step that failed; the rest share the plain form with code and
    // message only.
    switch (status) {
    case StatusBackupSaveError:
        format = localizedStatusText(QT_TRANSLATE_NOOP(
            "OutputFileStatus", "Unable to save original file in backup folder. Error code [%1]. Error message [%2]."));
        break;
    case StatusPDFLibraryError:
        format = localizedStatusText(
            QT_TRANSLATE_NOOP("OutputFileStatus", "PDF library exception. Error code [%1]. Error message [%2]."));
        break;
    case StatusOptimizedSaveError:
        format = localizedStatusText(QT_TRANSLATE_NOOP(
            "OutputFileStatus", "Unable to save optimized file in folder. Error code [%1]. Error message [%2]."));
        break;
    default:
        format = localizedStatusText(QT_TRANSLATE_NOOP("OutputFileStatus", "Error code [%1]. Error message [%2]."));
        break;
    }
    // The code fills %1 and the message %2. The message goes in last, so a percent marker inside
    // it is not replaced by the code. Code 13 with message "disk" gives "Error code [13]. Error
    // message [disk]." in the plain English form, and a null message is shown as "(null)".
    return format.arg(int(code)).arg(message.isNull() ? QStringLiteral("(null)") : message);
}

QString outputFileCommonDescriptionForError()
{
    // Takes no status, code or message, so the text is the same for all errors; the details come
    // from outputFileErrorStatusToString.
    return localizedStatusText(QT_TRANSLATE_NOOP("OutputFileStatus", "Internal error, click to view details"));
}

} // namespace sda
