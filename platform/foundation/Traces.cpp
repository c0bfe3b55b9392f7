/*
 * Writes printf-style trace lines to standard error, gated by one environment check.
 */
#include "foundation/Traces.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sldcfoundation {

bool tracesRequested()
{
    // The static local runs the lookup once, even with several threads; changing the variable
    // later has no effect.
    static const bool requested = [] {
        const char* value = std::getenv("SLDC_TRACE");
        return value && std::strcmp(value, "1") == 0;
    }();
    return requested;
}

void traceLine(const char* format, ...)
{
    if (!format || !tracesRequested())
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace sldcfoundation
