/*
 * Builds small PDFs, runs PDFImageFinder over them and checks the list it returns: one entry per
 * drawn image in drawing order, null where the image is to be left alone. An accepted entry points
 * to a target size, an image record and possibly a digest, and the tests compare those pointers to
 * see what is shared between uses of one object and between objects with the same samples. Sizes
 * follow from the drawing matrix, the user unit and the resolution. Some tests go on to run all
 * passes, to see how the later ones use what the finder has found.
 */
#include "PdfEngineFixture.h"
#include "PdfImageSamples.h"
#include "PdfPassRunner.h"

#include "base/Exception.h"
#include "pdf/PDFEstimator.h"
#include "pdf/PDFImageFinder.h"
#include "pdf/SDPDF.h"

namespace {

using Entries = std::vector<std::shared_ptr<PDFImageParser::ImageResizeData>>;

class PDFImageFinderTest : public PdfEngineTest {
protected:
    // The finder's entries for the file, at the resolution.
    Entries find(const std::string& path, int64_t dpi = 150, bool ascii85 = true, int* result = nullptr)
    {
        // The entries' objects belong to the document, which stays open with the test.
        m_doc = m_session.open(wide(path));
        // EXPECT and an explicit return stand in for ASSERT, which works only in functions that
        // return void.
        EXPECT_TRUE(m_doc);
        if (!m_doc)
            return Entries();
        ProgressCallback holder(&m_progress);
        PDFImageFinder finder(dpi, ascii85, holder);
        int r = finder.parse(*m_doc);
        if (result)
            *result = r;
        // Progress must have advanced by half the total size, rounded down: a total of 7 needs 3
        // done, and the remainder term adds the odd 1 back.
        EXPECT_EQ(finder.totalSize(), static_cast<int64_t>(m_progress.done * 2 + (finder.totalSize() % 2)));
        return finder.getImages();
    }
    // The three passes over the file, as the optimiser runs them.
    sldctest::PassOutcome allPasses(const std::string& path)
    {
        // Opens a document and a progress recorder of its own, so entries from an earlier find
        // still refer to an open, unmodified document.
        auto doc = m_session.open(wide(path));
        EXPECT_TRUE(doc);
        sldctest::RecordingProgress progress;
        return doc ? sldctest::runPasses(*doc, sldctest::PassOptions(), progress) : sldctest::PassOutcome();
    }
    SDPDF m_session;
    // Declared after m_session, so it is destroyed before the session that opened it.
    std::unique_ptr<pdfl::Document> m_doc;
    sldctest::RecordingProgress m_progress;
};

TEST_F(PDFImageFinderTest, UsesOfOneImageShareTheLargestWidthAndHeight)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(800, 400, 8, "/DeviceGray", sldctest::noiseSamples(800, 400, 1));
    // 2 in x 2 in and 4 in x 1 in at 150 dpi: 300 x 300 and 600 x 150 pixels.
    b.page("<< /XObject << /Im " + im + " >> >>", "q 144 0 0 144 0 0 cm /Im Do Q q 288 0 0 72 0 200 cm /Im Do Q", 400,
           400);
    // The result, 600 x 300, takes its width from one use and its height from the other, so it
    // matches neither of them. One stored image serves both uses and needs enough pixels along
    // each axis.
    Entries e = find(write(b, "twice.pdf"));
    ASSERT_EQ(e.size(), 2u);
    ASSERT_TRUE(e[0] && e[1]);
    // Pointers are compared, not numbers: both entries must see the same size object, so that a
    // later, larger use also raises the target of an earlier one.
    EXPECT_EQ(e[0]->dims.get(), e[1]->dims.get());
    EXPECT_EQ(e[0]->image.get(), e[1]->image.get());
    EXPECT_EQ(e[0]->dims->width, 600);
    EXPECT_EQ(e[0]->dims->height, 300);
    // The finder only collects; the flag is still clear when it has finished.
    EXPECT_FALSE(e[0]->image->done);
}

