// The decoded samples of a PDF image as the image passes take them. JPEG data with decode
// parameters, which the PDF library does not decode, goes through the engine's own JPEG
// decoder with the colour transform the parameters ask for.
#pragma once

#include <string>

#include "image/JPEGSampleDecoder.h"

namespace pdfl {
class Image;
class Object;
} // namespace pdfl

class PDFImageSamples {
public:
    // Exactly the image's decoded length; raises pdfl::Error with kErrorUndecodable or
    // kErrorTooLarge as pdfl::Image::decodedSamples does.
    static std::string decoded(const pdfl::Image& image);
    // /ColorTransform of JPEG decode parameters: 0 none, 1 YCbCr or YCCK, otherwise (or
    // absent) as the data's own markers say.
    static JPEGSampleDecoder::ColourTransform colourTransform(const pdfl::Object& parameters);
};
