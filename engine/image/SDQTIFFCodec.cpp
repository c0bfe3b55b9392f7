#include "image/SDQTIFFCodec.h"

#include <cstring>
#include <stdexcept>

#include <tiffio.h>

#include "base/Exception.h"
#include "base/Stream.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"
#include "image/FastImageUtils.h"
#include "image/TiffHandle.h"

namespace {

bool readCounts(TIFF* tif, uint16_t* samples, uint16_t* extraCount, const uint16_t** extraValues, uint16_t* photometric)
{
    if (TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) != 1)
        return false;
    uint16_t* values = nullptr;
    *extraCount = 0;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, extraCount, &values) != 1)
        *extraCount = 0;
    *extraValues = values;
    return TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, photometric) == 1;
}

} // namespace

ITIFFSupportedFormat::~ITIFFSupportedFormat() = default;

bool TIFFRGBFormat::isSingleSupportedExtraSampleFormat(uint16_t count, const uint16_t* values)
{
    return count == 1 && values && (values[0] == EXTRASAMPLE_ASSOCALPHA || values[0] == EXTRASAMPLE_UNASSALPHA);
}

bool TIFFRGBFormat::isValid(TIFF* tif)
{
    uint16_t samples = 0, extraCount = 0, photometric = 0;
    const uint16_t* extra = nullptr;
    if (!readCounts(tif, &samples, &extraCount, &extra, &photometric) || photometric != PHOTOMETRIC_RGB)
        return false;
    if (samples == 3 && extraCount == 0) {
        m_colourType = ColourType::CT_RGBA;
        m_alphaAlwaysOpaque = true;
        return true;
    }
    if (samples == 4 && isSingleSupportedExtraSampleFormat(extraCount, extra)) {
        m_colourType = ColourType::CT_RGBA;
        return true;
    }
    return false;
}

void TIFFRGBFormat::copyToIPP(uint32_t width, uint32_t height, int32_t rowSize, const uint32_t* raster, uint8_t* pixels)
{
    SDQTIFFCodec::copyTIFFToIPPWithMatchingSamples(width, height, rowSize, raster, pixels);
}

bool TIFFRGBFormat::dropAlphaChannel(uint32_t width, uint32_t height, SdiBuffer* pixels, int32_t* rowSize)
{
    if (!m_alphaAlwaysOpaque &&
        !FastImage_Utils::isOpaqueAlphaChannel(m_colourType, pixels->get(), width, height, *rowSize))
        return false;
    m_colourType = FastImage_Utils::dropAlphaChannel(m_colourType, *pixels, width, height, *rowSize);
    return true;
}

bool TIFFGreyFormat::isValid(TIFF* tif)
{
    uint16_t samples = 0, extraCount = 0, photometric = 0;
    const uint16_t* extra = nullptr;
    if (!readCounts(tif, &samples, &extraCount, &extra, &photometric))
        return false;
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)
        return false;
    if (samples == 1 && extraCount == 0) {
        m_colourType = ColourType::CT_GREY;
        return true;
    }
    if (samples == 2 && TIFFRGBFormat::isSingleSupportedExtraSampleFormat(extraCount, extra)) {
        m_colourType = ColourType::CT_GREYA;
        m_associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
        return true;
    }
    return false;
}

void TIFFGreyFormat::copyToIPP(uint32_t width, uint32_t height, int32_t rowSize, const uint32_t* raster,
                               uint8_t* pixels)
{
    if (m_colourType == ColourType::CT_GREYA) {
        SDQTIFFCodec::copyTIFFToIPPWithMatchingSamples(width, height, rowSize, raster, pixels);
        return;
    }
    // The target may be the raster itself: every byte goes at or before where it was read.
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = reinterpret_cast<const uint8_t*>(raster + size_t(y) * width);
        uint8_t* target = pixels + size_t(y) * size_t(rowSize);
        for (uint32_t x = 0; x < width; ++x)
            target[x] = source[4 * x];
        for (int32_t pad = int32_t(width); pad < rowSize; ++pad)
            target[pad] = 0;
    }
}

