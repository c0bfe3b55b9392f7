// JPEG encoding through libjpeg, with the engine's marker segments and picture tag.
#pragma once

#include <cstdint>
#include <vector>

#include "image/ColourType.h"
#include "image/SharedBytes.h"

class ImageTag;
class OutputStream;

// Luminance sampling chosen by the encoder's data source.
struct SubSamplingType {
    enum e {
        SST_DEFAULT = 0, // keep libjpeg's default (any value other than 1..3)
        SST_1x1 = 1,
        SST_2x1 = 2,
        SST_2x2 = 3
    };
};

typedef std::vector<std::vector<uint32_t>> JPEGQuantTables;

// What the encoder reads: pixels, size, quality and where the bytes go.
class IJPEGCompressData {
public:
    virtual const unsigned char* image() const = 0;
    virtual int64_t width() const = 0;
    virtual int64_t height() const = 0;
    // CT_RGB, CT_CMYK; anything else is encoded as grey.
    virtual ColourType::e colourType() const = 0;
    // Level 1..9 selects libjpeg quality level x 10 + 5; below 1 defers to libjpegQualVal.
    virtual int32_t jpegQuality() const = 0;
    virtual int32_t libjpegQualVal() const = 0;
    virtual const unsigned char* pICCProfile() const = 0;
    virtual uint32_t iICCProfile() const = 0;
    virtual int32_t rowStride() const = 0;
    // Tables in natural order; empty when the quality decides.
    virtual JPEGQuantTables qtables() const = 0;
    virtual bool preserveJPEGMetadata() const = 0;
    virtual SubSamplingType::e sampleRatio() const = 0;
    virtual bool optimizeHufftables() const = 0;
    virtual bool useLinearQuality() const = 0;
    virtual OutputStream* outputStream() const = 0;
    virtual ~IJPEGCompressData();
};

// A plain record of encoder input; owns nothing but its copy of the tables.
class JPEGCompressData : public IJPEGCompressData {
public:
    JPEGCompressData(const unsigned char* image, int64_t width, int64_t height, ColourType::e colourType,
                     int32_t jpegQuality, int32_t libjpegQualVal, const unsigned char* iccProfile,
                     uint32_t iccProfileSize, int32_t rowStride, const JPEGQuantTables& qtables,
                     bool preserveJPEGMetadata, SubSamplingType::e sampleRatio, bool optimizeHufftables,
                     bool useLinearQuality, OutputStream* outputStream);

    const unsigned char* image() const override { return m_image; }
    int64_t width() const override { return m_width; }
    int64_t height() const override { return m_height; }
    ColourType::e colourType() const override { return m_colourType; }
    int32_t jpegQuality() const override { return m_jpegQuality; }
    int32_t libjpegQualVal() const override { return m_libjpegQualVal; }
    const unsigned char* pICCProfile() const override { return m_iccProfile; }
    uint32_t iICCProfile() const override { return m_iccProfileSize; }
    int32_t rowStride() const override { return m_rowStride; }
    JPEGQuantTables qtables() const override { return m_qtables; }
    bool preserveJPEGMetadata() const override { return m_preserveJPEGMetadata; }
    SubSamplingType::e sampleRatio() const override { return m_sampleRatio; }
    bool optimizeHufftables() const override { return m_optimizeHufftables; }
    bool useLinearQuality() const override { return m_useLinearQuality; }
    OutputStream* outputStream() const override { return m_outputStream; }

private:
    const unsigned char* m_image;
    int64_t m_width;
    int64_t m_height;
    ColourType::e m_colourType;
    int32_t m_jpegQuality;
    int32_t m_libjpegQualVal;
    const unsigned char* m_iccProfile;
    uint32_t m_iccProfileSize;
    int32_t m_rowStride;
    JPEGQuantTables m_qtables;
    bool m_preserveJPEGMetadata;
    SubSamplingType::e m_sampleRatio;
    bool m_optimizeHufftables;
    bool m_useLinearQuality;
    OutputStream* m_outputStream;
};

class JPEGCodec {
public:
    // One application marker kept whole: code, data length and data.
    struct MetadataSegment {
        unsigned char marker = 0;
        uint32_t length = 0;
        SharedBytes data;
    };

    static const int JPEG_BUFFER_SIZE = 4096;
    static const unsigned char SLDC_SIGNATURE_0 = 'S';
    static const unsigned char SLDC_SIGNATURE_1 = 'L';
    static const unsigned char SLDC_SIGNATURE_2 = 'D';
    static const unsigned char SLDC_SIGNATURE_3 = 'C';
    static const unsigned char SLDC_SIGNATURE_4 = 0;
    static const int SLDC_MARKER_LENGTH = 6;

    JPEGCodec() = default;
    // tag may be null; it is not owned and receives the quality level encoded with.
    JPEGCodec(const std::vector<MetadataSegment>& app13Segments, const std::vector<MetadataSegment>& metadataSegments,
              ImageTag* tag);
    virtual ~JPEGCodec();

    // Encodes the whole picture into data->outputStream(); null does nothing.
    // Failures throw RasterImageException "JPEG write error".
    void compress(const IJPEGCompressData* data);

    // libjpeg quality a level maps to: level x 10 + 5 for levels 1..9, else the fallback (at least 0).
    static int libjpegQuality(int level, int fallback);

private:
    std::vector<MetadataSegment> m_app13Segments;
    std::vector<MetadataSegment> m_metadataSegments;
    ImageTag* m_tag = nullptr;
};
