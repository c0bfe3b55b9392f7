// The decoders the layer adds, checked against the renderer's view of the same images.
#include "BilevelFixtures.h"
#include "PdfLayerFixture.h"
#include "PdfRender.h"

#include "pdfl/PdfError.h"
#include "pdfl/PdfImage.h"
#include "pdfl/PdfLibrary.h"

#include <tiffio.h>

using namespace pdfl;

namespace {

// Compares the samples the layer decodes with an independent result: a rendering of the same PDF,
// the pixels that were encoded, or a second decoding with other settings.
class StreamDecodersTest : public PdfLayerTest {
protected:
    // A page exactly the image's size in points: one image pixel per point.
    std::string pageWith(sldctest::PdfBuilder& b, const std::string& image, int w, int h)
    {
        // An image fills the unit square, so the matrix stretches it to w by h points, the size
        // also given to the page. Without that, image samples and rendered pixels would not line
        // up one to one.
        b.page("<< /XObject << /Im1 " + image + " >> >>",
               std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im1 Do", w, h);
        return write(b, "decoded.pdf");
    }
    // A page with an RGB JPEG 2000 image that ImageMagick makes from the picture it is given.
    std::string jpxPage(const std::string& picture, int w, int h)
    {
        std::string png = m_dir.file("picture.png"), jp2 = m_dir.file("picture.jp2");
        // The picture stays unquoted because it may carry options of its own, such as a seed; the
        // paths are quoted. EXPECT is used since the ASSERT macros cannot return from a function
        // with a result, so a failed conversion is recorded and the helper carries on.
        EXPECT_EQ(sldctest::runCommand("/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) + " " +
                                       picture + " " + sldctest::shellQuote(png) + " && /usr/bin/convert " +
                                       sldctest::shellQuote(png) + " " + sldctest::shellQuote(jp2)),
                  0);
        sldctest::PdfBuilder b;
        std::string im =
            b.stream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                         " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode >>",
                     sldctest::readFile(jp2));
        return pageWith(b, im, w, h);
    }
    // Opens the document afresh on each call, so two calls on one path do not share a Document or
    // an Image.
    std::string samplesOf(const std::string& path)
    {
        auto doc = Document::open(path);
        return Image(doc->page(0).get("Resources").get("XObject").get("Im1")).decodedSamples();
    }
};

TEST_F(StreamDecodersTest, CcittFaxMatchesTheRenderer)
{
    std::string png = m_dir.file("bw.png"), tif = m_dir.file("g4.tif");
    ASSERT_EQ(sldctest::runCommand("/usr/bin/convert -size 64x48 pattern:checkerboard -monochrome " +
                                   sldctest::shellQuote(png) + " && /usr/bin/convert " + sldctest::shellQuote(png) +
                                   " -compress Group4 " + sldctest::shellQuote(tif)),
              0);
    TIFF* t = TIFFOpen(tif.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // Takes the still compressed Group 4 bytes out of the TIFF. Only strip 0 is read, so it must
    // hold all 48 rows that the PDF declares below; a picture split into several strips would come
    // out short.
    tmsize_t size = TIFFRawStripSize(t, 0);
    std::string raw(static_cast<size_t>(size), '\0');
    ASSERT_EQ(TIFFReadRawStrip(t, 0, &raw[0], size), size);
    TIFFClose(t);

    sldctest::PdfBuilder b;
    std::string im = b.stream("<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 1 "
                              "/ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                              "/DecodeParms << /K -1 /Columns 64 /Rows 48 >> >>",
                              raw);
    std::string pdf = pageWith(b, im, 64, 48);
    std::string samples = samplesOf(pdf);
    // 64 pixels of 1 bit are 8 bytes per row. The unpacking below indexes by that row length, so a
    // wrong size has to stop the test here.
    ASSERT_EQ(samples.size(), 8u * 48u);
    sldctest::Raster render;
    ASSERT_TRUE(sldctest::renderPixelCentres(pdf, 1, true, render));
    sldctest::Raster mine{64, 48, 1, std::string()};
    // Spreads each bit into a byte, the leftmost pixel being the highest bit. For x = 10 and y = 2
    // this reads byte 2 * 8 + 1 = 17 and shifts by 7 - 2 = 5. In DeviceGray a 1 is white, hence
    // 0xff.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            mine.pixels.push_back((static_cast<unsigned char>(samples[y * 8 + x / 8]) >> (7 - x % 8)) & 1 ? '\xff'
                                                                                                          : '\0');
    EXPECT_EQ(sldctest::differingSamples(mine, render, 8), 0);
    // Both colours occur: the pattern was really decoded.
    EXPECT_NE(mine.pixels.find('\0'), std::string::npos);
    EXPECT_NE(mine.pixels.find('\xff'), std::string::npos);
}

TEST_F(StreamDecodersTest, FaxWithoutRowsIsDecodedToTheImageHeightAsTheRendererShowsIt)
{
    // The data alone does not say where it ends; the image's height does.
    const uint32_t w = 64, h = 48;
    // The rows go into the encoder with black as 1. The filter's default, without /BlackIs1, gives
    // black as 0, which is why the expected samples further down are packed with false.
    std::string coded = sldctest::ccittGroup4(sldctest::packedRows(w, h, sldctest::textPixels(1), true), w, h);
    sldctest::PdfBuilder b;
    std::string im = b.stream("<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 1 "
                              "/ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >> >>",
                              coded);
    std::string pdf = pageWith(b, im, 64, 48);
    std::string samples = samplesOf(pdf);
    ASSERT_EQ(samples.size(), 8u * 48u);
    // A width of 64 fills its bytes exactly, so there are no padding bits to clear before
    // comparing.
    EXPECT_TRUE(samples == sldctest::packedRows(w, h, sldctest::textPixels(1), false));
    sldctest::Raster render;
    ASSERT_TRUE(sldctest::renderPixelCentres(pdf, 1, true, render));
    sldctest::Raster mine{64, 48, 1, std::string()};
    // The same unpacking as in the test above, for a second check against the renderer in case the
    // fixture's encoder and packing share a mistake.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            mine.pixels.push_back((static_cast<unsigned char>(samples[y * 8 + x / 8]) >> (7 - x % 8)) & 1 ? '\xff'
                                                                                                          : '\0');
    EXPECT_EQ(sldctest::differingSamples(mine, render, 8), 0);
}

