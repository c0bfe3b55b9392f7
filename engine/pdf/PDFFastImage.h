// The in-memory image through which the PDF optimiser reads an image's decoded samples
// (1, 2, 4, 8 or 16 bits per component, with or without a decode array, direct or
// indexed), turns indexed images into direct colour, resamples and writes packed rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/ColourType.h"
#include "image/PixelPrimitives.h"

class InputStream;
class OutputStream;

namespace SDPDFNS {

// Cuts a stream of packed samples into rows.
class PDFReader {
public:
    // bitsPerComponent 8 gives rows of width x components bytes.
    PDFReader(InputStream& in, int64_t width, int64_t height, int32_t components, int32_t bitsPerComponent = 8);
    uint64_t rowBytesRaw() const { return m_rowBytes; }
    // True when a whole row came.
    bool readPDFRow(uint8_t* buffer);

private:
    InputStream& m_in;
    int64_t m_width;
    int64_t m_height;
    int32_t m_components;
    uint64_t m_rowBytes;
};

// How the samples are packed: bits per component and the decode array (empty: the default).
struct SampleLayout {
    int32_t bitsPerComponent = 8;
    std::vector<double> decode;
};

class FastImage {
public:
    FastImage();
    // Reads width x height samples. Without a lookup table the colour space name is one of
    // DeviceGray, DeviceRGB, DeviceCMYK (direct colour, components per pixel as given);
    // with one the samples are indexes into lookupEntries entries of 3 bytes, or 4 for
    // DeviceCMYK. Indexes past the last entry take the last entry.
    FastImage(InputStream& in, int64_t width, int64_t height, const std::string& colourSpaceName, int32_t components,
              const uint8_t* lookup, uint32_t lookupEntries, const SampleLayout& layout = SampleLayout());
    ~FastImage();
    FastImage(const FastImage&) = delete;
    FastImage& operator=(const FastImage&) = delete;

    void init();
    // Area-averaging reduction to the size.
    void resample(int64_t width, int64_t height);
    // height rows of width x components bytes.
    void writePDFImage(OutputStream& out, int32_t components) const;
    static double calculateScaleFactor(int64_t target, int64_t source);
    void makeDirectColour(const std::string& colourSpaceName);
    void makeAlphaChannel();
    void cleanup(bool extraToo);

    int64_t width() const { return m_width; }
    int64_t height() const { return m_height; }
    int32_t bitsPerComponent() const { return m_bitsPerComponent; }
    int32_t rowStride() const { return m_rowStride; }
    ColourType::e colourType() const { return m_colourType; }
    const uint8_t* pixels() const { return m_pixels.get(); }
    const std::vector<uint32_t>& palette() const { return m_palette; }
    const std::vector<uint8_t>& indexData() const { return m_indexData; }
    // True when every row of the input came whole.
    bool complete() const { return m_complete; }

private:
    void readPDFImage(InputStream& in, const std::string& colourSpaceName, int32_t components,
                      const SampleLayout& layout);
    void readPDFImage(InputStream& in, const uint8_t* lookup, uint32_t lookupEntries, int32_t components,
                      const std::string& colourSpaceName, const SampleLayout& layout);

    int64_t m_width = 0;
    int64_t m_height = 0;
    int32_t m_bitsPerComponent = 0;
    int32_t m_rowStride = 0;
    ColourType::e m_colourType = ColourType::CT_NONE;
    SdiBuffer m_pixels;
    std::vector<uint32_t> m_palette;
    std::vector<uint8_t> m_indexData;
    uint32_t m_paletteCount = 0;
    bool m_paletteHasTransparency = false;
    bool m_hasTransparentColour = false;
    uint8_t m_transparentRGB[3] = {0, 0, 0};
    uint8_t m_transparentGrey = 0;
    bool m_complete = true;
};

// Unpacks one row of count samples of the given bits (1, 2, 4, 8 or 16; 16 keeps the high
// byte) into one byte each, most significant bits first.
void expandTo8Bit(const uint8_t* packed, uint8_t* out, uint64_t count, int32_t bits);
void expand1To8Bit(const uint8_t* packed, uint8_t* out, uint64_t count);
void expand4To8Bit(const uint8_t* packed, uint8_t* out, uint64_t count);

} // namespace SDPDFNS
