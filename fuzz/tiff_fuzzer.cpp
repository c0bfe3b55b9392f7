// TIFF files: the picture reader, the raw directory walk and the lossless recompression.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "FuzzSupport.h"
#include "PictureFuzzing.h"
#include "image/standalone/ReadTiffTags.h"
#include "image/standalone/TIFFOpt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_TIFF, false);

    static sldcfuzz::ScratchFile input(".tif");
    static const std::string output = sldcfuzz::scratchPath("-out.tif");
    input.write(data, size);

    ReadTiffTags tags(input.path());
    tags.readIFDTags();
    for (uint16_t i = 0; i < tags.numberOfDirectories(); ++i)
        (void)tags.vectorOfTags(i).size();
    ReadTiffTags exif(input.path());
    exif.readEXIFIFDTags(0);

    try {
        TIFFOpt recompressor(input.path(), output, nullptr, nullptr);
        (void)recompressor.optimize();
    } catch (const std::bad_alloc&) {
        // The optimiser's caller maps this to a failure.
    }
    ::unlink(output.c_str());
    return 0;
}
