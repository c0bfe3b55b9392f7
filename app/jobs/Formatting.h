// Texts for byte counts, file counts and reduction percentages.
#pragma once

#include <QString>
#include <cstdint>

namespace sda {

class ByteCountFormattingService {
public:
    static const ByteCountFormattingService& defaultByteCountFormattingService();
    // Decimal units as file managers show sizes: "Zero KB", "1 byte", "12 KB", "1.5 MB", "2.25 GB".
    QString formattedStringForByteCount(uint64_t count) const;
};

class FilesCountFormattingService {
public:
    static const FilesCountFormattingService& defaultFilesCountFormattingService();
    QString formattedStringForInputFilesCount(int64_t count) const;
    QString formattedStringForOutputFilesCount(int64_t count) const;
};

class ReductionPercentsFormattingService {
public:
    static const ReductionPercentsFormattingService& defaultReductionPercentsFormattingService();
    // "88%", or "< 1%" for reductions under one per cent and for files that did not shrink.
    QString formattedStringForInitialSize(uint64_t initialSize, uint64_t resultSize) const;
    static QString percentText(double ratio);
};

} // namespace sda
