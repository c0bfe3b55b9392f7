// Writes small seed inputs for every fuzz target into <folder>/<target>/, made with the
// engine's own writers, the tests' builders, libtiff and libgsf, and /usr/bin/convert when
// it is there. Nothing here is copied from a real-world sample.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <dirent.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PresentationBuilder97.h"
#include "WorkbookBuilder97.h"
#include "WordDocumentBuilder97.h"
#include "MetafileBytes.h"
#include "PdfBuilder.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "sldcengine/Application.h"
#include "base/Stream.h"
#include "image/FastImage.h"
#include "zipkit/ZipArchive.h"

using mftest::Bytes;

namespace {

// Set once by main from the command line before a generator runs; folderOf builds each target's
// path from it.
std::string g_root;

// Built from the iterator range, so zero bytes inside the binary data are kept and do not end the
// string.
std::string asString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Creates the root and the target's folder on each call and ignores the result of mkdir, since
// after the first call both usually exist. mkdir makes one level at a time, so the parent of the
// seed folder has to be there already. Callers can use the returned path at once.
std::string folderOf(const std::string& target)
{
    std::string folder = g_root + "/" + target;
    ::mkdir(g_root.c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

// The usual way for a generator to store bytes it holds in memory. The TIFF, compound-file, zip
// and ImageMagick writers need a path instead and call folderOf themselves.
void seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    sldctest::writeFile(folderOf(target) + "/" + name, bytes);
}

// ---- pictures ----

// A bitmap file: 40-byte info header, colour table for 1..8 bits, pattern pixels.
Bytes bmpFile(int32_t width, int32_t height, uint16_t bitCount)
{
    // The info header, colour table and pixels are built first, because the file header put before
    // them holds the total size.
    Bytes info;
    // An indexed bitmap gets a full table: 2 entries at 1 bit, 16 at 4 bits, 256 at 8 bits. At 24
    // and 32 bits the count is 0 and the table loop writes nothing.
    uint32_t colours = bitCount <= 8 ? (1u << bitCount) : 0;
    // A negative height marks a top-down bitmap. The sign goes into the header as it is, while
    // sizes need the positive count: a height of -3 gives 3 rows.
    int32_t rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of 4 bytes. 5 pixels at 24 bits are 120 bits; (120 + 31) / 32
    // is 4 words, so 16 bytes for 15 bytes of colour. 17 pixels at 1 bit take 4 bytes.
    size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    mftest::u32(info, 40);
    mftest::u32(info, static_cast<uint32_t>(width));
    mftest::u32(info, static_cast<uint32_t>(height));
    mftest::u16(info, 1);
    mftest::u16(info, bitCount);
    mftest::u32(info, 0);
    mftest::u32(info, static_cast<uint32_t>(stride * rows));
    mftest::u32(info, 2835);
    mftest::u32(info, 2835);
    mftest::u32(info, colours);
    mftest::u32(info, 0);
    // Table entries are blue, green, red and a reserved zero. The casts keep the low byte, so
    // entry 3 is 111, 17 (273 - 256) and 252.
    for (uint32_t i = 0; i < colours; ++i) {
        info.push_back(static_cast<unsigned char>(i * 37));
        info.push_back(static_cast<unsigned char>(i * 91));
        info.push_back(static_cast<unsigned char>(255 - i));
        info.push_back(0);
    }
    // The second term moves the pattern by 5 for each row, so rows differ even where the stride
    // alone would repeat it. With a stride of 36, byte 36 is 468 + 5 = 473, stored as 217. Padding
    // bytes get the pattern too and are not zero.
    for (size_t i = 0; i < stride * rows; ++i)
        info.push_back(static_cast<unsigned char>(i * 13 + (i / stride) * 5));
    Bytes file;
    file.push_back('B');
    file.push_back('M');
    // 14 is the size of the file header itself, which the stored file size includes.
    mftest::u32(file, static_cast<uint32_t>(14 + info.size()));
    mftest::u32(file, 0);
    // Offset of the first pixel: file header, info header, then 4 bytes for each colour. That is
    // 54 for a 24-bit bitmap and 14 + 40 + 64 = 118 for a 4-bit one.
    mftest::u32(file, static_cast<uint32_t>(14 + 40 + colours * 4));
    mftest::append(file, info);
    return file;
}

// Collects what an image writer emits in memory, so that encoded pictures can be put inside
// packages, records and prefixed inputs without a temporary file. Both write overloads append to
// the same string, which keeps the order of mixed calls.
class StringOutputStream : public OutputStream {
public:
    void write(const unsigned char* buffer, uint64_t count) override
    {
        // The explicit count matters, as encoded pictures contain zero bytes.
        bytes.append(reinterpret_cast<const char*>(buffer), count);
    }
    void write(int byte) override { bytes.push_back(static_cast<char>(byte)); }
    std::string bytes;
};

// The engine's own encoding of a bitmap.
std::string encodeBitmap(const Bytes& bmp, RasterImageFormat::ImageFormat bmpFormat,
                         RasterImageFormat::ImageFormat format, bool quantise = false)
{
    // Reads straight from the caller's bitmap, which outlives both the stream and the image here.
    MemoryInputStream in(bmp.data(), bmp.size());
    FastImage image(in, bmpFormat, false);
    if (quantise)
        image.quantise();
    // Quantising comes before this point because it changes the image that is about to be encoded.
    // The result is complete once write returns.
    StringOutputStream out;
    image.write(out, format);
    return out.bytes;
}

bool haveConvert()
{
    // Tests the same fixed path that convertSeed runs, and that it may be executed, so no search
    // of PATH is involved.
    return ::access("/usr/bin/convert", X_OK) == 0;
}

// A picture drawn by ImageMagick; skipped without it.
// prefix: ImageMagick's output format prefix ("PNG8:"), or none.
void convertSeed(const std::string& target, const std::string& name, const std::string& arguments,
                 const std::string& prefix = std::string())
{
    // Without the tool the seed is left out silently. These pictures are extras, so their absence
    // must not fail the run.
    if (!haveConvert())
        return;
    std::string path = folderOf(target) + "/" + name;
    // The arguments are passed unquoted so that the shell splits them and honours quotes inside
    // them, as in 'point 1,1'; they must therefore be literals written here. Prefix and path are
    // quoted together, because convert takes "PNG8:/path" as one word.
    std::string command =
        "/usr/bin/convert " + arguments + " " + sldctest::shellQuote(prefix + path) + " >/dev/null 2>&1";
    // A failed run may leave a partial file behind, which is removed so that it does not become a
    // seed. Removing a file that was never made does no harm.
    if (std::system(command.c_str()) != 0)
        ::unlink(path.c_str());
}

// The engine's own encoder supplies the basic pictures and ImageMagick the variants asked for by
// option, such as interlacing, 16-bit samples, CMYK and subsampling. The bitmaps come in each
// depth that bmpFile can give a colour table, and in 24 and 32 bits.
void pictures()
{
    // 12 pixels at 24 bits fill 36 bytes, which needs no row padding. The topdown24, pal8, pal4
    // and mono bitmaps below do have padded rows.
    Bytes rgb = bmpFile(12, 7, 24);
    seed("bmp", "rgb24.bmp", asString(rgb));
    seed("bmp", "topdown24.bmp", asString(bmpFile(5, -3, 24)));
    seed("bmp", "argb32.bmp", asString(bmpFile(6, 4, 32)));
    seed("bmp", "pal8.bmp", asString(bmpFile(9, 5, 8)));
    seed("bmp", "pal4.bmp", asString(bmpFile(7, 3, 4)));
    seed("bmp", "mono.bmp", asString(bmpFile(17, 2, 1)));

    seed("png", "rgb.png", encodeBitmap(rgb, RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_PNG));
    // Read as RIF_BMP_ALPHA so that the fourth byte of each pixel counts as alpha; plain RIF_BMP
    // would not ask for that.
    seed("png", "rgba.png",
         encodeBitmap(bmpFile(6, 4, 32), RasterImageFormat::RIF_BMP_ALPHA, RasterImageFormat::RIF_PNG));
    seed("png", "palette.png", encodeBitmap(rgb, RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_PNG, true));
    seed("png", "pal4.png", encodeBitmap(bmpFile(7, 3, 4), RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_PNG));
    convertSeed("png", "grey16.png", "-size 9x5 gradient: -depth 16 -colorspace Gray");
    convertSeed("png", "interlaced.png", "-size 10x6 plasma:fractal -seed 1 -interlace PNG");
    convertSeed("png", "greyalpha.png", "-size 8x8 gradient: -colorspace Gray -alpha set -channel A -evaluate set 50%",
                "PNG32:");
    // PNG8 asks for a palette picture, so the transparent red has to be expressed through the
    // palette and not through an alpha channel.
    convertSeed("png", "trns.png", "-size 8x8 xc:red -fill blue -draw 'point 1,1' -transparent red", "PNG8:");

    seed("jpeg", "rgb.jpg", encodeBitmap(rgb, RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_JPEG));
    convertSeed("jpeg", "progressive.jpg", "-size 16x16 plasma:fractal -seed 2 -interlace JPEG -quality 70");
    convertSeed("jpeg", "grey.jpg", "-size 16x8 gradient: -colorspace Gray -quality 80");
    convertSeed("jpeg", "cmyk.jpg", "-size 8x8 xc:orange -colorspace CMYK -quality 90");
    convertSeed("jpeg", "subsampled.jpg", "-size 17x9 plasma:fractal -seed 3 -sampling-factor 2x2 -quality 50");
    convertSeed("jpeg", "comment.jpg", "-size 4x4 xc:green -set comment hello -density 72 -units PixelsPerInch");

    convertSeed("tiff", "convert-lzw.tif", "-size 8x6 plasma:fractal -seed 4 -compress LZW");
    convertSeed("tiff", "convert-zip.tif", "-size 8x6 gradient: -compress Zip");
}

// ---- TIFF through libtiff ----

void writeTiff(const std::string& name, const std::function<void(TIFF*)>& pages)
{
    // The callback sets tags and writes image data on an open file. It ends each directory but the
    // last with TIFFWriteDirectory; TIFFClose writes out whatever directory is still pending. A
    // file that cannot be opened throws, which ends the whole run in main.
    std::string path = folderOf("tiff") + "/" + name;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        throw std::runtime_error("cannot write " + path);
    pages(tif);
    TIFFClose(tif);
}

// Fills the current directory with one striped picture and leaves the directory open, so that the
// caller can add tags, start another page or let the file close. Tags come first, since libtiff
// derives the line size and the strip layout from them and fixes them once data is written.
void stripPage(TIFF* tif, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits, uint16_t photometric,
               uint16_t compression, uint16_t planar = PLANARCONFIG_CONTIG, uint16_t predictor = 0)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (predictor)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor); // known only once the compression is set
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar);
    // Two rows to a strip makes even tiny pictures span several strips: 5 rows give 3 strips, the
    // last one short. With separate planes each plane has its own strips, so 4 rows of 3 samples
    // give 6.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2u);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // RGB accounts for three samples, so a fourth must be declared. It is marked as alpha that has
    // not been multiplied into the colours. The temporary array lives until the call returns, and
    // libtiff keeps its own copy.
    if (samples == 4)
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, std::vector<uint16_t>{EXTRASAMPLE_UNASSALPHA}.data());
    if (photometric == PHOTOMETRIC_PALETTE) {
        // libtiff reads 2^bits entries from each of the three arrays, so their length must follow
        // the bit depth: 256 at 8 bits.
        std::vector<uint16_t> r(1u << bits), g(1u << bits), b(1u << bits);
        for (size_t i = 0; i < r.size(); ++i) {
            // Colour map values have 16 bits, and the casts let the products wrap: red entry 16 is
            // 65776 - 65536 = 240. Green falls evenly and reaches exactly 0 at entry 255, as 255 *
            // 257 is 65535.
            r[i] = static_cast<uint16_t>(i * 4111);
            g[i] = static_cast<uint16_t>(65535 - i * 257);
            b[i] = static_cast<uint16_t>(i * 997);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    // Depends on the tags set above: 9 interleaved RGB pixels take 27 bytes, 19 pixels at 1 bit
    // take 3, and 5 RGB pixels in separate planes take 5, since a line then holds one sample per
    // pixel.
    tmsize_t line = TIFFScanlineSize(tif);
    std::vector<unsigned char> row(static_cast<size_t>(line));
    // Interleaved data is written in one pass, with all samples in each row. Separate planes need
    // one pass for each sample.
    uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    // Planes are the outer loop so that the rows of a strip arrive in order, which the compressing
    // codecs need.
    for (uint16_t plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < height; ++y) {
            // The row is filled again each time, because libtiff's horizontal predictor may change
            // the caller's buffer while encoding. Byte 4 of row 1 in plane 2 is 44 + 3 + 100 =
            // 147.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<unsigned char>(i * 11 + y * 3 + plane * 50);
            TIFFWriteScanline(tif, row.data(), y, plane);
        }
}

void tiffs()
{
    writeTiff("rgb.tif", [](TIFF* t) { stripPage(t, 9, 5, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE); });
    // The horizontal predictor works together with LZW and stores differences between neighbouring
    // pixels, so a reader has to undo both steps.
    writeTiff("rgba-lzw.tif", [](TIFF* t) {
        stripPage(t, 7, 4, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_CONTIG, PREDICTOR_HORIZONTAL);
    });
    writeTiff("grey16.tif", [](TIFF* t) { stripPage(t, 6, 6, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE); });
    writeTiff("palette.tif", [](TIFF* t) { stripPage(t, 8, 3, 1, 8, PHOTOMETRIC_PALETTE, COMPRESSION_NONE); });
    writeTiff("mono.tif", [](TIFF* t) { stripPage(t, 19, 4, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE); });
    writeTiff("planar.tif",
              [](TIFF* t) { stripPage(t, 5, 4, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_SEPARATE); });
    // Two directories that differ in size, sample count and compression, so nothing learned from
    // the first page fits the second.
    writeTiff("two-pages.tif", [](TIFF* t) {
        stripPage(t, 4, 4, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE);
        // Finishes the first page and starts an empty directory. No tags carry over, which is why
        // stripPage sets them all again.
        TIFFWriteDirectory(t);
        stripPage(t, 3, 2, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS);
    });
    writeTiff("tiled.tif", [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 32u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16u);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
        // One tile is 16 x 16 pixels of one byte, 256 bytes, so the index fills it with each byte
        // value once.
        std::vector<unsigned char> tile(256);
        for (size_t i = 0; i < tile.size(); ++i)
            tile[i] = static_cast<unsigned char>(i);
        // Tiles are addressed by a pixel inside them: x = 0 and x = 16 pick the two tiles that
        // cover the 32 x 16 picture.
        TIFFWriteTile(t, tile.data(), 0, 0, 0, 0);
        TIFFWriteTile(t, tile.data(), 16, 0, 0, 0);
    });
    // One deflated strip of 64 bytes under a 16000 x 16000 RGB header: more than any
    // deflate stream of that file can hold.
    writeTiff("deflate-strip-claims-768MB.tif", [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16000u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16000u);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // All rows in one strip, so a single strip claims 16000 * 16000 * 3 = 768,000,000 decoded
        // bytes.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16000u);
        std::vector<unsigned char> bytes(64, 1);
        // The raw call stores the 64 bytes as given, without running the deflate encoder over
        // them. The header's claim and the strip's real size thus stay far apart.
        TIFFWriteRawStrip(t, 0, bytes.data(), static_cast<tmsize_t>(bytes.size()));
    });
    writeTiff("exif.tif", [](TIFF* t) {
        stripPage(t, 4, 2, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE);
        // Reserves the tag with a placeholder, as the offset is unknown until the EXIF directory
        // is in the file. The picture's directory is written first, then the EXIF one, and then
        // the first is loaded again to receive the real offset.
        TIFFSetField(t, TIFFTAG_EXIFIFD, uint64_t(0));
        TIFFWriteDirectory(t);
        uint64_t exifOffset = 0;
        // libtiff returns 0 here for success. If the directory cannot be created, the file keeps
        // the placeholder offset of 0.
        if (TIFFCreateEXIFDirectory(t) == 0) {
            TIFFSetField(t, EXIFTAG_EXPOSURETIME, 0.01);
            TIFFWriteCustomDirectory(t, &exifOffset);
            // Goes back to the picture's directory. Setting the tag marks it as changed, so
            // TIFFClose writes it again with the offset.
            TIFFSetDirectory(t, 0);
            TIFFSetField(t, TIFFTAG_EXIFIFD, exifOffset);
        }
    });
}

