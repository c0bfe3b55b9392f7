/*
 * Builds, resets, empties and copies the decoded picture. The reading constructor picks one reader
 * by format, and that reader fills the members directly. Copying is split in two:
 * cloneWithoutPixels() takes everything but the pixel buffer, and clone() adds that.
 */
#include "image/FastImage.h"

#include <cstring>

#include "base/Stream.h"
#include "sldcengine/sdstring.h"
#include "image/FastImageUtils.h"
#include "image/JPEGMetadata.h"

FastImage::FastImage() = default;

FastImage::FastImage(InputStream& in, RasterImageFormat::ImageFormat format, bool preserveJPEGMetadata)
    : m_preserveJPEGMetadata(preserveJPEGMetadata)
{
    // A failure leaves through here; the members release the buffers and profile.
    switch (format) {
    case RasterImageFormat::RIF_PNG:
        readPNG(in);
        break;
    case RasterImageFormat::RIF_JPEG:
        readJPEG(in);
        break;
    case RasterImageFormat::RIF_TIFF:
        readTIFF(in);
        break;
    case RasterImageFormat::RIF_BMP:
        readBMP(in, false);
        break;
    case RasterImageFormat::RIF_BMP_ALPHA:
        readBMP(in, true);
        break;
    case RasterImageFormat::RIF_NONE:
        break;
    }
}

FastImage::~FastImage() = default;

// Leaves the containers alone: m_paletteCount becomes 0 while palette() still returns the old
// entries, so emptying a picture takes releaseAll() as well. The metadata choice, the tag and the
// profile name also stay.
void FastImage::init()
{
    m_width = 0;
    m_height = 0;
    m_bitDepth = 0;
    m_rowStride = 0;
    m_colourType = ColourType::CT_NONE;
    m_jpegQuality = 8;
    m_paletteCount = 0;
    m_paletteHasAlpha = false;
    m_hasTransparentColour = false;
    m_iccProfileSize = 0;
    m_libjpegQualVal = 0;
    m_sampleRatio = 0;
    m_optimizeHufftables = true;
    m_useLinearQuality = false;
    m_orientation = 1;
}

void FastImage::releaseAll()
{
    m_pixels.reset();
    m_palette.clear();
    m_indices.clear();
    m_iccProfile.reset();
    m_iccProfileSize = 0;
}

// An empty profile counts as none. The pointer lasts only as long as the profile buffer is held.
const unsigned char* FastImage::pICCProfile() const
{
    return m_iccProfile && !m_iccProfile->empty() ? m_iccProfile->data() : nullptr;
}

std::unique_ptr<FastImage> FastImage::clone() const
{
    std::unique_ptr<FastImage> copy = cloneWithoutPixels();
    // Palette pictures have no pixel buffer; their indices are already in the copy. The single
    // memcpy relies on createIPP() giving rows of the same length as m_rowStride, padding
    // included.
    if (m_pixels) {
        int32_t stride = 0;
        copy->m_pixels = FastImage_Utils::createIPP(m_colourType, m_width, m_height, stride);
        std::memcpy(copy->m_pixels.get(), m_pixels.get(), size_t(m_rowStride) * size_t(m_height));
        copy->m_rowStride = stride;
    }
    return copy;
}

// The result already has the source's m_rowStride but a null m_pixels, so a caller must supply a
// buffer that matches or set the stride anew.
std::unique_ptr<FastImage> FastImage::cloneWithoutPixels() const
{
    std::unique_ptr<FastImage> copy(new FastImage());
    copy->m_width = m_width;
    copy->m_height = m_height;
    copy->m_bitDepth = m_bitDepth;
    copy->m_rowStride = m_rowStride;
    copy->m_colourType = m_colourType;
    copy->m_jpegQuality = m_jpegQuality;
    copy->m_preserveJPEGMetadata = m_preserveJPEGMetadata;
    copy->m_palette = m_palette;
    copy->m_indices = m_indices;
    copy->m_paletteCount = m_paletteCount;
    copy->m_paletteHasAlpha = m_paletteHasAlpha;
    copy->m_hasTransparentColour = m_hasTransparentColour;
    std::memcpy(copy->m_transparentColour, m_transparentColour, sizeof m_transparentColour);
    // The profile bytes are duplicated, unlike the segment data and m_jpegMetadata below, where
    // copying the shared pointers leaves both pictures with the same objects.
    if (m_iccProfile)
        copy->m_iccProfile = std::make_shared<const std::vector<unsigned char>>(*m_iccProfile);
    copy->m_iccProfileSize = m_iccProfileSize;
    copy->m_iccProfileName = m_iccProfileName;
    copy->m_tag = m_tag;
    copy->m_metadataSegments = m_metadataSegments;
    copy->m_app13Segments = m_app13Segments;
    copy->m_jpegMetadata = m_jpegMetadata;
    copy->m_orientation = m_orientation;
    return copy;
}