bool TIFFGreyFormat::dropAlphaChannel(uint32_t width, uint32_t height, SdiBuffer* pixels, int32_t* rowSize)
{
    if (m_colourType != ColourType::CT_GREYA ||
        !FastImage_Utils::isOpaqueAlphaChannel(m_colourType, pixels->get(), width, height, *rowSize))
        return false;
    m_colourType = FastImage_Utils::dropAlphaChannel(m_colourType, *pixels, width, height, *rowSize);
    return true;
}

SDQTIFFCodec::~SDQTIFFCodec() = default;

ColourType::e SDQTIFFCodec::getColourType() const
{
    return m_format ? m_format->getColourType() : ColourType::CT_NONE;
}

void SDQTIFFCodec::copyTIFFToIPPWithMatchingSamples(uint32_t width, uint32_t height, int32_t rowSize,
                                                    const uint32_t* raster, uint8_t* pixels)
{
    // The target may be the raster itself, rows in place already.
    if (pixels == reinterpret_cast<const uint8_t*>(raster) && size_t(rowSize) == size_t(width) * 4)
        return;
    for (uint32_t y = 0; y < height; ++y)
        std::memmove(pixels + size_t(y) * size_t(rowSize), raster + size_t(y) * width, size_t(width) * 4);
}

void SDQTIFFCodec::evaluateFormat(TIFF* tif)
{
    std::shared_ptr<ITIFFSupportedFormat> rgb = std::make_shared<TIFFRGBFormat>();
    if (rgb->isValid(tif)) {
        m_format = rgb;
        return;
    }
    std::shared_ptr<ITIFFSupportedFormat> grey = std::make_shared<TIFFGreyFormat>();
    if (grey->isValid(tif))
        m_format = grey;
}

void SDQTIFFCodec::unmultiplyAlpha(SdiBuffer* pixels)
{
    if (!m_format)
        return;
    if (m_format->dropAlphaChannel(m_width, m_height, pixels, &m_rowSize))
        return;
    if (!m_format->hasPremultipliedAlpha())
        return;
    bool grey = m_format->getColourType() == ColourType::CT_GREYA;
    for (uint32_t y = 0; y < m_height; ++y) {
        uint8_t* px = pixels->get() + size_t(y) * size_t(m_rowSize);
        for (uint32_t x = 0; x < m_width; ++x, px += 4) {
            unsigned a = px[3];
            if (a == 0)
                continue;
            // Associated-alpha data may hold colour above its alpha: clamp, never wrap.
            for (int c = 0; c < (grey ? 1 : 3); ++c) {
                unsigned v = unsigned(px[c]) * 255u / a;
                px[c] = uint8_t(v > 255 ? 255 : v);
            }
            if (grey)
                px[1] = px[2] = px[0];
        }
    }
}

SdiBuffer SDQTIFFCodec::readTIFF(InputStream& in)
{
    try {
        TempFile copy;
        {
            TempFileOutputStream out(copy);
            copyBytes(in, out);
        }
        TiffHandle handle;
        if (!handle.open(toUTF8(copy.name()), "r"))
            return SdiBuffer();
        SdiBuffer pixels = decode(handle.get());
        // Rows made up for data that was lost are no picture.
        if (handle.lostData())
            return SdiBuffer();
        return pixels;
    } catch (const std::exception&) {
        // Memory a bad picture asks for is "no pixels" too; engine failures (the
        // temporary copy) pass on.
        return SdiBuffer();
    }
}

