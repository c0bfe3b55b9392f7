// A size report: the top-level elements of one analysis, written as one compact JSON object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analyzer/ReportElements.h"

namespace AnalysisReport {

class Report {
public:
    void Add(const std::shared_ptr<ReportElement>& element);
    const std::vector<std::shared_ptr<ReportElement>>& GetElements() const { return elements; }
    // The whole report, no white space between tokens.
    std::string ToJson() const;

private:
    std::vector<std::shared_ptr<ReportElement>> elements;
};

} // namespace AnalysisReport
