// The statuses of a result and their texts. Families are bits: 0x100 success, 0x200 warnings,
// 0x400 errors; a result failed whenever bit 0x100 is clear.
#pragma once

#include <QString>
#include <cstdint>

namespace sda {

enum OutputFileStatus : int64_t {
    StatusSuccess = 256,
    StatusPDFSaveFailed = 512,
    StatusPDFPortfolio = 513,
    StatusDigitallySigned = 514,
    StatusUnableToTag = 515,
    StatusNotReduced = 516,
    StatusPasswordProtected = 517,
    StatusCancelled = 518,
    StatusTypeNotSupported = 519,
    StatusVersionTooNew = 520,
    StatusAlreadyOptimized = 521,
    StatusVersionTooOld = 522,
    StatusFeatureUnsupported = 523,
    StatusPDFOpenFailed = 524,
    StatusUnsupportedApplication = 525,
    StatusTIFFAlreadyCompressed = 526,
    StatusTIFFUnsupportedTags = 527,
    StatusInsufficientDiskSpace = 528,
    StatusOptimizedFileInUse = 529,
    StatusBackupFileInUse = 530,
    StatusReadAccessDenied = 531,
    StatusReadFileMissing = 532,
    StatusReadFolderMissing = 533,
    StatusReadFileOpen = 534,
    StatusWriteAccessDenied = 535,
    StatusWriteFileExists = 536,
    StatusWriteFolderMissing = 537,
    StatusWriteFileOpen = 538,
    StatusReplaceAccessDenied = 539,
    StatusReplaceFolderMissing = 540,
    StatusReplaceFileOpen = 541,
    StatusBackupAccessDenied = 542,
    StatusBackupFileExists = 543,
    StatusBackupFolderMissing = 544,
    StatusBackupFileOpen = 545,
    StatusUnexpected = 546,
    StatusError = 1024,
    StatusBackupSaveError = 1025,
    StatusPDFLibraryError = 1026,
    StatusOptimizedSaveError = 1027,
    StatusOtherError = 1028,
};

constexpr int64_t kStatusSuccessBit = 0x100;
constexpr int64_t kStatusWarningBit = 0x200;
constexpr int64_t kStatusErrorBit = 0x400;

bool isKnownOutputFileStatus(int64_t status);
inline bool isFailedStatus(int64_t status)
{
    return (status & kStatusSuccessBit) == 0;
}
// Null unless the warning bit is set.
QString outputFileWarningStatusToString(int64_t status);
// Null when the error bit is clear and there is no message.
QString outputFileErrorStatusToString(int64_t status, int64_t code, const QString& message);
QString outputFileCommonDescriptionForError();

} // namespace sda
