/*
 * Tests how images are read from a PDF: the byte length worked out from the dictionary, the
 * attributes and colour space, and decoding through the filters, including input that must be
 * refused. The tests build a small PDF, write it to the scratch folder and open it again. They
 * then wrap an image either straight from the page's XObject resources or from a parsed content
 * element. The second way also hands over the page's resources, which named colour spaces need.
 * Refusals arrive as exceptions whose code is compared, so failing for the wrong reason fails the
 * test too.
 */
#include "BilevelFixtures.h"
#include "PdfLayerFixture.h"

#include "pdfl/PdfContent.h"
#include "pdfl/PdfError.h"
#include "pdfl/PdfImage.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

using namespace pdfl;

namespace {

// The helpers that write and open documents rely on the library and the scratch folder that the
// base class provides for the running test.
class PdfImageTest : public PdfLayerTest {
protected:
    // A baseline JPEG of one grey level.
    static std::string greyJpeg(int width, int height, int level)
    {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        // The error manager has to be in place before jpeg_create_compress, which can already
        // report through it. The standard one ends the process on a fatal error, so no call below
        // is checked.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        // A null buffer with size zero makes jpeg_mem_dest allocate and grow the memory itself.
        // This function then owns it, hence the free() below.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = static_cast<JDIMENSION>(width);
        c.image_height = static_cast<JDIMENSION>(height);
        c.input_components = 1;
        c.in_color_space = JCS_GRAYSCALE;
        // The defaults depend on in_color_space, so that must be set before this call.
        jpeg_set_defaults(&c);
        jpeg_start_compress(&c, TRUE);
        std::vector<unsigned char> row(static_cast<size_t>(width), static_cast<unsigned char>(level));
        // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row is
        // written for the whole height.
        while (c.next_scanline < c.image_height) {
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&c, rows, 1);
        }
        // Finishing flushes the last data and gives out and size their final values, so the bytes
        // may be copied only afterwards. Destroying the compressor leaves the output buffer
        // allocated.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::string bytes(reinterpret_cast<const char*>(out), size);
        free(out);
        return bytes;
    }

    // The first image element of a one-page document with the XObject as /Im1.
    std::unique_ptr<Document> documentWith(sldctest::PdfBuilder& b, const std::string& image,
                                           const std::string& extraResources = std::string())
    {
        // The page both lists the image in its resources and draws it, so callers can reach it
        // through Resources, XObject, Im1 or as the first content element. extraResources goes
        // inside the resource dictionary and must be complete key and value pairs.
        b.page("<< /XObject << /Im1 " + image + " >> " + extraResources + " >>", "/Im1 Do");
        return Document::open(write(b, "img.pdf"));
    }
    // Turns the outcome of decoding into a value that a table can hold: the code of the Error, or
    // kErrorNone when nothing was thrown. Other exception types pass through and fail the test.
    uint32_t samplesError(const Image& image)
    {
        try {
            image.decodedSamples();
        } catch (const Error& e) {
            return e.code();
        }
        return kErrorNone;
    }
};

// One image layout and its expected byte count. A length of 0 stands for a layout that has no
// usable length.
struct LengthCase {
    const char* name;
    int width, height, bits;
    const char* colourSpace;
    uint64_t length;
};

class DecodedLength : public PdfImageTest, public ::testing::WithParamInterface<LengthCase> { };

TEST_P(DecodedLength, FollowsTheRowPacking)
{
    const LengthCase& c = GetParam();
    sldctest::PdfBuilder b;
    auto doc = documentWith(b, b.image(c.width, c.height, c.bits, c.colourSpace, "", "", false));
    // The image data is empty here, so the length can come only from the dictionary.
    Image image(doc->page(0).get("Resources").get("XObject").get("Im1"));
    EXPECT_EQ(image.decodedLength(), c.length);
}

