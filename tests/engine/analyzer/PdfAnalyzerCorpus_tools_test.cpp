// Every PDF of the sample corpus: the page count agrees with pdfinfo, and what the report
// finds in content, pictures and fonts fits in the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "ReportReader.h"
#include "TestSupport.h"
#include "sldcengine/FileAnalyzer.h"

namespace {

// Gives -1 both when the command fails and when its output has no "Pages:" line, which tells the
// caller to skip the comparison.
int pdfinfoPages(const std::string& path)
{
    std::string out;
    if (sldctest::runCommand("pdfinfo " + sldctest::shellQuote(path) + " 2>/dev/null", &out) != 0)
        return -1;
    const size_t at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// The key has to match the report's text byte for byte, member order included. Any other layout
// gives -1, which then fails against the count from pdfinfo.
int reportedPages(const std::string& json)
{
    const std::string key = "{\"name\":\"pageCount\",\"type\":\"integer\",\"value\":";
    const size_t at = json.find(key);
    return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + key.size());
}

TEST(PdfAnalyzerCorpus, PagesAgreeWithPdfinfoAndSizesFitTheFile)
{
    const std::string root = sldctest::corpusDir();
    if (root.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    InitAnalyzer();
    size_t reports = 0;
    for (const std::string& path : sldctest::filesWithExtension(root + "/pdf", {".pdf"})) {
        SCOPED_TRACE(path);
        const uint64_t handle = AnalyzeFile(path.c_str());
        const int code = GetAnalysisResult(handle);
        std::string json;
        // The first call only asks for the size, which counts the closing zero; pop_back takes
        // that zero off again. A size of zero leaves the text empty.
        if (size_t need = GetAnalysisJson(handle, nullptr, 0)) {
            json.resize(need);
            GetAnalysisJson(handle, json.data(), need);
            json.pop_back();
        }
        // Freed before the checks, so neither the continue nor the fatal assertion below can leave
        // the handle open.
        FreeAnalysisResult(handle);
        const int expected = pdfinfoPages(path);
        if (code != kAnalysisReportMade) {
            // Damaged, encrypted or not a PDF: no report, never a crash.
            EXPECT_TRUE(code == kAnalysisNotSupported || code == kAnalysisFailed) << code;
            continue;
        }
        ++reports;
        if (expected >= 0) {
            EXPECT_EQ(reportedPages(json), expected) << json;
        }
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        uint64_t found = 0;
        for (const auto& row : sldctest::readSizes(json))
            if (row.name != "other")
                found += row.size;
        EXPECT_LE(found, static_cast<uint64_t>(st.st_size));
    }
    // Without this the test would pass on a folder where no file gave a report.
    EXPECT_GT(reports, 0u);
}

} // namespace
