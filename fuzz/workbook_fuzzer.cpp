// Excel packages: the workbook, worksheets, drawings and rich-value parts read by the
// Excel stream, then written back without optimising a picture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "FuzzSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "base/Exception.h"
#include "ooxml/excel/XLSX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    static sldcfuzz::ScratchFile package(".xlsx");
    static const std::string output = sldcfuzz::scratchPath(".out.xlsx");
    package.write(data, size);

    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    sldctest::RecordingProgress progress;
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    try {
        XLSX stream(package.widePath(), sdstring(output.begin(), output.end()), ISettings::Excel, map, &progress, true);
        stream.Read();
        stream.Write();
    } catch (const Exception&) {
        // The engine's answer to a damaged package.
    } catch (const std::logic_error&) {
        // Cell references and rich values that are no numbers fail the file this way.
    }
    std::remove(output.c_str());
    return 0;
}
