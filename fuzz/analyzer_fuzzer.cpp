// The file analyzer on any bytes: the package support test, the directory walk and the
// report; every input ends in a code, and a report is always valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <rapidjson/reader.h>

#include "FuzzSupport.h"
#include "sldcengine/FileAnalyzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (InitAnalyzer(), true);
    (void)started;
    static sldcfuzz::ScratchFile file(".docx");
    file.write(data, size);

    uint64_t handle = AnalyzeFile(file.path().c_str());
    if (handle == 0)
        return 0;
    const int32_t code = GetAnalysisResult(handle);
    if (code != kAnalysisReportMade && code != kAnalysisNotSupported)
        std::abort();
    size_t need = GetAnalysisJson(handle, nullptr, 0);
    if ((need != 0) != (code == kAnalysisReportMade))
        std::abort();
    if (need != 0) {
        std::vector<char> json(need);
        if (GetAnalysisJson(handle, json.data(), json.size()) != need)
            std::abort();
        // In place and without a document: the library's growing stacks start from a null
        // pointer, which the undefined-behaviour checks refuse.
        rapidjson::InsituStringStream stream(json.data());
        rapidjson::Reader reader;
        rapidjson::BaseReaderHandler<> handler;
        if (json[0] != '{' || reader.Parse<rapidjson::kParseInsituFlag>(stream, handler).IsError())
            std::abort();
    }
    FreeAnalysisResult(handle);
    return 0;
}
