/*
 * Packs date-time fields into the two 16-bit words of a zip header and unpacks them again; range
 * checks happen only when packing.
 */
#include "zipkit/DosDateTime.h"

namespace zipkit {

namespace {

int clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

} // namespace

void packDosDateTime(const DosDateTime& value, uint16_t& dosTime, uint16_t& dosDate)
{
    DosDateTime v = value;
    if (v.year < 1980)
        v = DosDateTime();
    // The year has seven bits, so 1980 + 127 = 2107 is the last one.
    if (v.year > 2107)
        v = DosDateTime{2107, 12, 31, 23, 59, 58};
    v.month = clamp(v.month, 1, 12);
    v.day = clamp(v.day, 1, 31);
    v.hour = clamp(v.hour, 0, 23);
    v.minute = clamp(v.minute, 0, 59);
    v.second = clamp(v.second, 0, 59);
    // 2024-03-15 13:45:31 gives date 44<<9 | 3<<5 | 15 = 22639 and time 13<<11 | 45<<5 | 15 =
    // 28079, which unpacks with second 30.
    dosDate = static_cast<uint16_t>(((v.year - 1980) << 9) | (v.month << 5) | v.day);
    dosTime = static_cast<uint16_t>((v.hour << 11) | (v.minute << 5) | (v.second / 2));
}

DosDateTime unpackDosDateTime(uint16_t dosTime, uint16_t dosDate)
{
    DosDateTime v;
    v.year = 1980 + ((dosDate >> 9) & 0x7F);
    v.month = (dosDate >> 5) & 0x0F;
    v.day = dosDate & 0x1F;
    v.hour = (dosTime >> 11) & 0x1F;
    v.minute = (dosTime >> 5) & 0x3F;
    v.second = (dosTime & 0x1F) * 2;
    return v;
}

} // namespace zipkit