TEST_F(PDFImageFinderTest, IdenticalSamplesShareTheSizeButNotTheDoneFlag)
{
    sldctest::PdfBuilder b;
    std::string samples = sldctest::noiseSamples(64, 64, 3);
    std::string a = b.image(64, 64, 8, "/DeviceRGB", samples);
    // Stored without compression while the first is compressed, so the stream bytes differ and
    // only the decoded samples show that the two are equal.
    std::string c = b.image(64, 64, 8, "/DeviceRGB", samples, "", false);
    std::string other = b.image(64, 64, 8, "/DeviceRGB", sldctest::noiseSamples(64, 64, 3, 9));
    b.page("<< /XObject << /A " + a + " /C " + c + " /O " + other + " >> >>",
           "q 36 0 0 18 0 0 cm /A Do Q q 18 0 0 36 0 50 cm /C Do Q q 10 0 0 10 0 100 cm /O Do Q");
    Entries e = find(write(b, "same.pdf"));
    ASSERT_EQ(e.size(), 3u);
    ASSERT_TRUE(e[0] && e[1] && e[2]);
    EXPECT_EQ(e[0]->dims.get(), e[1]->dims.get());
    // They remain two objects in the PDF, and each needs its own record of whether it has been
    // handled, even though the target size is common.
    EXPECT_NE(e[0]->image.get(), e[1]->image.get());
    EXPECT_EQ(*e[0]->digest, *e[1]->digest);
    // 0.5 in and 0.25 in at 150 dpi, maximised per axis over both objects.
    EXPECT_EQ(e[0]->dims->width, 75);
    EXPECT_EQ(e[0]->dims->height, 75);
    EXPECT_NE(e[2]->dims.get(), e[0]->dims.get());
    // 10 pt at 150 dpi are 20.83 pixels, rounded to 21. The other samples keep this image out of
    // the shared size.
    EXPECT_EQ(e[2]->dims->width, 21);
}

TEST_F(PDFImageFinderTest, IdentityUseInlineImagesAndFormsInTheWalk)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(8, 8, 8, "/DeviceGray", sldctest::noiseSamples(8, 8, 1));
    // Inside a form scaled by 2 and placed with a cm of 3: 6 x 72 pt = 6 in.
    std::string form =
        b.form("q 72 0 0 72 0 0 cm /Im Do Q", "<< /XObject << /Im " + im + " >> >>", "/Matrix [2 0 0 2 0 0]");
    b.page("<< /XObject << /Im " + im + " /F " + form + " >> >>",
           "/Im Do q 3 0 0 3 0 0 cm /F Do Q q 10 0 0 10 0 0 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20 EI Q");
    // At 10 dpi the 6 in drawn through the form give 60 pixels, which is reached only if the
    // form's own matrix, the cm before it and the cm inside it are all multiplied. Refused uses
    // still take a place in the list, so e[1] is the second drawing on the page.
    Entries e = find(write(b, "walk.pdf"), 10);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_FALSE(e[0]) << "drawn at the identity";
    ASSERT_TRUE(e[1]);
    EXPECT_EQ(e[1]->dims->width, 60);
    EXPECT_EQ(e[1]->dims->height, 60);
    EXPECT_FALSE(e[2]) << "inline image";
}

TEST_F(PDFImageFinderTest, ARotatedUseKeepsItsSize)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(300, 100, 8, "/DeviceGray", sldctest::noiseSamples(300, 100, 1));
    // Turned by 90 degrees: the image's width runs along the page's y axis.
    b.page("<< /XObject << /Im " + im + " >> >>", "q 0 144 -72 0 100 0 cm /Im Do Q");
    // The width is the length of the vector (a, b) = (0, 144), or 2 in, and the height that of (c,
    // d) = (-72, 0), or 1 in. Reading only a and d would give zero for both.
    Entries e = find(write(b, "turned.pdf"));
    ASSERT_EQ(e.size(), 1u);
    ASSERT_TRUE(e[0]);
    EXPECT_EQ(e[0]->dims->width, 300);
    EXPECT_EQ(e[0]->dims->height, 150);
}

