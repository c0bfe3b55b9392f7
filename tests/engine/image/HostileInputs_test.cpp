/*
 * Hands the decoders files whose headers promise far more than their bytes hold, or whose palettes
 * and profiles contradict themselves, and requires an ordinary error or a usable picture. The
 * helpers forge one header per format around very little data; a table then states for each input
 * whether it has to fail. Decoding runs inside imgtest::failureOf(), which returns the error text,
 * or an empty string when nothing was thrown. Pictures that do decode are converted and written as
 * well, because bad indices or sizes may only do harm at that stage. A second test does much the
 * same with a folder of real files.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "image/FastImage.h"

namespace {

// Most significant byte first, as PNG and ICC numbers are stored: 200000 is 0x00030D40 and gives
// 00 03 0D 40.
std::string be32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG whose header claims the given size over a tiny image stream.
std::string pngClaiming(uint32_t w, uint32_t h, int depth = 8, int type = 2)
{
    std::string small = imgtest::makePNG(1, 1, 8, 2, {1, 2, 3}, false);
    // The 13 header bytes are width, height, depth and colour type, then zeros for compression,
    // filter and no interlace.
    std::string ihdr = be32(w) + be32(h) + std::string{char(depth), char(type), 0, 0, 0};
    std::vector<imgtest::Chunk> chunks = imgtest::pngChunks(small);
    // The first 8 bytes are the PNG signature. The header is built as a new chunk instead of being
    // patched, because a stale checksum would stop the reader before it looked at the size.
    std::string out = small.substr(0, 8) + imgtest::pngChunk("IHDR", ihdr);
    // Starts at 1 to leave out the old IHDR; the one-pixel image data stays as it was.
    for (size_t i = 1; i < chunks.size(); ++i)
        out += imgtest::pngChunk(chunks[i].type, chunks[i].data);
    return out;
}

std::string jpegClaiming(uint16_t w, uint16_t h)
{
    std::unique_ptr<FastImage> png =
        imgtest::decode(imgtest::makePNG(8, 8, 8, 2, std::vector<uint16_t>(192, 9), false), RasterImageFormat::RIF_PNG);
    std::string jpeg = imgtest::encode(*png, RasterImageFormat::RIF_JPEG);
    // The size is in the frame header, marked FFC0 for baseline and FFC2 for progressive files.
    size_t sof = jpeg.find("\xFF\xC0");
    if (sof == std::string::npos)
        sof = jpeg.find("\xFF\xC2");
    // Marker, length and precision take five bytes, so height is at offsets 5 and 6 and width
    // follows at 7 and 8, high byte first. Both are 16-bit, which makes 65535 the largest size a
    // JPEG can claim.
    jpeg[sof + 5] = char(h >> 8);
    jpeg[sof + 6] = char(h);
    jpeg[sof + 7] = char(w >> 8);
    jpeg[sof + 8] = char(w);
    return jpeg;
}

std::string tiffClaiming(uint32_t w, uint32_t h)
{
    sldctest::ScratchDir dir;
    std::string path = dir.file("h.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    // The row is capped at 4096 bytes, so a claimed width of 2^32-1 does not need 12 GB here.
    std::vector<uint8_t> row(size_t(w) * 3 < 4096 ? size_t(w) * 3 : 4096, 1);
    // Raw writing stores the bytes without encoding them to fit the claimed row, and only the
    // first strip gets data.
    TIFFWriteRawStrip(tif, 0, row.data(), tmsize_t(row.size()));
    // Closing writes the directory with the claimed size, so it has to come before the file is
    // read back.
    TIFFClose(tif);
    return sldctest::readFile(path);
}

std::string bmpClaiming(int32_t w, int32_t h, uint16_t bits = 24)
{
    imgtest::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bitCount = bits;
    // One row of 16 bytes stands for the whole picture, whatever the size: 64 x 64 at 24 bits
    // would need 12288 bytes.
    s.rows = {std::string(16, 'x')};
    return imgtest::makeBMP(s);
}

} // namespace

TEST(HostileInputs, EndAsDecodedPicturesOrErrors)
{
    std::string goodPng = imgtest::makePNG(16, 16, 8, 2, std::vector<uint16_t>(768, 77), false);
    imgtest::BmpSpec badPalette;
    badPalette.width = 2;
    badPalette.height = 1;
    badPalette.bitCount = 8;
    // The count claims 2^32-1 colours while 256 follow, enough for any 8-bit index, so this
    // picture is expected to decode.
    badPalette.clrUsed = 0xFFFFFFFF;
    for (uint32_t i = 0; i < 256; ++i)
        badPalette.palette.push_back(i * 0x010101u);
    badPalette.rows = {std::string("\x05\xFF", 2)};
    // The palette has two entries, but the pixels ask for numbers 0, 7 and 255.
    std::string paletteOverrun =
        imgtest::makePNG(3, 1, 8, 3, {0, 7, 255}, false, {{"PLTE", "abcdef"}}); // indices beyond PLTE
    std::string hugeTrns =
        imgtest::makePNG(2, 1, 8, 3, {0, 1}, false, {{"PLTE", "abcdef"}, {"tRNS", std::string(300, 'a')}});
    // An ICC profile starts with its own size. This one says 2^31-1 bytes and has 204; the picture
    // around it must still decode.
    std::string hugeIccp =
        imgtest::makePNG(2, 1, 8, 2, {1, 2, 3, 4, 5, 6}, false,
                         {{"iCCP", imgtest::iccpChunk("x", be32(0x7FFFFFFF) + std::string(200, 'q'))}});

    // The copy keeps the huge colour count but has no table at all, which has to fail.
    imgtest::BmpSpec noPalette = badPalette;
    noPalette.palette.clear();
    // Several rows sit where arithmetic breaks. INT_MIN cannot be negated in 32 bits, though a
    // negative BMP height normally just means top-down rows. A width of INT_MAX at four bytes a
    // pixel overflows a 32-bit row size. The bare TIFF header points to a directory at offset 8,
    // exactly where the file ends.
    struct Case {
        const char* what;
        RasterImageFormat::ImageFormat format;
        std::string bytes;
        bool mustFail;
        // What the failure must be when it is not a codec text.
        const char* otherFailure = nullptr;
    } cases[] = {
        {"BMP colour table missing", RasterImageFormat::RIF_BMP, imgtest::makeBMP(noPalette), true},
        {"PNG 200000 x 200000", RasterImageFormat::RIF_PNG, pngClaiming(200000, 200000), true},
        {"PNG 2^31-1 wide", RasterImageFormat::RIF_PNG, pngClaiming(0x7FFFFFFF, 1), true},
        {"PNG zero height", RasterImageFormat::RIF_PNG, pngClaiming(5, 0), true},
        {"PNG 16-bit RGBA 30000 x 30000", RasterImageFormat::RIF_PNG, pngClaiming(30000, 30000, 16, 6), true},
        {"PNG bad depth", RasterImageFormat::RIF_PNG, pngClaiming(4, 4, 3, 2), true},
        {"PNG bad colour type", RasterImageFormat::RIF_PNG, pngClaiming(4, 4, 8, 5), true},
        {"PNG truncated to half", RasterImageFormat::RIF_PNG, goodPng.substr(0, goodPng.size() / 2), true},
        {"PNG indices beyond the palette", RasterImageFormat::RIF_PNG, paletteOverrun, false},
        {"PNG tRNS longer than the palette", RasterImageFormat::RIF_PNG, hugeTrns, false},
        {"PNG profile claiming 2 GiB", RasterImageFormat::RIF_PNG, hugeIccp, false},
        {"JPEG 65535 x 65535", RasterImageFormat::RIF_JPEG, jpegClaiming(65535, 65535), true},
        {"JPEG 0 wide", RasterImageFormat::RIF_JPEG, jpegClaiming(0, 8), true},
        // The metadata library refuses it first; its error passes as it is.
        {"JPEG garbage after SOI", RasterImageFormat::RIF_JPEG, std::string("\xFF\xD8") + std::string(500, '\xFF'),
         true, "<std::exception>"},
        {"TIFF 100000 x 100000", RasterImageFormat::RIF_TIFF, tiffClaiming(100000, 100000), true},
        {"TIFF 2^32-1 x 1", RasterImageFormat::RIF_TIFF, tiffClaiming(0xFFFFFFFF, 1), true},
        {"TIFF header only", RasterImageFormat::RIF_TIFF, std::string("II*\0\x08\0\0\0", 8), true},
        {"BMP 100000 x 100000", RasterImageFormat::RIF_BMP, bmpClaiming(100000, 100000), true},
        {"BMP height INT_MIN", RasterImageFormat::RIF_BMP, bmpClaiming(4, INT32_MIN), true},
        {"BMP width INT_MAX at 32 bits", RasterImageFormat::RIF_BMP_ALPHA, bmpClaiming(INT32_MAX, 1, 32), true},
        {"BMP colour count 2^32-1", RasterImageFormat::RIF_BMP, imgtest::makeBMP(badPalette), false},
        {"BMP truncated pixels", RasterImageFormat::RIF_BMP, bmpClaiming(64, 64), true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FastImage> image;
        std::string failure = imgtest::failureOf([&] { image = imgtest::decode(c.bytes, c.format); });
        if (c.mustFail) {
            EXPECT_NE(failure, "") << c.what;
            // Exceptions other than codec errors come back in angle brackets, such as
            // <std::exception>, so a '<' in the text means the failure came from somewhere else.
            // Rows with otherFailure expect exactly that text.
            if (c.otherFailure)
                EXPECT_EQ(c.otherFailure, failure) << c.what;
            else
                EXPECT_EQ(failure.find('<'), std::string::npos) << c.what << ": a codec error, not " << failure;
            continue;
        }
        EXPECT_EQ(failure, "") << c.what;
        // EXPECT does not end the test, so a failed decode has to be passed over before the
        // pointer is used.
        if (!image)
            continue;
        // What decodes can also be changed and written without going out of its buffers.
        std::string written;
        // This is where palette indices are looked up, so the entries beyond the palette matter
        // here; pictures already in direct colour must pass through without an error too.
        EXPECT_EQ(imgtest::failureOf([&] { image->makeDirectColour(); }), "") << c.what;
        EXPECT_EQ(imgtest::failureOf([&] { written = imgtest::encode(*image, RasterImageFormat::RIF_PNG); }), "")
            << c.what;
        EXPECT_FALSE(written.empty()) << c.what;
    }
}

// Every picture of the corpus ends as a decoded picture or a codec error, and what
// decodes can be resampled and written.
TEST(HostileInputs, CorpusPicturesNeverCrash)
{
    std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    struct Folder {
        const char* name;
        RasterImageFormat::ImageFormat format;
    } folders[] = {{"png", RasterImageFormat::RIF_PNG},
                   {"jpeg", RasterImageFormat::RIF_JPEG},
                   {"tiff", RasterImageFormat::RIF_TIFF}};
    int decoded = 0, failed = 0;
    for (const Folder& f : folders) {
        std::string dir = corpus + "/" + f.name;
        for (const std::string& path : sldctest::corpusFiles(dir)) {
            // Cuts off the folder and the slash after it, which relies on the listed paths
            // starting with `dir`.
            const std::string name = path.substr(dir.size() + 1);
            SCOPED_TRACE(std::string(f.name) + "/" + name);
            std::unique_ptr<FastImage> image;
            std::string failure = imgtest::failureOf([&] { image = imgtest::decodeFile(dir + "/" + name, f.format); });
            if (!image) {
                ++failed;
                // No picture without a reason: a decode that yields nothing must have reported an
                // error.
                EXPECT_NE(failure, "");
                std::printf("refused %s/%s: %s\n", f.name, name.c_str(), failure.c_str());
                continue;
            }
            ++decoded;
            EXPECT_GT(image->width(), 0);
            EXPECT_GT(image->height(), 0);
            // PNG has no CMYK and JPEG no transparency, so those pairs are left out. The results
            // of both encodes are ignored: an error is acceptable here, a crash is not.
            if (image->colourType() != ColourType::CT_CMYK)
                imgtest::failureOf([&] { imgtest::encode(*image, RasterImageFormat::RIF_PNG); });
            if (!image->isTransparent())
                imgtest::failureOf([&] { imgtest::encode(*image, RasterImageFormat::RIF_JPEG); });
            // A third of the size, but at least 1, since a width of 2 would give 0. Resampling
            // comes last because it changes the picture that the encoders should see as decoded.
            int64_t w = std::max<int64_t>(1, image->width() / 3), h = std::max<int64_t>(1, image->height() / 3);
            EXPECT_EQ(imgtest::failureOf([&] { image->resample(w, h); }), "");
            EXPECT_EQ(image->width(), w);
        }
    }
    // An empty or misplaced corpus folder would otherwise pass without testing anything.
    EXPECT_GT(decoded, 0);
    std::printf("corpus pictures decoded: %d, refused: %d\n", decoded, failed);
}
