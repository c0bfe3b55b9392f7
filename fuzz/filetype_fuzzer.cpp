// Telling a file's type from its content, as every run starts.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "sldcengine/DetectFileType.h"
#include "base/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    // The name says nothing, so only the content decides.
    static sldcfuzz::ScratchFile file(".bin");
    file.write(data, size);
    try {
        DetectFileType type(file.widePath());
        (void)type.Supported();
        (void)DetectFileType::IsEncryptedOXML(file.widePath());
    } catch (const Exception&) {
    }
    return 0;
}
