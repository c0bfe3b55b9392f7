/*
 * Encodes one picture as JPEG through libjpeg, taking pixels and settings from a data object and
 * sending the bytes to that object's stream. The compress method first turns the settings,
 * quantisation tables and marker segments into plain locals, then creates the compressor and runs
 * the whole encoding in a guarded call. Parameters are set before the start call, markers follow
 * it, and the rows come last. The caller's tag receives the quality level, while a flagged copy of
 * it is written as a marker.
 */
#include "image/JPEGCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/Exception.h"
#include "base/Stream.h"
#include "sldcengine/sdstring.h"
#include "image/FastImageUtils.h"
#include "image/ImageTag.h"
#include "image/JPEGLibrary.h"

IJPEGCompressData::~IJPEGCompressData() = default;

JPEGCompressData::JPEGCompressData(const unsigned char* image, int64_t width, int64_t height, ColourType::e colourType,
                                   int32_t jpegQuality, int32_t libjpegQualVal, const unsigned char* iccProfile,
                                   uint32_t iccProfileSize, int32_t rowStride, const JPEGQuantTables& qtables,
                                   bool preserveJPEGMetadata, SubSamplingType::e sampleRatio, bool optimizeHufftables,
                                   bool useLinearQuality, OutputStream* outputStream)
    : m_image(image), m_width(width), m_height(height), m_colourType(colourType), m_jpegQuality(jpegQuality),
      m_libjpegQualVal(libjpegQualVal), m_iccProfile(iccProfile), m_iccProfileSize(iccProfileSize),
      m_rowStride(rowStride), m_qtables(qtables), m_preserveJPEGMetadata(preserveJPEGMetadata),
      m_sampleRatio(sampleRatio), m_optimizeHufftables(optimizeHufftables), m_useLinearQuality(useLinearQuality),
      m_outputStream(outputStream)
{
}

JPEGCodec::JPEGCodec(const std::vector<MetadataSegment>& app13Segments,
                     const std::vector<MetadataSegment>& metadataSegments, ImageTag* tag)
    : m_app13Segments(app13Segments), m_metadataSegments(metadataSegments), m_tag(tag)
{
}

JPEGCodec::~JPEGCodec() = default;

// Level 8 gives 85 and level 1 gives 15. Level 0 with a fallback of 75 gives 75, and a negative
// fallback gives 0.
int JPEGCodec::libjpegQuality(int level, int fallback)
{
    if (level >= 1)
        return level * 10 + 5;
    return fallback < 0 ? 0 : fallback;
}