namespace {

// Most bytes one stored byte decodes to, generously: data that claims more is no picture.
uint64_t maxInflation(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // 2 bytes give a run of 128
    case COMPRESSION_LZW:
        return 4096; // one code of 9 bits or more gives at most 4096
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return uint64_t(PictureLimits::kMaxDeflateRatio);
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return 1024; // a block of 64 samples costs 2 bits at the least
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return 8192; // a blank row costs a bit: rows of up to 8192 pixels
    default:
        return 32768; // far beyond what the other codecs give for real pictures
    }
}

} // namespace

bool SDQTIFFCodec::imageDataFitsFile(TIFF* tif)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // The reader would take such data for blank rows.
    if (!TIFFIsCODECConfigured(compression))
        return false;
    const uint64_t ratio = maxInflation(compression);
    uint64_t unit, units;
    uint32_t pieces;
    if (TIFFIsTiled(tif)) {
        unit = TIFFTileSize64(tif);
        units = TIFFNumberOfTiles(tif);
        pieces = TIFFNumberOfTiles(tif);
    } else {
        uint32_t length = 0;
        uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        unit = TIFFScanlineSize64(tif);
        units = uint64_t(length) * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
        pieces = TIFFNumberOfStrips(tif);
    }
    uint64_t needed = 0;
    if (unit == 0 || __builtin_mul_overflow(unit, units, &needed))
        return false;
    // The fewest stored bytes that can decode to the image.
    const uint64_t least = needed / ratio + (needed % ratio != 0);
    const uint64_t fileBytes = uint64_t(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
    if (least > fileBytes)
        return false;
    // Old-style JPEG may keep its data outside the strips it names.
    if (compression == COMPRESSION_OJPEG)
        return true;
    // What the strips or tiles hold of the file; counts that run past its end hold less.
    uint64_t held = 0;
    for (uint32_t i = 0; i < pieces && held < least; ++i) {
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &error);
        if (error)
            return false;
        const uint64_t count = TIFFGetStrileByteCountWithErr(tif, i, &error);
        if (error)
            return false;
        if (offset >= fileBytes)
            continue;
        held += count < fileBytes - offset ? count : fileBytes - offset;
    }
    return held >= least;
}

SdiBuffer SDQTIFFCodec::decode(TIFF* tif)
{
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message))
        return SdiBuffer();
    evaluateFormat(tif);
    if (!m_format)
        return SdiBuffer();

    uint32_t iccCount = 0;
    void* iccData = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccCount, &iccData) == 1 && iccData && iccCount > 0) {
        const unsigned char* bytes = static_cast<const unsigned char*>(iccData);
        m_iccData = std::make_shared<const std::vector<unsigned char>>(bytes, bytes + iccCount);
        m_iccProfileSize = iccCount;
    }

    uint32_t width = 0, height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1)
        return SdiBuffer();
    if (!PictureLimits::fits(width, height, 4) || !imageDataFitsFile(tif))
        return SdiBuffer();
    // The raster of R G B A words becomes the pixels of the colour type in its own buffer,
    // so that one buffer of the picture's size is made, taking up memory as rows arrive.
    int32_t rasterStride = 0;
    SdiBuffer pixels;
    try {
        pixels = FastImage_Utils::createRows(ColourType::CT_RGBA, width, height, rasterStride);
    } catch (const Exception&) {
        return SdiBuffer();
    }
    uint32_t* raster = reinterpret_cast<uint32_t*>(pixels.get());

    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation < 1 || orientation > 8)
        orientation = ORIENTATION_TOPLEFT;
    // Stopping at the first strip or tile that cannot be read: the rest would be left blank.
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster, orientation, 1))
        return SdiBuffer();

    m_width = width;
    m_height = height;
    m_orientation = orientation;
    m_rowSize = int32_t(FastImage_Utils::rowStride(m_format->getColourType(), width));
    m_format->copyToIPP(width, height, m_rowSize, raster, pixels.get());
    if (m_rowSize < rasterStride)
        FastImage_Utils::shrink(pixels, uint64_t(m_rowSize) * height);
    unmultiplyAlpha(&pixels);
    return pixels;
}
