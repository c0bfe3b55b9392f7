// JPEG data decoded to its interleaved 8-bit samples, with the colour transform chosen by
// the caller rather than guessed: grey, RGB or CMYK as the components of the data are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct JPEGSamples {
    int64_t width = 0;
    int64_t height = 0;
    int components = 0; // 1, 3 or 4
    std::string samples; // rows of width x components bytes, back to back
};

class JPEGSampleDecoder {
public:
    enum class ColourTransform {
        AsMarked, // as the data's own markers say (libjpeg's reading of them)
        None, // the components are stored as they are shown: RGB or CMYK
        YCC // three components are YCbCr, four are YCCK
    };

    // False on damaged data, a component count other than 1, 3 or 4, or samples beyond
    // maxBytes; `out` is then left empty.
    static bool decode(const unsigned char* data, size_t size, ColourTransform transform, uint64_t maxBytes,
                       JPEGSamples& out);
};
