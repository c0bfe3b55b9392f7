// Crop, resample, layout conversions and palette quantisation of the decoded picture.
#include <cstring>

#include <libimagequant.h>

#include "base/Exception.h"
#include "sldcengine/sdstring.h"
#include "image/FastImage.h"
#include "image/FastImageUtils.h"
#include "image/QuantiserLibrary.h"

// A key colour or a palette with alpha counts as well as an alpha channel. The fourth channel of
// CMYK is ink, so that type alone does not make a picture transparent.
bool FastImage::isTransparent() const
{
    return m_colourType == ColourType::CT_GREYA || m_colourType == ColourType::CT_RGBA || m_paletteHasAlpha ||
           m_hasTransparentColour;
}

// Size of the picture with rows packed to whole bytes, independent of the buffers held here: a
// palette picture 10 wide at 4 bits counts (4 * 10 + 7) / 8 = 5 bytes a row, though its indices
// take 10. Grey with alpha counts two channels here but is stored with four.
uint64_t FastImage::rawSize() const
{
    int64_t bits = m_bitDepth;
    switch (m_colourType) {
    case ColourType::CT_GREYA:
        bits *= 2;
        break;
    case ColourType::CT_RGB:
        bits *= 3;
        break;
    case ColourType::CT_RGBA:
    case ColourType::CT_CMYK:
        bits *= 4;
        break;
    default:
        break;
    }
    return uint64_t(m_height) * uint64_t((bits * m_width + 7) / 8);
}

// The rectangle must lie inside the picture, as nothing here clips it. The helpers can throw, but
// they do so before any member changes, so a failed crop leaves the picture whole.
void FastImage::crop(int64_t x, int64_t y, int64_t width, int64_t height)
{
    if (m_colourType == ColourType::CT_PALETTE) {
        std::vector<uint8_t> cropped = croppedIndices(x, y, width, height);
        // The helper has read the old rows through the old m_rowStride, so the stride may change
        // only from here on.
        m_indices.swap(cropped);
        m_rowStride = int32_t(width);
    } else if (m_pixels) {
        int32_t stride = 0;
        m_pixels = croppedPixels(x, y, width, height, stride);
        m_rowStride = stride;
    }
    m_width = width;
    m_height = height;
}

// Same cut as crop(), written to a clone, so this picture keeps its pixels and size.
std::unique_ptr<FastImage> FastImage::cropped(int64_t x, int64_t y, int64_t width, int64_t height) const
{
    std::unique_ptr<FastImage> copy = cloneWithoutPixels();
    if (m_colourType == ColourType::CT_PALETTE) {
        copy->m_indices = croppedIndices(x, y, width, height);
        copy->m_rowStride = int32_t(width);
    } else if (m_pixels) {
        int32_t stride = 0;
        copy->m_pixels = croppedPixels(x, y, width, height, stride);
        copy->m_rowStride = stride;
    }
    copy->m_width = width;
    copy->m_height = height;
    return copy;
}

// Indices take one byte per pixel whatever m_bitDepth says, and the result has no row padding, so
// its stride equals its width. With a stride of 10, a cut at x = 3, y = 2 starts at byte 23. An
// empty size does not fit and throws.
std::vector<uint8_t> FastImage::croppedIndices(int64_t x, int64_t y, int64_t width, int64_t height) const
{
    if (!PictureLimits::fits(width, height, 1))
        throw RasterImageException(new StringErrorDetail(L"Out of memory"));
    std::vector<uint8_t> cropped(size_t(width) * size_t(height));
    for (int64_t row = 0; row < height; ++row)
        std::memcpy(cropped.data() + row * width, m_indices.data() + (y + row) * m_rowStride + x, size_t(width));
    return cropped;
}

