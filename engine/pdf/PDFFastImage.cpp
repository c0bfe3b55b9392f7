/*
 * Decodes the raw samples of a PDF image into an 8-bit pixel buffer, lets it be shrunk and writes
 * it out as rows without padding. The constructor checks the layout and takes one of two paths:
 * direct samples go through the decode array into the pixels, while indexed ones are first
 * collected as palette indexes and then expanded to direct colour. Both paths read row by row and
 * stop at a short input, which clears m_complete. Buffer, stride, size and colour type describe
 * each other, so the methods that replace the buffer update them together.
 */
#include "pdf/PDFFastImage.h"

#include "base/Exception.h"
#include "base/Stream.h"
#include "image/FastImage.h"
#include "image/FastImageUtils.h"

#include <cmath>
#include <cstring>

namespace SDPDFNS {

namespace {

[[noreturn]] void fail(const wchar_t* text)
{
    throw FatalImageException(new StringErrorDetail(text));
}

// Each row is padded to a whole byte: 10 pixels of one 1-bit component take (10 + 7) / 8 = 2
// bytes. The factors are widened first so that the product is formed in 64 bits.
uint64_t packedRowBytes(int64_t width, int32_t components, int32_t bits)
{
    return (static_cast<uint64_t>(width) * static_cast<uint64_t>(components) * static_cast<uint64_t>(bits) + 7) / 8;
}

// At these depths a sample below 8 bits never straddles two bytes, which the shift in expandTo8Bit
// depends on.
bool supportedBits(int32_t bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// A colour value 0..1 as the nearest byte.
uint8_t unitToByte(double x)
{
    // 0.5 becomes floor(127.5 + 0.5) = 128. A decode array can lead outside 0..1, so the result is
    // clamped before the cast.
    double b = std::floor(x * 255.0 + 0.5);
    return static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
}

// The byte each sample value 0..max maps to, per component, through the decode array.
std::vector<std::vector<uint8_t>> directTables(const SampleLayout& layout, int32_t components)
{
    // Samples of 16 bits are cut to their high byte before the lookup, so 256 table entries are
    // enough for them.
    int32_t bits = layout.bitsPerComponent == 16 ? 8 : layout.bitsPerComponent;
    uint32_t max = (1u << bits) - 1;
    std::vector<std::vector<uint8_t>> tables(static_cast<size_t>(components), std::vector<uint8_t>(max + 1));
    for (int32_t c = 0; c < components; ++c) {
        double low = 0, high = 1;
        // A component whose pair is missing from the decode array keeps the range 0 to 1.
        if (layout.decode.size() >= static_cast<size_t>(2 * (c + 1))) {
            low = layout.decode[static_cast<size_t>(2 * c)];
            high = layout.decode[static_cast<size_t>(2 * c + 1)];
        }
        // With 4 bits and a decode pair of 1 and 0, v = 0 gives 255 and v = 15 gives 1 + 15 * -1 /
        // 15 = 0, an inverted image.
        for (uint32_t v = 0; v <= max; ++v)
            tables[static_cast<size_t>(c)][v] = unitToByte(low + v * (high - low) / max);
    }
    return tables;
}

} // namespace

void expand1To8Bit(const uint8_t* packed, uint8_t* out, uint64_t count)
{
    expandTo8Bit(packed, out, count, 1);
}
void expand4To8Bit(const uint8_t* packed, uint8_t* out, uint64_t count)
{
    expandTo8Bit(packed, out, count, 4);
}

// Unpacks samples to one byte each without scaling them: a 1-bit sample comes out as 0 or 1, and
// the caller's table or index map gives it its meaning. Bit positions count from the first byte of
// packed, so padded rows must be passed one at a time. out needs room for count bytes.
void expandTo8Bit(const uint8_t* packed, uint8_t* out, uint64_t count, int32_t bits)
{
    switch (bits) {
    case 8:
        std::memcpy(out, packed, static_cast<size_t>(count));
        return;
    case 16:
        // PDF stores 16-bit samples high byte first, and the low byte is dropped: 0x12FF becomes
        // 0x12.
        for (uint64_t i = 0; i < count; ++i)
            out[i] = packed[2 * i];
        return;
    default: {
        uint32_t mask = (1u << bits) - 1;
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t bit = i * static_cast<uint64_t>(bits);
            // The first sample sits in the highest bits: at 4 bits, sample 1 starts at bit 4 and
            // is shifted by 8 - 4 - 4 = 0, the low half of byte 0.
            out[i] = static_cast<uint8_t>((packed[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    }
    }
}

PDFReader::PDFReader(InputStream& in, int64_t width, int64_t height, int32_t components, int32_t bitsPerComponent)
    : m_in(in), m_width(width), m_height(height), m_components(components),
      m_rowBytes(packedRowBytes(width, components, bitsPerComponent))
{
}

// A partly filled row counts as no row, so callers must not use the buffer after false. It has to
// hold m_rowBytes bytes.
bool PDFReader::readPDFRow(uint8_t* buffer)
{
    return m_in.read(buffer, m_rowBytes) == m_rowBytes;
}

FastImage::FastImage()
{
    init();
}

FastImage::FastImage(InputStream& in, int64_t width, int64_t height, const std::string& colourSpaceName,
                     int32_t components, const uint8_t* lookup, uint32_t lookupEntries, const SampleLayout& layout)
{
    init();
    if (!supportedBits(layout.bitsPerComponent))
        fail(L"Unsupported bits per component");
    // An indexed image has one sample per pixel whatever its base colour space, so the component
    // count matters for direct samples only.
    int32_t channels = lookup ? 1 : components;
    if (channels != 1 && channels != 3 && channels != 4)
        fail(L"Unsupported number of components");
    // Every buffer of the image stays within the picture budget, in 64-bit arithmetic.
    if (!PictureLimits::fits(width, height, 4))
        fail(L"Image too large");
    m_width = width;
    m_height = height;
    try {
        if (!lookup)
            readPDFImage(in, colourSpaceName, components, layout);
        else
            readPDFImage(in, lookup, lookupEntries, 1, colourSpaceName, layout);
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the buffers are
        // released here before the exception goes on.
        cleanup(true);
        throw;
    }
}

FastImage::~FastImage()
{
    cleanup(true);
}

// Resets the describing fields but not the buffers. m_complete starts true and turns false at the
// first row that can't be read in full.
void FastImage::init()
{
    m_width = m_height = 0;
    m_bitsPerComponent = 0;
    m_rowStride = 0;
    m_colourType = ColourType::CT_NONE;
    m_paletteCount = 0;
    m_paletteHasTransparency = false;
    m_hasTransparentColour = false;
    m_complete = true;
}

void FastImage::cleanup(bool)
{
    m_pixels.reset();
    m_palette.clear();
    m_indexData.clear();
}

// Name and component count must agree, as no colour conversion happens here: DeviceRGB with 4
// components fails just as an unknown name does.
void FastImage::readPDFImage(InputStream& in, const std::string& name, int32_t components, const SampleLayout& layout)
{
    if (name == "DeviceRGB" && components == 3)
        m_colourType = ColourType::CT_RGB;
    else if (name == "DeviceCMYK" && components == 4)
        m_colourType = ColourType::CT_CMYK;
    else if (name == "DeviceGray" && components == 1)
        m_colourType = ColourType::CT_GREY;
    else
        fail(L"Unsupported colour space");
    m_bitsPerComponent = 8;
    m_pixels = FastImage_Utils::createIPP(m_colourType, m_width, m_height, m_rowStride);
    PDFReader reader(in, m_width, m_height, components, layout.bitsPerComponent);
    std::vector<uint8_t> row(static_cast<size_t>(reader.rowBytesRaw()));
    uint64_t samples = static_cast<uint64_t>(m_width) * static_cast<uint64_t>(components);
    // Without a decode array, 8-bit samples are already the wanted bytes and skip the tables.
    bool plain = layout.decode.empty() && layout.bitsPerComponent == 8;
    std::vector<std::vector<uint8_t>> tables;
    if (!plain)
        tables = directTables(layout, components);
    for (int64_t y = 0; y < m_height; ++y) {
        if (!reader.readPDFRow(row.data())) {
            // A short input leaves the rest of the image as it was made (zeros).
            m_complete = false;
            break;
        }
        uint8_t* target = m_pixels.get() + y * m_rowStride;
        // For 1-bit grey without a decode array, a byte 0xA0 unpacks to 1, 0, 1 and then zeros,
        // which the table turns into 255, 0, 255 and zeros. Samples are interleaved, so i modulo
        // components picks the table.
        expandTo8Bit(row.data(), target, samples, layout.bitsPerComponent);
        if (!plain)
            for (uint64_t i = 0; i < samples; ++i)
                target[i] = tables[i % static_cast<uint64_t>(components)][target[i]];
    }
}

// lookup must hold 4 bytes per entry for DeviceCMYK and 3 for any other name, as the table is read
// without a length check.
void FastImage::readPDFImage(InputStream& in, const uint8_t* lookup, uint32_t entries, int32_t components,
                             const std::string& name, const SampleLayout& layout)
{
    if (entries == 0 || entries > 256)
        fail(L"Invalid lookup table");
    bool cmyk = name == "DeviceCMYK";
    size_t entryBytes = cmyk ? 4 : 3;
    m_palette.assign(entries, 0);
    for (uint32_t k = 0; k < entries; ++k) {
        const uint8_t* e = lookup + k * entryBytes;
        // The first component goes into the lowest byte: 0x10, 0x20, 0x30 become 0x302010.
        // makeDirectColour unpacks in the same order.
        uint32_t value =
            static_cast<uint32_t>(e[0]) | (static_cast<uint32_t>(e[1]) << 8) | (static_cast<uint32_t>(e[2]) << 16);
        if (cmyk)
            value |= static_cast<uint32_t>(e[3]) << 24;
        m_palette[k] = value;
    }
    m_paletteCount = entries;
    m_colourType = ColourType::CT_PALETTE;
    // Zero-filled, so rows a short input never reaches show palette entry 0.
    m_indexData.assign(static_cast<size_t>(m_width * m_height), 0);
    m_rowStride = static_cast<int32_t>(m_width);
    PDFReader reader(in, m_width, m_height, components, layout.bitsPerComponent);
    std::vector<uint8_t> row(static_cast<size_t>(reader.rowBytesRaw()));
    // Index values map through the decode array; the default keeps them.
    int32_t bits = layout.bitsPerComponent == 16 ? 8 : layout.bitsPerComponent;
    uint32_t max = (1u << bits) - 1;
    std::vector<uint8_t> map(max + 1);
    for (uint32_t v = 0; v <= max; ++v) {
        double x = v;
        if (layout.decode.size() >= 2)
            x = layout.decode[0] + v * (layout.decode[1] - layout.decode[0]) / max;
        x = std::floor(x + 0.5);
        double last = entries - 1;
        // Clamping keeps each index inside the palette: with 2-bit samples and 3 entries, the
        // value 3 maps to 2.
        map[v] = static_cast<uint8_t>(x < 0 ? 0 : x > last ? last : x);
    }
    for (int64_t y = 0; y < m_height; ++y) {
        if (!reader.readPDFRow(row.data())) {
            m_complete = false;
            break;
        }
        uint8_t* target = m_indexData.data() + y * m_width;
        expandTo8Bit(row.data(), target, static_cast<uint64_t>(m_width), layout.bitsPerComponent);
        for (int64_t x = 0; x < m_width; ++x)
            target[x] = map[target[x]];
    }
    makeDirectColour(name);
}

// Replaces palette and indexes by real pixels; an image of another colour type is left alone. The
// palette entries must already be in the layout of the chosen type, since the bytes are copied
// without conversion.
void FastImage::makeDirectColour(const std::string& name)
{
    if (m_colourType != ColourType::CT_PALETTE)
        return;
    ColourType::e type = name == "DeviceCMYK"       ? ColourType::CT_CMYK
                         : m_paletteHasTransparency ? ColourType::CT_RGBA
                                                    : ColourType::CT_RGB;
    int32_t stride = 0;
    SdiBuffer pixels = FastImage_Utils::createIPP(type, m_width, m_height, stride);
    int channels = type == ColourType::CT_RGB ? 3 : 4;
    for (int64_t y = 0; y < m_height; ++y) {
        uint8_t* target = pixels.get() + y * stride;
        const uint8_t* indexes = m_indexData.data() + y * m_width;
        for (int64_t x = 0; x < m_width; ++x) {
            uint32_t index = indexes[x] < m_paletteCount ? indexes[x] : m_paletteCount - 1;
            uint32_t e = m_palette[index];
            for (int c = 0; c < channels; ++c)
                target[x * channels + c] = static_cast<uint8_t>((e >> (8 * c)) & 0xFF);
        }
    }
    m_palette.clear();
    m_indexData.clear();
    m_pixels = std::move(pixels);
    m_rowStride = stride;
    m_colourType = type;
    m_bitsPerComponent = 8;
}

// Turns the transparent colour into an alpha channel with four bytes per pixel: a grey of 90
// becomes 90, 90, 90, 255, or alpha 0 if 90 is the transparent grey. Clearing the flag at the end
// keeps a second call from doing it again.
void FastImage::makeAlphaChannel()
{
    if (!m_hasTransparentColour || !m_pixels ||
        (m_colourType != ColourType::CT_RGB && m_colourType != ColourType::CT_GREY))
        return;
    bool rgb = m_colourType == ColourType::CT_RGB;
    ColourType::e type = rgb ? ColourType::CT_RGBA : ColourType::CT_GREYA;
    int32_t stride = 0;
    SdiBuffer pixels = FastImage_Utils::createIPP(type, m_width, m_height, stride);
    for (int64_t y = 0; y < m_height; ++y) {
        const uint8_t* s = m_pixels.get() + y * m_rowStride;
        uint8_t* t = pixels.get() + y * stride;
        for (int64_t x = 0; x < m_width; ++x) {
            bool key = rgb ? std::memcmp(s + 3 * x, m_transparentRGB, 3) == 0 : s[x] == m_transparentGrey;
            for (int c = 0; c < 3; ++c)
                t[4 * x + c] = rgb ? s[3 * x + c] : s[x];
            t[4 * x + 3] = key ? 0 : 255;
        }
    }
    m_pixels = std::move(pixels);
    m_rowStride = stride;
    m_colourType = type;
    m_hasTransparentColour = false;
}

double FastImage::calculateScaleFactor(int64_t target, int64_t source)
{
    // The leading :: reaches the global FastImage; inside this class the plain name means the
    // class itself.
    return ::FastImage::scaleFactor(target, source);
}

void FastImage::resample(int64_t width, int64_t height)
{
    if (!m_pixels)
        makeDirectColour(std::string());
    // This has to come before the resize: resampling can blend neighbouring colours, and the exact
    // comparison with the transparent colour would then miss pixels.
    if (m_hasTransparentColour)
        makeAlphaChannel();
    if (!m_pixels)
        fail(L"No pixel buffer");
    // Only shrinking or keeping the size is allowed, per axis.
    if (width <= 0 || height <= 0 || width > m_width || height > m_height)
        fail(L"Resample size out of range");
    double xFactor = calculateScaleFactor(width, m_width);
    double yFactor = calculateScaleFactor(height, m_height);
    int32_t stride = 0;
    SdiBuffer target = FastImage_Utils::createIPP(m_colourType, width, height, stride);
    SdiSize sourceSize = {static_cast<int32_t>(m_width), static_cast<int32_t>(m_height)};
    SdiSize targetSize = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
    SdStatus status = FastImage_Utils::resize(m_colourType, m_pixels.get(), sourceSize, m_rowStride, target.get(),
                                              stride, targetSize, xFactor, yFactor);
    if (FastImage_Utils::channels(m_colourType) == 1)
        m_bitsPerComponent = 8;
    if (status != sdStsNoErr)
        fail(L"Resample failed");
    // The new buffer takes over only once the resize has succeeded, so a failed one leaves the old
    // pixels, stride and size matching.
    m_pixels = std::move(target);
    m_rowStride = stride;
    m_width = width;
    m_height = height;
}

// components must equal the bytes per pixel of the buffer, or the rows come out shifted. An image
// without rows or pixels writes nothing.
void FastImage::writePDFImage(OutputStream& out, int32_t components) const
{
    if (m_height == 0 || !m_pixels)
        return;
    uint64_t rowBytes = static_cast<uint64_t>(m_width) * static_cast<uint64_t>(components);
    if (rowBytes > static_cast<uint64_t>(m_rowStride))
        fail(L"Row longer than the pixel buffer");
    // Rows start m_rowStride apart but only rowBytes are written: an RGB row of 5 pixels gives 15
    // bytes, and any padding stays behind.
    for (int64_t y = 0; y < m_height; ++y)
        out.write(m_pixels.get() + y * m_rowStride, rowBytes);
}

} // namespace SDPDFNS