// Rows are padded to whole bytes before they are multiplied by the height. For gray1, 9 pixels of
// 1 bit take 2 bytes, times 2 rows is 4; for rgb4, 3 x 3 x 4 = 36 bits take 5 bytes, times 2 is
// 10. An indexed image has one component, so 12 bits take 2 bytes, times 3 is 6. The product for
// huge, 3.2e19, does not fit in 64 bits. pixelBudget would need only 612,500,000 bytes, but has
// 4.9e9 pixels and is refused for that.
INSTANTIATE_TEST_SUITE_P(Layouts, DecodedLength,
                         ::testing::Values(LengthCase{"gray1", 9, 2, 1, "/DeviceGray", 4},
                                           LengthCase{"gray2", 5, 3, 2, "/DeviceGray", 6},
                                           LengthCase{"rgb4", 3, 2, 4, "/DeviceRGB", 10},
                                           LengthCase{"rgb8", 3, 2, 8, "/DeviceRGB", 18},
                                           LengthCase{"cmyk16", 2, 2, 16, "/DeviceCMYK", 32},
                                           LengthCase{"indexed", 3, 3, 4, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]", 6},
                                           LengthCase{"bits3", 3, 3, 3, "/DeviceGray", 0},
                                           LengthCase{"zeroWidth", 0, 3, 8, "/DeviceGray", 0},
                                           LengthCase{"huge", 2000000000, 2000000000, 16, "/DeviceCMYK", 0},
                                           LengthCase{"pixelBudget", 70000, 70000, 1, "/DeviceGray", 0},
                                           LengthCase{"unknownSpace", 3, 3, 8, "/Nonsense", 0}),
                         [](const ::testing::TestParamInfo<LengthCase>& i) { return std::string(i.param.name); });

TEST_F(PdfImageTest, AttributesAndFlags)
{
    sldctest::PdfBuilder b;
    std::string mask = b.image(2, 2, 1, "/DeviceGray", "\0\0", "", false);
    // 4 x 3 pixels of 8 bits need exactly these 12 bytes, each holding palette index 1.
    std::string im = b.image(4, 3, 8, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]", std::string(12, '\1'),
                             "/Decode [1 0] /Mask " + mask);
    auto doc = documentWith(b, im);
    auto content = Content::ofPage(*doc, 0);
    Image image(content->elements()[0], content->resources());
    ImageAttributes a = image.attributes();
    // The whole flag word is compared, so an extra flag fails as well as a missing one.
    EXPECT_EQ(a.flags, kImageExternal | kImageHasDecode | kImageIndexed | kImageExplicitMask);
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.height, 3);
    EXPECT_EQ(a.bitsPerComponent, 8);
    ColourSpace cs = image.colourSpace();
    EXPECT_TRUE(cs.valid);
    EXPECT_EQ(cs.baseFamily, "DeviceRGB");
    EXPECT_EQ(cs.highestIndex, 1);
    // The length is given because the lookup starts with zero bytes, which would otherwise end the
    // string at once.
    EXPECT_EQ(cs.lookup, std::string("\0\0\0\xff\xff\xff", 6));
    // The samples are still the stored palette indices: neither the lookup nor the /Decode array
    // has been applied to them.
    EXPECT_EQ(image.decodedSamples(), std::string(12, '\1'));
}

TEST_F(PdfImageTest, IndexedColourSpacesAreChecked)
{
    // The lookup must hold (hival + 1) x base components bytes. With hival 1 over RGB that is 6,
    // and the first row has only 5. An indexed space cannot itself be the base of another.
    struct Row {
        const char* space;
        bool valid;
    } rows[] = {{"[/Indexed /DeviceRGB 1 <000000FFFF>]", false}, // lookup too short
                {"[/Indexed /DeviceRGB 300 <000000FFFFFF>]", false}, // hival beyond 255
                {"[/Indexed /DeviceRGB -1 <000000>]", false},
                {"[/Indexed [/Indexed /DeviceRGB 0 <000000>] 0 <00>]", false},
                {"[/Indexed /DeviceCMYK 0 <00000000FFFF>]", true}, // longer lookups are cut
                {"[/Indexed /CS0 0 <000000>]", true}}; // base through the resources
    for (const Row& r : rows) {
        sldctest::PdfBuilder b;
        auto doc = documentWith(b, b.image(1, 1, 8, r.space, "\0"), "/ColorSpace << /CS0 /DeviceRGB >>");
        auto content = Content::ofPage(*doc, 0);
        // The resources are passed along because /CS0 can be resolved only through them.
        ColourSpace cs = Image(content->elements()[0], content->resources()).colourSpace();
        EXPECT_EQ(cs.valid, r.valid) << r.space;
        if (cs.valid) {
            // Shows the cut: the CMYK row supplies 6 bytes, but (0 + 1) x 4 leaves 4. A rejected
            // space makes no promise about its lookup, so it is not examined.
            EXPECT_EQ(cs.lookup.size(), static_cast<size_t>((cs.highestIndex + 1) * cs.baseComponents));
        }
    }
}

