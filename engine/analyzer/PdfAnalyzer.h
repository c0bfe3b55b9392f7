// Breaks a PDF file down into the stored sizes of its page content, pictures and embedded
// fonts, plus the page count and the first page's size.
#pragma once

#include <memory>
#include <string>

#include "analyzer/Analyzer.h"

class PdfAnalyzerImpl;

class PdfAnalyzer : public Analyzer {
public:
    // Opens the document without a password; one that does not open is not supported.
    explicit PdfAnalyzer(const std::string& path);
    ~PdfAnalyzer() override;
    PdfAnalyzer(const PdfAnalyzer&) = delete;
    PdfAnalyzer& operator=(const PdfAnalyzer&) = delete;

    // Arrays "sizes" (content streams, images, fonts largest first, then "other") and
    // "properties" (page count, size per page, first page size).
    std::shared_ptr<AnalysisReport::Report> GetReport() override;

private:
    std::unique_ptr<PdfAnalyzerImpl> m_impl;
};
