/*
 * Pins the rules by which images are resampled and encoded again: small PDFs are built with
 * PdfBuilder, put through the passes, and read back for exact sizes, filters and samples. The
 * usual path is write, run, then image, because image reads the document that run left in m_doc.
 * The passes change that document in memory, and nothing is saved here. The fax rows also open the
 * untouched file in a second session to compare samples before and after. A few tests skip the
 * passes and call static functions of PDFImageOptimizer directly.
 */
#include "BilevelFixtures.h"
#include "PdfEngineFixture.h"
#include "PdfImageSamples.h"
#include "PdfPassRunner.h"

#include "base/Exception.h"
#include "image/ColourType.h"
#include "pdf/PDFImageOptimizer.h"
#include "pdf/SDPDF.h"
#include "pdfl/PdfImage.h"

namespace {

class PDFImageOptimizerTest : public PdfEngineTest {
protected:
    // Opens the file and runs the three passes; the document stays open with the test.
    sldctest::PassOutcome run(const std::string& path, const sldctest::PassOptions& options = sldctest::PassOptions())
    {
        // The new document is opened before the old one is released, since the assignment destroys
        // the previous one last. A test that writes the same file name again resets m_doc first.
        m_doc = m_session.open(wide(path));
        EXPECT_TRUE(m_doc);
        // EXPECT_TRUE records the failure and goes on, so this return keeps a null document from
        // being dereferenced. ASSERT_TRUE cannot be used here, as it needs a function that returns
        // void.
        if (!m_doc)
            return sldctest::PassOutcome();
        return sldctest::runPasses(*m_doc, options, m_progress);
    }
    // The image XObject of the first page under the resource name.
    pdfl::Object image(const std::string& name) { return m_doc->pageResources(0).get("XObject").get(name); }
    // Gives a filter name without its slash, "none" for an absent entry, and the PDF text of
    // anything else. An array holding one name therefore does not compare equal to that name.
    static std::string filterOf(const pdfl::Object& im)
    {
        pdfl::Object f = im.get("Filter");
        return f.isName() ? f.nameValue() : f.isNull() ? "none" : f.unparse();
    }
    // -1 stands for a missing or non-integer entry; no width, height or bit depth is negative, so
    // it cannot pass for a real value.
    static int64_t intOf(const pdfl::Object& im, const char* key)
    {
        pdfl::Object v = im.get(key);
        return v.type() == pdfl::kTypeInteger ? v.integerValue() : -1;
    }
    std::string jpeg(const std::string& pixels, int w, int h, int components, int quality)
    {
        int type = components == 3 ? ColourType::CT_RGB : components == 4 ? ColourType::CT_CMYK : ColourType::CT_GREY;
        return PDFImageOptimizer::compressJPEG(pixels, w, h, type, components, quality);
    }
    // The bytes go in as they are, so w and h must match the size coded inside the JPEG. cs brings
    // its own slash or brackets, and extra is raw dictionary text.
    std::string jpegImage(sldctest::PdfBuilder& b, const std::string& bytes, int w, int h, const std::string& cs,
                          const std::string& extra = std::string())
    {
        return b.stream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                            std::to_string(h) + " /BitsPerComponent 8 /ColorSpace " + cs + " /Filter /DCTDecode " +
                            extra + " >>",
                        bytes);
    }

    SDPDF m_session;
    std::unique_ptr<pdfl::Document> m_doc;
    // One recorder serves all runs of a test and run does not reset it, so exact counts are
    // checked only in a test that runs once.
    sldctest::RecordingProgress m_progress;
};

