#include "FileAnalyzerCalls.h"

// Until the engine library exports its analyzer, every file is one it does not support.
void FileAnalyzerCalls::initOnce() {}

FileAnalyzerCalls::Outcome FileAnalyzerCalls::analyze(const std::string&)
{
    Outcome outcome;
    outcome.code = 2;
    outcome.hasText = true;
    return outcome;
}
