// Small files whose headers promise far more data than they hold: each is refused
// without the reader allocating what the header claims.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "JpegFixtures.h"
#include "MetafileBytes.h"
#include "PeakMemory.h"
#include "PictureFixtures.h"
#include "TestSupport.h"
#include "base/Stream.h"
#include "image/FastImage.h"
#include "image/Metafile.h"

namespace {

// Most significant byte first, the order PNG uses for its lengths and sizes: be32(1600000000) is
// 0x5F5E1000 and gives the bytes 5F 5E 10 00.
std::string be32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
// Least significant byte first, as BMP headers need: le32(40) gives 28 00 00 00. Negative heights
// or widths can be passed after a cast to uint32_t, which keeps their two's complement bits.
std::string le32(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
// Keeps the low 16 bits and drops the rest, so callers must pass values below 65536: le16(24)
// gives 18 00.
std::string le16(uint32_t v)
{
    return std::string{char(v), char(v >> 8)};
}

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The 13 data bytes of a PNG header: two 4-byte sizes, then depth, colour type and three zeros for
// the compression method, the filter method and no interlacing. Colour type 2 is RGB and 6 is
// RGBA.
std::string ihdr(uint32_t w, uint32_t h, int depth, int type)
{
    return imgtest::pngChunk("IHDR", be32(w) + be32(h) + std::string{char(depth), char(type), 0, 0, 0});
}

// About 700 bytes: a text chunk whose length field claims 1.6 GB, cut short.
std::string pngTextClaiming16GB()
{
    // The explicit length 22 keeps the five zero bytes after the 17-character keyword, where a
    // plain literal would end at the first. They are the keyword's terminator, the compression
    // flag and method, and two empty strings, so the chunk is well formed up to its text and only
    // the length is false.
    std::string body = std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + std::string(600, 'A');
    return kPngSignature + ihdr(16, 16, 8, 2) + be32(1600000000) + "iTXt" + body;
}

// A valid 16384 x 16384 RGBA header over a few bytes of image data.
std::string pngPixelsClaiming1GB()
{
    // A real 1 x 1 picture supplies correctly formed image data and end chunks. The loop starts at
    // 1 to leave out its own header, which the large one replaces: 16384 x 16384 x 4 bytes is 1
    // GB, with data for a single pixel behind it.
    std::string tiny = imgtest::makePNG(1, 1, 8, 6, {1, 2, 3, 4}, false);
    std::string out = kPngSignature + ihdr(16384, 16384, 8, 6);
    std::vector<imgtest::Chunk> chunks = imgtest::pngChunks(tiny);
    for (size_t i = 1; i < chunks.size(); ++i)
        out += imgtest::pngChunk(chunks[i].type, chunks[i].data);
    return out;
}

// 82 bytes: a 16384 x 16383 32-bit bitmap (1 GB of rows) with 28 bytes of pixels.
std::string bmpClaiming1GB(uint16_t bits, int32_t w, int32_t h)
{
    // The 40-byte information header: its own size, width, height, one plane, bits per pixel, then
    // six zero fields, the first of which says the rows are uncompressed.
    std::string info = le32(40) + le32(uint32_t(w)) + le32(uint32_t(h)) + le16(1) + le16(bits) + le32(0) + le32(0) +
                       le32(0) + le32(0) + le32(0) + le32(0);
    // Pictures of 8 bits or less need a colour table of 4 bytes an entry: 4 << 8 is 1024 bytes for
    // 256 colours. Deeper pictures have none.
    std::string palette = bits <= 8 ? std::string(size_t(4) << bits, '\0') : std::string();
    std::string pixels(28, '\0');
    // The 14 is the size of the file header in front of the information header. For 8 bits the
    // pixels start at 14 + 40 + 1024 = 1078 and the file ends at 1106. Both numbers are true, so
    // only the width and height disagree with the file.
    uint32_t offset = uint32_t(14 + info.size() + palette.size());
    uint32_t total = uint32_t(offset + pixels.size());
    return "BM" + le32(total) + le32(0) + le32(offset) + info + palette + pixels;
}

// One uncompressed strip of a few bytes under a 16000 x 16000 RGB header.
std::string tiffClaiming768MB(uint16_t compression)
{
    // libtiff writes to a path, so the picture goes through a scratch file and is read back as
    // bytes.
    sldctest::ScratchDir dir;
    std::string path = dir.file("claim.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16000u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16000u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // With as many rows to a strip as the picture has, strip 0 stands for the whole picture: 16000
    // x 16000 x 3 = 768,000,000 bytes.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16000u);
    std::vector<uint8_t> bytes(64, 1);
    // A raw strip is stored as given, without running the codec. That lets the same 64 bytes stand
    // under any compression tag, though they are not valid data for it.
    TIFFWriteRawStrip(tif, 0, bytes.data(), tmsize_t(bytes.size()));
    // Closing writes out the directory that holds the tags, so it has to come before the file is
    // read.
    TIFFClose(tif);
    return sldctest::readFile(path);
}

// A 16 x 16 JPEG of a few hundred bytes whose frame header says 16384 x 16384 (768 MB of RGB).
std::string jpegClaiming16384Squared(bool grey, bool progressive)
{
    // The picture is encoded at its true size first, so tables and scan are genuine, and only then
    // is the frame size replaced. A grey frame has one byte to a pixel and claims 256 MB instead
    // of 768 MB.
    sldctest::JpegCoding coding;
    coding.grey = grey;
    coding.progressive = progressive;
    return sldctest::withFrameSize(sldctest::makeJPEG(16, 16, coding), 16384, 16384);
}

// A metafile drawing one bitmap whose header says 16000 x 16000 with a 4-byte image size.
mftest::Bytes wmfWithDibClaiming768MB()
{
    mftest::Bytes dib = mftest::dib24(1, 1);
    // Overwrites four bytes in place, least significant first: 16000 is 0x3E80 and becomes 80 3E
    // 00 00. The bitmap must already reach at + 4 bytes.
    auto put32 = [&dib](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    // Offsets 4, 8 and 20 are the width, height and image size fields of the bitmap header. The
    // size of 4 is what one 24-bit pixel takes once its row is padded to 4 bytes, so it agrees
    // with the data and contradicts the dimensions.
    put32(4, 16000);
    put32(8, 16000);
    put32(20, 4);
    mftest::Wmf w;
    w.windowExt(16000, 16000);
    w.stretchDib(0xCC0020, 0, 0, 16000, 16000, 0, 0, 16000, 16000, dib);
    return w.bytes();
}

// Refused: the step's answer.
using Outcome = sldctest::MeasuredOutcome;
using sldctest::runMeasured;

// One small file and the format to decode it as. The bytes come from a function, so a file is
// built when its test runs and not while the list of cases is put together. The name also becomes
// part of the test's name, so it must be unique and made of letters and digits.
struct ClaimCase {
    const char* name;
    RasterImageFormat::ImageFormat format;
    std::function<std::string()> bytes;
};

// Without this, googletest would describe a failing parameter by the raw bytes of the struct.
void PrintTo(const ClaimCase& c, std::ostream* os)
{
    *os << c.name;
}

// Carries the parameter for the TEST_P below. The plain TESTs of the same name take no parameter
// and do not derive from it.
class PictureSizeClaims : public ::testing::TestWithParam<ClaimCase> { };

// Far below every claim above, far above what refusing needs.
const long kMaxGrowthMB = 100 + sldctest::kMeasuringAllowanceMB;

TEST_P(PictureSizeClaims, AreRefusedWithoutAllocatingTheClaim)
{
    // Built before the measured step, so that making the file is not part of the growth being
    // judged.
    const std::string bytes = GetParam().bytes();
    const RasterImageFormat::ImageFormat format = GetParam().format;
    EXPECT_LT(bytes.size(), 8192u) << "the claim must come from a small file";
    Outcome outcome = runMeasured([&] {
        // An empty text means the decode went through, which is a failure here. A text containing
        // '<' is not accepted as a codec error either.
        std::string failure = imgtest::failureOf([&] { imgtest::decode(bytes, format); });
        return !failure.empty() && failure.find('<') == std::string::npos;
    });
    // This must stop the test: a negative growth means no measurement, and it would pass the upper
    // bound below.
    ASSERT_GE(outcome.peakGrowthMB, 0) << "the child did not report";
    EXPECT_TRUE(outcome.answer) << "a codec error is expected";
    EXPECT_LT(outcome.peakGrowthMB, kMaxGrowthMB);
}

// The builders that take arguments are wrapped in lambdas, as a case's function takes none. The
// claims follow from the sizes: 16384 x 16383 x 4 is just under 1 GB, 16000 x 16000 x 3 is 768 MB,
// and 16384 x 16384 x 1 is 256 MB. The last argument names each test after its case instead of its
// index.
INSTANTIATE_TEST_SUITE_P(Files, PictureSizeClaims,
                         ::testing::Values(ClaimCase{"PngTextChunkClaiming16GB", RasterImageFormat::RIF_PNG,
                                                     pngTextClaiming16GB},
                                           ClaimCase{"PngPixelsBeyondWhatTheFileCanInflate", RasterImageFormat::RIF_PNG,
                                                     pngPixelsClaiming1GB},
                                           ClaimCase{"Bmp32BitClaiming1GB", RasterImageFormat::RIF_BMP_ALPHA,
                                                     [] { return bmpClaiming1GB(32, 16384, 16383); }},
                                           ClaimCase{"Bmp24BitClaiming768MB", RasterImageFormat::RIF_BMP,
                                                     [] { return bmpClaiming1GB(24, 16000, 16000); }},
                                           ClaimCase{"Bmp8BitIndicesClaiming256MB", RasterImageFormat::RIF_BMP,
                                                     [] { return bmpClaiming1GB(8, 16384, 16384); }},
                                           ClaimCase{"TiffUncompressedStripClaiming768MB", RasterImageFormat::RIF_TIFF,
                                                     [] { return tiffClaiming768MB(COMPRESSION_NONE); }},
                                           ClaimCase{"TiffDeflateStripClaiming768MB", RasterImageFormat::RIF_TIFF,
                                                     [] { return tiffClaiming768MB(COMPRESSION_ADOBE_DEFLATE); }},
                                           ClaimCase{"TiffJpegStripClaiming768MB", RasterImageFormat::RIF_TIFF,
                                                     [] { return tiffClaiming768MB(COMPRESSION_JPEG); }},
                                           ClaimCase{"TiffUnknownCompressionClaiming768MB", RasterImageFormat::RIF_TIFF,
                                                     sldctest::tiffClaimingUnknownCompression},
                                           ClaimCase{"JpegFrameClaiming768MB", RasterImageFormat::RIF_JPEG,
                                                     [] { return jpegClaiming16384Squared(false, false); }},
                                           ClaimCase{"JpegGreyFrameClaiming256MB", RasterImageFormat::RIF_JPEG,
                                                     [] { return jpegClaiming16384Squared(true, false); }},
                                           ClaimCase{"JpegProgressiveFrameClaiming768MB", RasterImageFormat::RIF_JPEG,
                                                     [] { return jpegClaiming16384Squared(false, true); }}),
                         [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

// Coded data long enough for the frame it claims but not of it (zeros, noise): the decode
// stops where the data goes wrong, having used little of the buffer the claim needs.
TEST(PictureSizeClaims, JpegDataThatCannotFillItsFrameStopsEarly)
{
    const std::string header = jpegClaiming16384Squared(false, false);
    // Keeps everything up to the end of the scan header and drops the small picture's coded data.
    // For three components that header is 14 bytes: marker 2, length 2, count 1, two for each
    // component, and 3 closing bytes. A grey picture's would be 10, so the 14 holds only for the
    // colour picture made above. The marker cannot turn up inside coded data, where FF is followed
    // by a zero or a restart marker.
    const std::string scanHeader = header.substr(0, header.rfind("\xFF\xDA") + 14);
    std::string noise(1600000, '\0');
    uint32_t state = 3;
    for (char& c : noise) {
        // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run. The top
        // byte is taken because the low bits of such a generator repeat after short periods. The
        // first state is 1018897798, which gives the byte 60.
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    // The end-of-image marker, so that the file is complete in form and only its coded data is
    // wrong.
    const std::string end("\xFF\xD9", 2);
    for (const std::string& data : {std::string(1600000, '\0'), noise}) {
        const std::string bytes = scanHeader + data + end;
        Outcome outcome = runMeasured([&] {
            // The exact text is compared, which is stricter than the check in the parameterised
            // test: the failure has to come from reading the data.
            return imgtest::failureOf([&] { imgtest::decode(bytes, RasterImageFormat::RIF_JPEG); }) ==
                   "JPEG read error";
        });
        ASSERT_GE(outcome.peakGrowthMB, 0) << "the child did not report";
        EXPECT_TRUE(outcome.answer) << "a codec error is expected";
        EXPECT_LT(outcome.peakGrowthMB, kMaxGrowthMB);
    }
}

// Here refusal shows as a null picture and not as a failure text, so the step's answer is whether
// the pointer is null.
TEST(PictureSizeClaims, MetafileBitmapIsRefusedWithoutAllocatingTheClaim)
{
    const mftest::Bytes bytes = wmfWithDibClaiming768MB();
    Outcome outcome = runMeasured([&] {
        MemoryInputStream in(bytes.data(), bytes.size());
        Metafile metafile(in, false, bytes.size());
        std::unique_ptr<RasterImage> raster(metafile.rasterImage());
        return raster == nullptr;
    });
    ASSERT_GE(outcome.peakGrowthMB, 0) << "the child did not report";
    EXPECT_TRUE(outcome.answer);
    EXPECT_LT(outcome.peakGrowthMB, kMaxGrowthMB);
}

// The bounds refuse only what cannot be: a picture of zeros deflated as far as zlib goes,
// and bitmaps and TIFF strips that hold exactly their rows, still decode.
TEST(PictureSizeClaims, PicturesThatHoldTheirDataStillDecode)
{
    // Nine million equal samples are the extreme a size check must let through: deflate can shrink
    // them to roughly a thousandth, about 9 KB. A bound that assumed a lower ratio would refuse
    // this valid file.
    std::string zeros = imgtest::makePNG(3000, 3000, 8, 0, std::vector<uint16_t>(size_t(3000) * 3000, 0), false);
    std::unique_ptr<FastImage> png = imgtest::decode(zeros, RasterImageFormat::RIF_PNG);
    ASSERT_TRUE(png);
    EXPECT_EQ(3000, png->width());

    // One grey value codes each block in a few bits, sequential or progressive.
    for (bool progressive : {false, true}) {
        sldctest::JpegCoding flat;
        flat.flat = true;
        flat.progressive = progressive;
        std::unique_ptr<FastImage> jpeg =
            imgtest::decode(sldctest::makeJPEG(3000, 2000, flat), RasterImageFormat::RIF_JPEG);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(2000, jpeg->height());
    }

    imgtest::BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    // Each row is 3 pixels of 3 bytes, so 9 bytes is exactly what the width asks for.
    spec.rows = {std::string(9, '\x10'), std::string(9, '\x20')};
    std::unique_ptr<FastImage> bmp = imgtest::decode(imgtest::makeBMP(spec), RasterImageFormat::RIF_BMP);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(2, bmp->height());

    sldctest::ScratchDir dir;
    std::string path = dir.file("full.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 5u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4u);
    // 5 x 4 grey pixels of one byte are 20 bytes, and with 4 rows to a strip they fill strip 0
    // with nothing over.
    std::vector<uint8_t> rows(20, 9);
    TIFFWriteEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size()));
    TIFFClose(tif);
    std::unique_ptr<FastImage> tiff = imgtest::decodeFile(path, RasterImageFormat::RIF_TIFF);
    ASSERT_TRUE(tiff);
    EXPECT_EQ(5, tiff->width());
}

} // namespace
