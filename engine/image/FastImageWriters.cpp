// The PNG and JPEG writers of the decoded picture.
#include <cstring>
#include <stdexcept>

#include "base/Exception.h"
#include "base/Stream.h"
#include "base/TempFile.h"
#include "sldcengine/sdstring.h"
#include "image/FastImage.h"
#include "image/FastImageUtils.h"
#include "image/JPEGMetadata.h"
#include "image/PNGLibrary.h"

// Any format other than PNG or JPEG falls through both tests: nothing is written and nothing is
// thrown.
void FastImage::write(OutputStream& out, RasterImageFormat::ImageFormat format)
{
    if (format == RasterImageFormat::RIF_PNG)
        writePNG(out);
    else if (format == RasterImageFormat::RIF_JPEG)
        writeJPEG(out);
}

// Collects pixels, palette, key colour, profile and tag in locals first, then makes the libpng
// calls in one guarded block. Failures come back as flags and are thrown only after that block has
// ended.
void FastImage::writePNG(OutputStream& out)
{
    // PNG has no CMYK colour type, so this case gets its own exception instead of the general
    // write error.
    if (m_colourType == ColourType::CT_CMYK)
        throw CMYKJpegNotSupportedException();
    const RasterImageException writeError(new StringErrorDetail(L"PNG write error"));
    bool palette = m_colourType == ColourType::CT_PALETTE;
    // Palette pictures keep their pixels in m_indices and the others in m_pixels, so the test
    // looks at the buffer that the rows will point into.
    if (m_width <= 0 || m_height <= 0 || (palette ? m_indices.empty() : !m_pixels))
        throw writeError;

    // Everything with a destructor is made before libpng runs.
    SdiBuffer greyAlpha;
    const uint8_t* rowsBase = palette ? m_indices.data() : m_pixels.get();
    int32_t stride = m_rowStride;
    int pngType = PNG_COLOR_TYPE_GRAY;
    switch (m_colourType) {
    case ColourType::CT_GREY:
        pngType = PNG_COLOR_TYPE_GRAY;
        break;
    case ColourType::CT_RGB:
        pngType = PNG_COLOR_TYPE_RGB;
        break;
    case ColourType::CT_PALETTE:
        pngType = PNG_COLOR_TYPE_PALETTE;
        break;
    case ColourType::CT_GREYA:
        pngType = PNG_COLOR_TYPE_GRAY_ALPHA;
        // CT_GREYA is held with four bytes a pixel, while PNG grey with alpha takes two, so the
        // rows must come from a converted copy. greyAlpha is declared outside the switch to keep
        // that copy alive until the image is written.
        greyAlpha = convertRGBAtoGA(stride);
        rowsBase = greyAlpha.get();
        break;
    case ColourType::CT_RGBA:
        pngType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    default:
        throw writeError;
    }
    // PNG allows depths below 8 for grey and palette pictures alone, so colour and alpha types are
    // forced to 8, and so is any stored depth other than 1, 2, 4 or 8.
    int depth = m_bitDepth;
    if (pngType != PNG_COLOR_TYPE_PALETTE && pngType != PNG_COLOR_TYPE_GRAY)
        depth = 8;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
        depth = 8;

    std::vector<png_color> plte;
    std::vector<png_byte> trnsAlpha;
    if (palette) {
        // A PNG palette ends at 256 entries. Each m_palette entry is read as bytes: the first
        // three are the colour, the fourth is alpha.
        for (size_t i = 0; i < m_palette.size() && i < 256; ++i) {
            const uint8_t* e = reinterpret_cast<const uint8_t*>(&m_palette[i]);
            plte.push_back(png_color{e[0], e[1], e[2]});
        }
        if (m_paletteHasAlpha) {
            // PNG treats palette entries beyond the end of tRNS as opaque, so the list stops at
            // the last entry that is not. Alphas 255, 0, 128, 255, 255 give last = 2 and the list
            // 255, 0, 128; if all are 255, any stays false and no tRNS is written.
            size_t last = 0;
            bool any = false;
            for (size_t i = 0; i < plte.size(); ++i)
                if (reinterpret_cast<const uint8_t*>(&m_palette[i])[3] != 255) {
                    last = i;
                    any = true;
                }
            for (size_t i = 0; any && i <= last; ++i)
                trnsAlpha.push_back(reinterpret_cast<const uint8_t*>(&m_palette[i])[3]);
        }
    }
    // Both the RGB and the grey members are filled, as libpng reads the ones that fit the colour
    // type. Palette pictures never use the key; their transparency is in trnsAlpha.
    png_color_16 key;
    std::memset(&key, 0, sizeof key);
    key.red = m_transparentColour[0];
    key.green = m_transparentColour[1];
    key.blue = m_transparentColour[2];
    key.gray = m_transparentColour[3];
    bool keyed = m_hasTransparentColour && !palette;
    const char* iccName = m_iccProfileName.empty() ? "ICC Profile" : m_iccProfileName.c_str();
    const unsigned char* icc = pICCProfile();
    png_uint_32 iccSize = m_iccProfileSize;

    // The flag is set on a copy, so m_tag stays as it was. Setting it also makes an empty tag one
    // byte long, so the chunk always has data.
    ImageTag written = m_tag;
    written.setAlreadyOptimized(true);
    std::vector<png_byte> tagBytes(written.data(), written.data() + written.size());
    png_unknown_chunk chunk;
    std::memset(&chunk, 0, sizeof chunk);
    // Five bytes are copied to include the terminating zero. The lower-case first letter marks the
    // chunk as ancillary, so PNG readers that don't know it may skip it.
    std::memcpy(chunk.name, "slDc", 5);
    chunk.data = tagBytes.data();
    chunk.size = tagBytes.size();
    chunk.location = PNG_HAVE_PLTE;

    std::vector<png_bytep> rows(static_cast<size_t>(m_height));
    for (int64_t y = 0; y < m_height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(rowsBase + y * stride);

    PNGWriteHandle handle;
    if (!handle.valid())
        throw RasterImageException(new StringErrorDetail(L"Out of memory"));
    handle.writeTo(out);
    png_structp png = handle.png();
    png_infop info = handle.info();
    png_uint_32 width = png_uint_32(m_width), height = png_uint_32(m_height);
    // The guarded block works with plain pointers and counts, so an error that leaves it early
    // skips no destructor. The vectors behind them must not change from here on.
    const png_color* plteData = plte.data();
    int plteCount = int(plte.size());
    const png_byte* trnsData = trnsAlpha.data();
    int trnsCount = int(trnsAlpha.size());
    png_bytepp rowPointers = rows.data();
    bool iccRefused = false;

    bool ok = pngGuarded(png, [&] {
        // A profile libpng refuses is reported, not silently dropped (checked below).
        png_set_benign_errors(png, 1);
        // The header fields come first because libpng checks the palette size and the transparency
        // against the colour type and depth set here.
        png_set_IHDR(png, info, width, height, depth, pngType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (palette)
            png_set_PLTE(png, info, plteData, plteCount);
        if (trnsCount > 0)
            png_set_tRNS(png, info, trnsData, trnsCount, nullptr);
        if (keyed)
            png_set_tRNS(png, info, nullptr, 0, &key);
        if (icc) {
            png_set_iCCP(png, info, iccName, PNG_COMPRESSION_TYPE_BASE, icc, iccSize);
            // With benign errors allowed, a refused profile merely leaves iCCP unset, so its
            // presence is tested. Returning here comes before png_write_info, when libpng has not
            // yet started the file.
            if (!png_get_valid(png, info, PNG_INFO_iCCP)) {
                iccRefused = true;
                return;
            }
        }
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<png_const_bytep>("slDc\0"), 1);
        png_set_unknown_chunks(png, info, &chunk, 1);
        // The position is set again by index, since some libpng releases take it from the state of
        // the write and not from the chunk.
        png_set_unknown_chunk_location(png, info, 0, PNG_HAVE_PLTE);
        png_write_info(png, info);
        // Rows hold one pixel per byte even at low depths, and libpng packs them: at depth 1,
        // eight bytes become one. This must follow png_write_info, which sets the depth that
        // png_set_packing looks at.
        if (depth < 8)
            png_set_packing(png);
        png_write_image(png, rowPointers);
        png_write_end(png, info);
    });
    // A picture whose profile cannot be carried would not look the same: this
    // candidate fails and the picture stays as it was.
    if (!ok || iccRefused)
        throw writeError;
}

void FastImage::writeJPEG(OutputStream& out)
{
    if (isTransparent())
        throw RasterImageException(new StringErrorDetail(L"Can't write JPEGs with transparency information"));
    // Converts this picture itself, so it is no longer a palette picture after the call.
    if (m_colourType == ColourType::CT_PALETTE)
        makeDirectColour();
    encodeJPEG(out, m_jpegQuality, m_tag);
}

void FastImage::writeJPEG(OutputStream& out, int32_t level) const
{
    if (isTransparent())
        throw RasterImageException(new StringErrorDetail(L"Can't write JPEGs with transparency information"));
    if (m_colourType == ColourType::CT_PALETTE)
        throw RasterImageException(new StringErrorDetail(L"JPEG write error"));
    // The tag written is this picture's with the level; this picture's own stays as it is.
    ImageTag tag = m_tag;
    encodeJPEG(out, level, tag);
}

void FastImage::encodeJPEG(OutputStream& out, int32_t level, ImageTag& tag) const
{
    // The codec keeps a pointer to tag, so the level used is recorded in the caller's tag during
    // compress.
    JPEGCodec codec(m_app13Segments, m_metadataSegments, &tag);
    auto compress = [&](OutputStream& stream) {
        const JPEGCompressData data(image(), m_width, m_height, m_colourType, level, m_libjpegQualVal, pICCProfile(),
                                    m_iccProfileSize, m_rowStride, qtables(), m_preserveJPEGMetadata, sampleRatio(),
                                    m_optimizeHufftables, m_useLinearQuality, &stream);
        codec.compress(&data);
    };
    if (m_jpegMetadata && m_jpegMetadata->needsWrite()) {
        TempFile encoded;
        {
            // The metadata step works on a file, so the JPEG goes to a temporary one first. The
            // inner scope ends the stream before that file is opened again, and out receives
            // nothing unless both steps succeed.
            TempFileOutputStream stream(encoded);
            compress(stream);
        }
        // A metadata write failure ends this encoding only.
        bool metadataFailed = false;
        try {
            m_jpegMetadata->write(encoded);
        } catch (const std::exception&) {
            metadataFailed = true;
        }
        if (metadataFailed)
            throw RasterImageException(new StringErrorDetail(L"JPEG write error"));
        TempFileInputStream in(encoded);
        copyBytes(in, out);
        return;
    }
    compress(out);
}