TEST_F(PdfImageTest, DecodingStopsAtTheImageLength)
{
    // 64 MB of zeros behind a 10 x 10 image: only its 100 bytes are decoded.
    sldctest::PdfBuilder b;
    auto doc = documentWith(b, b.image(10, 10, 8, "/DeviceGray", std::string(64 << 20, '\0')));
    Image image(doc->page(0).get("Resources").get("XObject").get("Im1"));
    EXPECT_EQ(image.decodedSamples(), std::string(100, '\0'));

    // A JPEG twice as wide as its dictionary says: decoding stops inside libjpeg's loop,
    // which must still release the decoder (the fuzz runs check for the leak).
    sldctest::PdfBuilder j;
    auto jpeg = documentWith(j, j.stream("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 "
                                         "/ColorSpace /DeviceGray /Filter /DCTDecode >>",
                                         greyJpeg(16, 8, 200)));
    Image wide(jpeg->page(0).get("Resources").get("XObject").get("Im1"));
    std::string samples = wide.decodedSamples();
    // The dictionary's 8 x 8 decides the size, not the 16 x 8 of the JPEG.
    ASSERT_EQ(samples.size(), 64u);
    // JPEG is lossy, hence the tolerance. The loop variable is unsigned because 200 would turn
    // negative in a signed char.
    for (unsigned char v : samples)
        EXPECT_NEAR(v, 200, 2);
}

TEST_F(PdfImageTest, ShortBrokenAndUndecodableDataAreReported)
{
    sldctest::PdfBuilder b;
    // Half of the 100 bytes the image needs. The missing rest is reported, not filled in.
    std::string shortData = b.image(10, 10, 8, "/DeviceGray", std::string(50, '\0'));
    std::string broken = b.stream("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray /Filter /FlateDecode >>",
                                  "not deflate");
    std::string unknown = b.stream("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                   "/ColorSpace /DeviceGray /Filter /Crypt42 >>",
                                   "xxxx");
    // 100000 x 100000 x 3 is 30 GB. The data is empty as well, yet the expected code is
    // kErrorTooLarge, so the size has to be judged before the data is found short.
    std::string huge = b.image(100000, 100000, 8, "/DeviceRGB", "");
    b.page("<< /XObject << /A " + shortData + " /B " + broken + " /C " + unknown + " /D " + huge + " >> >>", "");
    auto doc = Document::open(write(b, "bad.pdf"));
    Object x = doc->page(0).get("Resources").get("XObject");
    EXPECT_EQ(samplesError(Image(x.get("A"))), kErrorUndecodable);
    EXPECT_EQ(samplesError(Image(x.get("B"))), kErrorUndecodable);
    EXPECT_EQ(samplesError(Image(x.get("C"))), kErrorUndecodable);
    // The same unknown filter can be detected without trying to decode.
    EXPECT_FALSE(x.get("C").filtersDecodable());
    EXPECT_EQ(samplesError(Image(x.get("D"))), kErrorTooLarge);
}