// ---- metafiles ----

void metafiles()
{
    const uint32_t srcCopy = 0xCC0020;
    mftest::Wmf plain;
    plain.windowOrg(0, 0);
    plain.windowExt(100, 50);
    // An 8 x 4 bitmap stretched over the whole 100 x 50 window, so the displayed size differs from
    // the pixel size.
    plain.stretchDib(srcCopy, 0, 0, 8, 4, 0, 0, 100, 50, mftest::dib24(8, 4));
    seed("metafile", "bitmap.wmf", asString(plain.bytes()));

    mftest::Wmf placeable;
    placeable.placeable = true;
    placeable.windowExt(40, 40);
    placeable.record(0x001E, {}); // save
    // The negative height makes this bitmap top-down, unlike the one in the plain file. It sits
    // between a save and its matching restore, so the record that draws it runs in a nested state.
    placeable.stretchDib(srcCopy, 0, 0, 4, 4, 0, 0, 40, 40, mftest::dib24(4, -4));
    placeable.record(0x0127, {-1}); // restore
    placeable.record(0x0418, {0, 0, 10, 10}); // ellipse drawn after the bitmap
    seed("metafile", "placeable.wmf", asString(placeable.bytes()));

    mftest::Emf emf;
    emf.bounds[2] = 100;
    emf.bounds[3] = 50;
    // The source rectangle is 12 x 5 and starts at row 1 of a 12 x 6 bitmap, so part of the bitmap
    // is left out. The target, 120 x 60, reaches past the bounds of 100 x 50 set above.
    emf.stretchDIBits(srcCopy, 0, 1, 12, 5, 0, 0, 120, 60, mftest::dib24(12, 6));
    seed("metafile", "bitmap.emf", asString(emf.bytes()));

    mftest::Emf drawn;
    drawn.bounds[2] = 30;
    drawn.bounds[3] = 30;
    drawn.record(33, {}); // save
    drawn.record(9, {30, 30}); // window extent
    drawn.record(10, {0, 0}); // window origin
    drawn.stretchDIBits(srcCopy, 0, 0, 3, 3, 0, 0, 30, 30, mftest::dib24(3, 3));
    drawn.record(34, {-1}); // restore
    drawn.record(27, {0, 0, 5, 5, 5, 5}); // a rectangle after the bitmap
    seed("metafile", "drawn.emf", asString(drawn.bytes()));

    // A bitmap header of 16000 x 16000 whose image size says 4 bytes: the rows it promises
    // are not in the file, and must not be allocated.
    Bytes claim = mftest::dib24(1, 1);
    // Overwrites three little-endian fields of the info header: width at 4, height at 8 and image
    // size at 20. 16000 is 0x3E80, so the loop stores 80 3E 00 00; the size becomes 04 00 00 00.
    for (int i = 0; i < 4; ++i) {
        claim[size_t(4 + i)] = static_cast<unsigned char>(16000 >> (8 * i));
        claim[size_t(8 + i)] = static_cast<unsigned char>(16000 >> (8 * i));
        claim[size_t(20 + i)] = static_cast<unsigned char>(4 >> (8 * i));
    }
    mftest::Wmf claiming;
    claiming.windowExt(16000, 16000);
    // The record draws the full claimed size, so source rectangle and header agree with each other
    // and only the data is short.
    claiming.stretchDib(srcCopy, 0, 0, 16000, 16000, 0, 0, 16000, 16000, claim);
    seed("metafile", "dib-claims-768MB.wmf", asString(claiming.bytes()));
}

