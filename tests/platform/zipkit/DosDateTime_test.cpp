/*
 * Checks that dates packed into two 16-bit DOS fields and unpacked again come back unchanged where
 * the format can hold them, and otherwise as a nearby value it can hold. Dates are compared as
 * text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zipkit/DosDateTime.h"

using zipkit::DosDateTime;

namespace {

DosDateTime roundTrip(const DosDateTime& value)
{
    uint16_t t, d;
    zipkit::packDosDateTime(value, t, d);
    return zipkit::unpackDosDateTime(t, d);
}

std::string text(const DosDateTime& v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour, v.minute,
                  v.second);
    return buffer;
}

} // namespace

TEST(DosDateTime, PacksWhatTheFormatHoldsAndBringsTheRestIntoRange)
{
    // The seconds field counts in steps of two, so 31 comes back as 30. A year outside 1980 to
    // 2107 moves the whole date to that end of the range.
    struct Case {
        DosDateTime in;
        const char* expected;
    } cases[] = {
        {DosDateTime{}, "1980-01-01 00:00:00"},
        {DosDateTime{2021, 6, 15, 10, 20, 30}, "2021-06-15 10:20:30"},
        {DosDateTime{2021, 6, 15, 10, 20, 31}, "2021-06-15 10:20:30"},
        {DosDateTime{2107, 12, 31, 23, 59, 58}, "2107-12-31 23:59:58"},
        {DosDateTime{1979, 12, 31, 23, 59, 59}, "1980-01-01 00:00:00"},
        {DosDateTime{2200, 1, 1, 0, 0, 0}, "2107-12-31 23:59:58"},
        {DosDateTime{2000, 0, 0, 24, 60, 60}, "2000-01-01 23:59:58"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(roundTrip(c.in)), c.expected) << text(c.in);
}

TEST(DosDateTime, FirstDayOfTheFormatIsAllZeroTimeFields)
{
    // Both variables start with wrong values, so the test passes only if both are written.
    uint16_t t = 1, d = 0;
    zipkit::packDosDateTime(DosDateTime{}, t, d);
    EXPECT_EQ(t, 0u);
    EXPECT_EQ(d, (0 << 9) | (1 << 5) | 1);
}
