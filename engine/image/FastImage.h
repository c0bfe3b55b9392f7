// The decoded picture: pixels in one of a few layouts, palette, transparency, ICC
// profile, picture tag and the JPEG marker segments that survive a re-encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/ColourType.h"
#include "image/ImageTag.h"
#include "image/JPEGCodec.h"
#include "image/PixelPrimitives.h"
#include "image/RasterImageFormat.h"
#include "image/SharedBytes.h"

class InputStream;
class OutputStream;
class JPEGMetadata;

// Failures of readers, transforms and writers are RasterImageException with the text as
// its detail (e.g. "PNG read error"); the others are FatalImageException ("Scale factor
// calculation failed"), CMYKJpegNotSupportedException (PNG of a CMYK picture). Metadata the
// metadata library cannot write is reported as "JPEG write error" like any other codec
// failure; what it cannot read passes as its own JPEGMetadataError (image/JPEGMetadata.h).
class FastImage {
public:
    // Reads the picture with the reader of the format; RIF_NONE reads nothing.
    FastImage(InputStream& in, RasterImageFormat::ImageFormat format, bool preserveJPEGMetadata);
    FastImage();
    ~FastImage();
    FastImage(const FastImage&) = delete;
    FastImage& operator=(const FastImage&) = delete;

    // Resets the scalar fields to their initial values; releases nothing.
    void init();
    // An independent copy; segment buffers and the JPEG metadata object are shared.
    std::unique_ptr<FastImage> clone() const;

    // What a JPEG write encodes.
    const unsigned char* image() const { return m_pixels.get(); }
    int64_t width() const { return m_width; }
    int64_t height() const { return m_height; }
    ColourType::e colourType() const { return m_colourType; }
    int32_t jpegQuality() const { return m_jpegQuality; }
    int32_t libjpegQualVal() const { return m_libjpegQualVal; }
    const unsigned char* pICCProfile() const;
    uint32_t iICCProfile() const { return m_iccProfileSize; }
    int32_t rowStride() const { return m_rowStride; }
    JPEGQuantTables qtables() const { return JPEGQuantTables(); }
    bool preserveJPEGMetadata() const { return m_preserveJPEGMetadata; }
    SubSamplingType::e sampleRatio() const { return static_cast<SubSamplingType::e>(m_sampleRatio); }
    bool optimizeHufftables() const { return m_optimizeHufftables; }
    bool useLinearQuality() const { return m_useLinearQuality; }

    ImageTag* tag() { return &m_tag; }
    const ImageTag* tag() const { return &m_tag; }
    // Level (1..9) used by the next JPEG write; 8 on creation.
    void setJpegQuality(int32_t level) { m_jpegQuality = level; }

    int32_t bitDepth() const { return m_bitDepth; }
    // Palette entries hold the bytes R G B A in memory order (R at the lowest address);
    // indices are one byte per pixel, stride = width.
    const uint32_t* palette() const { return m_palette.empty() ? nullptr : m_palette.data(); }
    uint32_t paletteCount() const { return m_paletteCount; }
    bool paletteHasAlpha() const { return m_paletteHasAlpha; }
    const uint8_t* indices() const { return m_indices.empty() ? nullptr : m_indices.data(); }
    bool hasTransparentColour() const { return m_hasTransparentColour; }
    // Red, green, blue, grey key (low bytes of the PNG tRNS values).
    const uint8_t* transparentColour() const { return m_transparentColour; }
    const std::string& iccProfileName() const { return m_iccProfileName; }
    const std::shared_ptr<JPEGMetadata>& jpegMetadata() const { return m_jpegMetadata; }

    // How the stored pixels are meant to be displayed, as the EXIF / TIFF orientation
    // value 1..8 (1: as stored). JPEG: the source's EXIF orientation; TIFF: its
    // Orientation tag; otherwise 1. The pixels are never turned by this layer, and a
    // stripped JPEG written from this picture keeps an orientation of 2..8, so crops
    // and target sizes given on displayed axes must be mapped to stored axes by the
    // caller (orientations 5..8 swap width and height).
    int orientation() const { return m_orientation; }

