// TIFF pictures written with libtiff for the stand-alone optimiser tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace sldctest {

struct TiffPage {
    uint32_t width = 24;
    uint32_t height = 16;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 3;
    uint16_t photometric = 2; // RGB
    uint16_t planar = 1;
    uint32_t rowsPerStrip = 4;
    uint16_t compression = 1;
    uint16_t orientation = 0; // 0: no tag
    bool alpha = false; // last sample is unassociated alpha
    bool tiled = false;
    uint16_t subsampling = 0; // YCbCr subsampling in both directions, 0: none
    // Extra tags set on the page before its pixels are written.
    std::function<void(TIFF*)> tags;
    // When set, the page gets an EXIF directory holding what this sets.
    std::function<void(TIFF*)> exifTags;
    // Seed of the pixel pattern, so that pages differ.
    unsigned seed = 1;
};

// Writes the pages; false when libtiff refuses.
bool writeTiff(const std::string& path, const std::vector<TiffPage>& pages, bool bigTiff = false);
// Sets a private tag (number 40000, SHORT) that libtiff does not know.
void setPrivateTag(TIFF* tiff, uint16_t value);

// Offsets of the main directories and of their EXIF directories (0 when none).
struct TiffDirectoryOffsets {
    uint64_t directory = 0;
    uint64_t exif = 0;
};
std::vector<TiffDirectoryOffsets> directoryOffsets(const std::string& path);
// Points the next-directory link of the classic little-endian directory at `offset` to `next`.
bool patchNextOffset(const std::string& path, uint64_t offset, uint32_t next);

// Rewrites one entry of the classic little-endian directory at `offset` as a single LONG.
bool patchLongTag(const std::string& path, uint64_t offset, uint16_t tag, uint32_t value);

// Decoded pixels of every page, one byte string per page (empty on failure); separate
// 8-bit planes come interleaved as a contiguous page would hold them.
std::vector<std::string> decodedPages(const std::string& path);

struct TiffPageInfo {
    uint16_t compression = 0;
    uint16_t predictor = 0;
    uint16_t orientation = 0; // 0: no tag
    uint16_t photometric = 0;
    uint32_t rowsPerStrip = 0;
    std::string description;
};
std::vector<TiffPageInfo> pageInfo(const std::string& path);

} // namespace sldctest
