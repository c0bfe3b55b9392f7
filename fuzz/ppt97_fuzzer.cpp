// The record stream of PowerPoint 97-2003 presentations: the input is the offset of the current
// user edit (4 bytes), the length of the document stream (4 bytes), the document stream and the
// picture stream. Each input is read, optimised and written as a presentation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CompoundFileBuilder.h"
#include "FuzzSupport.h"
#include "PresentationBuilder97.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "base/Exception.h"
#include "office97/powerpoint/PowerPointPresentation.h"

namespace {

uint32_t u32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    if (size < 8)
        return 0;
    uint32_t edit = u32(data);
    size_t documentLength = u32(data + 4);
    const char* rest = reinterpret_cast<const char*>(data + 8);
    size_t left = size - 8;
    if (documentLength > left)
        documentLength = left;
    static const std::string input = sldcfuzz::scratchPath(".in.ppt");
    static const std::string output = sldcfuzz::scratchPath(".out.ppt");
    sldcfuzz::RemovedAfterRun removeInput(input);
    sldcfuzz::RemovedAfterRun removeOutput(output);
    if (!sldctest::writeCompoundFile(input, {{"Current User", sldctest::currentUser97(0xE391C05Fu, edit)},
                                             {"PowerPoint Document", std::string(rest, documentLength)},
                                             {"Pictures", std::string(rest + documentLength, left - documentLength)}}))
        return 0;
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    try {
        PowerPointPresentation presentation(sdstring(input.begin(), input.end()),
                                            sdstring(output.begin(), output.end()), false, false);
        if (!presentation.validFile() || presentation.encryptedFile())
            return 0;
        presentation.blipInfo(nullptr);
        if (presentation.optimize(&settings, nullptr))
            presentation.write();
    } catch (const Exception&) {
        // Damaged presentations end with an engine failure.
    }
    return 0;
}
