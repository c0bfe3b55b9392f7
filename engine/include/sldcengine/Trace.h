// The one way out for the engine's trace lines: standard error unless the host says otherwise.
#pragma once

#include <string>
#include <vector>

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

    // While it lives, the lines of the thread that made it are kept here instead of going
    // to the sink: work done on a helper thread is traced later, in the order a caller
    // running it alone would have traced it, and the sink is called from one thread only.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        // The lines kept so far, leaving none.
        std::vector<std::string> take();

    private:
        friend class Trace;
        std::vector<std::string> m_lines;
        Capture* m_outer;
    };
    // Hands kept lines to the sink (or to the capture of this thread), in order.
    static void replay(const std::vector<std::string>& lines);

private:
    static void deliver(std::string&& text);
};

} // namespace sldcengine
