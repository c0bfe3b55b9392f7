// Excel 97-2003 workbooks: the input is a whole compound file, or else the "Workbook" stream of
// one. Each input is read, optimised and written by the workbook optimiser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "CompoundFileBuilder.h"
#include "FuzzSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "base/Exception.h"
#include "office97/excel/Excel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    static const std::string input = sldcfuzz::scratchPath(".in.xls");
    static const std::string output = sldcfuzz::scratchPath(".out.xls");
    sldcfuzz::RemovedAfterRun removeInput(input);
    sldcfuzz::RemovedAfterRun removeOutput(output);
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size >= 8 && std::memcmp(data, kSignature, 8) == 0) {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file)
            return 0;
    } else if (!sldctest::writeCompoundFile(input, {{"Workbook", bytes}})) {
        return 0;
    }
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    try {
        Excel excel(sdstring(input.begin(), input.end()), sdstring(output.begin(), output.end()), false, true);
        excel.blipInfo(nullptr);
        if (excel.optimize(&settings, nullptr))
            excel.write();
    } catch (const Exception&) {
        // Damaged workbooks end with an engine failure.
    }
    return 0;
}
