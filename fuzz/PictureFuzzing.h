// Decoding one input as a picture of a format and using the result the way the optimiser does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/RasterImageFormat.h"

namespace sldcfuzz {

// Decodes the bytes; a decoded picture that is small enough is written as PNG to
// nowhere, so that a reader leaving inconsistent state shows. Failures the decoder is
// documented to raise are swallowed; anything else escapes to the fuzzer.
void decodePicture(const uint8_t* data, size_t size, RasterImageFormat::ImageFormat format, bool preserveMetadata);

} // namespace sldcfuzz
