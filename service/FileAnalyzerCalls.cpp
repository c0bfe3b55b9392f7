/*
 * Runs the engine's handle-based analysis and copies its text into a plain outcome: the JSON
 * report when one was made, otherwise the error message.
 */
#include "FileAnalyzerCalls.h"

#include <mutex>
#include <new>
#include <vector>

#include "sldcengine/FileAnalyzer.h"

void FileAnalyzerCalls::initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { InitAnalyzer(); });
}

namespace {

// Asks for the size first, then fetches; nothing when the text cannot be had.
template <typename Fetch>
bool fetchText(uint64_t handle, Fetch fetch, std::string& out)
{
    // The size counts a terminator: for "abc" it is 4, and the assign below keeps 3 characters. A
    // size of 0 means no text, which also keeps need - 1 from wrapping.
    const size_t need = fetch(handle, nullptr, 0);
    if (need == 0)
        return false;
    std::vector<char> buffer;
    try {
        buffer.resize(need);
    } catch (const std::bad_alloc&) {
        return false;
    }
    fetch(handle, buffer.data(), buffer.size());
    out.assign(buffer.data(), need - 1);
    return true;
}

} // namespace

FileAnalyzerCalls::Outcome FileAnalyzerCalls::analyze(const std::string& utf8Path)
{
    Outcome outcome;
    const uint64_t handle = AnalyzeFile(utf8Path.c_str());
    outcome.code = GetAnalysisResult(handle);
    if (outcome.code != kAnalysisReportMade)
        outcome.hasText = fetchText(handle, GetAnalysisErrorMessage, outcome.text);
    else
        outcome.hasText = fetchText(handle, GetAnalysisJson, outcome.text);
    // Freed only after the text has been copied out through the handle.
    FreeAnalysisResult(handle);
    return outcome;
}
