// JPEG pictures and their marker segments, metadata kept and stripped, and the header probe
// that runs on files.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "PictureFuzzing.h"
#include "image/JpegHeaderProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_JPEG, true);
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_JPEG, false);

    static sldcfuzz::ScratchFile file(".jpg");
    file.write(data, size);
    (void)JpegHeaderIsValid(file.widePath());
    return 0;
}