// 400 pixels over 1.333 inches are 300 per inch. Halving both sides to reach 150 leaves 40000 of
// 160000 pixels, the quarter in the name.
TEST_F(PDFImageOptimizerTest, AJpegShownAtAQuarterIsResampledToTheTarget)
{
    sldctest::PdfBuilder b;
    std::string bytes = jpeg(sldctest::photoSamples(400, 400, 3), 400, 400, 3, 9);
    std::string im = jpegImage(b, bytes, 400, 400, "/DeviceRGB");
    // 96 pt = 1.333 in, 200 pixels at 150 dpi.
    b.page("<< /XObject << /Im " + im + " >> >>", "q 96 0 0 96 0 0 cm /Im Do Q");
    sldctest::PassOutcome out = run(write(b, "quarter.pdf"));
    EXPECT_EQ(out.result(), 0);
    pdfl::Object after = image("Im");
    EXPECT_EQ(intOf(after, "Width"), 200);
    EXPECT_EQ(intOf(after, "Height"), 200);
    EXPECT_EQ(filterOf(after), "DCTDecode");
    EXPECT_TRUE(after.get("DecodeParms").isNull());
    EXPECT_LT(after.rawStreamLength(), bytes.size());
    // Decoding shows that the new data and the new dictionary agree: 200 * 200 pixels of three
    // components are 120000 bytes.
    EXPECT_EQ(pdfl::Image(after).decodedSamples().size(), 200u * 200u * 3u);
    ASSERT_EQ(out.entries.size(), 1u);
    EXPECT_TRUE(out.entries[0]->image->done);
    // Half of the decoded length per use in each of the last two passes.
    EXPECT_EQ(m_progress.done, 400u * 400u * 3u);
    // The image decodes to 480000 bytes, and half of that in each of two passes gives 480000 done.
    // The total is a tenth higher, 528000, so done stays below it.
    EXPECT_EQ(m_progress.total, 400u * 400u * 3u + 400u * 400u * 3u / 10);
}

TEST_F(PDFImageOptimizerTest, JpegsWithDecodeParametersAreResampledLikeAnyJpeg)
{
    struct Row {
        const char* name;
        const char* entries; // filter and parameters
        // Must agree with the filter order in entries. Filters are listed in decoding order, so
        // Flate named first means the JPEG bytes were wrapped in Flate last.
        bool flateFirst;
    } rows[] = {
        {"ColorTransform 1", "/Filter /DCTDecode /DecodeParms << /ColorTransform 1 >>", false},
        {"ColorTransform 0", "/Filter /DCTDecode /DecodeParms << /ColorTransform 0 >>", false},
        {"empty parameters after Flate", "/Filter [/FlateDecode /DCTDecode] /DecodeParms [null << >>]", true},
    };
    // The rows share one JPEG, including the row that declares ColorTransform 0. Sizes and filters
    // are checked here, not colours, so the data need not fit the declared transform.
    std::string bytes = jpeg(sldctest::photoSamples(400, 400, 3), 400, 400, 3, 9);
    for (const Row& r : rows) {
        sldctest::PdfBuilder b;
        std::string im = b.stream("<< /Type /XObject /Subtype /Image /Width 400 /Height 400 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceRGB " +
                                      std::string(r.entries) + " >>",
                                  r.flateFirst ? PDFImageOptimizer::filterFlateDecode(bytes) : bytes);
        b.page("<< /XObject << /Im " + im + " >> >>", "q 96 0 0 96 0 0 cm /Im Do Q");
        sldctest::PassOutcome out = run(write(b, "parms.pdf"));
        EXPECT_EQ(out.result(), 0) << r.name;
        ASSERT_EQ(out.entries.size(), 1u) << r.name;
        EXPECT_TRUE(out.entries[0] && out.entries[0]->image->done) << r.name;
        pdfl::Object after = image("Im");
        EXPECT_EQ(intOf(after, "Width"), 200) << r.name;
        EXPECT_EQ(intOf(after, "Height"), 200) << r.name;
        EXPECT_EQ(filterOf(after), "DCTDecode") << r.name;
        // The new data is plain YCbCr JPEG: the old parameters leave with the old data.
        EXPECT_TRUE(after.get("DecodeParms").isNull()) << r.name;
        EXPECT_EQ(pdfl::Image(after).decodedSamples().size(), 200u * 200u * 3u) << r.name;
        // The next row writes parms.pdf again, so the document opened on it is let go first.
        m_doc.reset();
    }
}