// Returns a new buffer and reports its row stride, which need not be width * channels. Grey with
// alpha goes through the four-channel copy because it is stored that way. For RGB, x = 5 skips 15
// bytes.
SdiBuffer FastImage::croppedPixels(int64_t x, int64_t y, int64_t width, int64_t height, int32_t& stride) const
{
    int channels = FastImage_Utils::channels(m_colourType);
    SdiBuffer cropped = FastImage_Utils::createIPP(m_colourType, width, height, stride);
    const uint8_t* source = m_pixels.get() + y * m_rowStride + x * channels;
    SdiSize size = {int32_t(width), int32_t(height)};
    if (channels == 1)
        sdiCopy_8u_C1R(source, m_rowStride, cropped.get(), stride, size);
    else if (channels == 3)
        sdiCopy_8u_C3R(source, m_rowStride, cropped.get(), stride, size);
    else
        sdiCopy_8u_C4R(source, m_rowStride, cropped.get(), stride, size);
    return cropped;
}

// Finds a factor that gives exactly the target size once the product is cut to an integer. The
// plain quotient can land just below the target through rounding, so the search climbs in tiny
// steps towards the quotient for target + 1. From 1000 to 250 it starts at 0.25, which already
// yields 250 and is returned. The current size must be positive.
double FastImage::scaleFactor(int64_t target, int64_t current)
{
    double d = double(target) / double(current);
    // One ten-millionth of the gap between the two quotients: for 250 of 1000 that is 0.001 /
    // 10000000, or 1e-10.
    double e = (double(target + 1) / double(current) - d) / 10000000.0;
    for (int i = 0; i < 10000000; ++i) {
        double f = d + e * i;
        int32_t scaled = int32_t(f * double(current));
        // The second test maps the target back to the source and refuses a factor that would need
        // more source pixels than there are.
        if (scaled == target && scaled / f <= double(current))
            return f;
    }
    throw FatalImageException(new StringErrorDetail(L"Scale factor calculation failed"));
}

// Interpolation mixes neighbouring values, which makes no sense for palette indices and would blur
// a key colour into shades that no longer match it. Both are therefore turned into real channels
// first. That conversion stays even if the resample itself then throws.
void FastImage::resample(int64_t width, int64_t height)
{
    if (m_colourType == ColourType::CT_PALETTE)
        makeDirectColour();
    // Has to follow the palette step, since makeAlphaChannel() ignores palette pictures.
    if (m_hasTransparentColour)
        makeAlphaChannel();
    if (!m_pixels)
        return;
    int32_t stride = 0;
    m_pixels = resampledPixels(width, height, stride);
    // Averaged grey takes values between the original levels, so a lower depth would no longer
    // describe the pixels.
    if (FastImage_Utils::channels(m_colourType) == 1)
        m_bitDepth = 8;
    m_rowStride = stride;
    m_width = width;
    m_height = height;
}

// Counterpart of resample() that leaves this picture alone. Null means that no copy was made
// because of the picture's state; a failing size or resize throws instead.
std::unique_ptr<FastImage> FastImage::resampled(int64_t width, int64_t height) const
{
    // Those would change this picture before its resample.
    if (m_colourType == ColourType::CT_PALETTE || m_hasTransparentColour || !m_pixels)
        return nullptr;
    int32_t stride = 0;
    SdiBuffer pixels = resampledPixels(width, height, stride);
    std::unique_ptr<FastImage> copy = cloneWithoutPixels();
    copy->m_pixels = std::move(pixels);
    if (FastImage_Utils::channels(m_colourType) == 1)
        copy->m_bitDepth = 8;
    copy->m_rowStride = stride;
    copy->m_width = width;
    copy->m_height = height;
    return copy;
}