// ---- package XML and archives ----

const char kRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image1.png\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"../media/image2.emf\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject\" "
    "Target=\"embeddings/oleObject1.bin\"/>"
    "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"http://example.com/\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" "
    "Target=\"/word/drawings/drawing1.xml\"/>"
    "</Relationships>";

// Points from the package root to word/document.xml. The target must match the entry name used in
// the docx archive below.
const char kPackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// The PNG extension is in capitals while the part is named image1.png, so a match depends on
// comparing extensions without regard to case. The override for custom.xml names a part that the
// archives below do not contain.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"PNG\" ContentType=\"image/png\"/>"
    "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/docProps/custom.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>"
    "</Types>";

// Small, but it mixes the kinds of node a reader must handle: UTF-8 text, an entity, a character
// reference, CDATA, a comment and a processing instruction. r:embed="rId1" leads through kRels to
// media/image1.png, so the document and its relationships belong together.
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<w:body><w:p><w:r><w:t xml:space=\"preserve\">caf\xc3\xa9 &amp; &#x263A;</w:t></w:r>"
    "<w:r><w:drawing><a:blip xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" r:embed=\"rId1\"/>"
    "</w:drawing></w:r></w:p><![CDATA[x<y]]><!-- note --><?pi data?></w:body></w:document>";

