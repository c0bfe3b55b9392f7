/*
 * Decodes a JPEG held in memory to packed 8-bit rows, under limits on size, memory and scans. The
 * header is read first, then the colour spaces are set and the size checked, and only then are the
 * samples allocated and decoded. Each group of libjpeg calls runs in its own jpegGuarded step,
 * while objects with destructors live outside the steps.
 */
#include "image/JPEGSampleDecoder.h"

#include "base/Stream.h"
#include "image/FastImageUtils.h"
#include "image/JPEGLibrary.h"

#include <memory>

namespace {

// Progressive pictures are written with about ten scans; hundreds are no picture.
const int kMaxScans = 500;

} // namespace

bool JPEGSampleDecoder::decode(const unsigned char* data, size_t size, ColourTransform transform, uint64_t maxBytes,
                               JPEGSamples& out)
{
    out = JPEGSamples();
    if (!data || size == 0)
        return false;
    MemoryInputStream in(data, size);
    JPEGErrorManager errors;
    std::unique_ptr<JPEGStreamSource> source(new JPEGStreamSource());
    JPEGScanLimit scanLimit;
    // Declared after errors, source and scanLimit, so it is destroyed first, while the pointers
    // cinfo holds to them are still good.
    JPEGDecompressor d;
    jpeg_decompress_struct* cinfo = &d.cinfo;
    cinfo->err = jpegInstallErrorManager(errors);
    if (!jpegGuarded(errors, [&] { jpeg_create_decompress(cinfo); }))
        return false;
    // Creation clears cinfo except for err, so the memory limit, scan limit and source can be set
    // only from here on.
    d.created = true;
    cinfo->mem->max_memory_to_use = long(PictureLimits::kMaxBufferBytes);
    jpegLimitScans(cinfo, scanLimit, kMaxScans);
    jpegStreamSource(cinfo, *source, in);
    if (!jpegGuarded(errors, [&] { jpeg_read_header(cinfo, TRUE); }))
        return false;

    // jpeg_read_header fills in its own guess of the colour space; overriding it works only before
    // jpeg_start_decompress picks the converter. Equal input and output spaces mean no conversion.
    int components = cinfo->num_components;
    switch (components) {
    case 1:
        cinfo->jpeg_color_space = JCS_GRAYSCALE;
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
    case 3:
        if (transform == ColourTransform::None)
            cinfo->jpeg_color_space = JCS_RGB;
        else if (transform == ColourTransform::YCC)
            cinfo->jpeg_color_space = JCS_YCbCr;
        else if (cinfo->jpeg_color_space != JCS_RGB && cinfo->jpeg_color_space != JCS_YCbCr)
            return false;
        cinfo->out_color_space = JCS_RGB;
        break;
    case 4:
        if (transform == ColourTransform::None)
            cinfo->jpeg_color_space = JCS_CMYK;
        else if (transform == ColourTransform::YCC)
            cinfo->jpeg_color_space = JCS_YCCK;
        else if (cinfo->jpeg_color_space != JCS_CMYK && cinfo->jpeg_color_space != JCS_YCCK)
            return false;
        cinfo->out_color_space = JCS_CMYK;
        break;
    default:
        return false;
    }

    uint64_t width = cinfo->image_width, height = cinfo->image_height;
    uint64_t rowBytes = width * static_cast<uint64_t>(components);
    // Dividing avoids overflow in the product: at 3000 bytes a row and 2000 rows, a maxBytes of
    // 6000000 passes and 5999999 fails.
    if (width == 0 || height == 0 || rowBytes > maxBytes / height ||
        !PictureLimits::fits(int64_t(width), int64_t(height), components))
        return false;
    std::string samples(static_cast<size_t>(rowBytes * height), '\0');
    unsigned char* base = reinterpret_cast<unsigned char*>(&samples[0]);
    bool layoutOk = true;
    bool ok = jpegGuarded(errors, [&] {
        jpeg_start_decompress(cinfo);
        // The buffer was sized from the header, so any other output layout must stop before a row
        // is written.
        if (cinfo->output_components != components || cinfo->output_width != width || cinfo->output_height != height) {
            layoutOk = false;
            return;
        }
        while (cinfo->output_scanline < cinfo->output_height) {
            JSAMPROW row = base + size_t(cinfo->output_scanline) * size_t(rowBytes);
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
                break;
        }
        // Finishing with rows still unread is a libjpeg error, so an early break above also ends
        // in false.
        jpeg_finish_decompress(cinfo);
    });
    if (!ok || !layoutOk)
        return false;
    out.width = int64_t(width);
    out.height = int64_t(height);
    out.components = components;
    out.samples = std::move(samples);
    return true;
}