// Shared by resample() and resampled(), both of which make sure that m_pixels is set. It changes
// no member, so the old size and stride stay valid while the source is read; the caller stores the
// new stride.
SdiBuffer FastImage::resampledPixels(int64_t width, int64_t height, int32_t& stride) const
{
    double xFactor = scaleFactor(width, m_width);
    double yFactor = scaleFactor(height, m_height);
    SdiBuffer target = FastImage_Utils::createIPP(m_colourType, width, height, stride);
    SdiSize sourceSize = {int32_t(m_width), int32_t(m_height)};
    SdiSize targetSize = {int32_t(width), int32_t(height)};
    SdStatus status = FastImage_Utils::resize(m_colourType, m_pixels.get(), sourceSize, m_rowStride, target.get(),
                                              stride, targetSize, xFactor, yFactor);
    // Only reductions succeed; anything else would hand on an empty picture.
    if (status != sdStsNoErr)
        throw RasterImageException(new StringErrorDetail(L"Resample failed"));
    return target;
}

// Tells whether resample() to this size would leave type, depth and size as they are. It has to
// stay in step with resample(): palettes and key colours are converted there, and grey below 8
// bits is raised to 8, so these answer false.
bool FastImage::resampleKeepsPixels(int64_t width, int64_t height) const
{
    if (width != m_width || height != m_height || !m_pixels || m_hasTransparentColour)
        return false;
    switch (m_colourType) {
    case ColourType::CT_GREY:
        return m_bitDepth == 8;
    case ColourType::CT_RGB:
    case ColourType::CT_GREYA:
    case ColourType::CT_RGBA:
    case ColourType::CT_CMYK:
        return true;
    default:
        return false;
    }
}

// Replaces the key colour by an alpha channel: pixels equal to the key become fully transparent,
// the others opaque. Other types than RGB and grey are left alone, with their key still set.
void FastImage::makeAlphaChannel()
{
    if (!m_hasTransparentColour || !m_pixels ||
        (m_colourType != ColourType::CT_RGB && m_colourType != ColourType::CT_GREY))
        return;
    bool rgb = m_colourType == ColourType::CT_RGB;
    ColourType::e type = rgb ? ColourType::CT_RGBA : ColourType::CT_GREYA;
    int32_t stride = 0, maskStride = 0;
    SdiBuffer target = FastImage_Utils::createIPP(type, m_width, m_height, stride);
    SdiBuffer mask = FastImage_Utils::createIPP(ColourType::CT_GREY, m_width, m_height, maskStride);
    SdiSize size = {int32_t(m_width), int32_t(m_height)};
    if (rgb) {
        sdiCopy_8u_C3AC4R(m_pixels.get(), m_rowStride, target.get(), stride, size);
        sdiCompareC_8u_C3R(m_pixels.get(), m_rowStride, m_transparentColour, mask.get(), maskStride, size, sdCmpEq);
    } else {
        // Grey with alpha is stored as four bytes, so the grey value is repeated in the three
        // colour bytes. convertRGBAtoGA() relies on this when it reads just one of them.
        for (int c = 0; c < 3; ++c)
            sdiCopy_8u_C1C4R(m_pixels.get(), m_rowStride, target.get() + c, stride, size);
        // The grey key sits in element 3 of m_transparentColour, while an RGB key uses elements 0
        // to 2.
        sdiCompareC_8u_C1R(m_pixels.get(), m_rowStride, m_transparentColour[3], mask.get(), maskStride, size, sdCmpEq);
    }
    // The comparison marks the pixels that match the key, the reverse of alpha. Inverted, a match
    // gives 0 and everything else 255.
    sdiNot_8u_C1IR(mask.get(), maskStride, size);
    sdiCopy_8u_C1C4R(mask.get(), maskStride, target.get() + 3, stride, size);
    // Both buffers were allocated before this point, so an allocation that throws leaves the
    // picture as it was.
    m_pixels = std::move(target);
    m_rowStride = stride;
    m_colourType = type;
    // The key now lives in the alpha channel; with the flag cleared, a second call returns at
    // once.
    m_hasTransparentColour = false;
}