// Nested internal entities: b expands to three times a, and a to four letters, so &b; stands for
// 12 characters.
const char kWithDoctype[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r>&b;</r>";

// Builds the XML parts as seeds of their own, then packs the same parts into archives for the zip,
// analyzer and file type targets. The entry lists docx, unusual and locked are shared, so a change
// to one reaches several targets.
void packages()
{
    seed("xml", "document.xml.rels", kRels);
    seed("xml", "rels", kPackageRels);
    seed("xml", "content-types.xml", kContentTypes);
    seed("xml", "document.xml", kDocument);
    seed("xml", "doctype.xml", kWithDoctype);
    // UTF-16 with its byte order mark.
    std::string utf16 = "\xff\xfe";
    // FF FE is the little-endian mark, so each ASCII character is followed by a zero high byte:
    // '<' becomes 3C 00. push_back is used for the zero because appending it as a C string would
    // add nothing.
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"c\"/>")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    seed("xml", "utf16.xml", utf16);

    std::string png = encodeBitmap(bmpFile(3, 2, 24), RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_PNG);
    std::vector<sldctest::ZipFixtureEntry> docx = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", kPackageRels},
        {"word/document.xml", kDocument},
        {"word/_rels/document.xml.rels", kRels},
        {"word/media/image1.png", png, sldctest::kStored},
        {"word/media/", ""},
    };
    std::string zipFolder = folderOf("zip");
    sldctest::buildZip(zipFolder + "/document.docx", docx);
    // Each entry leaves the common path in one way: a UTF-8 name, a name in code page 437 (where
    // 0x82 is an accented e), an entry without data, the earliest date a zip timestamp can hold,
    // and a method number other than the two named constants.
    std::vector<sldctest::ZipFixtureEntry> unusual = {
        {"[Content_Types].xml", kContentTypes},
        {"na\xc3\xafve/\xe2\x82\xac.xml", "<a/>", sldctest::kDeflated, true},
        {"cp437/\x82t\x82.xml", "<b/>"},
        {"empty.xml", ""},
        {"old.bin", "1234", sldctest::kDeflated, false, 1980, 1, 1, 0, 0, 0},
        {"odd-method.bin", "abcd", 12},
    };
    sldctest::buildZip(zipFolder + "/unusual.zip", unusual);
    // The fields are positional, so the date and time are spelled out in order to reach the last
    // one, the 1 that sets this entry apart from the others.
    std::vector<sldctest::ZipFixtureEntry> locked = {
        {"[Content_Types].xml", kContentTypes},
        {"word/document.xml", kDocument, sldctest::kDeflated, false, 2021, 6, 15, 10, 20, 30, 1},
    };
    sldctest::buildZip(zipFolder + "/password.zip", locked);
    sldctest::buildZip(zipFolder + "/empty.zip", {});
    std::string parserFolder = folderOf("zipparser");
    // Both zip targets get the same bytes, so the finished archives are copied and not built a
    // second time.
    for (const char* name : {"/document.docx", "/unusual.zip", "/password.zip", "/empty.zip"})
        sldctest::writeFile(parserFolder + name, sldctest::readFile(zipFolder + name));

    std::string analyzerFolder = folderOf("analyzer");
    sldctest::buildZip(analyzerFolder + "/document.docx", docx);
    sldctest::buildZip(analyzerFolder + "/unusual.zip", unusual);
    sldctest::buildZip(analyzerFolder + "/password.zip", locked);
    // An end record with a comment, and one followed by bytes the comment does not cover.
    std::string commented = sldctest::readFile(analyzerFolder + "/document.docx");
    // The end record closes with a two-byte little-endian comment length, and buildZip's archive
    // ends with that record. Setting its low byte to 4 matches the four bytes of "note" appended
    // next. A longer note needs a new length here.
    commented[commented.size() - 2] = 4;
    seed("analyzer", "comment.docx", commented + "note");
    // The comment length stays as it was, so these 8 bytes belong to nothing. A reader finds the
    // end record only by searching backwards past them.
    seed("analyzer", "trailing.docx", sldctest::readFile(analyzerFolder + "/document.docx") + "trailing");

    std::string filetype = folderOf("filetype");
    sldctest::buildZip(filetype + "/document.docx", docx);
    seed("filetype", "picture.png", png);
    seed("filetype", "picture.jpg",
         encodeBitmap(bmpFile(3, 2, 24), RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_JPEG));
    seed("filetype", "plain.pdf", "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    seed("filetype", "picture.bmp", asString(bmpFile(2, 2, 24)));
}

