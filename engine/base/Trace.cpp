/*
 * Formats trace lines and hands each to the innermost Capture of the calling thread, or else to
 * the sink shared by the whole process. The sink is atomic and the capture pointer is per thread,
 * so neither needs a lock. Lines taken from a capture can be sent on later through replay, also
 * from another thread.
 */
#include "sldcengine/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace sldcengine {

namespace {

std::atomic<Trace::Sink> g_sink{&Trace::toStandardError};
thread_local Trace::Capture* t_capture = nullptr;

} // namespace

void Trace::line(const char* format, ...)
{
    Sink sink = g_sink.load();
    // Without a sink nothing is formatted, not even for a capture.
    if (!sink || !format)
        return;
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first vsnprintf uses up its argument list, so a second pass needs a copy made
    // beforehand.
    va_copy(again, arguments);
    char small[512];
    const int needed = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    std::string text;
    if (needed < 0) {
        // A text the C library cannot convert still says where the trace came from.
        text = format;
    } else if (static_cast<size_t>(needed) < sizeof small) {
        // A text of 511 characters still fits with its terminator; one of 512 takes the branch
        // below.
        text.assign(small, static_cast<size_t>(needed));
    } else {
        std::vector<char> large(static_cast<size_t>(needed) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text.assign(large.data(), static_cast<size_t>(needed));
    }
    va_end(again);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    deliver(std::move(text));
}

void Trace::deliver(std::string&& text)
{
    if (t_capture) {
        t_capture->m_lines.push_back(std::move(text));
        return;
    }
    Sink sink = g_sink.load();
    if (sink)
        sink(text);
}

void Trace::replay(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        deliver(std::string(line));
}

Trace::Capture::Capture() : m_outer(t_capture)
{
    // Captures nest as a stack through m_outer, so they must end in reverse order and on the
    // thread that made them.
    t_capture = this;
}

Trace::Capture::~Capture()
{
    t_capture = m_outer;
}

std::vector<std::string> Trace::Capture::take()
{
    std::vector<std::string> lines;
    // Leaves the capture empty but still collecting.
    lines.swap(m_lines);
    return lines;
}

Trace::Sink Trace::setSink(Sink sink)
{
    return g_sink.exchange(sink);
}

void Trace::toStandardError(const std::string& line)
{
    std::string text = line;
    text += '\n';
    // One write for text and newline keeps lines of several threads from mixing.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace sldcengine