TEST_F(StreamDecodersTest, JpegTwoThousandMatchesTheRenderer)
{
    std::string pdf = jpxPage("gradient:red-blue", 40, 30);
    // Samples of 8 bits in RGB already have one byte per channel, so they serve as the raster
    // without unpacking: 40 x 30 x 3 = 3600 bytes.
    sldctest::Raster mine{40, 30, 3, samplesOf(pdf)};
    sldctest::Raster render;
    ASSERT_TRUE(sldctest::renderPixelCentres(pdf, 1, false, render));
    EXPECT_EQ(sldctest::differingSamples(mine, render, 2), 0);
}

// The decoder's own threads share out the code blocks; the samples are those of one thread.
TEST_F(StreamDecodersTest, JpegTwoThousandDecodesAlikeOnAnyNumberOfThreads)
{
    // The fixed seed makes the fractal repeatable. The page is built once, so both decodings read
    // the same compressed data.
    std::string pdf = jpxPage("-seed 3 plasma:fractal", 600, 400);
    // The thread count belongs to the library, not to a document, so it is set before each
    // decoding.
    Library::setDecoderThreads(1);
    const std::string one = samplesOf(pdf);
    Library::setDecoderThreads(4);
    const std::string four = samplesOf(pdf);
    // Put back before the checks, so that later tests do not inherit four threads.
    Library::setDecoderThreads(1);
    // Two empty results would also be equal; the expected 720,000 bytes rule that out.
    EXPECT_EQ(one.size(), 600u * 400u * 3u);
    EXPECT_EQ(one, four);
}

TEST_F(StreamDecodersTest, DamagedJpegTwoThousandAndJbig2AreUndecodable)
{
    sldctest::PdfBuilder b;
    // The data opens like a JPEG 2000 file and then turns to garbage. Its length of 20 is explicit
    // because the leading zero bytes would otherwise end the string.
    std::string jpx = b.stream("<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 "
                               "/ColorSpace /DeviceGray /Filter /JPXDecode >>",
                               std::string("\0\0\0\x0cjP  \r\n\x87\n garbage", 20));
    std::string jbig2 = b.stream("<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 1 "
                                 "/ColorSpace /DeviceGray /Filter /JBIG2Decode >>",
                                 "not jbig2 data");
    // A page, then a symbol dictionary whose new-symbol count (0x53535353) asks the decoder
    // for 5.6 GB of tables before it reads a symbol.
    std::string claim = b.stream(
        "<< /Type /XObject /Subtype /Image /Width 399 /Height 400 /BitsPerComponent 1 "
        "/ColorSpace /DeviceGray /Filter /JBIG2Decode >>",
        std::string(
            "\x00\x00\x00\x00\x30\x00\x01\x00\x00\x00\x13\x00\x00\x01\x8f\x00\x00\x01\x90\x00\x00\x00\x00\x00\x00\x00"
            "\x00\x01\x00\x00\x00\x00\x00\x01\x00\x01\x01\x00\x00\x00\x0b\x00\x01\x00\x00\x00\x53\x53\x53\x53\x53\x53",
            52));
    b.page("<< /XObject << /A " + jpx + " /B " + jbig2 + " /C " + claim + " >> >>", "");
    auto doc = Document::open(write(b, "bad.pdf"));
    Object x = doc->page(0).get("Resources").get("XObject");
    // These checks ask for the type Error and not for a code. Another exception, such as a
    // std::bad_alloc from the oversized claim in /C, would fail them.
    EXPECT_THROW(Image(x.get("A")).decodedSamples(), Error);
    EXPECT_THROW(Image(x.get("B")).decodedSamples(), Error);
    EXPECT_THROW(Image(x.get("C")).decodedSamples(), Error);
}

} // namespace