// ---- compound files ----

struct Node {
    std::string name;
    // Content of a stream; writeNodes ignores it when storage is set.
    std::string bytes;
    // Entries of a storage, nested to any depth; writeNodes ignores them for a stream.
    std::vector<Node> children;
    // Decides between folder and stream, so that an empty storage can be told from an empty
    // stream.
    bool storage = false;
};

// Writes the tree depth first. Each child is closed before its next sibling is opened, and its own
// children are closed before it. The parent stays the caller's to close.
void writeNodes(GsfOutfile* parent, const std::vector<Node>& nodes)
{
    for (const Node& node : nodes) {
        GsfOutput* out = gsf_outfile_new_child(parent, node.name.c_str(), node.storage);
        if (!out)
            throw std::runtime_error("libgsf refused " + node.name);
        // An empty stream skips the write but still gets its directory entry, since creating the
        // child is enough for that.
        if (node.storage)
            writeNodes(GSF_OUTFILE(out), node.children);
        else if (!node.bytes.empty())
            gsf_output_write(out, node.bytes.size(), reinterpret_cast<const guint8*>(node.bytes.data()));
        // Closing completes the child inside its parent; the unref then drops the reference that
        // gsf_outfile_new_child handed over. Both are needed, in this order.
        gsf_output_close(out);
        g_object_unref(out);
    }
}

// Each call makes one whole compound file. A path that cannot be created and a child that libgsf
// refuses both throw, which ends the run in main.
void compoundFile(const std::string& target, const std::string& name, const std::vector<Node>& nodes)
{
    std::string path = folderOf(target) + "/" + name;
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (!sink) {
        // The error object belongs to the caller and has to be freed before throwing; the message
        // below uses the path instead of its text.
        g_clear_error(&error);
        throw std::runtime_error("cannot create " + path);
    }
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    // The compound file holds its own reference to the sink, so this one can go at once and the
    // sink lives as long as the file needs it.
    g_object_unref(sink);
    writeNodes(ole, nodes);
    // Closing writes the tables that tie the sectors together, so without it the file would not be
    // readable. It must come after all nodes and before the last reference is dropped.
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
}

Node stream(const std::string& name, const std::string& bytes)
{
    return Node{name, bytes, {}, false};
}
Node storage(const std::string& name, std::vector<Node> children)
{
    return Node{name, "", std::move(children), true};
}

// The record stream target: edit offset, document length, document stream, picture stream.
void presentationSeeds()
{
    sldctest::Presentation97 p;
    // The same 16 bytes go into the picture record and into the entry that describes it, which
    // ties the two together. The pictures are built first because the entry also stores their
    // length.
    std::string uid(16, '\x42');
    p.pictures = sldctest::blip97(
        0xF01E, 0x6E0, uid, encodeBitmap(bmpFile(40, 40, 24), RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_PNG));
    p.objects.push_back(
        {1, sldctest::document97({sldctest::fbse97(6, uid, static_cast<uint32_t>(p.pictures.size()), 1, 0)})});
    p.objects.push_back({2, sldctest::slide97(sldctest::drawing97(
                                sldctest::pictureShape97(1025, {{0x0104, 1}, {0x0102, 8000}}, 0, 0, 720, 540)))});
    // Filled in by documentStream97, so that call must finish before the input below is put
    // together.
    uint32_t edit = 0;
    std::string document = sldctest::documentStream97(p, edit);
    // The stored document length is what separates the two streams; everything after the document
    // is the picture stream.
    std::string input =
        sldctest::le32(edit) + sldctest::le32(static_cast<uint32_t>(document.size())) + document + p.pictures;
    seed("ppt97", "presentation.bin", input);
    // The same presentation goes to the compound-file target as a complete file, so both targets
    // see matching content.
    sldctest::writePresentation97(folderOf("ole") + "/built.ppt", p);
}

