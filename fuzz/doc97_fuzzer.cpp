// The Word 97-2003 optimiser: an input that begins with the compound-file signature is taken
// as a whole document; any other is the length of the main stream (4 bytes), the length of the
// table stream (4 bytes), the main stream, the table stream and the "Data" stream. Each input
// is read, optimised and written as a document.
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
#include "office97/word/WordDocument.h"

namespace {

uint32_t u32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

const unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    if (size >= 8 && std::memcmp(data, kCompoundSignature, 8) == 0) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(out);
    }
    if (size < 8)
        return false;
    size_t mainLength = u32(data), tableLength = u32(data + 4);
    const char* rest = reinterpret_cast<const char*>(data + 8);
    size_t left = size - 8;
    mainLength = std::min(mainLength, left);
    tableLength = std::min(tableLength, left - mainLength);
    return sldctest::writeCompoundFile(
        path, {{"WordDocument", std::string(rest, mainLength)},
               {"1Table", std::string(rest + mainLength, tableLength)},
               {"Data", std::string(rest + mainLength + tableLength, left - mainLength - tableLength)}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    static const std::string input = sldcfuzz::scratchPath(".in.doc");
    static const std::string output = sldcfuzz::scratchPath(".out.doc");
    sldcfuzz::RemovedAfterRun removeInput(input);
    sldcfuzz::RemovedAfterRun removeOutput(output);
    if (!writeInput(input, data, size))
        return 0;
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    try {
        WordDocument document(sdstring(input.begin(), input.end()), sdstring(output.begin(), output.end()), false,
                              false);
        if (document.encryptedFile() || document.complexFile() || !document.wordSaved())
            return 0;
        document.blipInfo(nullptr);
        if (document.optimize(&settings, nullptr))
            document.write();
    } catch (const Exception&) {
        // Damaged documents end with an engine failure.
    }
    return 0;
}
