// Raw samples of every supported layout read into pixels and written back as 8-bit rows:
// the rewritten image renders exactly as the original.
#include "PdfEngineFixture.h"
#include "PdfRender.h"

#include "base/Stream.h"
#include "pdf/PDFFastImage.h"
#include "pdf/SDPDF.h"
#include "pdfl/PdfImage.h"

namespace {

class StringOutputStream : public OutputStream {
public:
    std::string bytes;
    void write(const unsigned char* b, uint64_t n) override { bytes.append(reinterpret_cast<const char*>(b), n); }
    void write(int byte) override { bytes.push_back(static_cast<char>(byte)); }
};

// Holds its strings by value, since the cases are built inside roundTripCases and used after it
// has returned.
struct RoundTripCase {
    std::string name;
    int bits;
    std::string space; // DeviceGray, DeviceRGB, DeviceCMYK, Indexed
    bool decode;
};

std::string caseName(const ::testing::TestParamInfo<RoundTripCase>& i)
{
    return i.param.name;
}

class RawSampleRoundTrip : public PdfEngineTest, public ::testing::WithParamInterface<RoundTripCase> { };

// One set of samples takes two routes. It is stored in a PDF with its own depth, colour space and
// decode array, and it is also read by FastImage and stored again as plain 8-bit rows in a second
// PDF. Both are rendered and must agree, which shows that FastImage applies depth, palette and
// decode array as the renderer does.
TEST_P(RawSampleRoundTrip, RendersIdentically)
{
    const RoundTripCase& c = GetParam();
    const int w = 24, h = 16;
    bool indexed = c.space == "Indexed";
    int components = indexed || c.space == "DeviceGray" ? 1 : c.space == "DeviceRGB" ? 3 : 4;
    unsigned max = c.bits == 16 ? 65535 : (1u << c.bits) - 1;
    // At 8 bits the table stops at 200 entries, so samples from 200 up point past its end and test
    // the fallback. Smaller depths get a full table, such as 4 entries at 2 bits.
    int entries = indexed ? (c.bits >= 8 ? 200 : static_cast<int>(max) + 1) : 0;
    std::string lookupHex, lookup;
    for (int k = 0; k < entries; ++k)
        for (int j = 0; j < 3; ++j) {
            // Each component steps at its own rate, so entries and components are told apart: k 3
            // and j 1 give 3 * 48 + 50 = 194.
            char byte = static_cast<char>((k * (37 + j * 11) + j * 50) & 0xFF);
            lookup.push_back(byte);
            char hex[3];
            // Without the cast a byte such as 0xC2 could be sign-extended to FFFFFFC2, and the
            // three-character buffer would keep only FF.
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(byte));
            lookupHex += hex;
        }
    // The PDF array holds the highest index, not the number of entries, hence the subtraction.
    std::string space =
        indexed ? "[/Indexed /DeviceRGB " + std::to_string(entries - 1) + " <" + lookupHex + ">]" : "/" + c.space;
    std::string decode;
    SDPDFNS::SampleLayout layout;
    layout.bitsPerComponent = c.bits;
    if (c.decode) {
        // The same pairs go into the PDF text and into the layout, so both routes decode alike. At
        // 8 bits a sample v becomes 255 - 0.8 * v, whose fraction is a multiple of 0.2 and so
        // cannot be one half.
        decode = "/Decode [";
        for (int k = 0; k < components; ++k) {
            // Values that never fall halfway between two bytes, where renderers round apart.
            double low = indexed ? (c.bits == 16 ? 255 : max) : 1.0, high = indexed ? 0 : 0.2;
            decode += std::to_string(low) + " " + std::to_string(high) + " ";
            layout.decode.push_back(low);
            layout.decode.push_back(high);
        }
        decode += "]";
    }
    std::string samples = sldctest::patternSamples(w, h, components, c.bits);

    sldctest::PdfBuilder original;
    std::string im = original.image(w, h, c.bits, space, samples, decode);
    // The matrix stretches the unit square of the image over the whole page, one point per sample,
    // so no resampling blurs the comparison.
    std::string draw = std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im1 Do";
    original.page("<< /XObject << /Im1 " + im + " >> >>", draw, w, h);
    std::string originalPdf = write(original, "original.pdf");