// The workbook target: a "Workbook" stream with a picture shown over a few cells, and the
// patcher target: an offset and a compound file with a document summary stream.
void workbookSeeds()
{
    std::string uid(16, '\x42');
    std::string png = encodeBitmap(bmpFile(40, 40, 24), RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_PNG);
    // The record's content is the 16-byte id, one more byte and then the PNG file unchanged.
    std::string picture = sldctest::record97(0xF01E, uid + std::string(1, '\xFF') + png, 0x6E0);
    std::string shape = sldctest::sheetPictureShape97(1025, 1, sldctest::sheetAnchor97(1, 0, 1, 0, 2, 512, 3, 128));
    std::string drawing = sldctest::sheetDrawing97(shape);
    // The lambda supplies the records of one sheet between its BOF and EOF. The drawing comes
    // before the object record for the same shape, and the number passed in is not needed.
    std::string workbook =
        sldctest::workbookStream97(sldctest::biffSplit(0x00EB, sldctest::pictureStore97({picture})), {[&](uint32_t) {
                                       return sldctest::bofRecord(0x0010) + sldctest::biff(0x0055, sldctest::le16(8)) +
                                              sldctest::biff(0x00EC, drawing) + sldctest::objRecord97(1) +
                                              sldctest::eofRecord();
                                   }});
    seed("xls97", "workbook.bin", workbook);
    // The first name is split into two literals because D is a hexadecimal digit: written as one,
    // the escape would swallow it. The 300-byte stream falls below the compound format's 4096-byte
    // limit and goes to the mini stream, while the 5000-byte one takes ordinary sectors.
    compoundFile("cfbpatch", "summary.bin",
                 {stream("\x05"
                         "DocumentSummaryInformation",
                         std::string(300, '\x05')),
                  stream("Workbook", std::string(5000, '\x01'))});
}

// The Word document target: main stream length, table stream length, the two streams and "Data".
void wordDocumentSeeds()
{
    sldctest::WordDocument97 doc;
    std::vector<std::pair<std::string, std::string>> streams = doc.streams();
    // These refer into streams, which must stay alive and unchanged until both seeds are written.
    // The code relies on the main stream coming first and the table stream second.
    const std::string& main = streams[0].second;
    const std::string& table = streams[1].second;
    // Nothing follows the table stream, so the doc97 target takes the "Data" stream as empty. Its
    // split is 8 bytes of lengths, then main.size() bytes, then table.size() bytes.
    seed("doc97", "document.bin",
         sldctest::le32(static_cast<uint32_t>(main.size())) + sldctest::le32(static_cast<uint32_t>(table.size())) +
             main + table);
    // A whole document with an object pool, as the target also takes.
    compoundFile("doc97", "objects.doc",
                 {stream("WordDocument", main), stream("1Table", table),
                  storage("ObjectPool", {storage("_1", {stream("\x03ObjInfo", std::string(6, '\0'))})})});
}