// Expands each index to its palette entry and turns the picture into 8-bit RGB, or RGBA if the
// palette has alpha. Does nothing for other types, so it may be called without a check.
void FastImage::makeDirectColour()
{
    if (m_colourType != ColourType::CT_PALETTE)
        return;
    ColourType::e type = m_paletteHasAlpha ? ColourType::CT_RGBA : ColourType::CT_RGB;
    int channels = m_paletteHasAlpha ? 4 : 3;
    int32_t stride = 0;
    SdiBuffer target = FastImage_Utils::createIPP(type, m_width, m_height, stride);
    const uint8_t black[4] = {0, 0, 0, 255};
    for (int64_t y = 0; y < m_height; ++y) {
        const uint8_t* index = m_indices.data() + y * m_rowStride;
        uint8_t* px = target.get() + y * stride;
        for (int64_t x = 0; x < m_width; ++x, px += channels) {
            // An index without an entry shows as opaque black.
            const uint8_t* entry =
                index[x] < m_palette.size() ? reinterpret_cast<const uint8_t*>(&m_palette[index[x]]) : black;
            // Entries lie in memory as red, green, blue, alpha. Copying three bytes for RGB simply
            // leaves the alpha out.
            std::memcpy(px, entry, size_t(channels));
        }
    }
    // The palette and indices are cleared only now, as the loop above reads them through the old
    // stride.
    m_pixels = std::move(target);
    m_rowStride = stride;
    m_colourType = type;
    m_bitDepth = 8;
    m_palette.clear();
    m_indices.clear();
    m_paletteCount = 0;
    m_paletteHasAlpha = false;
}

// Packs four-byte pixels into two-byte grey and alpha pairs. Green stands for grey, which is exact
// only where the three colour bytes are equal. Pixel 3 reads bytes 13 and 15 and writes bytes 6
// and 7. m_pixels must be set and hold four bytes per pixel.
SdiBuffer FastImage::convertRGBAtoGA(int32_t& rowStride) const
{
    int step = 0;
    // Tested with four bytes per pixel although two are written, so m_width * 2 also fits the int
    // passed on below.
    if (!PictureLimits::fits(m_width, m_height, 4))
        throw RasterImageException(new StringErrorDetail(L"Out of memory"));
    SdiBuffer target(sdiMalloc_8u_C1(int(m_width * 2), int(m_height), &step));
    if (!target)
        throw RasterImageException(new StringErrorDetail(L"Out of memory"));
    for (int64_t y = 0; y < m_height; ++y) {
        const uint8_t* s = m_pixels.get() + y * m_rowStride;
        uint8_t* d = target.get() + y * step;
        for (int64_t x = 0; x < m_width; ++x) {
            d[2 * x] = s[4 * x + 1];
            d[2 * x + 1] = s[4 * x + 3];
        }
    }
    rowStride = step;
    return target;
}

namespace {

// The quantiser's functions, all of them or none.
struct QuantiserCalls {
    // decltype only takes the types from the header and never uses the functions themselves, so
    // these members create no link dependency on the library.
    decltype(&liq_attr_create) attrCreate = nullptr;
    decltype(&liq_attr_destroy) attrDestroy = nullptr;
    decltype(&liq_set_speed) setSpeed = nullptr;
    decltype(&liq_image_create_rgba_rows) imageCreateRows = nullptr;
    decltype(&liq_image_create_custom) imageCreateCustom = nullptr;
    decltype(&liq_image_destroy) imageDestroy = nullptr;
    decltype(&liq_image_quantize) imageQuantize = nullptr;
    decltype(&liq_set_dithering_level) setDitheringLevel = nullptr;
    decltype(&liq_write_remapped_image) writeRemappedImage = nullptr;
    decltype(&liq_get_palette) getPalette = nullptr;
    decltype(&liq_result_destroy) resultDestroy = nullptr;