// The saving a new JPEG must bring: at least 1025 bytes. The old data is the same JPEG with
// bytes after its end, which decoders ignore, so the new encoding is known beforehand.
TEST_F(PDFImageOptimizerTest, AJpegSavingOf1024BytesKeepsTheOldData)
{
    std::string first = jpeg(sldctest::photoSamples(120, 120, 3), 120, 120, 3, 7);
    std::string samples;
    {
        sldctest::PdfBuilder b;
        std::string im = jpegImage(b, first, 120, 120, "/DeviceRGB");
        b.page("<< /XObject << /Im " + im + " >> >>", "");
        auto doc = m_session.open(wide(write(b, "probe.pdf")));
        ASSERT_TRUE(doc);
        // JPEG is lossy, so the pass sees these decoded samples and not the original photo
        // samples. Predicting the length of its output needs the same input.
        samples = pdfl::Image(doc->pageResources(0).get("XObject").get("Im")).decodedSamples();
    }
    std::string again = jpeg(samples, 120, 120, 3, 7);
    for (int saving : {1024, 1025}) {
        // The padding below is an unsigned difference; if first were longer than the wanted
        // length, it would wrap to a huge count.
        ASSERT_GE(again.size() + saving, first.size());
        // If first had 5000 bytes and again 4990, a saving of 1024 would need 6014 bytes in all,
        // so 1014 zeros would be added.
        std::string padded = first + std::string(again.size() + saving - first.size(), '\0');
        sldctest::PdfBuilder b;
        std::string im = jpegImage(b, padded, 120, 120, "/DeviceRGB");
        b.page("<< /XObject << /Im " + im + " >> >>", "q 200 0 0 200 0 0 cm /Im Do Q");
        sldctest::PassOptions options;
        // Keeps the 120 by 120 samples as they are; resampled ones would not encode to the length
        // of again.
        options.allowResizing = false;
        run(write(b, "pad" + std::to_string(saving) + ".pdf"), options);
        uint64_t length = image("Im").rawStreamLength();
        if (saving == 1024)
            EXPECT_EQ(length, padded.size());
        else
            EXPECT_EQ(length, again.size());
    }
}

// Both pictures are 300 pixels over one inch and get halved. They differ in how well Flate packs
// them, and that picks the encoding of the result.
TEST_F(PDFImageOptimizerTest, FlateImagesStayLosslessWhenTheyCompressTenToOne)
{
    sldctest::PdfBuilder b;
    std::string smooth = b.image(300, 300, 8, "/DeviceGray", sldctest::gradientSamples(300, 300, 1));
    std::string noisy = b.image(300, 300, 8, "/DeviceGray", sldctest::photoSamples(300, 300, 1));
    b.page("<< /XObject << /S " + smooth + " /N " + noisy + " >> >>",
           "q 72 0 0 72 0 0 cm /S Do Q q 72 0 0 72 0 80 cm /N Do Q");
    run(write(b, "routes.pdf"));
    EXPECT_EQ(filterOf(image("S")), "FlateDecode");
    EXPECT_EQ(intOf(image("S"), "Width"), 150);
    EXPECT_EQ(filterOf(image("N")), "DCTDecode");
    EXPECT_EQ(intOf(image("N"), "Width"), 150);
    // 5 of 100 is 20 to 1, better than ten to one, so JPEG is declined; 20 of 100 is 5 to 1 and
    // JPEG is allowed. A first length of 0 gives no ratio and is let through.
    EXPECT_FALSE(PDFImageOptimizer::isOkForJpegging(5, 100));
    EXPECT_TRUE(PDFImageOptimizer::isOkForJpegging(20, 100));
    EXPECT_TRUE(PDFImageOptimizer::isOkForJpegging(0, 100));
}

