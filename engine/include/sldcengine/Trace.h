// The one way out for the engine's trace lines: standard error unless the host says otherwise.
#pragma once

#include <string>

#include "sldcengine/Export.h"

namespace sldcengine {

class SLDC_ENGINE_API Trace {
public:
    // Receives one line without its line break.
    typedef void (*Sink)(const std::string& line);

    // Formats one line by printf's rules and hands it to the sink; a line break at its end
    // is taken off, so every line reaches the sink alike.
    static void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A null sink drops every line. Returns the sink in place before.
    static Sink setSink(Sink sink);
    // The sink in place at start: the line and a line break on standard error.
    static void toStandardError(const std::string& line);
};

} // namespace sldcengine
