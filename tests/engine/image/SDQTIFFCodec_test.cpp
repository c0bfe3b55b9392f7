/*
 * Writes small TIFF files with libtiff, decodes them, and compares colour type, size, pixels,
 * orientation and ICC profile with known values. Page descriptions go through a scratch file and
 * come back as a byte string, which is what the decoder is given. Layouts that are accepted must
 * come out at 8 bits per sample, while refused or damaged files must fail with the same read
 * error. Further helpers store raw strips whose length disagrees with the header, to test the size
 * check on an open TIFF handle and the handling of truncated data. If ImageMagick is installed,
 * its own reading of its files is a second reference.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "base/Stream.h"
#include "image/FastImage.h"
#include "image/SDQTIFFCodec.h"

namespace {

// One directory of a test file. The defaults describe a 2 x 2 RGB page of 8 bits, so data must
// then hold 2 * 2 * 3 = 12 bytes; whoever changes a dimension, samples or bits must size data to
// match.
struct TiffPage {
    uint32_t width = 2;
    uint32_t height = 2;
    uint16_t samples = 3;
    uint16_t bits = 8;
    uint16_t photometric = PHOTOMETRIC_RGB;
    // One entry for each sample beyond those the photometric needs, saying how it is to be read;
    // when empty, the tag is not written.
    std::vector<uint16_t> extra;
    std::vector<uint8_t> data; // stored rows, tightly packed
    uint16_t orientation = 0; // 0: tag absent
    std::string icc;
    std::vector<uint16_t> colourMap; // for palette pages
};

// Each page becomes one directory, in the order given. The result is the finished file's bytes, or
// an empty string if the file could not be created, which callers can assert on.
std::string writeTIFF(const std::vector<TiffPage>& pages)
{
    sldctest::ScratchDir dir;
    std::string path = dir.file("t.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return "";
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // One strip spans the whole page, which is why a single write to strip 0 below stores all
        // the rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
        if (!p.extra.empty())
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(p.extra.size()), p.extra.data());
        if (p.orientation)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
        if (!p.icc.empty())
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(p.icc.size()), p.icc.data());
        // TIFF's default subsampling is 2 x 2, which would change how many bytes a strip needs; 1
        // x 1 keeps three full samples for each pixel.
        if (p.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
        if (!p.colourMap.empty()) {
            // The map is three equal runs, red then green then blue: with 768 entries n is 256,
            // and the runs start at 0, 256 and 512.
            size_t n = p.colourMap.size() / 3;
            TIFFSetField(tif, TIFFTAG_COLORMAP, p.colourMap.data(), p.colourMap.data() + n, p.colourMap.data() + 2 * n);
        }
        // libtiff takes a non-const buffer and may alter it while encoding, so it gets a copy and
        // the caller's page stays as it was.
        std::vector<uint8_t> data = p.data;
        TIFFWriteEncodedStrip(tif, 0, data.data(), tmsize_t(data.size()));
        // Ends this directory; the tags set in the next round then belong to a new page.
        TIFFWriteDirectory(tif);
    }
    // Closing flushes what libtiff still holds, so it has to come before the file is read back.
    TIFFClose(tif);
    return sldctest::readFile(path);
}

TiffPage rgb(std::vector<uint8_t> data, uint32_t w = 2, uint32_t h = 2)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.data = std::move(data);
    return p;
}

// Makes a single row of four-sample pixels, its width taken from the data: 8 bytes give 2 pixels.
// The kind says whether the colours are already multiplied by alpha.
TiffPage withAlpha(std::vector<uint8_t> data, uint16_t kind)
{
    TiffPage p;
    p.width = uint32_t(data.size() / 4);
    p.height = 1;
    p.samples = 4;
    p.extra = {kind};
    p.data = std::move(data);
    return p;
}

// Makes a single row whose width is the byte count over samples, so 4 bytes at 2 samples are 2
// pixels. The alpha kind has an effect only with 2 samples.
TiffPage grey(std::vector<uint8_t> data, uint16_t photometric, uint16_t samples = 1,
              uint16_t alpha = EXTRASAMPLE_UNASSALPHA)
{
    TiffPage p;
    p.width = uint32_t(data.size() / samples);
    p.height = 1;
    p.samples = samples;
    p.photometric = photometric;
    if (samples == 2)
        p.extra = {alpha};
    p.data = std::move(data);
    return p;
}

} // namespace

TEST(SDQTIFFCodec, ColourLayoutsAndAlpha)
{
    // The page starts without data because the helper's page is 8-bit; two pixels of three 16-bit
    // samples need 12 bytes.
    TiffPage rgb16 = rgb({}, 2, 1);
    rgb16.bits = 16;
    rgb16.data = {0x00, 0x12, 0xFF, 0x34, 0x00, 0x80, 0x01, 0x00, 0xAB, 0xCD, 0x77, 0x00}; // little-endian samples
    // Alpha that is 255 throughout is expected to be dropped from the colour type. Associated
    // colours are divided by alpha, rounding down: 100 * 255 / 128 gives 199 and 50 * 255 / 128
    // gives 99. With alpha 100, a colour of 200 would give 510 and is held at 255. Min-is-white is
    // inverted, so 100 becomes 155.
    struct Case {
        const char* what;
        TiffPage page;
        ColourType::e type;
        // Expected pixels, four bytes each even for grey pictures, so that one comparison serves
        // all the layouts.
        std::vector<uint8_t> rgba;
        // Largest difference accepted in a channel. It is 1 for 16-bit input, where 0x34FF may
        // come out as 0x34 or 0x35 depending on rounding.
        int tolerance;
    } cases[] = {
        {"rgb",
         rgb({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         ColourType::CT_RGB,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255},
         0},
        {"rgba opaque",
         withAlpha({10, 20, 30, 255, 40, 50, 60, 255}, EXTRASAMPLE_UNASSALPHA),
         ColourType::CT_RGB,
         {10, 20, 30, 255, 40, 50, 60, 255},
         0},
        {"unassociated half alpha",
         withAlpha({200, 100, 0, 128, 9, 9, 9, 0}, EXTRASAMPLE_UNASSALPHA),
         ColourType::CT_RGBA,
         {200, 100, 0, 128, 0, 0, 0, 0},
         2},
        {"associated alpha",
         withAlpha({100, 50, 0, 128, 1, 2, 3, 255}, EXTRASAMPLE_ASSOCALPHA),
         ColourType::CT_RGBA,
         {199, 99, 0, 128, 1, 2, 3, 255},
         0},
        {"associated colour above alpha clamps",
         withAlpha({200, 100, 50, 100, 0, 0, 0, 255}, EXTRASAMPLE_ASSOCALPHA),
         ColourType::CT_RGBA,
         {255, 255, 127, 100, 0, 0, 0, 255},
         0},
        {"min-is-black",
         grey({0, 100, 255}, PHOTOMETRIC_MINISBLACK),
         ColourType::CT_GREY,
         {0, 0, 0, 255, 100, 100, 100, 255, 255, 255, 255, 255},
         0},
        {"min-is-white",
         grey({0, 100, 255}, PHOTOMETRIC_MINISWHITE),
         ColourType::CT_GREY,
         {255, 255, 255, 255, 155, 155, 155, 255, 0, 0, 0, 255},
         0},
        {"grey unassociated alpha",
         grey({100, 128, 50, 255}, PHOTOMETRIC_MINISBLACK, 2),
         ColourType::CT_GREYA,
         {100, 100, 100, 128, 50, 50, 50, 255},
         0},
        {"grey associated alpha",
         grey({50, 128, 200, 100}, PHOTOMETRIC_MINISBLACK, 2, EXTRASAMPLE_ASSOCALPHA),
         ColourType::CT_GREYA,
         {99, 99, 99, 128, 255, 255, 255, 100},
         0},
        {"grey alpha opaque",
         grey({100, 255, 50, 255}, PHOTOMETRIC_MINISBLACK, 2),
         ColourType::CT_GREY,
         {100, 100, 100, 255, 50, 50, 50, 255},
         0},
        {"16-bit rgb", rgb16, ColourType::CT_RGB, {0x12, 0x34, 0x80, 255, 0x01, 0xCD, 0x00, 255}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = writeTIFF({c.page});
        ASSERT_FALSE(bytes.empty());
        std::unique_ptr<FastImage> image;
        // Stops the test on a failed decode, since the lines below dereference the image.
        ASSERT_EQ(imgtest::failureOf([&] { image = imgtest::decode(bytes, RasterImageFormat::RIF_TIFF); }), "");
        EXPECT_EQ(image->colourType(), c.type);
        // Holds for the 16-bit page as well: its samples are reduced on the way in.
        EXPECT_EQ(image->bitDepth(), 8);
        EXPECT_EQ(image->width(), c.page.width);
        EXPECT_LE(imgtest::maxDifference(imgtest::toRGBA(*image), c.rgba), c.tolerance);
    }
}

TEST(SDQTIFFCodec, RefusedLayoutsGiveNoPixels)
{
    TiffPage palette = grey({0, 1}, PHOTOMETRIC_PALETTE);
    // An 8-bit palette page needs 256 entries in each of its three channels, even though only
    // indices 0 and 1 occur in the pixels.
    palette.colourMap.assign(3 * 256, 0);
    TiffPage cmyk = withAlpha({1, 2, 3, 4}, EXTRASAMPLE_UNASSALPHA);
    // The four samples are now the four inks, so none of them may be declared as extra.
    cmyk.extra.clear();
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    TiffPage ycbcr = rgb({10, 128, 128, 20, 128, 128}, 2, 1);
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    TiffPage twoExtra = rgb({1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, 2, 1);
    twoExtra.samples = 5;
    // Five samples less the three of RGB leave two to declare. The first alone would be ordinary
    // alpha, so it is the second that makes this layout one to refuse.
    twoExtra.extra = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED};
    TiffPage unspecifiedExtra = withAlpha({1, 2, 3, 4}, EXTRASAMPLE_UNSPECIFIED);
    // The last case has 300 * 4 * 3 = 3600 pixel bytes, so keeping 2000 bytes of the file ends it
    // inside the pixels.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"palette", writeTIFF({palette})},
        {"cmyk", writeTIFF({cmyk})},
        {"ycbcr", writeTIFF({ycbcr})},
        {"two extra samples", writeTIFF({twoExtra})},
        {"unspecified extra sample", writeTIFF({unspecifiedExtra})},
        {"not a TIFF", "II*\0garbage"},
        {"empty", ""},
        {"cut in the pixels", writeTIFF({rgb(std::vector<uint8_t>(300 * 3 * 4, 7), 300, 4)}).substr(0, 2000)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imgtest::failureOf([&] { imgtest::decode(c.bytes, RasterImageFormat::RIF_TIFF); }),
                  "TIFF read failed")
            << c.what;
        // The same bytes go straight to the codec, which reports refusal by returning false, where
        // the decode call above reports it as an error with a message.
        MemoryInputStream in(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        SDQTIFFCodec codec;
        EXPECT_FALSE(codec.readTIFF(in)) << c.what;
    }
}

TEST(SDQTIFFCodec, StoredOrderFirstPageAndProfile)
{
    TiffPage turned = rgb({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    // This value means the picture is stored turned by 180 degrees. A decoder that applied it
    // would return the pixels as 4, 3, 2, 1, so the ascending order checked below shows that it
    // was not applied.
    turned.orientation = ORIENTATION_BOTRIGHT;
    std::unique_ptr<FastImage> image = imgtest::decode(writeTIFF({turned}), RasterImageFormat::RIF_TIFF);
    EXPECT_EQ(imgtest::toRGBA(*image), (std::vector<uint8_t>{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255}))
        << "pixels stay in stored order";
    EXPECT_EQ(image->orientation(), 3) << "the orientation is reported for the caller to map";

    // The pages differ in both dimensions, so a size of 1 x 1 can only have come from the first.
    std::unique_ptr<FastImage> first = imgtest::decode(
        writeTIFF({rgb({9, 9, 9}, 1, 1), rgb(std::vector<uint8_t>(4 * 3 * 3, 5), 4, 3)}), RasterImageFormat::RIF_TIFF);
    EXPECT_EQ(first->width(), 1);
    EXPECT_EQ(first->height(), 1);

    // Colour space signatures in ICC headers are four characters long, hence the trailing space.
    std::string icc = imgtest::minimalICC("RGB ");
    TiffPage profiled = rgb({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    profiled.icc = icc;
    std::unique_ptr<FastImage> withProfile = imgtest::decode(writeTIFF({profiled}), RasterImageFormat::RIF_TIFF);
    // The length must match before the next line reads icc.size() bytes from the profile pointer.
    ASSERT_EQ(withProfile->iICCProfile(), icc.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(withProfile->pICCProfile()), icc.size()), icc);

    // A profile that does not fit the picture cannot go into PNG: that write fails
    // instead of silently losing the colours' meaning.
    TiffPage greyProfiled = grey({1, 2, 3}, PHOTOMETRIC_MINISBLACK);
    // An RGB profile on a one-channel picture. Decoding accepts the pair; the conflict shows only
    // on encoding, where PNG fails and JPEG succeeds.
    greyProfiled.icc = icc;
    std::unique_ptr<FastImage> mismatched = imgtest::decode(writeTIFF({greyProfiled}), RasterImageFormat::RIF_TIFF);
    EXPECT_EQ(imgtest::failureOf([&] { imgtest::encode(*mismatched, RasterImageFormat::RIF_PNG); }), "PNG write error");
    EXPECT_EQ(imgtest::failureOf([&] { imgtest::encode(*mismatched, RasterImageFormat::RIF_JPEG); }), "");
}

TEST(SDQTIFFCodec, MatchesImageMagickOnItsOwnFiles)
{
    if (!imgtest::haveTool("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    sldctest::ScratchDir dir;
    // Both readers are given the same file, so the random plasma need not be reproducible. In the
    // last case a 5 x 5 image follows the 20 x 10 one, and the width of 20 checked below shows
    // that the first page was used.
    struct Case {
        const char* name;
        std::string arguments;
        ColourType::e type;
        int tolerance;
    } cases[] = {
        {"rgb.tif", "-size 20x10 plasma:fractal -seed 3 -depth 8", ColourType::CT_RGB, 0},
        {"rgb16.tif", "-size 20x10 plasma:fractal -seed 3 -depth 16", ColourType::CT_RGB, 1},
        {"rgba.tif", "-size 20x10 plasma:fractal -seed 3 -alpha set -channel A -evaluate set 60% +channel -depth 8",
         ColourType::CT_RGBA, 2},
        {"white.tif",
         "-size 20x10 gradient:white-black -colorspace Gray -depth 8 -define quantum:polarity=min-is-white",
         ColourType::CT_GREY, 0},
        {"lzw.tif", "-size 20x10 plasma:fractal -seed 3 -depth 8 -compress LZW", ColourType::CT_RGB, 0},
        {"pages.tif", "-size 20x10 plasma:fractal -seed 3 -depth 8 -size 5x5 xc:red", ColourType::CT_RGB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name);
        // The arguments are several shell words and must stay unquoted; only the path is quoted.
        ASSERT_TRUE(imgtest::magick(c.arguments + " " + sldctest::shellQuote(path)));
        std::unique_ptr<FastImage> image;
        ASSERT_EQ(imgtest::failureOf([&] { image = imgtest::decodeFile(path, RasterImageFormat::RIF_TIFF); }), "");
        EXPECT_EQ(image->colourType(), c.type);
        EXPECT_EQ(image->width(), 20);
        EXPECT_LE(imgtest::maxDifference(imgtest::toRGBA(*image), imgtest::magickRGBA(path)), c.tolerance);
    }
}

namespace {

// A 2000 x 2000 RGB directory in one strip of the given stored bytes, compressed as said;
// padding goes into an ICC profile so that the file is larger than its strip.
std::string claimedStrip(uint16_t compression, const std::string& stored, size_t padding)
{
    sldctest::ScratchDir dir;
    const std::string path = dir.file("claim.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2000u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2000u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2000u);
    const std::string icc(padding, 'p');
    if (padding)
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    // Raw writing stores the bytes as they are, without running the codec, so the strip can be far
    // shorter than the 2000 * 2000 * 3 = 12,000,000 bytes the tags claim.
    TIFFWriteRawStrip(tif, 0, const_cast<char*>(stored.data()), tmsize_t(stored.size()));
    // Closing also writes the pending directory, so a one-page file needs no separate call for it.
    TIFFClose(tif);
    return sldctest::readFile(path);
}

// 12 MB of rows deflated: about 12 KB.
std::string deflatedRows()
{
    // Equal bytes compress close to deflate's limit of about 1000 to 1, so this is a genuine
    // picture that a size check with too strict a ratio would turn away.
    const std::string rows(size_t(2000) * 2000 * 3, '\x7f');
    sldctest::ScratchDir dir;
    const std::string path = dir.file("rows.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2000u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2000u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2000u);
    TIFFWriteEncodedStrip(tif, 0, const_cast<char*>(rows.data()), tmsize_t(rows.size()));
    TIFFClose(tif);
    return sldctest::readFile(path);
}

// Runs only the size check, on a handle opened from the given bytes, without decoding pixels. A
// file libtiff cannot open also counts as not fitting.
bool dataFits(const std::string& bytes)
{
    sldctest::ScratchDir dir;
    const std::string path = dir.file("check.tif");
    sldctest::writeFile(path, bytes);
    // libtiff reports through process-wide handlers; null ones drop the messages that the
    // malformed files would print.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    const bool fits = SDQTIFFCodec::imageDataFitsFile(tif);
    TIFFClose(tif);
    return fits;
}

} // namespace

TEST(SDQTIFFCodec, DataMustHoldWhatTheHeaderClaimsBeforeAnythingIsMade)
{
    const std::string rows = deflatedRows();
    // In the padded case the file has over 16,384 bytes, which at deflate's limit of 1032 to 1
    // could hold about 17 million, more than the 12 million claimed. Its strip has 64 bytes, which
    // could yield only about 66,000, so the check has to look at strip sizes and not at the file
    // size.
    struct Case {
        const char* what;
        std::string bytes;
        bool fits;
    } cases[] = {
        {"deflated rows that hold the picture", rows, true},
        {"uncompressed rows that hold the picture",
         claimedStrip(COMPRESSION_NONE, std::string(size_t(2000) * 2000 * 3, '\x10'), 0), true},
        // The file is large enough for the claim, the strip is not.
        {"a small deflated strip in a file padded past the claim's need",
         claimedStrip(COMPRESSION_ADOBE_DEFLATE, std::string(64, '\x01'), 16384), false},
        {"a small JPEG strip", claimedStrip(COMPRESSION_JPEG, std::string(64, '\x01'), 0), false},
        {"an uncompressed strip of a tenth of the rows",
         claimedStrip(COMPRESSION_NONE, std::string(size_t(2000) * 200 * 3, '\x10'), 0), false},
        {"a compression the library does not know", claimedStrip(34999, std::string(64, '\x01'), 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dataFits(c.bytes), c.fits) << c.what;
    // What holds its data still decodes.
    std::unique_ptr<FastImage> image = imgtest::decode(rows, RasterImageFormat::RIF_TIFF);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2000);
}

namespace {

// A 64 x 64 photo-like picture (grey for JPEG, else RGB) in strips of 16 rows, compressed as
// said; with cut set, the third strip holds only the first half of its data.
std::string stripsOf(uint16_t compression, bool cut)
{
    const bool grey = compression == COMPRESSION_JPEG;
    const uint16_t samples = grey ? 1 : 3;
    // Sets the tags on either file. Raw strips carry no description of themselves, so the copy can
    // be decoded only if its tags equal those of the source.
    auto open = [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 64u);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
        // Each strip a whole JPEG stream, so that it can be copied alone.
        if (grey)
            TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
    };
    sldctest::ScratchDir dir;
    const std::string whole = dir.file("whole.tif"), damaged = dir.file("cut.tif");
    TIFF* tif = TIFFOpen(whole.c_str(), "w");
    open(tif);
    // Sixteen rows of 64 pixels: 3072 bytes for RGB, 1024 for grey.
    std::vector<uint8_t> strip(size_t(64) * 16 * samples);
    // A fixed start makes the noise, and so the file, the same on each call; the whole and the cut
    // version hold the same picture.
    uint32_t state = 5;
    for (uint32_t s = 0; s < 4; ++s) {
        for (size_t i = 0; i < strip.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // A gradient, offset by strip and channel, plus noise of 0 to 15 from the top four
            // bits. For s = 1, i = 7 and 3 samples it is 6 + 40 + 70 = 116 plus the noise. Sums
            // above 255 wrap.
            strip[i] = uint8_t((i / samples * 3 + s * 40 + (i % samples) * 70) + (state >> 28));
        }
        TIFFWriteEncodedStrip(tif, s, strip.data(), tmsize_t(strip.size()));
    }
    TIFFClose(tif);
    if (!cut)
        return sldctest::readFile(whole);
    TIFF* in = TIFFOpen(whole.c_str(), "r");
    TIFF* out = TIFFOpen(damaged.c_str(), "w");
    open(out);
    for (uint32_t s = 0; s < TIFFNumberOfStrips(in); ++s) {
        // This is the compressed length stored in the file, not the 1024 or 3072 bytes of the
        // decoded strip.
        std::vector<uint8_t> raw(size_t(TIFFGetStrileByteCount(in, s)));
        const tmsize_t got = TIFFReadRawStrip(in, s, raw.data(), tmsize_t(raw.size()));
        // The shorter length is also what the new directory records, so the file agrees with
        // itself and the loss shows only when the strip is decoded.
        TIFFWriteRawStrip(out, s, raw.data(), s == 2 ? got / 2 : got);
    }
    TIFFClose(in);
    TIFFClose(out);
    return sldctest::readFile(damaged);
}

} // namespace

// A strip whose data ends early would come out as rows made up by the codec: such a picture is
// refused as damage, whichever compression it is in.
TEST(SDQTIFFCodec, AStripCutShortIsDamage)
{
    // The whole file is decoded first with the same compression, so a failure of the cut one comes
    // from the cut and not from a codec that is unavailable.
    for (uint16_t compression : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_JPEG}) {
        SCOPED_TRACE(compression);
        std::unique_ptr<FastImage> image;
        ASSERT_EQ(imgtest::failureOf(
                      [&] { image = imgtest::decode(stripsOf(compression, false), RasterImageFormat::RIF_TIFF); }),
                  "");
        EXPECT_EQ(image->height(), 64);
        EXPECT_EQ(
            imgtest::failureOf([&] { imgtest::decode(stripsOf(compression, true), RasterImageFormat::RIF_TIFF); }),
            "TIFF read failed");
    }
}
