// JPEG pictures and their marker segments, metadata kept and stripped.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "PictureFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_JPEG, true);
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_JPEG, false);
    return 0;
}