TEST_F(PDFImageFinderTest, UserUnitScalesTheTarget)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(50, 50, 8, "/DeviceGray", sldctest::noiseSamples(50, 50, 1));
    // A user unit of 2 makes each unit two points, so 72 units are 2 in, or 200 pixels at 100 dpi.
    b.page("<< /XObject << /Im " + im + " >> >>", "q 72 0 0 72 0 0 cm /Im Do Q", 200, 200, "/UserUnit 2");
    Entries e = find(write(b, "unit.pdf"), 100);
    ASSERT_EQ(e.size(), 1u);
    ASSERT_TRUE(e[0]);
    EXPECT_EQ(e[0]->dims->width, 200);
}

TEST_F(PDFImageFinderTest, TargetSizeRulesAndFailures)
{
    pdfl::Matrix m;
    m.a = 72;
    m.d = 36;
    int64_t h = 0, w = 0;
    // The height comes before the width in the output arguments.
    PDFImageFinder::getTargetPixelDimensions(1.0, m, 150, h, w);
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 75);
    // A 3-4-5 triangle at 72 dpi, where one point is one pixel: the width is 5. The height of 0.48
    // rounds to 0 and is returned as such, without an exception.
    m.a = 3;
    m.b = 4;
    m.c = 0;
    m.d = 0.48;
    PDFImageFinder::getTargetPixelDimensions(1.0, m, 72, h, w);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 0);
    // A user unit below 1 and a resolution of 0 are refused with an exception, not turned into a
    // size.
    EXPECT_THROW(PDFImageFinder::getTargetPixelDimensions(0.5, m, 72, h, w), Exception);
    EXPECT_THROW(PDFImageFinder::getTargetPixelDimensions(1.0, m, 0, h, w), Exception);
    EXPECT_EQ(PDFImageFinder::round(2.5), 3);
    // Halves round away from zero on both sides, so -2.5 goes to -3 and not to -2.
    EXPECT_EQ(PDFImageFinder::round(-2.5), -3);
    EXPECT_EQ(PDFImageFinder::round(2.49), 2);
    // A default matrix is the identity, which is why the zero matrix below needs only a and d
    // cleared.
    pdfl::Matrix identity;
    EXPECT_TRUE(PDFImageFinder::isIdentityMatrix(identity));
    EXPECT_FALSE(PDFImageFinder::isMatrixZero(identity));
    pdfl::Matrix zero;
    zero.a = zero.d = 0;
    EXPECT_TRUE(PDFImageFinder::isMatrixZero(zero));
}

TEST_F(PDFImageFinderTest, AResolutionOfZeroFailsTheFile)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(8, 8, 8, "/DeviceGray", sldctest::noiseSamples(8, 8, 1));
    b.page("<< /XObject << /Im " + im + " >> >>", "q 72 0 0 72 0 0 cm /Im Do Q");
    std::string path = write(b, "zero.pdf");
    auto doc = m_session.open(wide(path));
    ASSERT_TRUE(doc);
    ProgressCallback holder(&m_progress);
    PDFImageFinder finder(0, true, holder);
    // The exception leaves parse itself, so a caller has to catch it and cannot rely on the result
    // code alone.
    EXPECT_THROW(finder.parse(*doc), Exception);
}

TEST_F(PDFImageFinderTest, CancellationIsAskedBeforeEachPage)
{
    sldctest::PdfBuilder b;
    b.page("", "");
    b.page("", "");
    std::string path = write(b, "two.pdf");
    // Two pages are needed: the first check passes and the cancellation takes effect after it. The
    // result starts at -1 so that a missing assignment would show.
    m_progress.cancelAfterChecks = 1;
    int result = -1;
    find(path, 150, true, &result);
    EXPECT_EQ(result, sldcengine::PDF_CANCELLED);
}

// One row of the acceptance table: an image drawn at 1 in x 1 in.
struct AcceptanceCase {
    const char* name;
    int bits;
    // Either a PDF name used as it stands or one of the words icc, indexed and separation, which
    // the test expands into an array with the objects it needs.
    std::string colourSpace;
    std::string extra; // dictionary entries
    std::string version;
    bool ascii85;
    bool accepted;
};

// Found by the test library through the argument's type; failures then show the row's name and not
// a dump of the struct's bytes.
void PrintTo(const AcceptanceCase& c, std::ostream* out)
{
    *out << c.name;
}

class PDFImageFinderAcceptance : public PDFImageFinderTest, public ::testing::WithParamInterface<AcceptanceCase> { };

