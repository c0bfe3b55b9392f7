// Windows bitmaps, read with and without the fourth byte as alpha.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "PictureFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_BMP, false);
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_BMP_ALPHA, false);
    return 0;
}
