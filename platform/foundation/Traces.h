// Trace lines of the application and the engine service: written to standard error only when
// the user asks for them with SLDC_TRACE=1, so that an ordinary run stays quiet.
#pragma once

namespace sldcfoundation {

// True when the environment variable SLDC_TRACE is "1"; read once.
bool tracesRequested();

// Formats one line by printf's rules and writes it, with a line break, to standard error when
// traces are requested; otherwise does nothing.
void traceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace sldcfoundation