void compoundFiles()
{
    // Above the 4096-byte limit, so streams made from it use ordinary sectors while the short ones
    // share the mini stream. The pattern repeats after 256 bytes, so a sector read from a wrong
    // place may still look alike.
    std::string big(5000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    // Storages are nested down to an empty one inside "_1234", so a directory walk meets both
    // depth and a storage without children.
    std::vector<Node> presentation = {
        stream("Current User", std::string(40, '\x01')),
        stream("PowerPoint Document", big),
        stream("Pictures", encodeBitmap(bmpFile(3, 2, 24), RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_PNG)),
        stream("\x05SummaryInformation", std::string(64, '\0')),
        storage("ObjectPool", {storage("_1234", {stream("\x01Ole", std::string(20, '\0')), stream("CONTENTS", "abc"),
                                                 storage("deeper", {})})}),
    };
    compoundFile("ole", "presentation.ppt", presentation);
    compoundFile("ole", "encrypted.bin",
                 {stream("EncryptionInfo", std::string(100, '\x04')), stream("EncryptedPackage", big)});
    // A compound file with nothing but its root entry.
    compoundFile("ole", "empty.bin", {});
    presentationSeeds();
    workbookSeeds();
    wordDocumentSeeds();
    compoundFile("filetype", "presentation.ppt", presentation);
    compoundFile("filetype", "encrypted.docx",
                 {stream("EncryptionInfo", std::string(100, '\x04')), stream("EncryptedPackage", "x")});
}

// ---- the picture optimiser: selector, flags, crop, displayed size, resolution, picture ----

void optimiserSeed(const std::string& name, uint8_t format, const std::string& picture)
{
    // JPEG, cropping, resizing and quantisation allowed; a slight crop; 1 by 0.8 inches at 116 dpi.
    std::string prefix = {static_cast<char>(format), 0x0F, 0x11, 0x68, 96};
    // Built from a list of characters, so a format selector of 0 stays in the string; as a C
    // string it would end the prefix at once. The picture starts at byte 5.
    seed("picture", name, prefix + picture);
}

// The second argument is the selector that tells the target how to read the bytes: 0 PNG, 1 JPEG,
// 2 TIFF, 3 bitmap, 4 bitmap with alpha, 5 WMF, 6 EMF. It has to match the picture passed with it.
void optimiserSeeds()
{
    // Larger than 32 pixels on a side: smaller pictures are left alone.
    Bytes bmp = bmpFile(60, 44, 24);
    optimiserSeed("rgb.png", 0, encodeBitmap(bmp, RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_PNG));
    optimiserSeed("palette.png", 0,
                  encodeBitmap(bmpFile(48, 40, 8), RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_PNG));
    optimiserSeed("rgba.png", 0,
                  encodeBitmap(bmpFile(40, 40, 32), RasterImageFormat::RIF_BMP_ALPHA, RasterImageFormat::RIF_PNG));
    optimiserSeed("rgb.jpg", 1, encodeBitmap(bmp, RasterImageFormat::RIF_BMP, RasterImageFormat::RIF_JPEG));
    // writeTiff can write only into the tiff folder, so the file is made there, read back and then
    // removed, or it would stay as an extra seed of the tiff target. The path below must repeat
    // the same name.
    writeTiff("optimiser.tif", [](TIFF* t) { stripPage(t, 50, 40, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE); });
    std::string tiffPath = folderOf("tiff") + "/optimiser.tif";
    optimiserSeed("rgb.tif", 2, sldctest::readFile(tiffPath));
    ::unlink(tiffPath.c_str());
    optimiserSeed("rgb.bmp", 3, asString(bmp));
    optimiserSeed("argb.bmp", 4, asString(bmpFile(40, 36, 32)));
    mftest::Wmf wmf;
    wmf.windowExt(600, 440);
    // The window is ten times the 60 x 44 bitmap in each direction, and the bitmap fills it.
    wmf.stretchDib(0xCC0020, 0, 0, 60, 44, 0, 0, 600, 440, mftest::dib24(60, 44));
    optimiserSeed("bitmap.wmf", 5, asString(wmf.bytes()));
    mftest::Emf emf;
    emf.bounds[2] = 600;
    emf.bounds[3] = 440;
    emf.stretchDIBits(0xCC0020, 0, 0, 60, 44, 0, 0, 600, 440, mftest::dib24(60, 44));
    optimiserSeed("bitmap.emf", 6, asString(emf.bytes()));
}

// ---- members of the corpus packages, when SLDC_CORPUS is set ----

// Parts and pictures inside the real-world packages make seeds no generator gives; they are
// read at run time only and written beside the generated seeds in the build tree.
const size_t kMaxCorpusSeedsPerTarget = 40;
const size_t kMaxCorpusSeedsPerPackage = 3; // per target, so that many packages take part
// Compared with the uncompressed length, so a small member that expands to a large one is left out
// too.
const uint64_t kMaxCorpusSeedBytes = 65536;

// Chooses the target from the ending alone, without regard to case: "Image1.JPEG" goes to jpeg. An
// empty result means that no target takes the member, and the caller skips it.
std::string targetForMember(const std::string& name)
{
    std::string lower = name;
    // tolower is undefined for negative values, which bytes above 127 would be where char is
    // signed; hence the unsigned parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto endsWith = [&](const char* ending) {
        std::string e = ending;
        // The length is tested first, since the subtraction is unsigned and would wrap for a name
        // shorter than the ending.
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    if (endsWith(".xml") || endsWith(".rels"))
        return "xml";
    if (endsWith(".emf") || endsWith(".wmf"))
        return "metafile";
    if (endsWith(".png"))
        return "png";
    if (endsWith(".jpeg") || endsWith(".jpg"))
        return "jpeg";
    if (endsWith(".tif") || endsWith(".tiff"))
        return "tiff";
    if (endsWith(".bmp"))
        return "bmp";
    // Embedded objects in packages are commonly named like oleObject1.bin. Other .bin parts end up
    // here as well, whatever they contain.
    if (endsWith(".bin"))
        return "ole";
    return std::string();
}

std::vector<std::string> filesIn(const std::string& folder)
{
    // A folder that cannot be opened gives an empty list, so a corpus without one of the three
    // kinds is accepted.
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(folder + "/" + entry->d_name);
        ::closedir(dir);
    }
    // readdir returns names in no fixed order. Sorting makes the choice of members under the
    // limits, and their numbering, the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

void corpusMembers()
{
    const char* corpus = std::getenv("SLDC_CORPUS");
    // An unset and an empty variable both mean that there is no corpus, which is not an error.
    if (!corpus || !*corpus)
        return;
    // Counts run across all packages and kinds, while fromThis starts again for each package. At 3
    // from a package, filling a target's 40 places takes at least 14 packages.
    std::map<std::string, size_t> counts;
    for (const char* kind : {"docx", "pptx", "xlsx"}) {
        for (const std::string& package : filesIn(std::string(corpus) + "/" + kind)) {
            zipkit::ZipArchive archive;
            // A file that does not open as an archive is passed over, and the run goes on.
            if (!archive.open(package))
                continue;
            std::map<std::string, size_t> fromThis;
            for (size_t i = 0; i < archive.numEntries(); ++i) {
                std::optional<zipkit::ZipEntry> entry = archive.entryByIndex(i);
                if (!entry || entry->isDirectory() || entry->uncompressedLength() == 0 ||
                    entry->uncompressedLength() > kMaxCorpusSeedBytes)
                    continue;
                std::string target = targetForMember(entry->name());
                // The empty name is tested before the maps are touched, as looking up a key
                // creates it. A target seen for the first time starts at 0.
                if (target.empty() || counts[target] >= kMaxCorpusSeedsPerTarget ||
                    fromThis[target] >= kMaxCorpusSeedsPerPackage)
                    continue;
                // The number is the count of members stored so far, so names have no gaps. If
                // extraction fails, the count stays and the next member uses the same path.
                std::string path = folderOf(target) + "/corpus-" + std::to_string(counts[target]);
                if (entry->extractToFile(path)) {
                    ++counts[target];
                    ++fromThis[target];
                }
            }
            archive.close();
        }
    }
}

} // namespace

// ---- PDF ----