TEST_F(PDFImageOptimizerTest, WithJpegAndResizingOffOnlyJpegsAreEncodedAgain)
{
    sldctest::PdfBuilder b;
    // The false at the end stores the samples without a filter; the next line leaves it out and
    // gets Flate data.
    std::string raw = b.image(200, 200, 8, "/DeviceRGB", sldctest::photoSamples(200, 200, 3), "", false);
    std::string flate = b.image(200, 200, 8, "/DeviceRGB", sldctest::photoSamples(200, 200, 3));
    std::string bytes = jpeg(sldctest::photoSamples(200, 200, 3), 200, 200, 3, 9);
    std::string dct = jpegImage(b, bytes, 200, 200, "/DeviceRGB");
    // 200 pixels over 20 points are 720 per inch. That is far above the target, so an unchanged
    // width proves that the resizing switch was obeyed.
    b.page("<< /XObject << /R " + raw + " /F " + flate + " /J " + dct + " >> >>",
           "q 20 0 0 20 0 0 cm /R Do Q q 20 0 0 20 0 30 cm /F Do Q q 20 0 0 20 0 60 cm /J Do Q");
    std::string path = write(b, "off.pdf");
    uint64_t rawBefore = 200 * 200 * 3;
    sldctest::PassOptions options;
    options.allowJpeg = false;
    options.allowResizing = false;
    // Well below the 9 of the source, so encoding the JPEG again brings a clear saving and the new
    // data is taken.
    options.jpegQuality = 3;
    run(path, options);
    EXPECT_EQ(filterOf(image("R")), "none");
    EXPECT_EQ(image("R").rawStreamLength(), rawBefore);
    EXPECT_EQ(filterOf(image("F")), "FlateDecode");
    EXPECT_EQ(intOf(image("F"), "Width"), 200);
    EXPECT_EQ(filterOf(image("J")), "DCTDecode");
    EXPECT_LT(image("J").rawStreamLength(), bytes.size());
    EXPECT_EQ(intOf(image("J"), "Width"), 200);
}

TEST_F(PDFImageOptimizerTest, IndexedOverRgbBecomesRgb)
{
    sldctest::PdfBuilder b;
    // Entry i is (i, 255 - i, i / 2), so a decoded red value is the index itself and green
    // confirms it from the other side.
    std::string palette;
    for (int i = 0; i < 256; ++i)
        palette += std::string{static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
    std::string indexes = sldctest::gradientSamples(256, 64, 1);
    std::string pal = b.stream("", palette);
    // Decode [0 255] maps 8-bit codes straight to indexes. It is one pair for one component, so it
    // cannot stay on an image that has three.
    std::string im = b.image(256, 64, 8, "[/Indexed /DeviceRGB 255 " + pal + "]", indexes, "/Decode [0 255]", false);
    b.page("<< /XObject << /I " + im + " >> >>", "q 200 0 0 50 0 0 cm /I Do Q");
    sldctest::PassOptions options;
    options.allowResizing = false;
    run(write(b, "indexed.pdf"), options);
    pdfl::Object after = image("I");
    EXPECT_TRUE(after.get("ColorSpace").isName("DeviceRGB")) << after.get("ColorSpace").unparse();
    EXPECT_FALSE(after.has("Decode"));
    EXPECT_EQ(intOf(after, "Width"), 256);
    std::string samples = pdfl::Image(after).decodedSamples();
    ASSERT_EQ(samples.size(), 256u * 64u * 3u);
    // Pixel (10, 0) took palette entry 10.
    uint8_t index = static_cast<uint8_t>(indexes[10]);
    // Three bytes a pixel put pixel 10 at offset 30.
    EXPECT_EQ(static_cast<uint8_t>(samples[30]), index);
    EXPECT_EQ(static_cast<uint8_t>(samples[31]), 255 - index);
}

// 64 pixels over 10 points are about 461 per inch, so resampling would be due by resolution alone.
// The old width and the missing filter show that the image was passed over.
TEST_F(PDFImageOptimizerTest, IndexedOverGreyStaysUnchanged)
{
    sldctest::PdfBuilder b;
    std::string im =
        b.image(64, 64, 8, "[/Indexed /DeviceGray 255 " + b.stream("", sldctest::gradientSamples(256, 1, 1)) + "]",
                sldctest::noiseSamples(64, 64, 1), "", false);
    b.page("<< /XObject << /I " + im + " >> >>", "q 10 0 0 10 0 0 cm /I Do Q");
    run(write(b, "grey.pdf"));
    EXPECT_EQ(intOf(image("I"), "Width"), 64);
    EXPECT_EQ(filterOf(image("I")), "none");
}

// At 150 dpi, 0.2 points are 0.42 of a pixel and 0.3 points 0.63. The entry asks for one pixel,
// yet the image ends at two by two.
TEST_F(PDFImageOptimizerTest, ATinyUseIsRaisedToTwoByTwoAndLaterUsesAreSkipped)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(64, 64, 8, "/DeviceGray", sldctest::noiseSamples(64, 64, 1));
    b.page("<< /XObject << /Im " + im + " >> >>", "q 0.2 0 0 0.2 0 0 cm /Im Do Q q 0.3 0 0 0.3 5 5 cm /Im Do Q");
    sldctest::PassOptions options;
    options.allowJpeg = false;
    sldctest::PassOutcome out = run(write(b, "tiny.pdf"), options);
    // Both uses get an entry although they name the same image, so the passes must notice that its
    // data was already replaced.
    ASSERT_EQ(out.entries.size(), 2u);
    EXPECT_EQ(out.entries[0]->dims->width, 1);
    EXPECT_EQ(intOf(image("Im"), "Width"), 2);
    EXPECT_EQ(intOf(image("Im"), "Height"), 2);
    EXPECT_EQ(pdfl::Image(image("Im")).decodedSamples().size(), 4u);
}