    bool complete() const
    {
        return attrCreate && attrDestroy && setSpeed && imageCreateRows && imageCreateCustom && imageDestroy &&
               imageQuantize && setDitheringLevel && writeRemappedImage && getPalette && resultDestroy;
    }
};

// Null when the library or one of its functions is missing.
const QuantiserCalls* quantiserCalls()
{
    // Filled once, on the first call, and kept for the life of the process. A missing library is
    // remembered too: the calls stay null and later calls do not look again.
    static const QuantiserCalls calls = [] {
        QuantiserCalls c;
        const QuantiserLibrary* library = QuantiserLibrary::instance();
        if (!library)
            return c;
        c.attrCreate = library->function<decltype(liq_attr_create)>("liq_attr_create");
        c.attrDestroy = library->function<decltype(liq_attr_destroy)>("liq_attr_destroy");
        c.setSpeed = library->function<decltype(liq_set_speed)>("liq_set_speed");
        c.imageCreateRows = library->function<decltype(liq_image_create_rgba_rows)>("liq_image_create_rgba_rows");
        c.imageCreateCustom = library->function<decltype(liq_image_create_custom)>("liq_image_create_custom");
        c.imageDestroy = library->function<decltype(liq_image_destroy)>("liq_image_destroy");
        c.imageQuantize = library->function<decltype(liq_image_quantize)>("liq_image_quantize");
        c.setDitheringLevel = library->function<decltype(liq_set_dithering_level)>("liq_set_dithering_level");
        c.writeRemappedImage = library->function<decltype(liq_write_remapped_image)>("liq_write_remapped_image");
        c.getPalette = library->function<decltype(liq_get_palette)>("liq_get_palette");
        c.resultDestroy = library->function<decltype(liq_result_destroy)>("liq_result_destroy");
        return c;
    }();
    return calls.complete() ? &calls : nullptr;
}

// These three holders free their library object on every way out of quantisation(). Each may hold
// null, which the caller must test. They must not be copied, as both copies would destroy the same
// object.
struct QuantAttr {
    explicit QuantAttr(const QuantiserCalls& calls) : q(calls), p(calls.attrCreate()) { }
    ~QuantAttr()
    {
        if (p)
            q.attrDestroy(p);
    }
    const QuantiserCalls& q;
    liq_attr* p;
};
struct QuantImage {
    explicit QuantImage(const QuantiserCalls& calls) : q(calls) { }
    ~QuantImage()
    {
        if (p)
            q.imageDestroy(p);
    }
    const QuantiserCalls& q;
    liq_image* p = nullptr;
};
struct QuantResult {
    explicit QuantResult(const QuantiserCalls& calls) : q(calls) { }
    ~QuantResult()
    {
        if (p)
            q.resultDestroy(p);
    }
    const QuantiserCalls& q;
    liq_result* p = nullptr;
};

// Borrowed view of the picture for rgbRow(); it owns nothing, so the pixels and the key must
// outlive the library image that uses it.
struct RGBSource {
    const uint8_t* pixels;
    int32_t stride;
    bool keyed;
    const uint8_t* key;
};

// Called by the library for one row at a time, which saves building an RGBA copy of the whole
// picture. A pixel equal to the key colour gets alpha 0, so the key ends up in the palette as a
// transparent entry.
void rgbRow(liq_color rowOut[], int row, int width, void* user)
{
    const RGBSource* source = static_cast<const RGBSource*>(user);
    // The row is widened first so that the offset is not computed in 32 bits on 64-bit platforms.
    const uint8_t* px = source->pixels + ptrdiff_t(row) * source->stride;
    for (int x = 0; x < width; ++x, px += 3) {
        rowOut[x].r = px[0];
        rowOut[x].g = px[1];
        rowOut[x].b = px[2];
        bool transparent =
            source->keyed && px[0] == source->key[0] && px[1] == source->key[1] && px[2] == source->key[2];
        rowOut[x].a = transparent ? 0 : 255;
    }
}

} // namespace

// Works on a local result and takes it over only when complete, so false means an unchanged
// picture.
bool FastImage::quantise()
{
    Quantisation result;
    if (!quantisation(result))
        return false;
    takeQuantisation(result);
    return true;
}

std::unique_ptr<FastImage> FastImage::quantised() const
{
    Quantisation result;
    if (!quantisation(result))
        return nullptr;
    std::unique_ptr<FastImage> copy = cloneWithoutPixels();
    copy->takeQuantisation(result);
    return copy;
}

