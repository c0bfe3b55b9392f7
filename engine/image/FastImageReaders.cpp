// The PNG, JPEG, TIFF and BMP readers of the decoded picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Exception.h"
#include "base/Stream.h"
#include "sldcengine/Trace.h"
#include "sldcengine/sdstring.h"
#include "image/BMPReader.h"
#include "image/FastImage.h"
#include "image/FastImageUtils.h"
#include "image/JPEGLibrary.h"
#include "image/JPEGMetadata.h"
#include "image/PNGLibrary.h"
#include "image/SDQTIFFCodec.h"

namespace {

const unsigned char kSldcSignature[5] = {'S', 'L', 'D', 'C', 0};
const int kMaxJpegScans = 500;

int readTagChunk(png_structp png, png_unknown_chunkp chunk)
{
    if (std::memcmp(chunk->name, "slDc", 4) != 0)
        return 0;
    if (chunk->size == 0)
        return 1;
    ImageTag* tag = static_cast<ImageTag*>(png_get_user_chunk_ptr(png));
    bool failed = false;
    try {
        tag->init(chunk->data, uint32_t(chunk->size));
    } catch (...) {
        failed = true;
    }
    return failed ? -1 : 1;
}

uint32_t be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Walks the chunk headers from the stream's position to "IEND" or the end and comes back.
// libpng allocates a chunk's claimed length before it reads the data, and with benign
// errors on it only warns about lengths beyond its limits; so a chunk that is longer than
// the rest of the file, or an ancillary chunk beyond the chunk limit, refuses the picture
// here. Streams that cannot seek are left to libpng.
bool chunkLengthsFit(InputStream& in)
{
    int64_t start = in.tell();
    int64_t left = PictureLimits::bytesLeft(in);
    if (start < 0 || left < 0)
        return true;
    bool fit = true;
    while (left >= 12) {
        unsigned char header[8];
        if (in.read(header, 8) != 8)
            break;
        uint64_t length = be32(header);
        bool imageData = std::memcmp(header + 4, "IDAT", 4) == 0;
        if (length + 4 > uint64_t(left - 8) || (!imageData && length > PNGReadHandle::kMaxChunkBytes)) {
            fit = false;
            break;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            break;
        in.seek(int64_t(length) + 4, SEEK_CUR);
        left -= int64_t(length) + 12;
    }
    in.seek(start, SEEK_SET);
    return fit;
}

} // namespace

void FastImage::readPNG(InputStream& in)
{
    unsigned char signature[8];
    if (in.read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw RasterImageException(new StringErrorDetail(L"Not a PNG file"));
    if (!chunkLengthsFit(in))
        throw RasterImageException(new StringErrorDetail(L"PNG read error"));
    PNGReadHandle handle;
    if (!handle.valid())
        throw RasterImageException(new StringErrorDetail(L"Out of memory"));
    sldcengine::Trace::line("Libpng version: %s", png_get_libpng_ver(nullptr));
    const RasterImageException readError(new StringErrorDetail(L"PNG read error"));
    png_structp png = handle.png();
    png_infop info = handle.info();
    handle.readFrom(in);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    ImageTag* tag = &m_tag;
    bool ok = pngGuarded(png, [&] {
        // A damaged ICC profile drops that chunk instead of the whole picture.
        png_set_benign_errors(png, 1);
        png_set_sig_bytes(png, 8);
        png_set_read_user_chunk_fn(png, tag, readTagChunk);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
        png_read_info(png, info);
        png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    });
    if (!ok)
        throw readError;
    if (!PictureLimits::fits(width, height, 4))
        throw readError;
    // The rest of the file holds the compressed rows: a picture that cannot inflate from
    // it is refused before its buffer is made.
    uint64_t storedBytes = uint64_t(png_get_rowbytes(png, info)) * height;
    int64_t left = PictureLimits::bytesLeft(in);
    if (left >= 0 && storedBytes / uint64_t(PictureLimits::kMaxDeflateRatio) > uint64_t(left) + 64)
        throw readError;
    m_width = width;
    m_height = height;
    m_bitDepth = bitDepth;

    png_charp iccName = nullptr;
    int iccCompression = 0;
    png_bytep iccData = nullptr;
    png_uint_32 iccLength = 0;
    if (png_get_valid(png, info, PNG_INFO_iCCP) &&
        png_get_iCCP(png, info, &iccName, &iccCompression, &iccData, &iccLength) != 0) {
        if (iccCompression != 0)
            throw RasterImageException(new StringErrorDetail(L"Unsupported PNG ICC profile compression type"));
        m_iccProfileName = iccName ? iccName : "";
        m_iccProfile = std::make_shared<const std::vector<unsigned char>>(iccData, iccData + iccLength);
        m_iccProfileSize = iccLength;
    }

    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    bool hasTRNS =
        png_get_valid(png, info, PNG_INFO_tRNS) && png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) != 0;
    // Transforms are requested inside the guarded step below: every libpng call
    // that may raise runs where its jump lands.
    bool strip16 = bitDepth == 16, pack = false, expandGrey = false, keyToAlpha = false, greyToRGB = false;

    std::vector<png_bytep> rows(height);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        pack = bitDepth < 8;
        png_colorp plte = nullptr;
        int plteCount = 0;
        if (!png_get_valid(png, info, PNG_INFO_PLTE) || png_get_PLTE(png, info, &plte, &plteCount) == 0 ||
            plteCount <= 0)
            throw RasterImageException(new StringErrorDetail(L"Palette not found"));
        m_palette.assign(size_t(plteCount), 0);
        for (int i = 0; i < plteCount; ++i) {
            uint8_t* entry = reinterpret_cast<uint8_t*>(&m_palette[size_t(i)]);
            entry[0] = plte[i].red;
            entry[1] = plte[i].green;
            entry[2] = plte[i].blue;
            entry[3] = 255;
        }
        m_paletteCount = uint32_t(plteCount);
        if (hasTRNS && transAlpha) {
            for (int i = 0; i < transCount && i < plteCount; ++i)
                reinterpret_cast<uint8_t*>(&m_palette[size_t(i)])[3] = transAlpha[i];
            m_paletteHasAlpha = true;
        }
        m_colourType = ColourType::CT_PALETTE;
        m_indices.assign(size_t(width) * height, 0);
        m_rowStride = int32_t(width);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = m_indices.data() + size_t(y) * width;
    } else {
        bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
        if (hasTRNS && transColour) {
            if (bitDepth == 16)
                throw RasterImageException(new StringErrorDetail(L"Can't handle 16-bit PNG with simple transparency"));
            m_hasTransparentColour = true;
            m_transparentColour[0] = uint8_t(transColour->red & 0xFF);
            m_transparentColour[1] = uint8_t(transColour->green & 0xFF);
            m_transparentColour[2] = uint8_t(transColour->blue & 0xFF);
            m_transparentColour[3] = uint8_t(transColour->gray & 0xFF);
        }
        ColourType::e type = ColourType::e(colourType);
        if (grey && bitDepth < 8) {
            expandGrey = true;
            if (m_hasTransparentColour) {
                keyToAlpha = true;
                m_hasTransparentColour = false;
                type = ColourType::CT_GREYA;
                m_bitDepth = 8;
            }
        }
        greyToRGB = type == ColourType::CT_GREYA;
        if (type != ColourType::CT_GREY && type != ColourType::CT_RGB && type != ColourType::CT_GREYA &&
            type != ColourType::CT_RGBA)
            throw readError;
        m_colourType = type;
        // Rows take up memory as they are inflated, so data that stops early used little of it.
        m_pixels = FastImage_Utils::createRows(type, width, height, m_rowStride);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = m_pixels.get() + size_t(y) * size_t(m_rowStride);
    }

