// Integer arithmetic of metafile coordinates that cannot overflow on hostile values.
#pragma once

#include <cstdint>
#include <limits>

// a x b / c truncated toward zero, saturated to the range of long; c must not be 0.
inline long metafileMulDiv(long a, long b, long c)
{
    __int128 q = static_cast<__int128>(a) * b / c;
    if (q > std::numeric_limits<long>::max())
        return std::numeric_limits<long>::max();
    if (q < std::numeric_limits<long>::min())
        return std::numeric_limits<long>::min();
    return static_cast<long>(q);
}

// Rounds half away from zero.
inline long metafileRound(double v)
{
    return static_cast<long>(v < 0 ? v - 0.5 : v + 0.5);
}