    // Transforms and writers.
    bool isTransparent() const;
    // height x ((bits per pixel x width + 7) / 8).
    uint64_t rawSize() const;
    // Bounds are the caller's to check.
    void crop(int64_t x, int64_t y, int64_t width, int64_t height);
    // Area-averaging reduction to the size (not larger than the current one).
    void resample(int64_t width, int64_t height);
    // The picture crop() and resample() would make, this one left as it is and only read;
    // resampled() is null where the resample would change this picture first (a palette
    // or a transparent colour) or has no pixels to work on.
    std::unique_ptr<FastImage> cropped(int64_t x, int64_t y, int64_t width, int64_t height) const;
    std::unique_ptr<FastImage> resampled(int64_t width, int64_t height) const;
    // A resample to this size would leave every field and pixel as it is: the current
    // size, 8-bit direct colour without a transparent colour (the averaging then takes
    // each pixel alone, at weight 1).
    bool resampleKeepsPixels(int64_t width, int64_t height) const;
    // True when the picture became a palette picture.
    bool quantise();
    // The picture quantise() would make, this one left as it is (and only read, so that
    // it may be written meanwhile); null where quantise() would return false.
    std::unique_ptr<FastImage> quantised() const;
    void makeAlphaChannel();
    void makeDirectColour();
    // Grey, alpha pairs from a CT_GREYA buffer (for the PNG writer).
    SdiBuffer convertRGBAtoGA(int32_t& rowStride) const;
    // RIF_PNG or RIF_JPEG; any other format writes nothing.
    void write(OutputStream& out, RasterImageFormat::ImageFormat format);
    // The JPEG write() makes at the level, this picture left as it is and only read (so that
    // it may be shared and read meanwhile); a palette picture cannot be written so.
    void writeJPEG(OutputStream& out, int32_t level) const;

    // Scale factor f with (int32)(f x current) == target and that / f <= current.
    static double scaleFactor(int64_t target, int64_t current);

private:
    // The palette entries and indices of a quantisation.
    struct Quantisation {
        std::vector<uint32_t> palette;
        std::vector<uint8_t> indices;
    };
    // Reads the pixels only; false where quantise() would return false.
    bool quantisation(Quantisation& result) const;
    // Turns the picture into the palette picture of the quantisation.
    void takeQuantisation(Quantisation& result);
    // clone() without the pixels.
    std::unique_ptr<FastImage> cloneWithoutPixels() const;
    std::vector<uint8_t> croppedIndices(int64_t x, int64_t y, int64_t width, int64_t height) const;
    SdiBuffer croppedPixels(int64_t x, int64_t y, int64_t width, int64_t height, int32_t& stride) const;
    SdiBuffer resampledPixels(int64_t width, int64_t height, int32_t& stride) const;

    void releaseAll();
    void readPNG(InputStream& in);
    void readJPEG(InputStream& in);
    void readTIFF(InputStream& in);
    void readBMP(InputStream& in, bool keepAlpha);
    void writePNG(OutputStream& out);
    void writeJPEG(OutputStream& out);
    // Encodes the direct-colour pixels at the level; the codec gives the tag the level.
    void encodeJPEG(OutputStream& out, int32_t level, ImageTag& tag) const;

    int64_t m_width = 0;
    int64_t m_height = 0;
    int32_t m_bitDepth = 0;
    int32_t m_rowStride = 0;
    ColourType::e m_colourType = ColourType::CT_NONE;
    int32_t m_jpegQuality = 8;
    bool m_preserveJPEGMetadata = false;
    std::vector<uint32_t> m_palette;
    std::vector<uint8_t> m_indices;
    uint32_t m_paletteCount = 0;
    bool m_paletteHasAlpha = false;
    SdiBuffer m_pixels;
    bool m_hasTransparentColour = false;
    uint8_t m_transparentColour[4] = {0, 0, 0, 0};
    SharedBytes m_iccProfile;
    uint32_t m_iccProfileSize = 0;
    std::string m_iccProfileName;
    ImageTag m_tag;
    int32_t m_libjpegQualVal = 0;
    int32_t m_sampleRatio = 0;
    bool m_optimizeHufftables = true;
    bool m_useLinearQuality = false;
    std::vector<JPEGCodec::MetadataSegment> m_metadataSegments;
    std::vector<JPEGCodec::MetadataSegment> m_app13Segments;
    std::shared_ptr<JPEGMetadata> m_jpegMetadata;
    int m_orientation = 1;
};