// Rows that name a filter store the samples raw under it: acceptance looks at the dictionary,
// and an accepted row's samples are only decoded when they are Flate data.
TEST_P(PDFImageFinderAcceptance, Decides)
{
    const AcceptanceCase& c = GetParam();
    sldctest::PdfBuilder b;
    // The words that are not PDF names fall through to 1, which fits indexed and separation; the
    // icc branch below raises it to 3.
    int comps = c.colourSpace == "/DeviceRGB" || c.colourSpace == "/CalRGB" ? 3
                : c.colourSpace == "/DeviceCMYK"                            ? 4
                                                                            : 1;
    std::string cs = c.colourSpace;
    if (cs == "icc") {
        // The profile is read from the system's colour folder, and /N has to match its three
        // channels.
        std::string profile = b.stream("<< /N 3 >>", sldctest::readFile("/usr/share/color/icc/sRGB.icc"));
        cs = "[/ICCBased " + profile + "]";
        comps = 3;
    } else if (cs == "/CalRGB") {
        cs = "[/CalRGB << /WhitePoint [0.95 1 1.09] >>]";
    } else if (cs == "indexed") {
        // 768 bytes are 256 entries of three components, as the highest index of 255 requires.
        cs = "[/Indexed /DeviceRGB 255 " + b.stream("", std::string(768, 'A')) + "]";
    } else if (cs == "separation") {
        cs = "[/Separation /Spot /DeviceGray " + b.object("<< /FunctionType 2 /Domain [0 1] /N 1 >>") + "]";
    }
    // A row with its own /Filter must not be compressed by the builder as well.
    bool flate = c.extra.find("/Filter") == std::string::npos;
    std::string samples = sldctest::noiseSamples(16, 16, comps);
    // At one bit a row of 16 pixels takes 2 bytes, so 16 rows need 32 bytes of the noise.
    if (c.bits == 1)
        samples = samples.substr(0, 2 * 16);
    std::string im = b.image(16, 16, c.bits, cs, samples, c.extra, flate);
    b.page("<< /XObject << /Im " + im + " >> >>", "q 72 0 0 72 0 0 cm /Im Do Q");
    sldctest::PdfWriteOptions options;
    options.version = c.version;
    Entries e = find(write(b, "case.pdf", options), 150, c.ascii85);
    // A refused image still yields an entry, a null one, so the count is the same for both
    // outcomes and only the pointer tells them apart.
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(static_cast<bool>(e[0]), c.accepted);
}

// Many rows differ from an accepted one in a single respect, so a failure names the rule. One-bit
// gray passes with CCITT data in version 1.4 but not in 1.3 and not as Flate. For CMYK a decode
// array that reverses all four pairs passes, while one that reverses only the last pair is
// refused; the default array is fine on gray, but ICC refuses even the default. The names become
// test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Rows, PDFImageFinderAcceptance,
    ::testing::Values(
        AcceptanceCase{"Gray8Flate", 8, "/DeviceGray", "", "", true, true},
        AcceptanceCase{"Rgb8Unfiltered", 8, "/DeviceRGB", "", "", true, true},
        AcceptanceCase{"Cmyk8", 8, "/DeviceCMYK", "", "", true, true},
        AcceptanceCase{"Icc", 8, "icc", "", "", true, true}, AcceptanceCase{"CalRgb", 8, "/CalRGB", "", "", true, true},
        AcceptanceCase{"Indexed", 8, "indexed", "", "", true, true},
        AcceptanceCase{"SeparationRefused", 8, "separation", "", "", true, false},
        AcceptanceCase{"Gray16Refused", 16, "/DeviceGray", "", "", true, false},
        AcceptanceCase{"OneBitFlateRefused", 1, "/DeviceGray", "", "", true, false},
        AcceptanceCase{"OneBitCcittIn14", 1, "/DeviceGray", "/Filter /CCITTFaxDecode", "1.4", true, true},
        AcceptanceCase{"OneBitCcittIn13Refused", 1, "/DeviceGray", "/Filter /CCITTFaxDecode", "1.3", true, false},
        AcceptanceCase{"CcittOnRgbRefused", 8, "/DeviceRGB", "/Filter /CCITTFaxDecode", "", true, false},
        AcceptanceCase{"CmykInvertedDecode", 8, "/DeviceCMYK", "/Decode [1 0 1 0 1 0 1 0]", "", true, true},
        AcceptanceCase{"CmykOddDecodeRefused", 8, "/DeviceCMYK", "/Decode [0 1 0 1 0 1 1 0]", "", true, false},
        AcceptanceCase{"IccWithDecodeRefused", 8, "icc", "/Decode [0 1 0 1 0 1]", "", true, false},
        AcceptanceCase{"GrayDefaultDecode", 8, "/DeviceGray", "/Decode [0 1]", "", true, true},
        AcceptanceCase{"RunLengthRefused", 8, "/DeviceGray", "/Filter /RunLengthDecode", "", true, false},
        AcceptanceCase{"Ascii85ChainOffRefused", 8, "/DeviceGray", "/Filter [/ASCII85Decode /DCTDecode]", "", false,
                       false},
        AcceptanceCase{"StencilRefused", 1, "/DeviceGray", "/ImageMask true", "", true, false},
        AcceptanceCase{"AlternatesRefused", 8, "/DeviceGray", "/Alternates []", "", true, false},
        AcceptanceCase{"ColourKeyRefused", 8, "/DeviceGray", "/Mask [0 10]", "", true, false},
        AcceptanceCase{"JpxWithAlphaInDataRefused", 8, "/DeviceRGB", "/Filter /JPXDecode /SMaskInData 1", "", true,
                       false}),
    [](const ::testing::TestParamInfo<AcceptanceCase>& info) { return std::string(info.param.name); });

