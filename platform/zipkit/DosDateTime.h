// Entry date-times as the zip format stores them: local wall-clock fields, no zone.
#pragma once

#include <cstdint>

namespace zipkit {

struct DosDateTime {
    int year = 1980;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The packed fields of a zip header. Values the format cannot hold are brought into
// range (years before 1980 give 1980-01-01 00:00:00, seconds are halved as the format
// demands).
void packDosDateTime(const DosDateTime& value, uint16_t& dosTime, uint16_t& dosDate);
DosDateTime unpackDosDateTime(uint16_t dosTime, uint16_t dosDate);

} // namespace zipkit