TEST_F(PDFImageOptimizerTest, FaxImagesKeepTheirDataWhenJbig2IsNotShorter)
{
    sldctest::PdfBuilder b;
    // 32 bytes of fax data: the JBIG2 segment headers alone are longer.
    std::string im = b.image(16, 16, 1, "/DeviceGray", std::string(32, '\0'), "/Filter /CCITTFaxDecode", false);
    b.page("<< /XObject << /Im " + im + " >> >>", "q 5 0 0 5 0 0 cm /Im Do Q");
    run(write(b, "fax.pdf"));
    EXPECT_EQ(filterOf(image("Im")), "CCITTFaxDecode");
    EXPECT_EQ(image("Im").rawStreamLength(), 32u);
}

struct FaxRow {
    const char* name;
    uint32_t width, height;
    // True for a pixel drawn black. The same rule feeds the coder and the expected samples, so the
    // two cannot drift apart.
    sldctest::PixelRule black;
    // Turns the decoded samples round, not the coded data: the same black runs decode to 1 instead
    // of 0.
    bool blackIs1;
    const char* extra; // more dictionary entries
    bool becomesJbig2;
};

// GoogleTest finds this by argument type and prints the row's name; without it a row would be
// shown as raw bytes.
void PrintTo(const FaxRow& r, std::ostream* out)
{
    *out << r.name;
}

class PDFImageOptimizerFax : public PDFImageOptimizerTest, public testing::WithParamInterface<FaxRow> { };

TEST_P(PDFImageOptimizerFax, FaxImagesBecomeJbig2WithTheSameSamples)
{
    const FaxRow& r = GetParam();
    sldctest::PdfBuilder b;
    // Black runs are the 1 bits of the coded rows; the decoded samples have 0 for them
    // unless BlackIs1.
    std::string coded =
        sldctest::ccittGroup4(sldctest::packedRows(r.width, r.height, r.black, true), r.width, r.height);
    std::string w = std::to_string(r.width), h = std::to_string(r.height);
    // K -1 selects Group 4, the coding that ccittGroup4 writes. Columns is needed because widths
    // such as 333 differ from the default of 1728.
    std::string im = b.stream("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                                  " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                                  "/DecodeParms << /K -1 /Columns " +
                                  w + " /Rows " + h + (r.blackIs1 ? " /BlackIs1 true" : "") + " >> " + r.extra + " >>",
                              coded);
    // 1700 pixels over two inches are 850 per inch, well over the target, yet the width must come
    // back unchanged: these fax images are not resampled.
    b.page("<< /XObject << /Im " + im + " >> >>", "q 144 0 0 144 0 0 cm /Im Do Q");
    std::string path = write(b, "fax.pdf");
    // A session of its own keeps the untouched file open beside the document that run changes.
    // before belongs to original and is read again at the end, so original must live until then.
    SDPDF session;
    auto original = session.open(wide(path));
    ASSERT_TRUE(original);
    pdfl::Object before = original->pageResources(0).get("XObject").get("Im");
    std::string samples = pdfl::Image(before).decodedSamples();
    // A row of 33 pixels fills five bytes and leaves seven spare bits that carry no pixel, so they
    // are cleared before comparing. A failure here points to the fixture, not to the passes.
    ASSERT_TRUE(sldctest::clearPadding(samples, r.width) ==
                sldctest::packedRows(r.width, r.height, r.black, r.blackIs1))
        << "the fixture decodes";

    run(path);
    pdfl::Object after = image("Im");
    if (!r.becomesJbig2) {
        EXPECT_EQ(filterOf(after), "CCITTFaxDecode");
        EXPECT_EQ(after.rawStreamLength(), coded.size());
        return;
    }
    EXPECT_EQ(filterOf(after), "JBIG2Decode");
    EXPECT_LT(after.rawStreamLength(), coded.size());
    // The fax parameters went with the fax data; size, colour space and Decode stay.
    EXPECT_FALSE(after.has("DecodeParms"));
    EXPECT_EQ(intOf(after, "Width"), static_cast<int64_t>(r.width));
    EXPECT_EQ(intOf(after, "Height"), static_cast<int64_t>(r.height));
    EXPECT_EQ(intOf(after, "BitsPerComponent"), 1);
    // An absent entry unparses alike on both sides, so this also holds for the rows without
    // Decode.
    EXPECT_EQ(before.get("Decode").unparse(), after.get("Decode").unparse());
    EXPECT_TRUE(sldctest::clearPadding(pdfl::Image(after).decodedSamples(), r.width) ==
                sldctest::clearPadding(samples, r.width));
}