TEST_F(PDFImageFinderTest, FlateArrayOfOneIsTheFlateChain)
{
    // Real Flate data, so that the digest can decode it.
    sldctest::PdfBuilder b;
    // Compressed here and stored with the builder's own compression off, so that the filter entry
    // can be written as an array.
    std::string data = PDFImageOptimizer::filterFlateDecode(sldctest::noiseSamples(16, 16, 1));
    std::string one = b.image(16, 16, 8, "/DeviceGray", data, "/Filter [/FlateDecode]", false);
    std::string lzw = b.image(16, 16, 8, "/DeviceGray", data, "/Filter [/LZWDecode]", false);
    b.page("<< /XObject << /A " + one + " /L " + lzw + " >> >>",
           "q 72 0 0 72 0 0 cm /A Do Q q 72 0 0 72 0 80 cm /L Do Q");
    std::string path = write(b, "array.pdf");
    Entries e = find(path);
    ASSERT_EQ(e.size(), 2u);
    ASSERT_TRUE(e[0]);
    // The array form is still in the object afterwards: the finder accepts it without rewriting
    // the dictionary.
    EXPECT_TRUE(e[0]->image->object.get("Filter").isArray());
    // Holds the same bytes as the first image, so only the filter name can explain the refusal.
    EXPECT_FALSE(e[1]);
}

TEST_F(PDFImageFinderTest, SoftMasksWithMatteAreRefused)
{
    sldctest::PdfBuilder b;
    std::string mask = b.image(16, 16, 8, "/DeviceGray", sldctest::noiseSamples(16, 16, 1));
    std::string matte = b.image(16, 16, 8, "/DeviceGray", sldctest::noiseSamples(16, 16, 1), "/Matte [0]");
    // The two drawn images get different noise, so neither is taken for a duplicate of the other.
    std::string plain = b.image(16, 16, 8, "/DeviceGray", sldctest::noiseSamples(16, 16, 1, 3), "/SMask " + mask);
    std::string matted = b.image(16, 16, 8, "/DeviceGray", sldctest::noiseSamples(16, 16, 1, 4), "/SMask " + matte);
    b.page("<< /XObject << /P " + plain + " /M " + matted + " >> >>",
           "q 72 0 0 72 0 0 cm /P Do Q q 72 0 0 72 0 80 cm /M Do Q");
    Entries e = find(write(b, "smask.pdf"));
    // Four images are stored but two are drawn; a mask reached only through /SMask gets no entry
    // of its own.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_TRUE(e[0]);
    EXPECT_FALSE(e[1]);
}

