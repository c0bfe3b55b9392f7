// Windows and enhanced metafiles: the record walk, the bitmap decision and the extraction.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "image/Metafile.h"

namespace {

void readAs(const uint8_t* data, size_t size, bool isEMF)
{
    MemoryInputStream in(data, size);
    try {
        Metafile metafile(in, isEMF, size);
        (void)metafile.sizeBytes();
        std::unique_ptr<RasterImage> bitmap(metafile.rasterImage());
        if (bitmap)
            (void)bitmap->rawSize();
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    // The format comes from the container, never from the bytes: both readers see everything.
    readAs(data, size, true);
    readAs(data, size, false);
    return 0;
}
