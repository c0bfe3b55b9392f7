/*
 * Writes TIFF fixtures through libtiff, reads them back as offsets, tag values or decoded pixels,
 * and patches directories in finished files. writeTiff passes each page to writePage, which sets
 * tags, writes a repeatable pixel pattern and ends the directory. The readers loop with do/while
 * because TIFFOpen has already loaded the first directory. The two patch functions take a
 * directory position such as directoryOffsets returns and edit the bytes without libtiff, which
 * lets them store links and values the library would not write itself.
 */
#include "TiffFixtures.h"

#include <tiffio.h>

#include <cstdio>
#include <memory>

namespace sldctest {

namespace {

// Closes the handle on every early return; unique_ptr skips the call when TIFFOpen gave null.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
typedef std::unique_ptr<TIFF, TiffCloser> TiffPtr;

// A write count of 1 with no passed count means TIFFSetField takes the bare value for this tag,
// not a count and a pointer.
const TIFFFieldInfo kPrivateField[] = {
    {40000, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char*>("PrivateTestTag")},
};

// A ramp that climbs one step every three bytes, plus noise from 0 to 15, plus a shift by seed.
// For seed 1 and index 0, v is 40503, v >> 13 is 4, and the byte is 0 + 4 + 7 = 11. The sum wraps
// at 256.
unsigned char patternByte(unsigned seed, uint64_t index)
{
    // Smooth enough to compress, varied enough to catch a shifted or dropped byte.
    uint64_t v = index * 2654435761u + seed * 40503u;
    return static_cast<unsigned char>((index / 3) + ((v >> 13) & 0x0f) + seed * 7);
}

bool writePage(TIFF* tiff, const TiffPage& page)
{
    // The EXIF directory is written first because the main directory must store its offset.
    // Freeing and recreating the directory then gives an empty main one, so this has to happen
    // before any page tag is set. TIFFCreateEXIFDirectory returns 0 on success, unlike most calls
    // here.
    if (page.exifTags) {
        if (TIFFCreateEXIFDirectory(tiff) != 0)
            return false;
        page.exifTags(tiff);
        uint64_t exifOffset = 0;
        if (!TIFFWriteCustomDirectory(tiff, &exifOffset))
            return false;
        TIFFFreeDirectory(tiff);
        TIFFCreateDirectory(tiff);
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifOffset);
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, page.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    if (page.compression == COMPRESSION_JPEG)
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
    if (page.orientation)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
    // samplesPerPixel is not raised here, so the page must already count the alpha sample in it.
    if (page.alpha) {
        uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (page.subsampling)
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, page.subsampling, page.subsampling);
    if (page.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
    }
    // Runs after the standard tags, so it can override them, and before the first pixel is
    // written, when libtiff fixes the layout.
    if (page.tags)
        page.tags(tiff);

    if (page.tiled) {
        const tmsize_t tileSize = TIFFTileSize(tiff);
        std::string tile(static_cast<size_t>(tileSize), '\0');
        const uint32_t tiles = TIFFNumberOfTiles(tiff);
        for (uint32_t t = 0; t < tiles; ++t) {
            // The pattern index runs on from tile to tile. A 24x16 page of 8-bit RGB has two tiles
            // of 16 * 16 * 3 = 768 bytes, and the second starts at index 768, so swapped tiles
            // would show.
            for (size_t i = 0; i < tile.size(); ++i)
                tile[i] = static_cast<char>(patternByte(page.seed, t * tile.size() + i));
            if (TIFFWriteEncodedTile(tiff, t, &tile[0], tileSize) < 0)
                return false;
        }
    } else {
        // With separate planes a scanline holds one sample per pixel, so the whole page is walked
        // once per plane: 24 bytes a row instead of 72 for the default RGB page. Adding the plane
        // number to the seed makes the planes differ.
        const uint16_t planes = page.planar == PLANARCONFIG_SEPARATE ? page.samplesPerPixel : 1;
        const tmsize_t lineSize = TIFFScanlineSize(tiff);
        std::string line(static_cast<size_t>(lineSize), '\0');
        for (uint16_t plane = 0; plane < planes; ++plane)
            for (uint32_t row = 0; row < page.height; ++row) {
                for (size_t i = 0; i < line.size(); ++i)
                    line[i] = static_cast<char>(patternByte(page.seed + plane, row * line.size() + i));
                if (TIFFWriteScanline(tiff, &line[0], row, plane) < 0)
                    return false;
            }
    }
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

// The field must be registered on this handle before it is set, since libtiff rejects a tag number
// it has no definition for.
void setPrivateTag(TIFF* tiff, uint16_t value)
{
    TIFFMergeFieldInfo(tiff, kPrivateField, 1);
    TIFFSetField(tiff, 40000, value);
}

bool writeTiff(const std::string& path, const std::vector<TiffPage>& pages, bool bigTiff)
{
    TiffPtr tiff(TIFFOpen(path.c_str(), bigTiff ? "w8" : "w"));
    if (!tiff)
        return false;
    for (const TiffPage& page : pages)
        if (!writePage(tiff.get(), page))
            return false;
    return true;
}

std::vector<TiffDirectoryOffsets> directoryOffsets(const std::string& path)
{
    std::vector<TiffDirectoryOffsets> offsets;
    TiffPtr tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff)
        return offsets;
    do {
        TiffDirectoryOffsets entry;
        entry.directory = TIFFCurrentDirOffset(tiff.get());
        // Leaves exif at 0 when the page has no such tag.
        TIFFGetField(tiff.get(), TIFFTAG_EXIFIFD, &entry.exif);
        offsets.push_back(entry);
    } while (TIFFReadDirectory(tiff.get()));
    return offsets;
}

// The link follows the 2-byte entry count and the 12-byte entries: a directory at 8 with 3 entries
// has it at 8 + 2 + 36 = 46. A next of 0 ends the chain there. The file is closed even after a
// failed step, and a failing close counts as failure because buffered bytes may be written only
// then.
bool patchNextOffset(const std::string& path, uint64_t offset, uint32_t next)
{
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    unsigned char count[2];
    bool ok = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(count, 1, 2, file) == 2;
    if (ok) {
        long link = static_cast<long>(offset) + 2 + 12 * (count[0] | (count[1] << 8));
        unsigned char bytes[4] = {static_cast<unsigned char>(next), static_cast<unsigned char>(next >> 8),
                                  static_cast<unsigned char>(next >> 16), static_cast<unsigned char>(next >> 24)};
        ok = std::fseek(file, link, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
    }
    return std::fclose(file) == 0 && ok;
}

// Loads the whole file, then overwrites type, count and value of the first entry with this tag and
// writes everything back. Type 4 is LONG, and a value of 0x01020304 is stored as 04 03 02 01. If
// the tag is not found or an entry runs past the end, it returns false and the file stays
// untouched.
bool patchLongTag(const std::string& path, uint64_t offset, uint16_t tag, uint32_t value)
{
    std::string bytes;
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    // Goes through unsigned char so that bytes from 0x80 up do not turn negative before they are
    // shifted and combined.
    auto at = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    if (offset + 2 > bytes.size())
        return false;
    const size_t count = at(offset) | (at(offset + 1) << 8);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = offset + 2 + 12 * i;
        if (entry + 12 > bytes.size())
            return false;
        if ((at(entry) | (at(entry + 1) << 8)) != tag)
            continue;
        const unsigned char patched[10] = {4,
                                           0,
                                           1,
                                           0,
                                           0,
                                           0,
                                           static_cast<unsigned char>(value),
                                           static_cast<unsigned char>(value >> 8),
                                           static_cast<unsigned char>(value >> 16),
                                           static_cast<unsigned char>(value >> 24)};
        bytes.replace(entry + 2, 10, reinterpret_cast<const char*>(patched), 10);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && ok;
    }
    return false;
}

// A page that fails adds an empty string and the loop goes on, so indexes still match page
// numbers. Reading is by scanline, which libtiff refuses for tiled pages, so those come back empty
// too.
std::vector<std::string> decodedPages(const std::string& path)
{
    std::vector<std::string> pages;
    TiffPtr tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff)
        return pages;
    do {
        std::string pixels;
        uint32_t height = 0;
        uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        const tmsize_t lineSize = TIFFScanlineSize(tiff.get());
        std::string line(static_cast<size_t>(lineSize > 0 ? lineSize : 0), '\0');
        const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
        bool ok = lineSize > 0;
        for (uint16_t plane = 0; ok && plane < planes; ++plane)
            for (uint32_t row = 0; ok && row < height; ++row) {
                ok = TIFFReadScanline(tiff.get(), &line[0], row, plane) >= 0;
                pixels += line;
            }
        // Separate 8-bit planes are interleaved, so that layouts compare by pixel.
        uint16_t bits = 1;
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        // Two RGB pixels stored as R0 R1 G0 G1 B0 B1 become R0 G0 B0 R1 G1 B1: with planeSize 2,
        // pixel 1 of plane 0 moves from byte 1 to byte 3.
        if (ok && planes > 1 && bits == 8) {
            const size_t planeSize = pixels.size() / planes;
            std::string interleaved(pixels.size(), '\0');
            for (size_t i = 0; i < planeSize; ++i)
                for (uint16_t p = 0; p < planes; ++p)
                    interleaved[i * planes + p] = pixels[p * planeSize + i];
            pixels = interleaved;
        }
        pages.push_back(ok ? pixels : std::string());
    } while (TIFFReadDirectory(tiff.get()));
    return pages;
}

std::vector<TiffPageInfo> pageInfo(const std::string& path)
{
    std::vector<TiffPageInfo> pages;
    TiffPtr tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff)
        return pages;
    do {
        TiffPageInfo info;
        // The plain getter, not the defaulted one, leaves a field at 0 when libtiff has no value
        // for its tag.
        TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &info.compression);
        TIFFGetField(tiff.get(), TIFFTAG_PREDICTOR, &info.predictor);
        TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &info.orientation);
        TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &info.photometric);
        TIFFGetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, &info.rowsPerStrip);
        // The text belongs to libtiff and is lost when the next directory is read, so it is copied
        // into the string.
        char* text = nullptr;
        if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEDESCRIPTION, &text) && text)
            info.description = text;
        pages.push_back(info);
    } while (TIFFReadDirectory(tiff.get()));
    return pages;
}

} // namespace sldctest
