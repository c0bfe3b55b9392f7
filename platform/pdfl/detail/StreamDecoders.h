// Inside the layer only: decoders for the filters qpdf does not decode itself.
#pragma once

namespace pdfl {

// Registers CCITTFaxDecode (libtiff), JPXDecode (OpenJPEG) and JBIG2Decode (jbig2dec).
void registerStreamDecoders();

} // namespace pdfl