// Widths other than 64 are not multiples of eight, so their rows end in spare bits. On the white
// page, 64 rows at one bit each come to about 8 bytes of G4 data.
const FaxRow kFaxRows[] = {
    {"TextPage", 1700, 220, sldctest::textPixels(3), false, "", true},
    {"BlackIs1", 1001, 150, sldctest::textPixels(4), true, "", true},
    {"DecodeArrayKept", 333, 400, sldctest::textPixels(5, 2), false, "/Decode [0 1]", true},
    {"OddWidthNoise", 33, 90, sldctest::noisePixels(128, 6), false, "", true},
    {"OneColumn", 1, 700, sldctest::noisePixels(100, 7), false, "", true},
    // A white page costs G4 a bit a row: the JBIG2 headers do not pay.
    {"SmallWhitePage", 64, 64, [](uint32_t, uint32_t) { return false; }, false, "", false},
};

// The row name becomes part of the test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, PDFImageOptimizerFax, testing::ValuesIn(kFaxRows),
                         [](const testing::TestParamInfo<FaxRow>& info) { return std::string(info.param.name); });

TEST_F(PDFImageOptimizerTest, NewDataIsKeptOnlyWhenSmaller)
{
    sldctest::PdfBuilder b;
    // Already at its target size and Flate at the strongest level: nothing to win.
    std::string samples = sldctest::gradientSamples(150, 150, 1);
    // filterFlateDecode compresses here, and the false keeps image from packing the result a
    // second time.
    std::string im = b.image(150, 150, 8, "/DeviceGray", PDFImageOptimizer::filterFlateDecode(samples),
                             "/Filter /FlateDecode", false);
    b.page("<< /XObject << /Im " + im + " >> >>", "q 72 0 0 72 0 0 cm /Im Do Q");
    std::string path = write(b, "kept.pdf");
    run(path);
    EXPECT_EQ(image("Im").rawStreamLength(), PDFImageOptimizer::filterFlateDecode(samples).size());
}

TEST_F(PDFImageOptimizerTest, QualityOutsideOneToNineIsRefused)
{
    ProgressCallback holder;
    std::vector<std::shared_ptr<PDFImageParser::ImageResizeData>> none;
    // The constructor itself checks the quality, so an empty list of uses is enough to provoke the
    // exception.
    EXPECT_THROW(PDFImageOptimizer(none, 0, true, true, true, false, holder), Exception);
    EXPECT_THROW(PDFImageOptimizer(none, 10, true, true, true, false, holder), Exception);
    EXPECT_NO_THROW(PDFImageOptimizer(none, 9, true, true, true, false, holder));
    // The factor falls as the quality rises, from 7.5 at the lowest setting to 0.1 at the highest.
    EXPECT_FLOAT_EQ(PDFImageOptimizer::getQFactorFromJPEGquality(1), 7.5f);
    EXPECT_FLOAT_EQ(PDFImageOptimizer::getQFactorFromJPEGquality(9), 0.1f);
}