// Prediction works in rows of /Columns x /Colors x /BitsPerComponent: rows longer than the
// image's own, or than any image has, are refused before the library allocates them.
TEST_F(PdfImageTest, PredictionInRowsLongerThanTheImagesIsUndecodable)
{
    // With /Colors and the bits left at their defaults of 1 and 8, /Columns 2 gives rows of 2
    // bytes, just what the image has. /Columns 3 gives 3 bytes and /Colors 3 gives 6, both too
    // long.
    struct Row {
        const char* name;
        std::string parameters;
        uint32_t error;
    } rows[] = {
        {"RowsOfTheImage", "<< /Predictor 15 /Columns 2 >>", kErrorNone},
        {"RowsWiderThanTheImage", "<< /Predictor 15 /Columns 3 >>", kErrorUndecodable},
        {"MoreColoursThanTheImage", "<< /Predictor 15 /Columns 2 /Colors 3 >>", kErrorUndecodable},
        {"RowsOfTwoGigabytes", "<< /Predictor 15 /Columns 2147483647 >>", kErrorUndecodable},
        {"TiffPredictionOfTwoGigabytes", "<< /Predictor 2 /Columns 2147483647 >>", kErrorUndecodable},
        {"NegativeColours", "<< /Predictor 12 /Columns 2 /Colors -1 >>", kErrorUndecodable},
    };
    // Two rows of two samples, each row after its PNG filter byte (0, none).
    const std::string predicted = sldctest::deflated(std::string("\0ab\0cd", 6));
    for (const Row& row : rows) {
        sldctest::PdfBuilder b;
        auto doc = documentWith(b, b.stream("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                            "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode "
                                            "/DecodeParms " +
                                                row.parameters + " >>",
                                            predicted));
        Object xobject = doc->page(0).get("Resources").get("XObject").get("Im1");
        EXPECT_EQ(samplesError(Image(xobject)), row.error) << row.name;
        if (row.error == kErrorNone) {
            EXPECT_EQ(Image(xobject).decodedSamples(), "abcd") << row.name;
            // A prefix shorter than a row still predicts in the image's rows.
            EXPECT_EQ(Image(xobject).decodedSamples(1), "a") << row.name;
        }
    }
    // Other streams are held to the rows of the widest image there is.
    sldctest::PdfBuilder b;
    b.page("<< /XObject << /F " +
               b.stream("<< /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 2147483647 >> >>", predicted) +
               " >> >>",
           "");
    auto doc = Document::open(write(b, "stream.pdf"));
    try {
        // This stream has no /Width to compare with, so the refusal cannot come from an image's
        // own row length. Reaching the next line means that no exception was thrown.
        doc->page(0).get("Resources").get("XObject").get("F").decodedStreamData(1u << 20);
        ADD_FAILURE() << "decoded";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), kErrorUndecodable);
    }
}

TEST_F(PdfImageTest, InlineImagesAreDecodedWithTheirAbbreviations)
{
    sldctest::PdfBuilder b;
    // The first image needs 2 x 1 x 3 = 6 bytes. Its hex data contains a space, which the filter
    // skips, and ends at the > sign. The second image is one raw byte without a filter.
    b.page("<< /ColorSpace << /CS1 /DeviceRGB >> >>",
           "BI /W 2 /H 1 /BPC 8 /CS /CS1 /F /AHx ID 0102030405 06> EI BI /W 1 /H 1 /BPC 8 /CS /G ID \x07 EI");
    auto doc = Document::open(write(b, "inline.pdf"));
    auto content = Content::ofPage(*doc, 0);
    // An assertion, because the elements are indexed below.
    ASSERT_EQ(content->elements().size(), 2u);
    Image first(content->elements()[0], content->resources());
    EXPECT_TRUE(first.isInline());
    EXPECT_EQ(first.attributes().flags & kImageExternal, 0u);
    EXPECT_EQ(first.colourSpace().family, "DeviceRGB");
    EXPECT_EQ(first.decodedSamples(), "\x01\x02\x03\x04\x05\x06");
    EXPECT_EQ(Image(content->elements()[1], content->resources()).decodedSamples(), "\x07");
}

} // namespace

