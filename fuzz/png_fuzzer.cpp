// PNG pictures, with their tag chunk, palette, transparency and ICC profile.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "PictureFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_PNG, false);
    return 0;
}
