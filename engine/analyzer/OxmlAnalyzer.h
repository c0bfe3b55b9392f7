// Breaks an Office Open XML package down into the compressed sizes of its kinds of content.
#pragma once

#include <memory>
#include <string>

#include "analyzer/Analyzer.h"

class OxmlAnalyzerImpl;

class OxmlAnalyzer : public Analyzer {
public:
    // Decides whether the file is a package; raises AnalysisError with
    // kAnalysisAccessDenied when it cannot be read for lack of permission.
    explicit OxmlAnalyzer(const std::string& path);
    ~OxmlAnalyzer() override;
    OxmlAnalyzer(const OxmlAnalyzer&) = delete;
    OxmlAnalyzer& operator=(const OxmlAnalyzer&) = delete;

    // One array "sizes": the categories largest first, then "other".
    std::shared_ptr<AnalysisReport::Report> GetReport() override;

private:
    std::unique_ptr<OxmlAnalyzerImpl> m_impl;
};