TEST_F(PDFImageOptimizerTest, ColourSpaceNamesAndFilterTests)
{
    EXPECT_EQ(PDFImageOptimizer::mapToDeviceColourspace("CalRGB", 3), "DeviceRGB");
    // ICCBased alone does not tell the kind of colour, so the component count decides: 4 is CMYK
    // and 1 is grey. Lab keeps its name, and as a JPEG type it yields -1.
    EXPECT_EQ(PDFImageOptimizer::mapToDeviceColourspace("ICCBased", 4), "DeviceCMYK");
    EXPECT_EQ(PDFImageOptimizer::mapToDeviceColourspace("ICCBased", 1), "DeviceGray");
    EXPECT_EQ(PDFImageOptimizer::mapToDeviceColourspace("Lab", 3), "Lab");
    EXPECT_EQ(PDFImageOptimizer::getDeviceColourTypeForJPEG("Lab"), -1);
    EXPECT_EQ(PDFImageOptimizer::getDeviceColourTypeForJPEG("DeviceCMYK"), ColourType::CT_CMYK);

    sldctest::PdfBuilder b;
    std::string a = b.stream("<< /Filter [/ASCII85Decode /FlateDecode] >>", "");
    std::string c = b.stream("<< /Filter [/FlateDecode /DCTDecode] >>", "");
    std::string d = b.stream("<< /Filter [/ASCII85Decode] >>", "");
    b.page("<< /XObject << /A " + a + " /C " + c + " /D " + d + " >> >>", "");
    // Opened directly and not through run, so the Filter arrays are still as written above.
    m_doc = m_session.open(wide(write(b, "filters.pdf")));
    ASSERT_TRUE(m_doc);
    // An ASCII85 wrapper is looked past, so the first array counts as Flate. Flate around DCT
    // matches neither name, and ASCII85 on its own does not match itself.
    EXPECT_TRUE(PDFImageOptimizer::isNamedFilter(pdfl::Image(image("A")), "FlateDecode"));
    EXPECT_FALSE(PDFImageOptimizer::isNamedFilter(pdfl::Image(image("C")), "FlateDecode"));
    EXPECT_FALSE(PDFImageOptimizer::isNamedFilter(pdfl::Image(image("C")), "DCTDecode"));
    EXPECT_FALSE(PDFImageOptimizer::isNamedFilter(pdfl::Image(image("D")), "ASCII85Decode"));
}

TEST_F(PDFImageOptimizerTest, ResamplingChecksItsOutput)
{
    std::string out;
    std::string samples = sldctest::noiseSamples(8, 8, 3);
    EXPECT_TRUE(PDFImageOptimizer::resizeRawImage(samples, 8, 8, 4, 2, "DeviceRGB", 3, nullptr, 0, 0, out));
    EXPECT_EQ(out.size(), 4u * 2u * 3u);
    // 16 columns from 8 would enlarge the image; one growing side is enough for a refusal although
    // the other shrinks.
    EXPECT_FALSE(PDFImageOptimizer::resizeRawImage(samples, 8, 8, 16, 2, "DeviceRGB", 3, nullptr, 0, 0, out));
    // 8 by 8 RGB pixels need 192 bytes, so an input of ten is refused.
    EXPECT_FALSE(
        PDFImageOptimizer::resizeRawImage(samples.substr(0, 10), 8, 8, 4, 4, "DeviceRGB", 3, nullptr, 0, 0, out));
    std::string lookup = std::string(3, '\x10') + std::string(3, '\x20');
    std::string indexes(16, '\x01');
    // The lookup holds two entries of three bytes. The indexes are all 1, so 16 pixels take the
    // second entry and give 48 bytes of 0x20. Equal sizes are accepted, so a call can convert
    // colours without resampling.
    EXPECT_TRUE(PDFImageOptimizer::resizeRawImage(indexes, 4, 4, 4, 4, "DeviceRGB", 1, &lookup, 2, 3, out));
    EXPECT_EQ(out, std::string(48, '\x20'));
}

} // namespace
