// JPEG pictures and their marker segments, metadata kept and stripped, the header probe
// that runs on files, and the sample decoder of PDF images under each colour transform.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "PictureFuzzing.h"
#include "image/JPEGSampleDecoder.h"
#include "image/JpegHeaderProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_JPEG, true);
    sldcfuzz::decodePicture(data, size, RasterImageFormat::RIF_JPEG, false);

    static sldcfuzz::ScratchFile file(".jpg");
    file.write(data, size);
    (void)JpegHeaderIsValid(file.widePath());

    for (auto transform : {JPEGSampleDecoder::ColourTransform::AsMarked, JPEGSampleDecoder::ColourTransform::None,
                           JPEGSampleDecoder::ColourTransform::YCC}) {
        JPEGSamples samples;
        (void)JPEGSampleDecoder::decode(data, size, transform, 64u << 20, samples);
    }
    return 0;
}
