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
    // The first `prefix` bytes of decoded(), whose decoding stops after them; all of decoded()
    // for an image that has no more, or whose data decodes only whole (JPEG data with decode
    // parameters).
    static std::string decodedPrefix(const pdfl::Image& image, uint64_t prefix);
    // /ColorTransform of JPEG decode parameters: 0 none, 1 YCbCr or YCCK, otherwise (or
    // absent) as the data's own markers say.
    static JPEGSampleDecoder::ColourTransform colourTransform(const pdfl::Object& parameters);
};
