// Decodes the first directory of a TIFF picture (RGB or grey, at most one alpha).
#pragma once

#include <cstdint>
#include <memory>

#include "image/ColourType.h"
#include "image/PixelPrimitives.h"
#include "image/SharedBytes.h"

class InputStream;
typedef struct tiff TIFF;

// A colour layout the codec accepts.
class ITIFFSupportedFormat {
public:
    virtual ~ITIFFSupportedFormat();
    // Checks the directory and records the colour type.
    virtual bool isValid(TIFF* tif) = 0;
    virtual ColourType::e getColourType() const = 0;
    virtual void copyToIPP(uint32_t width, uint32_t height, int32_t rowSize, const uint32_t* raster,
                           uint8_t* pixels) = 0;
    // Drops an opaque alpha channel; false when the picture keeps it.
    virtual bool dropAlphaChannel(uint32_t width, uint32_t height, SdiBuffer* pixels, int32_t* rowSize) = 0;
    virtual bool hasPremultipliedAlpha() const = 0;
};

class TIFFRGBFormat : public ITIFFSupportedFormat {
public:
    bool isValid(TIFF* tif) override;
    ColourType::e getColourType() const override { return m_colourType; }
    void copyToIPP(uint32_t width, uint32_t height, int32_t rowSize, const uint32_t* raster, uint8_t* pixels) override;
    bool dropAlphaChannel(uint32_t width, uint32_t height, SdiBuffer* pixels, int32_t* rowSize) override;
    bool hasPremultipliedAlpha() const override { return m_colourType == ColourType::CT_RGBA; }
    static bool isSingleSupportedExtraSampleFormat(uint16_t count, const uint16_t* values);

private:
    ColourType::e m_colourType = ColourType::CT_NONE;
    bool m_alphaAlwaysOpaque = false;
};

class TIFFGreyFormat : public ITIFFSupportedFormat {
public:
    bool isValid(TIFF* tif) override;
    ColourType::e getColourType() const override { return m_colourType; }
    void copyToIPP(uint32_t width, uint32_t height, int32_t rowSize, const uint32_t* raster, uint8_t* pixels) override;
    bool dropAlphaChannel(uint32_t width, uint32_t height, SdiBuffer* pixels, int32_t* rowSize) override;
    // libtiff hands grey with unassociated alpha on as stored, not multiplied:
    // only associated alpha needs dividing out.
    bool hasPremultipliedAlpha() const override { return m_colourType == ColourType::CT_GREYA && m_associated; }

private:
    ColourType::e m_colourType = ColourType::CT_NONE;
    bool m_associated = false;
};

class SDQTIFFCodec {
public:
    SDQTIFFCodec() = default;
    virtual ~SDQTIFFCodec();
    SDQTIFFCodec(const SDQTIFFCodec&) = delete;
    SDQTIFFCodec& operator=(const SDQTIFFCodec&) = delete;

    // The pixel buffer of the first directory, or empty for anything not decoded.
    // Never throws for a bad picture.
    SdiBuffer readTIFF(InputStream& in);

    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    int getBitDepth() const { return 8; }
    ColourType::e getColourType() const;
    int32_t getRowSize() const { return m_rowSize; }
    uint32_t getICCProfileSize() const { return m_iccProfileSize; }
    const SharedBytes& getICCData() const { return m_iccData; }
    // The Orientation tag (1..8, 1 when absent); the pixels stay in stored order.
    int getOrientation() const { return m_orientation; }

    void evaluateFormat(TIFF* tif);
    void unmultiplyAlpha(SdiBuffer* pixels);
    // False when the library cannot decode the current directory's compression, or when
    // its image data, at the most that compression inflates, needs more bytes than its
    // strips or tiles hold within the file: such a header is refused before its buffers
    // are made.
    static bool imageDataFitsFile(TIFF* tif);
    static void copyTIFFToIPPWithMatchingSamples(uint32_t width, uint32_t height, int32_t rowSize,
                                                 const uint32_t* raster, uint8_t* pixels);

private:
    SdiBuffer decode(TIFF* tif);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int32_t m_rowSize = 0;
    uint32_t m_iccProfileSize = 0;
    SharedBytes m_iccData;
    std::shared_ptr<ITIFFSupportedFormat> m_format;
    int m_orientation = 1;
};