namespace {

TEST_F(PdfImageTest, FaxDataWithoutARowCountTakesTheImageHeight)
{
    // Scanners often leave /Rows out; the image's height says where the data ends.
    const uint32_t w = 77, h = 40;
    // The last argument chooses whether black pixels are packed as 1 bits; the encoder is given
    // them that way.
    std::string black = sldctest::packedRows(w, h, sldctest::textPixels(2), true);
    std::string coded = sldctest::ccittGroup4(black, w, h);
    struct Row {
        const char* name;
        std::string filter;
        std::string parms;
        std::string data;
    } rows[] = {
        {"no Rows", "/CCITTFaxDecode", "<< /K -1 /Columns 77 >>", coded},
        {"no Rows, BlackIs1", "/CCITTFaxDecode", "<< /K -1 /Columns 77 /BlackIs1 true >>", coded},
        {"in a chain", "[/ASCIIHexDecode /CCITTFaxDecode]", "[null << /K -1 /Columns 77 >>]", ""},
    };
    // Fills the chained row with the same fax data as hex digits, high half first: 0x4A becomes 4
    // and then A. The null in its /DecodeParms keeps the fax parameters lined up with the second
    // filter.
    for (char c : coded) {
        static const char* digits = "0123456789ABCDEF";
        rows[2].data += digits[(static_cast<unsigned char>(c) >> 4) & 15];
        rows[2].data += digits[static_cast<unsigned char>(c) & 15];
    }
    for (const Row& r : rows) {
        sldctest::PdfBuilder b;
        auto doc = documentWith(b, b.stream("<< /Type /XObject /Subtype /Image /Width 77 /Height 40 "
                                            "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter " +
                                                r.filter + " /DecodeParms " + r.parms + " >>",
                                            r.data));
        Image image(doc->page(0).get("Resources").get("XObject").get("Im1"));
        // Only the key is searched for, so a row that gave /BlackIs1 false would be expected to
        // come out the wrong way round.
        bool blackIs1 = r.parms.find("BlackIs1") != std::string::npos;
        std::string expected = sldctest::packedRows(w, h, sldctest::textPixels(2), blackIs1);
        // 77 pixels take 10 bytes and leave 3 padding bits per row. They carry no picture, so they
        // are cleared before the comparison.
        EXPECT_TRUE(sldctest::clearPadding(image.decodedSamples(), w) == expected) << r.name;
    }
}

TEST_F(PdfImageTest, AFilterThatRefusesItsParametersIsUndecodableNotRaw)
{
    // Fax data without a row count outside an image, longer than its decoded size: the
    // filter refuses, and the raw bytes must not pass for decoded ones.
    sldctest::PdfBuilder b;
    std::string fax =
        b.stream("<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 >> >>", std::string(4096, '\x55'));
    b.page("<< /XObject << /F " + fax + " >> >>", "");
    auto doc = Document::open(write(b, "refused.pdf"));
    Object stream = doc->page(0).get("Resources").get("XObject").get("F");
    // The 4096 raw bytes exceed the first limit and fit within the second, so neither a cut nor a
    // whole raw copy can slip through.
    for (uint64_t limit : {16ull, 1ull << 20}) {
        try {
            stream.decodedStreamData(limit);
            ADD_FAILURE() << "decoded with limit " << limit;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), kErrorUndecodable);
        }
    }
}

TEST_F(PdfImageTest, DataBeforeTheLastFilterHasTheEarlierFiltersDecoded)
{
    sldctest::PdfBuilder b;
    std::string single = b.stream("<< /Filter /DCTDecode /DecodeParms << /ColorTransform 0 >> >>", "JPEG");
    // 4A504547 is JPEG in ASCII. That text is no real JPEG data, so the test can pass only if the
    // last filter is left unrun.
    std::string chain =
        b.stream("<< /Filter [/ASCIIHexDecode /DCTDecode] /DecodeParms [null << /ColorTransform 1 >>] >>", "4A504547>");
    std::string none = b.stream("<< >>", "JPEG");
    b.page("<< /XObject << /A " + single + " /B " + chain + " /C " + none + " >> >>", "");
    auto doc = Document::open(write(b, "chain.pdf"));
    Object x = doc->page(0).get("Resources").get("XObject");
    struct Row {
        const char* name;
        const char* filter;
        int64_t colourTransform; // -1: no parameters
    } rows[] = {{"A", "DCTDecode", 0}, {"B", "DCTDecode", 1}, {"C", "", -1}};
    for (const Row& r : rows) {
        // Declared inside the loop so that a result from the previous row cannot stand in for one
        // that was not set.
        Object filter, parms;
        EXPECT_EQ(Image(x.get(r.name)).dataBeforeLastFilter(filter, parms), "JPEG") << r.name;
        // Without a filter the object is not a name, which is mapped to the empty string in the
        // table.
        EXPECT_EQ(filter.isName() ? filter.nameValue() : std::string(), r.filter) << r.name;
        if (r.colourTransform < 0)
            EXPECT_TRUE(parms.isNull()) << r.name;
        else
            EXPECT_EQ(parms.get("ColorTransform").integerValue(), r.colourTransform) << r.name;
    }
}

} // namespace
