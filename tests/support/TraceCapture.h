// Collects the engine's trace lines while it lives, instead of letting them reach standard error.
#pragma once

#include <string>
#include <vector>

#include "sldcengine/Trace.h"

namespace sldctest {

class TraceCapture {
public:
    TraceCapture() : m_previous(sldcengine::Trace::setSink(&TraceCapture::collect)) { lines().clear(); }
    ~TraceCapture() { sldcengine::Trace::setSink(m_previous); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Every line so far, without line breaks.
    const std::vector<std::string>& captured() const { return lines(); }
    // Every line so far, each followed by a line break.
    std::string text() const
    {
        std::string all;
        for (const std::string& line : lines())
            all += line + "\n";
        return all;
    }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> all;
        return all;
    }
    static void collect(const std::string& line) { lines().push_back(line); }

    sldcengine::Trace::Sink m_previous;
};

} // namespace sldctest
