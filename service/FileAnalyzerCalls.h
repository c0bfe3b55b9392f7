// The engine library's file analyzer as the service calls it: start once per process,
// analyse a path, read the code, the report or the message.
#pragma once

#include <string>

class FileAnalyzerCalls {
public:
    struct Outcome {
        int code = 0; // 0 when the report was made
        bool hasText = false; // the report or the message could be fetched
        std::string text; // the report when code is 0, else the analyzer's message
    };
    virtual ~FileAnalyzerCalls() = default;
    virtual void initOnce();
    virtual Outcome analyze(const std::string& utf8Path);
};
