#include "sldcengine/FileAnalyzer.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "analyzer/Analyzer.h"
#include "analyzer/OxmlAnalyzer.h"
#include "analyzer/PdfAnalyzer.h"
#include "pdfl/PdfLibrary.h"

namespace {

struct AnalysisResult {
    std::string json;
    // A failure until the analysis says otherwise, so that a failure while recording
    // the outcome still leaves a code that is not 0.
    AnalysisError error{"", kAnalysisFailed};
};

bool g_initialised = false;
// Set once the analyzer has started the PDF library; never cleared.
bool g_pdfLibraryStarted = false;

const AnalysisResult* resultOf(uint64_t handle)
{
    return reinterpret_cast<const AnalysisResult*>(static_cast<uintptr_t>(handle));
}

size_t copyText(const std::string& text, char* buffer, size_t size)
{
    if (buffer && size != 0) {
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size() + 1;
}

// The analyzer that takes the file, or null when none does.
std::unique_ptr<Analyzer> analyzerFor(const std::string& path)
{
    std::unique_ptr<Analyzer> analyzer(new OxmlAnalyzer(path));
    if (analyzer->IsSupported())
        return analyzer;
    analyzer.reset();
    // PDF files only once the PDF library is started.
    if (!g_pdfLibraryStarted)
        return nullptr;
    analyzer.reset(new PdfAnalyzer(path));
    if (analyzer->IsSupported())
        return analyzer;
    return nullptr;
}

void analyse(const char* path, AnalysisResult& result)
{
    struct stat status;
    if (!path || !*path || ::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
        result.error = AnalysisError("", kAnalysisNoSuchFile);
        return;
    }
    try {
        std::unique_ptr<Analyzer> analyzer = analyzerFor(path);
        if (!analyzer) {
            result.error = AnalysisError("", kAnalysisNotSupported);
            return;
        }
        result.json = analyzer->GetReport()->ToJson();
        result.error = AnalysisError("", kAnalysisReportMade);
    } catch (const AnalysisError& error) {
        result.json.clear();
        result.error = error;
    } catch (const std::exception& error) {
        result.json.clear();
        result.error = AnalysisError(error.what(), kAnalysisFailed);
    }
}

} // namespace

extern "C" {

void InitAnalyzer(void)
{
    if (g_initialised)
        return;
    // The library stays started for the life of the process, so a later start is not needed.
    if (!g_pdfLibraryStarted && pdfl::Library::start() == 0)
        g_pdfLibraryStarted = true;
    g_initialised = true;
}

void ShutdownAnalyzer(void)
{
    g_initialised = false;
}

uint64_t AnalyzeFile(const char* path)
{
    AnalysisResult* result = nullptr;
    try {
        result = new AnalysisResult;
    } catch (...) {
        return 0;
    }
    try {
        analyse(path, *result);
    } catch (...) {
        // Even the failure could not be recorded in full; the code stays a failure.
        result->json.clear();
    }
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(result));
}

int32_t GetAnalysisResult(uint64_t handle)
{
    const AnalysisResult* result = resultOf(handle);
    return result ? result->error.code() : kAnalysisNoResult;
}

size_t GetAnalysisJson(uint64_t handle, char* buffer, size_t size)
{
    const AnalysisResult* result = resultOf(handle);
    if (!result || result->error.code() != kAnalysisReportMade)
        return 0;
    return copyText(result->json, buffer, size);
}

size_t GetAnalysisErrorMessage(uint64_t handle, char* buffer, size_t size)
{
    const AnalysisResult* result = resultOf(handle);
    if (!result)
        return 0;
    return copyText(result->error.what(), buffer, size);
}

void FreeAnalysisResult(uint64_t handle)
{
    delete resultOf(handle);
}

} // extern "C"
