// The in-place patcher of the document summary stream: the input is the compound file, read and
// patched straight from the file at offset 0 and at an offset taken from the input's size.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "office97/CompoundSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = sldcfuzz::scratchPath(".cfb");
    sldcfuzz::RemovedAfterRun remove(path);
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file)
            return 0;
    }
    CompoundSearch search(path);
    search.ReplaceFilesizeProperty(0, 0x0123456789ABCDEFull);
    search.ReplaceFilesizeProperty(static_cast<uint32_t>(size % 4096), 42);
    search.Close();
    return 0;
}