    png_bytepp rowPointers = rows.data();
    png_size_t stride = png_size_t(m_rowStride);
    png_size_t rowBytes = 0;
    ok = pngGuarded(png, [&] {
        if (strip16)
            png_set_strip_16(png);
        if (pack)
            png_set_packing(png);
        if (expandGrey)
            png_set_expand_gray_1_2_4_to_8(png);
        if (keyToAlpha)
            png_set_tRNS_to_alpha(png);
        if (greyToRGB)
            png_set_gray_to_rgb(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        rowBytes = png_get_rowbytes(png, info);
    });
    // The transforms must give exactly the layout the buffer was made for.
    if (!ok || rowBytes > stride)
        throw readError;
    png_infop endInfo = handle.endInfo();
    ok = pngGuarded(png, [&] {
        png_read_image(png, rowPointers);
        png_read_end(png, endInfo);
    });
    if (!ok)
        throw readError;
    if (m_pixels)
        for (png_uint_32 y = 0; y < height; ++y)
            std::memset(rows[y] + rowBytes, 0, stride - rowBytes);
    if (m_bitDepth == 16)
        m_bitDepth = 8;

    if (FastImage_Utils::isOpaqueAlphaChannel(m_colourType, m_pixels.get(), m_width, m_height, m_rowStride))
        m_colourType = FastImage_Utils::dropAlphaChannel(m_colourType, m_pixels, m_width, m_height, m_rowStride);
}

namespace {

struct MallocBytes {
    JOCTET* p = nullptr;
    ~MallocBytes() { std::free(p); }
};

} // namespace

void FastImage::readJPEG(InputStream& in)
{
    int64_t start = in.tell();
    m_jpegMetadata = std::make_shared<JPEGMetadata>(!m_preserveJPEGMetadata);
    // An error of the metadata library is not a codec failure: it passes as it is.
    m_jpegMetadata->read(in);
    in.seek(start, SEEK_SET);
    m_orientation = m_jpegMetadata->orientation();

    const RasterImageException readError(new StringErrorDetail(L"JPEG read error"));
    JPEGErrorManager errors;
    std::unique_ptr<JPEGStreamSource> source(new JPEGStreamSource());
    JPEGScanLimit scanLimit;
    JPEGDecompressor d;
    // A picture whose data was lost is damage, not a picture with made-up rows.
    d.cinfo.err = jpegInstallErrorManager(errors, true);
    jpeg_decompress_struct* cinfo = &d.cinfo;
    if (!jpegGuarded(errors, [&] { jpeg_create_decompress(cinfo); }))
        throw readError;
    d.created = true;
    // Working memory of hostile headers is bounded as well as the pixel buffer.
    cinfo->mem->max_memory_to_use = long(PictureLimits::kMaxBufferBytes);
    // Progressive pictures are written with about ten scans; hundreds are no picture.
    jpegLimitScans(cinfo, scanLimit, kMaxJpegScans);
    jpegStreamSource(cinfo, *source, in);

    MallocBytes icc;
    unsigned int iccLength = 0;
    JOCTET** iccOut = &icc.p;
    bool ok = jpegGuarded(errors, [&] {
        jpeg_save_markers(cinfo, JPEG_APP0, 0xFFFF);
        jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
        jpeg_save_markers(cinfo, JPEG_APP0 + 13, 0xFFFF);
        jpeg_read_header(cinfo, TRUE);
        if (!jpeg_read_icc_profile(cinfo, iccOut, &iccLength))
            iccLength = 0;
    });
    if (!ok)
        throw readError;
    if (icc.p && iccLength > 0) {
        m_iccProfile = std::make_shared<const std::vector<unsigned char>>(icc.p, icc.p + iccLength);
        m_iccProfileSize = iccLength;
    }

    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 && m->data_length > 5 && std::memcmp(m->data, kSldcSignature, 5) == 0)
            m_tag.init(m->data + 5, m->data_length - 5);
        bool flashPix = m->marker == JPEG_APP0 + 2 && m->data_length > 4 && m->data_length >= 5 &&
                        std::memcmp(m->data, "FPXR\0", 5) == 0;
        bool exif = m->marker == JPEG_APP0 + 1 && m->data_length > 5 && std::memcmp(m->data, "Exif\0\0", 6) == 0;
        if (flashPix || exif) {
            JPEGCodec::MetadataSegment segment;
            segment.marker = uint8_t(m->marker);
            segment.length = m->data_length;
            segment.data = std::make_shared<const std::vector<unsigned char>>(m->data, m->data + m->data_length);
            m_metadataSegments.push_back(segment);
        }
    }

    m_width = cinfo->image_width;
    m_height = cinfo->image_height;
    m_bitDepth = 8;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        m_colourType = ColourType::CT_GREY;
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_RGB:
    case JCS_YCbCr:
        m_colourType = ColourType::CT_RGB;
        cinfo->out_color_space = JCS_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        m_colourType = ColourType::CT_CMYK;
        cinfo->out_color_space = JCS_CMYK;
        for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
            if (m->marker == JPEG_APP0 + 13) {
                JPEGCodec::MetadataSegment segment;
                segment.marker = uint8_t(m->marker);
                segment.length = m->data_length;
                segment.data = std::make_shared<const std::vector<unsigned char>>(m->data, m->data + m->data_length);
                m_app13Segments.push_back(segment);
            }
        break;
    default:
        // Other colour spaces have no layout here.
        throw readError;
    }
    if (!PictureLimits::fits(m_width, m_height, 4))
        throw readError;
    // The rest of the file holds the coded data: one too short for the frame it claims is
    // refused before libjpeg's buffers for a picture of several scans and the pixels are made.
    const int64_t left = PictureLimits::bytesLeft(in);
    if (left >= 0 && uint64_t(left) + source->pub.bytes_in_buffer < jpegLeastCodedBytes(cinfo))
        throw readError;

    int channels = FastImage_Utils::channels(m_colourType);
    bool layoutOk = true;
    ok = jpegGuarded(errors, [&] {
        // A picture of several scans is read whole here.
        jpeg_start_decompress(cinfo);
        layoutOk = cinfo->output_components == channels && cinfo->output_width == JDIMENSION(m_width) &&
                   cinfo->output_height == JDIMENSION(m_height);
    });
    if (!ok || !layoutOk || (errors.endedEarly && !jpegWholeBeforeEnd(cinfo)))
        throw readError;
    // Rows take up memory as they are decoded, so data that runs short stops the decode
    // with little of the buffer used.
    m_pixels = FastImage_Utils::createRows(m_colourType, m_width, m_height, m_rowStride);
    uint8_t* pixels = m_pixels.get();
    const int32_t stride = m_rowStride;
    const size_t rowBytes = size_t(m_width) * size_t(channels);
    ok = jpegGuarded(errors, [&] {
        while (cinfo->output_scanline < cinfo->output_height) {
            JSAMPROW row = pixels + ptrdiff_t(cinfo->output_scanline) * stride;
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
                break;
            std::memset(row + rowBytes, 0, size_t(stride) - rowBytes);
        }
        jpeg_finish_decompress(cinfo);
    });
    if (!ok)
        throw readError;
}

