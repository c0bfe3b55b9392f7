/*
 * Makes JPEG test pictures in memory with libjpeg and can rewrite the size in their frame header.
 * The samples are computed, not random, so the same arguments give the same picture on each run.
 */
#include "JpegFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace sldctest {

std::string makeJPEG(int width, int height, const JpegCoding& coding)
{
    const int components = coding.grey ? 1 : 3;
    std::vector<JSAMPLE> samples(size_t(width) * height * components);
    uint32_t state = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // A linear congruential step from a fixed seed; its top five bits add grain of 0
                // to 31 to the smooth shape, and the sum wraps at 256.
                state = state * 1664525u + 1013904223u;
                const int shape = c == 0 ? (x * x + y * y) / 97 : c == 1 ? x * 3 + y : (x ^ y) * 2;
                samples[(size_t(y) * width + x) * components + c] =
                    coding.flat ? JSAMPLE(128) : JSAMPLE((shape + (state >> 27)) & 0xFF);
            }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = coding.grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset the coding
    // parameters, so quality, progression, arithmetic coding and restarts have to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (coding.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = coding.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = coding.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &samples[size_t(cinfo.next_scanline) * width * components];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string jpeg(reinterpret_cast<const char*>(buffer), size);
    // jpeg_mem_dest allocated the buffer with malloc and leaves it to the caller, so it is freed
    // once copied.
    std::free(buffer);
    return jpeg;
}

// Walks the marker segments from just after the two-byte start marker to the first frame header
// and patches height, then width, both big-endian. Height 1080 becomes 0x04 0x38. The coded data
// stays as it was.
std::string withFrameSize(const std::string& jpeg, uint16_t width, uint16_t height)
{
    std::string out = jpeg;
    for (size_t p = 2; p + 9 < out.size();) {
        const int code = static_cast<unsigned char>(out[p + 1]);
        // C4, C8 and CC lie in the frame header range but mark Huffman tables, a reserved code and
        // arithmetic conditioning.
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            out[p + 5] = char(height >> 8);
            out[p + 6] = char(height);
            out[p + 7] = char(width >> 8);
            out[p + 8] = char(width);
            return out;
        }
        // The length counts its own two bytes but not the marker: a length of 16 at p = 2 leads to
        // 20.
        p += 2 + ((size_t(static_cast<unsigned char>(out[p + 2])) << 8) | static_cast<unsigned char>(out[p + 3]));
    }
    throw std::runtime_error("no frame header");
}

} // namespace sldctest