TEST_F(PDFImageFinderTest, UndecodableSamplesLeaveTheImageAlone)
{
    sldctest::PdfBuilder b;
    std::string broken = b.image(16, 16, 8, "/DeviceGray", "not flate at all", "/Filter /FlateDecode", false);
    std::string good = b.image(16, 16, 8, "/DeviceGray", sldctest::noiseSamples(16, 16, 1));
    b.page("<< /XObject << /B " + broken + " /G " + good + " >> >>",
           "q 72 0 0 72 0 0 cm /B Do Q q 72 0 0 72 0 80 cm /G Do Q");
    int result = -1;
    std::string path = write(b, "broken.pdf");
    // The finder reads no samples where no size depends on them; the optimiser, which
    // cannot read these, leaves the image as it is and goes on.
    Entries e = find(path, 150, true, &result);
    // A stream that cannot be decoded must not fail the whole file or stop the good image from
    // being listed.
    EXPECT_EQ(result, sldcengine::PDF_SAVED);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_TRUE(e[1]);
    auto doc = m_session.open(wide(path));
    ASSERT_TRUE(doc);
    sldctest::RecordingProgress progress;
    EXPECT_EQ(sldctest::runPasses(*doc, sldctest::PassOptions(), progress).result(), 0);
    pdfl::Object xobjects = doc->pageResources(0).get("XObject");
    // Read from the document after the passes have run: the stored bytes are those written at the
    // start.
    EXPECT_EQ(xobjects.get("B").rawStreamData(), "not flate at all");
}

// Duplicates are told apart by how they are stored, by their first samples and only then by
// all of them, and only among images of one decoded length whose sizes differ; the classes are
// those of a digest of every image's samples, and what the finder decodes whole the optimiser
// takes instead of decoding it again.
TEST_F(PDFImageFinderTest, DuplicatesAreTheImagesWithTheSameSamples)
{
    sldctest::PdfBuilder b;
    const std::string samples = sldctest::noiseSamples(300, 300, 3);
    std::string lateDifference = samples;
    // Flips one bit five bytes before the end of 300 * 300 * 3 = 270000, so a comparison of the
    // first samples alone would wrongly call the two images equal.
    lateDifference[lateDifference.size() - 5] ^= 0x40;
    const std::string a = b.image(300, 300, 8, "/DeviceRGB", samples);
    const std::string unfiltered = b.image(300, 300, 8, "/DeviceRGB", samples, "", false);
    const std::string storedAlike = b.image(300, 300, 8, "/DeviceRGB", samples);
    const std::string late = b.image(300, 300, 8, "/DeviceRGB", lateDifference);
    // Its dictionary promises the same 270000 bytes, so it is a candidate by length, but it has no
    // samples to compare.
    const std::string broken = b.image(300, 300, 8, "/DeviceRGB", "no flate data", "/Filter /FlateDecode", false);
    // Only 300 bytes long when decoded, so its length alone rules it out.
    const std::string small = b.image(10, 10, 8, "/DeviceRGB", sldctest::noiseSamples(10, 10, 3));
    b.page("<< /XObject << /A " + a + " /U " + unfiltered + " /S " + storedAlike + " /L " + late + " /X " + broken +
               " /M " + small + " >> >>",
           "q 72 0 0 72 0 0 cm /A Do Q q 144 0 0 36 0 0 cm /U Do Q q 18 0 0 216 0 0 cm /S Do Q "
           "q 36 0 0 36 0 0 cm /L Do Q q 288 0 0 288 0 0 cm /X Do Q q 72 0 0 72 0 0 cm /M Do Q");
    std::string path = write(b, "duplicates.pdf");
    // Entries come in drawing order, not in the order of the resource names: A, U, S, L, X, M are
    // 0 to 5.
    Entries e = find(path);
    ASSERT_EQ(e.size(), 6u);
    for (const auto& entry : e)
        ASSERT_TRUE(entry);
    // 1 in, 2 x 0.5 in and 0.25 x 3 in at 150 dpi, maximised per axis over the three.
    for (int i : {1, 2}) {
        EXPECT_EQ(e[i]->dims.get(), e[0]->dims.get());
        EXPECT_EQ(*e[i]->digest, *e[0]->digest);
        // Size and digest are common to the three, but each stored object keeps its own record.
        EXPECT_NE(e[i]->image.get(), e[0]->image.get());
    }
    // U is the widest at 2 in, giving 300, and S the tallest at 3 in, giving 450; A alone would be
    // 150 x 150.
    EXPECT_EQ(e[0]->dims->width, 300);
    EXPECT_EQ(e[0]->dims->height, 450);
    // Different only after the first samples, or not decodable: sizes of their own.
    EXPECT_EQ(e[3]->dims->width, 75);
    EXPECT_EQ(e[3]->dims->height, 75);
    EXPECT_EQ(e[4]->dims->width, 600);
    EXPECT_EQ(e[5]->dims->width, 150);
    for (int i : {3, 4, 5})
        EXPECT_NE(e[i]->dims.get(), e[0]->dims.get());

    sldctest::PassOutcome outcome = allPasses(path);
    EXPECT_EQ(outcome.result(), 0);
    // The images stored alike read as one; it, the unfiltered one and the late difference
    // were read whole, and the optimiser took each of them.
    EXPECT_EQ(outcome.samplesKept, 3u);
    EXPECT_EQ(outcome.samplesLeft, 0u);
}

