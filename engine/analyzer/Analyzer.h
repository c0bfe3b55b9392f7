// The base of the file analyzers and the failure they raise.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "analyzer/Report.h"

// An analysis that cannot go on; the code is the analysis result code to report.
class AnalysisError : public std::runtime_error {
public:
    AnalysisError(const std::string& message, int32_t code) : std::runtime_error(message), m_code(code) { }
    int32_t code() const { return m_code; }

private:
    int32_t m_code;
};

class Analyzer {
public:
    virtual ~Analyzer();
    // Set by each analyzer's constructor when it can analyse the file.
    bool IsSupported() const { return supported; }
    virtual std::shared_ptr<AnalysisReport::Report> GetReport() = 0;

protected:
    bool supported = false;
};