    // Read the samples back through the layer, into pixels, and out as 8-bit rows.
    SDPDF session;
    auto doc = session.open(wide(originalPdf));
    ASSERT_TRUE(doc);
    pdfl::Image image(doc->page(0).get("Resources").get("XObject").get("Im1"));
    std::string decoded = image.decodedSamples();
    // Compared before any pixels are made, so that a failure in storing or decompressing the
    // stream is not taken for one in FastImage.
    ASSERT_EQ(decoded, samples);
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(decoded.data()), decoded.size());
    // Kept in a named variable because the constructor below receives a pointer into its lookup.
    pdfl::ColourSpace cs = image.colourSpace();
    std::string device = indexed ? cs.baseFamily : c.space;
    SDPDFNS::FastImage pixels(in, w, h, device, components,
                              indexed ? reinterpret_cast<const uint8_t*>(cs.lookup.data()) : nullptr,
                              indexed ? static_cast<uint32_t>(cs.highestIndex + 1) : 0, layout);
    StringOutputStream out;
    int outComponents = indexed ? 3 : components;
    pixels.writePDFImage(out, outComponents);

    sldctest::PdfBuilder rewritten;
    // Written with no decode array and, for Indexed, in the base space: both the palette and the
    // decode array are already worked into the bytes, and naming them again would apply them
    // twice.
    std::string im8 = rewritten.image(w, h, 8, "/" + device, out.bytes);
    rewritten.page("<< /XObject << /Im1 " + im8 + " >> >>", draw, w, h);
    std::string rewrittenPdf = write(rewritten, "rewritten.pdf");

    sldctest::Raster a, b;
    bool gray = c.space == "DeviceGray";
    ASSERT_TRUE(sldctest::renderPixelCentres(originalPdf, 1, gray, a));
    ASSERT_TRUE(sldctest::renderPixelCentres(rewrittenPdf, 1, gray, b));
    EXPECT_EQ(sldctest::differingSamples(a, b, 0), 0);
    // The renderer's view of the original is the pixels themselves where no conversion is involved.
    if (gray || c.space == "DeviceRGB" || indexed) {
        // Built straight from the written bytes without a renderer, so it catches an error that
        // would look the same in both rendered files. DeviceCMYK stays out because the renderer
        // has to convert its four components.
        sldctest::Raster mine{w, h, outComponents, out.bytes};
        EXPECT_EQ(sldctest::differingSamples(mine, a, 1), 0);
    }
}

std::vector<RoundTripCase> roundTripCases()
{
    // Four spaces, five depths and two decode settings give 40 combinations, of which the two for
    // Indexed at 16 bits are skipped.
    std::vector<RoundTripCase> cases;
    for (const char* s : {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Indexed"})
        for (int bits : {1, 2, 4, 8, 16})
            for (bool decode : {false, true}) {
                if (std::string(s) == "Indexed" && bits == 16)
                    continue; // indexed images have at most 8 bits
                cases.push_back({std::string(s) + std::to_string(bits) + (decode ? "Decode" : ""), bits, s, decode});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, RawSampleRoundTrip, ::testing::ValuesIn(roundTripCases()), caseName);

// A control: a one-sample change in the rewritten image must show in the comparison.
TEST_F(PdfEngineTest, RoundTripComparisonSeesAChangedSample)
{
    std::string samples = sldctest::patternSamples(8, 8, 1, 8);
    std::string changed = samples;
    // Index 27 is column 3 of row 3 in an 8 x 8 image. Flipping the top bit moves the sample by
    // 128, too far to be lost in rounding.
    changed[27] = static_cast<char>(changed[27] ^ 0x80);
    sldctest::Raster r[2];
    for (int i = 0; i < 2; ++i) {
        sldctest::PdfBuilder b;
        std::string im = b.image(8, 8, 8, "/DeviceGray", i == 0 ? samples : changed);
        b.page("<< /XObject << /Im1 " + im + " >> >>", "8 0 0 8 0 0 cm /Im1 Do", 8, 8);
        std::string pdf = write(b, "control" + std::to_string(i) + ".pdf");
        ASSERT_TRUE(sldctest::renderPixelCentres(pdf, 1, true, r[i]));
    }
    // Exactly one, not at least one: each sample must land on a single pixel and leave its
    // neighbours unchanged.
    EXPECT_EQ(sldctest::differingSamples(r[0], r[1], 0), 1);
}

} // namespace