// Images of one decoded length drawn at one size are never compared: nothing a comparison
// could find changes a size.
TEST_F(PDFImageFinderTest, ImagesOfOneSizeAreNotCompared)
{
    sldctest::PdfBuilder b;
    std::string first = b.image(300, 300, 8, "/DeviceRGB", sldctest::noiseSamples(300, 300, 3, 2));
    std::string second = b.image(300, 300, 8, "/DeviceRGB", sldctest::noiseSamples(300, 300, 3, 3));
    b.page("<< /XObject << /F " + first + " /S " + second + " >> >>",
           "q 72 0 0 72 0 0 cm /F Do Q q 72 0 0 72 0 100 cm /S Do Q");
    std::string path = write(b, "pages.pdf");
    Entries e = find(path);
    ASSERT_EQ(e.size(), 2u);
    ASSERT_TRUE(e[0] && e[1]);
    // Two separate size objects that happen to hold equal numbers; equal sizes alone do not merge
    // images.
    EXPECT_NE(e[0]->dims.get(), e[1]->dims.get());
    EXPECT_EQ(e[0]->dims->width, 150);
    EXPECT_EQ(e[1]->dims->width, 150);
    // Had the finder decoded either image for a comparison, its samples would have been kept for
    // the optimiser.
    EXPECT_EQ(allPasses(path).samplesKept, 0u);
}

TEST_F(PDFImageFinderTest, EstimateCountsEveryUse)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(10, 10, 8, "/DeviceRGB", sldctest::noiseSamples(10, 10, 3));
    b.page("<< /XObject << /Im " + im + " >> >>", "q 9 0 0 9 0 0 cm /Im Do Q /Im Do q 2 0 0 2 0 0 cm /Im Do Q");
    std::string path = write(b, "three.pdf");
    auto doc = m_session.open(wide(path));
    ASSERT_TRUE(doc);
    PDFEstimator estimator;
    EXPECT_EQ(estimator.parse(*doc), sldcengine::PDF_SAVED);
    // 10 * 10 pixels of 3 components are 300, counted for three uses. The drawn size plays no
    // part, and the use at the identity counts too, although the finder returns a null entry for
    // such a use.
    EXPECT_EQ(estimator.getTotalEffort(), 900u);

    // A page with only a filled rectangle: with no images the effort and the progress total are
    // both 0, and the passes must still finish normally with nothing to divide progress by.
    sldctest::PdfBuilder none;
    none.page("", "0 0 1 rg 0 0 10 10 re f");
    auto empty = m_session.open(wide(write(none, "none.pdf")));
    ASSERT_TRUE(empty);
    sldctest::RecordingProgress progress;
    sldctest::PassOutcome outcome = sldctest::runPasses(*empty, sldctest::PassOptions(), progress);
    EXPECT_EQ(outcome.result(), 0);
    EXPECT_EQ(outcome.effort, 0u);
    EXPECT_EQ(progress.total, 0u);
}

} // namespace