void pdfSeeds()
{
    seed("pdfcontent", "images.txt", "q 10 0 0 10 0 0 cm /Im1 Do Q /Fm1 Do");
    // The two BDC and two EMC operators pair up; the last BMC is left open on purpose for the end
    // of the content.
    seed("pdfcontent", "marked.txt", "/OC /P1 BDC /Span << /A 1 >> BDC /Im1 Do EMC EMC /T BMC");
    // Inline image data must match its dictionary. The first is 2 x 2 at 4 bits, one byte a row
    // with one component, so two bytes. The second is a single 8-bit sample in hexadecimal, closed
    // by '>'.
    seed("pdfcontent", "inline.txt",
         "BI /W 2 /H 2 /BPC 4 /CS /CS1 ID \x01\x23 EI BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 7f> EI");
    // Restores and an EMC come before anything was opened, and two saves are never closed, so
    // stack handling is tried at both ends.
    seed("pdfcontent", "unbalanced.txt", "Q Q EMC q q 1 0 0 1 5 5 cm [ << /A [1 2 (x) ] >> ] Tj");
    sldctest::ScratchDir dir;
    sldctest::PdfBuilder b;
    // Each builder call returns a reference that later dictionaries embed as text, so images come
    // before the form that uses them, and the form before the page. Here 5 samples at 4 bits need
    // 3 bytes a row, with 4 bits unused.
    std::string gray = b.image(5, 3, 4, "/DeviceGray", sldctest::patternSamples(5, 3, 1, 4), "/Decode [1 0]");
    // The highest index is 3, so the table has 4 CMYK colours of 4 bytes, the 16 bytes given here.
    // Two-bit samples reach exactly the indexes 0 to 3.
    std::string indexed = b.image(3, 3, 2, "[/Indexed /DeviceCMYK 3 <00112233445566778899AABBCCDDEEFF>]",
                                  sldctest::patternSamples(3, 3, 1, 2));
    std::string rgb16 = b.image(2, 2, 16, "/DeviceRGB", sldctest::patternSamples(2, 2, 3, 16));
    // The form has resources of its own, so its /B is looked up there and not on the page. The
    // page shows the image only through the form.
    std::string form = b.form("/B Do", "<< /XObject << /B " + indexed + " >> >>", "/Matrix [2 0 0 2 0 0]");
    b.page("<< /XObject << /A " + gray + " /B " + indexed + " /C " + rgb16 + " /F " + form + " >> >>",
           "q 20 0 0 20 0 0 cm /A Do Q /F Do /Tag BMC /C Do EMC");
    std::string path = dir.file("images.pdf");
    b.write(path);
    seed("pdfcontent", "images.pdf", sldctest::readFile(path));

    // Font programs and CMaps: a CMap text, and CFF programs made from a font of the system
    // where it and the generator's tools are installed.
    seed("fontsubset", "cmap.txt",
         "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /Base usecmap\n"
         "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
         "1 begincidrange <20> <7e> 1 endcidrange 2 begincidchar <41> 34 <8140> 633 endcidchar\n"
         "1 beginnotdefrange <00> <1f> 231 endnotdefrange endcmap\n");
    const std::string fonts = dir.file("fonts");
    // Succeeds only if Python, the script's own needs and the font are all present. Any other exit
    // status leaves these four seeds out and the run continues.
    if (sldctest::runCommand("/usr/bin/python3 " +
                             sldctest::shellQuote(std::string(SLDC_TEST_DATA_DIR) + "/cff_fixture_fonts.py") +
                             " /usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf " +
                             sldctest::shellQuote(fonts) + " >/dev/null 2>&1") == 0) {
        for (const char* name : {"cid.cff", "cid.otf", "enc0.cff", "enc1.cff"})
            seed("fontsubset", name, sldctest::readFile(fonts + "/" + name));
    }

    // Sample layouts: width-1, size nibbles, height-1, layout byte, lookup entries, decode bits.
    seed("pdfsamples", "gray1.bin", std::string("\x07\x00\x03\x00\x00\x00", 6) + std::string(4, '\x5a'));
    // 3 x 2 pixels with three 8-bit samples make the 18 bytes that follow. The explicit length 6
    // keeps the zero bytes of the header, which would otherwise end the string.
    seed("pdfsamples", "rgb8.bin", std::string("\x02\x00\x01\x0b\x00\x00", 6) + std::string(18, '\x33'));
    // 2 x 2 pixels with four 16-bit samples: 2 * 2 * 4 * 2 = 32 bytes.
    seed("pdfsamples", "cmyk16decode.bin", std::string("\x01\x00\x01\x54\x00\x03", 6) + std::string(32, '\x81'));
    // The lookup table of 2 entries with 3 bytes each stands between header and samples. 4 x 2
    // samples at 4 bits then take 2 bytes a row, 4 in all.
    seed("pdfsamples", "indexed4.bin",
         std::string("\x03\x00\x01\x2a\x02\x00", 6) + "\x10\x20\x30\x40\x50\x60" + std::string(4, '\x1f'));
}

// Returns 2 for wrong usage, 1 when a generator throws and 0 on success. Skipped optional seeds do
// not count as failures, but seeds written before a failure stay in the folder.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <seed folder>\n";
        return 2;
    }
    // The folder named here is deleted with everything in it a few lines below, so it must be one
    // that holds nothing but seeds.
    g_root = argv[1];
    try {
        // Seeds of an earlier run (corpus members among them) must not outlive it.
        std::filesystem::remove_all(g_root);
        // Has to come before the generators, as they encode pictures through the engine.
        sldcengine::Initialize();
        pictures();
        tiffs();
        metafiles();
        packages();
        compoundFiles();
        optimiserSeeds();
        pdfSeeds();
        // Adds its files beside the generated ones, under the prefix "corpus-", so it does not
        // overwrite a generated seed.
        corpusMembers();
    } catch (const std::exception& e) {
        std::cerr << "seed generation failed: " << e.what() << "\n";
        return 1;
    } catch (...) {
        // Catches thrown types that do not derive from std::exception, which carry no message that
        // could be read here.
        std::cerr << "seed generation failed\n";
        return 1;
    }
    return 0;
}