void FastImage::readTIFF(InputStream& in)
{
    SDQTIFFCodec codec;
    SdiBuffer pixels = codec.readTIFF(in);
    if (!pixels)
        throw RasterImageException(new StringErrorDetail(L"TIFF read failed"));
    m_pixels = std::move(pixels);
    m_bitDepth = codec.getBitDepth();
    m_width = codec.getWidth();
    m_height = codec.getHeight();
    m_colourType = codec.getColourType();
    m_rowStride = codec.getRowSize();
    m_iccProfile = codec.getICCData();
    m_iccProfileSize = codec.getICCProfileSize();
    m_orientation = codec.getOrientation();
}

void FastImage::readBMP(InputStream& in, bool keepAlpha)
{
    BMPReader reader(in, keepAlpha);
    if (!reader.readHeader())
        throw RasterImageException(new StringErrorDetail(L"Not a BMP file"));
    // A bitmap whose pixel data ends early is refused: a short picture is not the picture.
    const RasterImageException truncated(new StringErrorDetail(L"BMP read error"));
    int64_t width = reader.width();
    int64_t height = reader.height();
    int bpp = reader.bpp();
    // Uncompressed rows: the header tells exactly how many bytes follow, so a file that
    // cannot hold them is refused before the buffers are made.
    uint64_t stored = uint64_t(BMPReader::rowStride(int32_t(width), reader.infoHeader().BitCount)) * uint64_t(height);
    if (!PictureLimits::inputHolds(in, stored))
        throw truncated;
    std::vector<uint8_t> row(size_t(reader.rowBytes()));
    m_width = width;
    m_height = height;
    if (bpp == 24 || bpp == 32) {
        m_colourType = bpp == 24 ? ColourType::CT_RGB : ColourType::CT_RGBA;
        m_bitDepth = 8;
        m_pixels = FastImage_Utils::createIPP(m_colourType, width, height, m_rowStride);
        for (int64_t i = 0; i < height; ++i) {
            int64_t y = reader.isTopDown() ? i : height - 1 - i;
            uint8_t* target = m_pixels.get() + y * m_rowStride;
            if (!reader.readRow(target))
                throw truncated;
        }
        SdiSize size = {int32_t(width), int32_t(height)};
        if (bpp == 24) {
            const int order[3] = {2, 1, 0};
            sdiSwapChannels_8u_C3IR(m_pixels.get(), m_rowStride, size, order);
        } else {
            for (int64_t y = 0; y < height; ++y) {
                uint8_t* px = m_pixels.get() + y * m_rowStride;
                for (int64_t x = 0; x < width; ++x, px += 4) {
                    uint8_t b = px[0];
                    px[0] = px[2];
                    px[2] = b;
                }
            }
        }
        return;
    }

    m_colourType = ColourType::CT_PALETTE;
    m_bitDepth = bpp;
    uint32_t count = reader.paletteColours();
    std::vector<BMP::CompQUAD> table(count);
    if (count)
        reader.getPalette(table.data());
    m_indices.assign(size_t(width) * size_t(height), 0);
    m_rowStride = int32_t(width);
    int perByte = 8 / bpp;
    unsigned mask = (1u << bpp) - 1;
    unsigned maxIndex = 0;
    for (int64_t i = 0; i < height; ++i) {
        if (!reader.readRow(row.data()))
            throw truncated;
        int64_t y = reader.isTopDown() ? i : height - 1 - i;
        uint8_t* target = m_indices.data() + y * width;
        for (int64_t x = 0; x < width; ++x) {
            int shift = (perByte - 1 - int(x % perByte)) * bpp;
            unsigned index = (row[size_t(x / perByte)] >> shift) & mask;
            target[x] = uint8_t(index);
            if (index > maxIndex)
                maxIndex = index;
        }
    }
    // Indices beyond a short colour table show as opaque black.
    size_t entries = count > maxIndex ? count : maxIndex + 1;
    m_palette.assign(entries, 0);
    for (size_t i = 0; i < entries; ++i) {
        uint8_t* entry = reinterpret_cast<uint8_t*>(&m_palette[i]);
        if (i < count) {
            entry[0] = table[i].red;
            entry[1] = table[i].green;
            entry[2] = table[i].blue;
        }
        entry[3] = 255;
    }
    m_paletteCount = uint32_t(entries);
}
