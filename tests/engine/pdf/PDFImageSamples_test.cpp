/*
 * Checks how PDFImageSamples decodes JPEG images whose dictionaries carry decode parameters, which
 * the library's own decoder refuses. Each table row puts one JPEG into a PDF twice, once plain and
 * once with the row's filter and parameters, and the row's Expect value picks the reference for
 * the second. A last test gives the image a width that its JPEG data does not have.
 */
#include "PdfEngineFixture.h"
#include "PdfImageSamples.h"

#include "image/ColourType.h"
#include "image/JPEGSampleDecoder.h"
#include "pdf/PDFImageOptimizer.h"
#include "pdf/PDFImageSamples.h"
#include "pdf/SDPDF.h"
#include "pdfl/PdfError.h"
#include "pdfl/PdfImage.h"

namespace {

enum class Expect {
    SameAsPlain, // what the library's decoder gives for the same data without parameters
    AsStored, // the components as stored, without the colour transform
    Undecodable
};

struct SamplesRow {
    const char* name;
    const char* filter;
    const char* parms; // the image's /DecodeParms
    bool flateFirst; // the JPEG bytes are Flate-compressed first
    Expect expect;
};

// GoogleTest finds this by overload and prints the row's name instead of the raw bytes of the
// struct.
void PrintTo(const SamplesRow& r, std::ostream* out)
{
    *out << r.name;
}

class PDFImageSamplesRows : public PdfEngineTest, public testing::WithParamInterface<SamplesRow> { };

TEST_P(PDFImageSamplesRows, JpegWithParametersGivesTheSamplesOfAnyJpeg)
{
    const SamplesRow& r = GetParam();
    const int w = 64, h = 48;
    std::string jpeg = PDFImageOptimizer::compressJPEG(sldctest::photoSamples(w, h, 3), w, h, ColourType::CT_RGB, 3, 8);
    // Filters are undone in the order listed, so for [/FlateDecode /DCTDecode] the Flate layer has
    // to be the outer one.
    std::string data = r.flateFirst ? PDFImageOptimizer::filterFlateDecode(jpeg) : jpeg;
    // This row is recognised by its name, so renaming it in the table would silently leave the
    // JPEG whole.
    if (std::string(r.name) == "DamagedJpeg")
        data = jpeg.substr(0, 200);
    sldctest::PdfBuilder b;
    // Width and Height repeat w and h below and have to change together with them.
    std::string head = "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 8 "
                       "/ColorSpace /DeviceRGB /Filter ";
    std::string plain = b.stream(head + "/DCTDecode >>", jpeg);
    std::string im = b.stream(head + r.filter + " /DecodeParms " + r.parms + " >>", data);
    b.page("<< /XObject << /Plain " + plain + " /Im " + im + " >> >>", "");
    SDPDF session;
    auto doc = session.open(wide(write(b, "jpeg.pdf")));
    ASSERT_TRUE(doc);
    pdfl::Object x = doc->pageResources(0).get("XObject");
    pdfl::Image image(x.get("Im"));
    // The library's own decoder refuses JPEG data with parameters.
    if (std::string(r.parms) != "null") {
        EXPECT_THROW(image.decodedSamples(), pdfl::Error);
    }
    if (r.expect == Expect::Undecodable) {
        // A plain EXPECT_THROW would check only the type of the exception; the error code matters
        // here as well.
        try {
            PDFImageSamples::decoded(image);
            ADD_FAILURE() << "decoded";
        } catch (const pdfl::Error& e) {
            EXPECT_EQ(e.code(), pdfl::kErrorUndecodable);
        }
        return;
    }
    std::string samples = PDFImageSamples::decoded(image);
    ASSERT_EQ(samples.size(), static_cast<size_t>(w * h * 3));
    if (r.expect == Expect::SameAsPlain) {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing 9216 bytes of binary
        // samples.
        EXPECT_TRUE(samples == pdfl::Image(x.get("Plain")).decodedSamples());
    } else {
        JPEGSamples stored;
        ASSERT_TRUE(JPEGSampleDecoder::decode(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                                              JPEGSampleDecoder::ColourTransform::None, 1 << 20, stored));
        EXPECT_TRUE(samples == stored.samples);
        // Proves that the transform makes a difference for this JPEG; otherwise a decoder that
        // ignored ColorTransform 0 would pass too.
        EXPECT_FALSE(samples == pdfl::Image(x.get("Plain")).decodedSamples());
    }
}

const SamplesRow kSamplesRows[] = {
    {"ColorTransform1", "/DCTDecode", "<< /ColorTransform 1 >>", false, Expect::SameAsPlain},
    {"ColorTransform0", "/DCTDecode", "<< /ColorTransform 0 >>", false, Expect::AsStored},
    {"AbsentColorTransform", "/DCTDecode", "<< >>", false, Expect::SameAsPlain},
    {"OtherColorTransform", "/DCTDecode", "<< /ColorTransform 7 >>", false, Expect::SameAsPlain},
    {"ParametersInAnArray", "[/DCTDecode]", "[<< /ColorTransform 0 >>]", false, Expect::AsStored},
    {"AfterFlate", "[/FlateDecode /DCTDecode]", "[null << /ColorTransform 1 >>]", true, Expect::SameAsPlain},
    {"NoParameters", "/DCTDecode", "null", false, Expect::SameAsPlain},
    {"DamagedJpeg", "/DCTDecode", "<< /ColorTransform 1 >>", false, Expect::Undecodable},
};

// The row names become parts of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, PDFImageSamplesRows, testing::ValuesIn(kSamplesRows),
                         [](const testing::TestParamInfo<SamplesRow>& info) { return std::string(info.param.name); });

TEST_F(PdfEngineTest, JpegDataOfAnotherLayoutThanTheImageIsUndecodable)
{
    // The dictionary says 32 pixels wide; the data is 64.
    std::string jpeg =
        PDFImageOptimizer::compressJPEG(sldctest::photoSamples(64, 48, 3), 64, 48, ColourType::CT_RGB, 3, 8);
    sldctest::PdfBuilder b;
    // The parameters matter: the library's decoder refuses such data, so the size check has to
    // hold in PDFImageSamples.
    std::string im = b.stream("<< /Type /XObject /Subtype /Image /Width 32 /Height 48 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceRGB /Filter /DCTDecode /DecodeParms << /ColorTransform 1 >> >>",
                              jpeg);
    b.page("<< /XObject << /Im " + im + " >> >>", "");
    SDPDF session;
    auto doc = session.open(wide(write(b, "layout.pdf")));
    ASSERT_TRUE(doc);
    EXPECT_THROW(PDFImageSamples::decoded(pdfl::Image(doc->pageResources(0).get("XObject").get("Im"))), pdfl::Error);
}

} // namespace