// Const part of quantise() and quantised(): fills the palette and indices without touching the
// picture. Both are written after the last step that can return false, so a refused call leaves
// the argument as it came.
bool FastImage::quantisation(Quantisation& quantised) const
{
    if ((m_colourType != ColourType::CT_RGB && m_colourType != ColourType::CT_RGBA) || m_iccProfile || !m_pixels)
        return false;
    // Any library failure, a missing library too, leaves the picture as it was.
    const QuantiserCalls* calls = quantiserCalls();
    if (!calls)
        return false;
    QuantAttr attr(*calls);
    // Speed 1 is the library's slowest setting and gives the best palette.
    if (!attr.p || calls->setSpeed(attr.p, 1) != LIQ_OK)
        return false;
    // The library image keeps pointers to these rows and to the source below. Both are declared
    // before it and so are destroyed after it; keep that order.
    std::vector<void*> rows;
    RGBSource source = {m_pixels.get(), m_rowStride, m_hasTransparentColour, m_transparentColour};
    QuantImage image(*calls);
    if (m_colourType == ColourType::CT_RGBA) {
        rows.resize(size_t(m_height));
        for (int64_t y = 0; y < m_height; ++y)
            rows[size_t(y)] = m_pixels.get() + y * m_rowStride;
        // A gamma of 0 selects the library's default.
        image.p = calls->imageCreateRows(attr.p, rows.data(), int(m_width), int(m_height), 0);
    } else {
        image.p = calls->imageCreateCustom(attr.p, rgbRow, &source, int(m_width), int(m_height), 0);
    }
    if (!image.p)
        return false;
    QuantResult result(*calls);
    if (calls->imageQuantize(image.p, attr.p, &result.p) != LIQ_OK || !result.p)
        return false;
    if (calls->setDitheringLevel(result.p, 1.0f) != LIQ_OK)
        return false;
    // One byte per pixel without row padding, which is why takeQuantisation() sets the stride to
    // the width.
    std::vector<uint8_t> indices(size_t(m_width) * size_t(m_height));
    if (calls->writeRemappedImage(result.p, image.p, indices.data(), indices.size()) != LIQ_OK)
        return false;
    // Fetched after the remap, which may still adjust the colours. The palette belongs to the
    // result, so its entries are copied before that is destroyed.
    const liq_palette* palette = calls->getPalette(result.p);
    if (!palette || palette->count == 0)
        return false;

    unsigned n = palette->count;
    quantised.palette.assign(n, 0);
    for (unsigned i = 0; i < n; ++i) {
        // Writing byte by byte fixes the order in memory whatever the platform's byte order;
        // makeDirectColour() copies the bytes back in the same order.
        uint8_t* e = reinterpret_cast<uint8_t*>(&quantised.palette[i]);
        e[0] = palette->entries[i].r;
        e[1] = palette->entries[i].g;
        e[2] = palette->entries[i].b;
        e[3] = palette->entries[i].a;
    }
    quantised.indices.swap(indices);
    return true;
}

// Turns this picture, or a clone with the same type, key flag and width, into a palette picture by
// swapping in the result.
void FastImage::takeQuantisation(Quantisation& quantised)
{
    // Has to be read before the type and the key flag are overwritten below.
    bool hasAlpha = m_colourType == ColourType::CT_RGBA || m_hasTransparentColour;
    unsigned n = unsigned(quantised.palette.size());
    // Smallest of 1, 2, 4 or 8 bits that can number all entries: 2 entries give 1 bit, 3 give 2, 5
    // give 4 and 17 give 8. The indices themselves stay one byte each.
    m_bitDepth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    m_pixels.reset();
    m_palette.swap(quantised.palette);
    m_indices.swap(quantised.indices);
    m_paletteCount = n;
    m_rowStride = int32_t(m_width);
    m_colourType = ColourType::CT_PALETTE;
    m_paletteHasAlpha = hasAlpha;
    m_hasTransparentColour = false;
}
