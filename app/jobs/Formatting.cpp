/*
 * Turns sizes, file counts and savings into fixed English display texts. The services hold no
 * state, so each shared instance can be used from several places at once.
 */
#include "jobs/Formatting.h"

#include <cmath>
#include <limits>

namespace sda {

const ByteCountFormattingService& ByteCountFormattingService::defaultByteCountFormattingService()
{
    static const ByteCountFormattingService service;
    return service;
}

QString ByteCountFormattingService::formattedStringForByteCount(uint64_t count) const
{
    // The upper limit is the largest signed 64-bit value, which comes out as "9.22 EB".
    const uint64_t limited = std::min<uint64_t>(count, uint64_t(std::numeric_limits<int64_t>::max()));
    if (limited == 0)
        return QStringLiteral("Zero KB");
    if (limited == 1)
        return QStringLiteral("1 byte");
    if (limited < 1000)
        return QStringLiteral("%1 bytes").arg(limited);
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(limited);
    int unit = -1;
    // Values below 1000 have returned already, so at least one division happens and unit is a
    // valid index afterwards. 1500000 goes to 1500, then 1.5 with unit 1, giving "1.5 MB".
    while (value >= 1000.0 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    // Adaptive precision: none for kilobytes, one digit for megabytes, two beyond.
    int digits = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    double rounded = std::round(value * std::pow(10.0, digits)) / std::pow(10.0, digits);
    // Rounding can reach the next unit: 999999 is 999.999 KB, rounds to 1000 and would read "1000
    // KB". The second step makes it "1.0 MB".
    if (rounded >= 1000.0 && unit < 5) {
        rounded /= 1000.0;
        ++unit;
        digits = unit == 1 ? 1 : 2;
    }
    return QStringLiteral("%1 %2").arg(QString::number(rounded, 'f', digits), QString::fromLatin1(units[unit]));
}

const FilesCountFormattingService& FilesCountFormattingService::defaultFilesCountFormattingService()
{
    static const FilesCountFormattingService service;
    return service;
}

QString FilesCountFormattingService::formattedStringForInputFilesCount(int64_t count) const
{
    return QStringLiteral("Total files added: %1").arg(uint32_t(count));
}

QString FilesCountFormattingService::formattedStringForOutputFilesCount(int64_t count) const
{
    return QStringLiteral("Total files: %1").arg(uint32_t(count));
}

const ReductionPercentsFormattingService&
ReductionPercentsFormattingService::defaultReductionPercentsFormattingService()
{
    static const ReductionPercentsFormattingService service;
    return service;
}

QString ReductionPercentsFormattingService::percentText(double ratio)
{
    // Whole per cent, halves to even.
    const double percent = std::nearbyint(ratio * 100.0);
    return QStringLiteral("%1%").arg(qlonglong(percent));
}

QString ReductionPercentsFormattingService::formattedStringForInitialSize(uint64_t initialSize,
                                                                          uint64_t resultSize) const
{
    // The comparison keeps the unsigned subtraction from wrapping and rules out a zero divisor.
    // From 200 to 25 bytes the ratio is 0.875, and 87.5 rounds to "88%"; from 1000 to 995 it is
    // 0.005, which falls through to "< 1%".
    if (initialSize > resultSize) {
        const double ratio = double(initialSize - resultSize) / double(initialSize);
        if (ratio >= 0.01)
            return percentText(ratio);
    }
    return QStringLiteral("< %1").arg(percentText(0.01));
}

} // namespace sda