namespace {

// Releases the compressor whatever way compress ends.
struct Compressor {
    jpeg_compress_struct cinfo;
    // Stays false until jpeg_create_compress has succeeded, because before that cinfo holds no
    // valid state to destroy.
    bool created = false;
    ~Compressor()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

// The bytes of libjpeg's coefficient buffer for the whole picture at the compressor's sampling.
uint64_t wholePictureCoefficientBytes(const jpeg_compress_struct* cinfo)
{
    int maxH = 1, maxV = 1;
    for (int i = 0; i < cinfo->num_components; ++i) {
        maxH = std::max(maxH, cinfo->comp_info[i].h_samp_factor);
        maxV = std::max(maxV, cinfo->comp_info[i].v_samp_factor);
    }
    // Sizes are rounded up to whole MCUs. A 100 x 50 colour picture with 2x2 luminance has
    // 16-pixel MCUs, so 7 columns and 4 rows: 112 luminance blocks and 28 for each chroma
    // component, 168 in all. At 128 bytes a block that is 21504 bytes.
    const uint64_t mcuColumns = (uint64_t(cinfo->image_width) + 8 * maxH - 1) / (8 * maxH);
    const uint64_t mcuRows = (uint64_t(cinfo->image_height) + 8 * maxV - 1) / (8 * maxV);
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        blocks += mcuColumns * cinfo->comp_info[i].h_samp_factor * mcuRows * cinfo->comp_info[i].v_samp_factor;
    return blocks * sizeof(JBLOCK);
}

// A borrowed view of one marker. The bytes belong to the codec's segments or to tagMarker, which
// outlive the encoding.
struct MarkerBytes {
    int code;
    const JOCTET* data;
    unsigned int length;
};

} // namespace

void JPEGCodec::compress(const IJPEGCompressData* data)
{
    if (!data)
        return;
    OutputStream* out = data->outputStream();
    const RasterImageException failure(new StringErrorDetail(L"JPEG write error"));
    int64_t width = data->width();
    int64_t height = data->height();
    // The limits are checked here, before the sizes are narrowed to libjpeg's JDIMENSION.
    if (!out || !data->image() || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION)
        throw failure;

    int components = 1;
    J_COLOR_SPACE inSpace = JCS_GRAYSCALE;
    if (data->colourType() == ColourType::CT_RGB) {
        components = 3;
        inSpace = JCS_RGB;
    } else if (data->colourType() == ColourType::CT_CMYK) {
        components = 4;
        inSpace = JCS_CMYK;
    }

    int level = data->jpegQuality();
    // Recorded before encoding starts, so the caller's tag holds the new level even if the
    // encoding then throws.
    if (m_tag)
        m_tag->setJpegQuality(level);

    // Everything with a destructor is prepared before libjpeg runs.
    JPEGQuantTables tables = data->qtables();
    unsigned int table0[DCTSIZE2] = {0};
    unsigned int table1[DCTSIZE2] = {0};
    bool useTable0 = !tables.empty() && !tables[0].empty();
    bool useTable1 = tables.size() >= 2 && !tables[1].empty();
    // Entries past the 64th are ignored. A shorter table leaves zeros at the end, which libjpeg
    // raises to 1.
    for (size_t i = 0; useTable0 && i < DCTSIZE2 && i < tables[0].size(); ++i)
        table0[i] = tables[0][i];
    for (size_t i = 0; useTable1 && i < DCTSIZE2 && i < tables[1].size(); ++i)
        table1[i] = tables[1][i];
    int quality = libjpegQuality(level, data->libjpegQualVal());
    bool linear = data->useLinearQuality();

    std::vector<MarkerBytes> markers;
    // A marker's 16-bit length counts its own two bytes, which leaves 65533 for data. A segment
    // that is longer, or that claims more bytes than it holds, is left out without an error.
    for (const MetadataSegment& s : m_app13Segments)
        if (s.data && s.length <= s.data->size() && s.length <= 65533)
            markers.push_back({s.marker, s.data->data(), s.length});
    // Splits the list in two so that the ICC profile can be written between the APP13 segments and
    // the rest.
    size_t afterApp13 = markers.size();
    if (data->preserveJPEGMetadata())
        for (const MetadataSegment& s : m_metadataSegments)
            if (s.data && s.length <= s.data->size() && s.length <= 65533)
                markers.push_back({s.marker, s.data->data(), s.length});
    std::vector<JOCTET> tagMarker;
    if (m_tag) {
        ImageTag written = *m_tag;
        written.setAlreadyOptimized(true);
        // The payload is the five signature bytes followed by the tag, so a one-byte tag makes 6
        // bytes. The vector must not change after its pointer goes into markers.
        tagMarker = {SLDC_SIGNATURE_0, SLDC_SIGNATURE_1, SLDC_SIGNATURE_2, SLDC_SIGNATURE_3, SLDC_SIGNATURE_4};
        tagMarker.insert(tagMarker.end(), written.data(), written.data() + written.size());
        if (tagMarker.size() > 65533)
            tagMarker.resize(65533);
        markers.push_back({JPEG_APP0, tagMarker.data(), static_cast<unsigned int>(tagMarker.size())});
    }
    const MarkerBytes* markerList = markers.data();
    size_t markerCount = markers.size();
    const JOCTET* icc = data->pICCProfile();
    unsigned int iccSize = data->iICCProfile();
    bool optimize = data->optimizeHufftables();
    int ratio = data->sampleRatio();
    const uint8_t* pixels = data->image();
    int32_t stride = data->rowStride();

    // The compressor points to both the error manager and the destination. Declared after them, it
    // is destroyed first, while they still exist.
    JPEGErrorManager errors;
    std::unique_ptr<JPEGStreamDestination> destination(new JPEGStreamDestination());
    Compressor c;
    // The error manager has to be in place before creation, which may itself report an error.
    c.cinfo.err = jpegInstallErrorManager(errors);
    jpeg_compress_struct* cinfo = &c.cinfo;
    if (!jpegGuarded(errors, [&] { jpeg_create_compress(cinfo); }))
        throw failure;
    c.created = true;
    // Creation clears the structure apart from a few fields, so the destination can only be
    // attached afterwards.
    jpegStreamDestination(cinfo, *destination, *out);

    bool ok = jpegGuarded(errors, [&] {
        cinfo->image_width = JDIMENSION(width);
        cinfo->image_height = JDIMENSION(height);
        cinfo->input_components = components;
        cinfo->in_color_space = inSpace;
        // Chooses its defaults from the input colour space, so that must be set before, and every
        // override below must come after.
        jpeg_set_defaults(cinfo);
        // By default libjpeg would store CMYK unconverted. YCCK separates brightness from colour,
        // and choosing it resets the sampling factors, so it must precede the sampling step.
        if (inSpace == JCS_CMYK)
            jpeg_set_colorspace(cinfo, JCS_YCCK);
        if (optimize)
            cinfo->optimize_coding = TRUE;
        if (!useTable0 && !useTable1) {
            if (linear)
                jpeg_set_linear_quality(cinfo, quality, TRUE);
            else
                jpeg_set_quality(cinfo, quality, TRUE);
        } else {
            // Scale 100 keeps the given values, and TRUE caps them at 255 for baseline files. If
            // just one table is given, the other stays as jpeg_set_defaults made it.
            if (useTable0)
                jpeg_add_quant_table(cinfo, 0, table0, 100, TRUE);
            if (useTable1)
                jpeg_add_quant_table(cinfo, 1, table1, 100, TRUE);
        }
        if (components >= 3 && ratio >= 1 && ratio <= 3) {
            // Ratio 2 halves the colour components across, ratio 3 both across and down. The
            // fourth component, black, is sampled like the first to keep its detail.
            int h = ratio == 1 ? 1 : 2;
            int v = ratio == 3 ? 2 : 1;
            cinfo->comp_info[0].h_samp_factor = h;
            cinfo->comp_info[0].v_samp_factor = v;
            cinfo->comp_info[1].h_samp_factor = 1;
            cinfo->comp_info[1].v_samp_factor = 1;
            cinfo->comp_info[2].h_samp_factor = 1;
            cinfo->comp_info[2].v_samp_factor = 1;
            if (components == 4) {
                cinfo->comp_info[3].h_samp_factor = h;
                cinfo->comp_info[3].v_samp_factor = v;
            }
        }
        // Optimised tables take a second pass over libjpeg's coefficients of the whole
        // picture: beside the pixels that buffer stays within the bound of one picture
        // buffer, or the standard tables code the picture in one pass without it.
        if (optimize && uint64_t(stride) * uint64_t(height) + wholePictureCoefficientBytes(cinfo) >
                            uint64_t(PictureLimits::kMaxBufferBytes))
            cinfo->optimize_coding = FALSE;
        // Fixes the parameters set so far. Markers are accepted only between this call and the
        // first row.
        jpeg_start_compress(cinfo, TRUE);
        for (size_t i = 0; i < afterApp13; ++i)
            jpeg_write_marker(cinfo, markerList[i].code, markerList[i].data, markerList[i].length);
        if (icc)
            jpeg_write_icc_profile(cinfo, icc, iccSize);
        for (size_t i = afterApp13; i < markerCount; ++i)
            jpeg_write_marker(cinfo, markerList[i].code, markerList[i].data, markerList[i].length);
        while (cinfo->next_scanline < cinfo->image_height) {
            // The cast makes the row offset a pointer-sized product instead of a 32-bit one.
            JSAMPROW row = const_cast<JSAMPROW>(pixels + ptrdiff_t(cinfo->next_scanline) * stride);
            jpeg_write_scanlines(cinfo, &row, 1);
        }
        // With optimised tables the coded data is produced in this call, so a failing output
        // stream may not show before it.
        jpeg_finish_compress(cinfo);
    });
    if (!ok)
        throw failure;
}
