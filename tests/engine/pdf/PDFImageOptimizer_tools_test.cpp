// The three content passes on built fixtures and on real files, the outputs checked with
// qpdf, ghostscript, pdfimages and page renders.
#include "BilevelFixtures.h"
#include "PdfEngineFixture.h"
#include "PdfImageSamples.h"
#include "PdfPassRunner.h"
#include "PdfRender.h"

#include "image/ColourType.h"
#include "pdf/SDPDF.h"
#include "pdfl/PdfImage.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

namespace {

// One image use as pdfimages lists it.
struct Use {
    int page = 0;
    // The kind of row in the words of pdfimages, such as image or smask; checkOutput measures the
    // resolution of image rows only.
    std::string type;
    int64_t width = 0, height = 0;
    // Uses with the same object number show the same stored image, which lets checkOutput group
    // them.
    int object = 0;
    // Pixels per inch at the size shown on the page, rounded to whole numbers by the tool. One
    // image has a different value for each size it is drawn at.
    int xppi = 0, yppi = 0;
};

// Reads the table that pdfimages prints, one element per row and in the order printed. When the
// command prints nothing the list is empty.
std::vector<Use> listUses(const std::string& pdf)
{
    std::string out;
    sldctest::runCommand("pdfimages -list " + sldctest::shellQuote(pdf) + " 2>/dev/null", &out);
    std::vector<Use> uses;
    std::istringstream lines(out);
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        // The first two lines are the column titles and a ruler.
        if (row++ < 2)
            continue;
        std::istringstream f(line);
        Use u;
        // These columns are read only to step over them, since extraction goes strictly from left
        // to right.
        int num = 0, comp = 0, bpc = 0, generation = 0;
        std::string colour, enc, interp;
        // A row counts only if all fourteen fields can be read. One with a word where a number
        // belongs, for instance in the object column, is left out whole.
        if (f >> u.page >> num >> u.type >> u.width >> u.height >> colour >> comp >> bpc >> enc >> interp >> u.object >>
            generation >> u.xppi >> u.yppi)
            uses.push_back(u);
    }
    return uses;
}

// True only for exit status zero, with both outputs thrown away. The command goes to the shell as
// text, so callers quote their paths, and shell words such as command -v work too.
bool tool(const std::string& command)
{
    return sldctest::runCommand(command + " >/dev/null 2>&1") == 0;
}

// Renders both files through the script and returns the likeness of the worst page. Structural
// similarity lies between -1 and 1, so -2 is free to mean that no measure was made, and it fails
// the lower bound in checkOutput. A lastPage of 0 leaves the argument out.
double minimumSsim(const std::string& a, const std::string& b, const std::string& work, int lastPage = 0)
{
    std::string out;
    std::string command = "/usr/bin/python3 " +
                          sldctest::shellQuote(std::string(SLDC_TEST_DATA_DIR) + "/page_ssim.py") + " " +
                          sldctest::shellQuote(a) + " " + sldctest::shellQuote(b) + " " + sldctest::shellQuote(work) +
                          (lastPage ? " " + std::to_string(lastPage) : "");
    if (sldctest::runCommand(command + " 2>/dev/null", &out) != 0)
        return -2;
    // The last "min=" in the output is taken, so lines for single pages printed earlier do not
    // matter. The offset of 4 skips the label, and stod stops at the first character after the
    // number.
    size_t at = out.rfind("min=");
    return at == std::string::npos ? -2 : std::stod(out.substr(at + 4));
}

// Holds the steps shared by the fixture, corpus and single tests: optimise writes the output file,
// then checkOutput compares it with the input. checkOutput works on the two paths alone, so
// optimise must have succeeded first.
class PDFPassesTools : public PdfEngineTest {
protected:
    // Runs the passes on the file and saves the result: the pass result, -1 when the file
    // does not open, -2 when saving fails.
    int optimise(const std::string& in, const std::string& out, const sldctest::PassOptions& options)
    {
        SDPDF session;
        auto doc = session.open(wide(in));
        if (!doc)
            return -1;
        sldctest::RecordingProgress progress;
        sldctest::PassOutcome outcome = sldctest::runPasses(*doc, options, progress);
        // A pass that fails ends here with its own result and nothing is saved.
        if (outcome.result())
            return outcome.result();
        return session.save(*doc, wide(out), false, true) ? 0 : -2;
    }

    // The checks every output must pass; lastPage limits the renders of long files.
    void checkOutput(const std::string& in, const std::string& out, int64_t dpi, bool resizing, int lastPage = 0,
                     double likeness = 0.95)
    {
        // qpdf also exits with a nonzero status for warnings, so a file it can merely repair fails
        // here.
        EXPECT_TRUE(tool("qpdf --check " + sldctest::shellQuote(out))) << out;
        // Ghostscript is optional on the machine. The nullpage device interprets the pages without
        // producing pictures, which is enough to show errors.
        if (tool("command -v gs")) {
            EXPECT_TRUE(tool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + sldctest::shellQuote(out))) << out;
        }
        std::vector<Use> before = listUses(in), after = listUses(out);
        // The loop below pairs rows by position, so unequal lists have to stop it. ASSERT leaves
        // this function only; the calling test goes on.
        ASSERT_EQ(before.size(), after.size()) << in;
        // The largest use of an image has its lowest resolution.
        std::map<int, int> largestUseXppi, resized;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].page, after[i].page) << in << " use " << i;
            EXPECT_EQ(before[i].type, after[i].type) << in << " use " << i;
            EXPECT_LE(after[i].width, before[i].width) << in << " use " << i;
            EXPECT_LE(after[i].height, before[i].height) << in << " use " << i;
            // Types, pages and sizes are compared for masks as well, but a mask has its own size
            // and is not held to the resolution.
            if (after[i].type != "image")
                continue;
            // Keeps the minimum over the uses. In the FormOnTwoPages fixture the image is drawn
            // 100 and 150 points wide; resampled for the larger use it shows about 150 ppi there
            // and 225 in the smaller one, and 150 is the value to check.
            auto known = largestUseXppi.find(after[i].object);
            if (known == largestUseXppi.end() || after[i].xppi < known->second)
                largestUseXppi[after[i].object] = after[i].xppi;
            // Keyed by the object number in the output, because the lookup below uses the output's
            // numbers too. The input row is matched by position, as saving may number objects
            // anew.
            if (after[i].width < before[i].width)
                resized[after[i].object] = static_cast<int>(after[i].width);
        }
        if (!resizing) {
            EXPECT_TRUE(resized.empty()) << in;
        }
        // A resized image is shown, at its largest, at the resolution (within a pixel's worth).
        for (const auto& r : resized) {
            // Widths are whole pixels, and one pixel more or less changes the resolution by about
            // dpi / width; the extra 1 covers the tool's own rounding. At 150 dpi a width of 200
            // allows 1, a width of 20 allows 1 + 7 = 8. The max avoids a division by zero.
            int slack = 1 + static_cast<int>(dpi / std::max(1, r.second));
            EXPECT_NEAR(largestUseXppi[r.first], dpi, slack) << in << " object " << r.first;
        }
        // The checks above cover structure and sizes only; wrong colours, a lost mask or a missing
        // picture show up in this comparison of renders.
        double ssim = minimumSsim(in, out, m_dir.file("ssim"), lastPage);
        EXPECT_GE(ssim, likeness) << in;
    }
};

struct FixtureRow {
    const char* name;
    // Fills an empty builder with objects and pages. Both parameterised tests call it with a
    // builder of their own, so a row must not keep state between calls.
    std::function<void(sldctest::PdfBuilder&)> build;
    bool lossless; // no JPEG data in it: renders identically with JPEG and resizing off
    bool shrinks; // the file gets smaller (pictures that compress well gain less than the save adds)
};

void PrintTo(const FixtureRow& r, std::ostream* out)
{
    *out << r.name;
}

// Encodes at quality 9, the top of the range, so that a default run has something to gain by
// encoding again.
std::string jpegStream(sldctest::PdfBuilder& b, const std::string& pixels, int w, int h, int components,
                       const std::string& cs, const std::string& extra = std::string())
{
    int type = components == 3 ? ColourType::CT_RGB : components == 4 ? ColourType::CT_CMYK : ColourType::CT_GREY;
    std::string bytes = PDFImageOptimizer::compressJPEG(pixels, w, h, type, components, 9);
    return b.stream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                        " /BitsPerComponent 8 /ColorSpace " + cs + " /Filter /DCTDecode " + extra + " >>",
                    bytes);
}

const FixtureRow kRows[] = {
    {"RgbJpegShownSmall",
     [](sldctest::PdfBuilder& b) {
         // 600 pixels over two inches are 300 ppi, so the result should be 300 by 200.
         std::string im = jpegStream(b, sldctest::photoSamples(600, 400, 3), 600, 400, 3, "/DeviceRGB");
         b.page("<< /XObject << /Im " + im + " >> >>", "q 144 0 0 96 20 20 cm /Im Do Q", 200, 200);
     },
     false, true},
    {"GreyFlateShownSmall",
     [](sldctest::PdfBuilder& b) {
         // A gradient packs so well under Flate that resampling saves little, hence the false for
         // shrinks.
         std::string im = b.image(500, 500, 8, "/DeviceGray", sldctest::gradientSamples(500, 500, 1));
         b.page("<< /XObject << /Im " + im + " >> >>", "q 100 0 0 100 50 50 cm /Im Do Q", 200, 200);
     },
     true, false},
    {"IndexedRgb",
     [](sldctest::PdfBuilder& b) {
         std::string palette;
         for (int i = 0; i < 256; ++i)
             palette += std::string{static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
         // 300 pixels over 150 points are 144 ppi, already under the target. The row is about the
         // palette, not about resampling.
         std::string im = b.image(300, 100, 8, "[/Indexed /DeviceRGB 255 " + b.stream("", palette) + "]",
                                  sldctest::gradientSamples(300, 100, 1));
         b.page("<< /XObject << /Im " + im + " >> >>", "q 150 0 0 50 10 10 cm /Im Do Q", 200, 200);
     },
     true, false},
    {"CmykJpegInvertedDecode",
     [](sldctest::PdfBuilder& b) {
         // Decode [1 0 ...] inverts the four inks. If it were lost with the old data, or applied
         // twice, the picture would turn negative and the likeness would collapse.
         std::string im = jpegStream(b, sldctest::photoSamples(400, 400, 4), 400, 400, 4, "/DeviceCMYK",
                                     "/Decode [1 0 1 0 1 0 1 0]");
         b.page("<< /XObject << /Im " + im + " >> >>", "q 100 0 0 100 10 10 cm /Im Do Q", 200, 200);
     },
     false, true},
    {"SoftMaskedImage",
     [](sldctest::PdfBuilder& b) {
         // Image and mask are separate streams of the same size. The red rectangle painted first
         // shines through the mask, so a damaged or dropped mask changes the render.
         std::string mask = b.image(400, 400, 8, "/DeviceGray", sldctest::gradientSamples(400, 400, 1));
         std::string im = b.image(400, 400, 8, "/DeviceRGB", sldctest::photoSamples(400, 400, 3), "/SMask " + mask);
         b.page("<< /XObject << /Im " + im + " >> >>", "1 0 0 rg 0 0 200 200 re f q 120 0 0 120 40 40 cm /Im Do Q", 200,
                200);
     },
     false, true},
    {"FormOnTwoPages",
     [](sldctest::PdfBuilder& b) {
         // The image sits in a form that two pages draw, the second at 1.5 times the size: 480
         // pixels are 346 ppi over 100 points and 230 ppi over 150. The pages share one stream, so
         // the larger use must set its size or page two would turn coarse.
         std::string im = b.image(480, 480, 8, "/DeviceRGB", sldctest::photoSamples(480, 480, 3));
         std::string form = b.form("q 100 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im " + im + " >> >>");
         std::string res = "<< /XObject << /F " + form + " >> >>";
         b.page(res, "q 1 0 0 1 10 10 cm /F Do Q", 200, 200);
         b.page(res, "q 1.5 0 0 1.5 10 10 cm /F Do Q", 200, 200);
     },
     false, true},
    {"IccBasedImage",
     [](sldctest::PdfBuilder& b) {
         std::string icc = b.stream("<< /N 3 >>", sldctest::readFile("/usr/share/color/icc/sRGB.icc"));
         // 400 pixels over 160 points are 180 ppi, just above the target. The colour space is an
         // array around a profile stream with three components.
         std::string im = b.image(400, 300, 8, "[/ICCBased " + icc + "]", sldctest::photoSamples(400, 300, 3));
         b.page("<< /XObject << /Im " + im + " >> >>", "q 160 0 0 120 20 20 cm /Im Do Q", 200, 200);
     },
     false, true},
    {"HiddenPlacedContent",
     [](sldctest::PdfBuilder& b) {
         // BDC looks up P1 in the page's Properties, which leads to a dictionary with a Metadata
         // stream. Whatever happens to the marking, the picture between BDC and EMC must still be
         // drawn.
         std::string props = b.object("<< /Metadata " + b.stream("<< /Type /Metadata >>", "<x/>") + " >>");
         std::string im = b.image(300, 300, 8, "/DeviceGray", sldctest::gradientSamples(300, 300, 1));
         b.page("<< /Properties << /P1 " + props + " >> /XObject << /Im " + im + " >> >>",
                "/PlacedPDF /P1 BDC q 100 0 0 100 10 10 cm /Im Do Q EMC", 200, 200);
     },
     true, false},
};

class PDFPassesFixtures : public PDFPassesTools, public ::testing::WithParamInterface<FixtureRow> { };

TEST_P(PDFPassesFixtures, OutputIsSoundSmallerAndLooksTheSame)
{
    sldctest::PdfBuilder b;
    GetParam().build(b);
    std::string in = write(b, "in.pdf"), out = m_dir.file("out.pdf");
    sldctest::PassOptions options;
    // No other test here sets flatten, so the flattening of these fixtures is covered by this run.
    options.flatten = true;
    ASSERT_EQ(optimise(in, out, options), 0);
    checkOutput(in, out, options.dotsPerInch, true);
    // Rows that do not promise a gain are still checked for soundness and likeness above.
    if (GetParam().shrinks) {
        EXPECT_LT(sldctest::readFile(out).size(), sldctest::readFile(in).size());
    }
}

TEST_P(PDFPassesFixtures, LosslessRunsRenderIdentically)
{
    if (!GetParam().lossless)
        GTEST_SKIP() << "holds JPEG data, which is encoded again whatever the settings";
    sldctest::PdfBuilder b;
    GetParam().build(b);
    std::string in = write(b, "in.pdf"), out = m_dir.file("out.pdf");
    sldctest::PassOptions options;
    options.allowJpeg = false;
    options.allowResizing = false;
    ASSERT_EQ(optimise(in, out, options), 0);
    checkOutput(in, out, options.dotsPerInch, false);
    // The fixtures marked lossless have one page each, so rendering page 1 covers the whole file.
    // The likeness in checkOutput tolerates small changes, while here not one sample may differ.
    sldctest::Raster before, after;
    ASSERT_TRUE(sldctest::renderPage(in, 1, 96, false, before));
    ASSERT_TRUE(sldctest::renderPage(out, 1, 96, false, after));
    EXPECT_EQ(sldctest::differingSamples(before, after, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, PDFPassesFixtures, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FixtureRow>& info) { return std::string(info.param.name); });

TEST_F(PDFPassesTools, TheLikenessMeasureFailsADifferentPicture)
{
    // Negative control: the same page with other samples in the picture must fall below 0.95.
    sldctest::PdfBuilder a, b;
    std::string ia = a.image(300, 300, 8, "/DeviceRGB", sldctest::photoSamples(300, 300, 3));
    a.page("<< /XObject << /Im " + ia + " >> >>", "q 180 0 0 180 10 10 cm /Im Do Q", 200, 200);
    std::string ib = b.image(300, 300, 8, "/DeviceRGB", sldctest::noiseSamples(300, 300, 3, 5));
    b.page("<< /XObject << /Im " + ib + " >> >>", "q 180 0 0 180 10 10 cm /Im Do Q", 200, 200);
    double ssim = minimumSsim(write(a, "a.pdf"), write(b, "b.pdf"), m_dir.file("ssim"));
    // A measure that failed returns -2, which would also satisfy the check below 0.95. A real
    // value is at least -1, so -1.5 tells the two cases apart.
    EXPECT_GT(ssim, -1.5) << "the measure did not run";
    EXPECT_LT(ssim, 0.95);
}

TEST_F(PDFPassesTools, JpegTwoThousandImagesBecomeJpegWithTheirEntriesWritten)
{
    std::string ppm = m_dir.file("p.ppm"), jp2 = m_dir.file("p.jp2");
    // A P6 file is this short text header followed by the raw RGB bytes, so the samples can be
    // appended directly. The header must state the same size as the samples.
    sldctest::writeFile(ppm, "P6\n300 300\n255\n" + sldctest::photoSamples(300, 300, 3));
    if (!tool("/usr/bin/convert " + sldctest::shellQuote(ppm) + " -quality 90 " + sldctest::shellQuote(jp2)))
        GTEST_SKIP() << "ImageMagick cannot write JPEG 2000";
    sldctest::PdfBuilder b;
    // SMaskInData belongs to JPEG 2000 data only, so it has to disappear together with the
    // JPXDecode filter.
    std::string im = b.stream("<< /Type /XObject /Subtype /Image /Width 300 /Height 300 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceRGB /Filter /JPXDecode /SMaskInData 0 >>",
                              sldctest::readFile(jp2));
    b.page("<< /XObject << /Im " + im + " >> >>", "q 72 0 0 72 10 10 cm /Im Do Q", 200, 200);
    std::string in = write(b, "in.pdf"), out = m_dir.file("out.pdf");
    ASSERT_EQ(optimise(in, out, sldctest::PassOptions()), 0);
    checkOutput(in, out, 150, true);
    std::string shown;
    sldctest::runCommand("qpdf --show-object=5 " + sldctest::shellQuote(out) + " 2>/dev/null; qpdf --show-pages " +
                             sldctest::shellQuote(out),
                         &shown);
    SDPDF session;
    auto doc = session.open(wide(out));
    ASSERT_TRUE(doc);
    pdfl::Object after = doc->pageResources(0).get("XObject").get("Im");
    EXPECT_TRUE(after.get("Filter").isName("DCTDecode"));
    EXPECT_EQ(after.get("BitsPerComponent").integerValue(), 8);
    EXPECT_TRUE(after.get("ColorSpace").isName("DeviceRGB"));
    EXPECT_FALSE(after.has("SMaskInData"));
    // 300 pixels over one inch are brought to 150.
    EXPECT_EQ(after.get("Width").integerValue(), 150);
}

TEST_F(PDFPassesTools, AFaxScanBecomesJbig2AndRendersPixelForPixel)
{
    // Four letter pages scanned at 300 ppi and stored as CCITT Group 4, one of them with
    // BlackIs1 and an inverting Decode array written by its scanner.
    const uint32_t w = 2550, h = 3300;
    sldctest::PdfBuilder b;
    std::vector<size_t> faxLengths;
    for (uint32_t page = 0; page < 4; ++page) {
        sldctest::PixelRule text = sldctest::textPixels(page + 1, 3);
        bool blackIs1 = page == 2;
        // The coded data has black as 1 bits on each page, whatever blackIs1 says; that flag only
        // changes how the dictionary tells a reader to decode it.
        std::string coded = sldctest::ccittGroup4(sldctest::packedRows(w, h, text, true), w, h);
        faxLengths.push_back(coded.size());
        // Decode [0 1] is the plain mapping for grey, so with BlackIs1 the black runs of the third
        // page become 1 and DeviceGray paints them white. Losing the polarity would invert that
        // page.
        std::string im = b.stream("<< /Type /XObject /Subtype /Image /Width 2550 /Height 3300 /BitsPerComponent 1 "
                                  "/ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 "
                                  "/Columns 2550 /Rows 3300" +
                                      std::string(blackIs1 ? " /BlackIs1 true >> /Decode [0 1]" : " >>") + " >>",
                                  coded);
        b.page("<< /XObject << /Im " + im + " >> >>", "q 612 0 0 792 0 0 cm /Im Do Q", 612, 792);
    }
    std::string in = write(b, "scan.pdf"), out = m_dir.file("out.pdf");
    ASSERT_EQ(optimise(in, out, sldctest::PassOptions()), 0);
    // The scans stay at 300 ppi although the target is 150. checkOutput measures only images whose
    // width fell, so it does not object.
    checkOutput(in, out, 150, true);
    EXPECT_LT(sldctest::readFile(out).size(), sldctest::readFile(in).size());

    std::string listed;
    sldctest::runCommand("pdfimages -list " + sldctest::shellQuote(out) + " 2>/dev/null", &listed);
    size_t jbig2 = 0;
    // The spaces on both sides match the word as a table column, and starting again at at + 1
    // moves past the previous hit.
    for (size_t at = listed.find(" jbig2 "); at != std::string::npos; at = listed.find(" jbig2 ", at + 1))
        ++jbig2;
    EXPECT_EQ(jbig2, 4u) << listed;
    SDPDF session;
    auto doc = session.open(wide(out));
    ASSERT_TRUE(doc);
    for (int page = 0; page < 4; ++page) {
        pdfl::Object im = doc->pageResources(page).get("XObject").get("Im");
        EXPECT_TRUE(im.get("Filter").isName("JBIG2Decode")) << "page " << page + 1;
        EXPECT_LT(im.rawStreamLength(), faxLengths[static_cast<size_t>(page)]) << "page " << page + 1;
        // The layer's own decoder reads the page back whole, within its memory budget.
        EXPECT_EQ(pdfl::Image(im).decodedSamples().size(), size_t{(2550 + 7) / 8 * 3300}) << "page " << page + 1;
        std::cerr << "page " << page + 1 << ": G4 " << faxLengths[static_cast<size_t>(page)] << " bytes, JBIG2 "
                  << im.rawStreamLength() << "\n";
    }
    // 300 dpi is the scan's own resolution, where page pixels and image pixels coincide. 96 dpi
    // sends the image through the renderer's downscaling, which must also give the same result.
    for (int page = 1; page <= 4; ++page)
        for (int dpi : {96, 300}) {
            sldctest::Raster before, after;
            ASSERT_TRUE(sldctest::renderPage(in, page, dpi, true, before));
            ASSERT_TRUE(sldctest::renderPage(out, page, dpi, true, after));
            EXPECT_EQ(sldctest::differingSamples(before, after, 0), 0) << "page " << page << " at " << dpi << " dpi";
        }
}

TEST_F(PDFPassesTools, JpegsWithDecodeParametersAreResampledAndLookTheSame)
{
    // 3000 pixels across 4 inches: 750 ppi, brought to the profile's 150.
    const int side = 3000;
    // 27 million bytes, made once and used for both encodings, so the rows start from the same
    // picture.
    std::string photo = sldctest::photoSamples(side, side, 3);
    std::string ppm = m_dir.file("photo.ppm"), rgbCoded = m_dir.file("rgb.jpg");
    sldctest::writeFile(ppm, "P6\n3000 3000\n255\n" + photo);
    // The -rgb switch stores the three colours without converting them to YCbCr, which is what
    // ColorTransform 0 declares. Reading such data as YCbCr would give false colours.
    ASSERT_TRUE(
        tool("cjpeg -quality 90 -rgb -outfile " + sldctest::shellQuote(rgbCoded) + " " + sldctest::shellQuote(ppm)));
    struct Row {
        const char* name;
        std::string jpeg;
        const char* parms;
    } rows[] = {
        {"YCbCr data, ColorTransform 1", PDFImageOptimizer::compressJPEG(photo, side, side, ColourType::CT_RGB, 3, 9),
         "<< /ColorTransform 1 >>"},
        {"RGB data, ColorTransform 0", sldctest::readFile(rgbCoded), "<< /ColorTransform 0 >>"},
    };
    for (const Row& r : rows) {
        sldctest::PdfBuilder b;
        std::string im = b.stream("<< /Type /XObject /Subtype /Image /Width 3000 /Height 3000 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceRGB /Filter /DCTDecode /DecodeParms " +
                                      std::string(r.parms) + " >>",
                                  r.jpeg);
        b.page("<< /XObject << /Im " + im + " >> >>", "q 288 0 0 288 20 20 cm /Im Do Q", 330, 330);
        std::string in = write(b, "in.pdf"), out = m_dir.file("out.pdf");
        ASSERT_EQ(optimise(in, out, sldctest::PassOptions()), 0) << r.name;
        // The likeness check is what proves the colour handling: a transform applied wrongly keeps
        // the size right but changes the render.
        checkOutput(in, out, 150, true);
        std::vector<Use> uses = listUses(out);
        ASSERT_EQ(uses.size(), 1u) << r.name;
        // 288 points are 4 inches, and at 150 dpi that makes 600 pixels.
        EXPECT_EQ(uses[0].width, 600) << r.name;
        EXPECT_EQ(uses[0].xppi, 150) << r.name;
        EXPECT_LT(sldctest::readFile(out).size(), sldctest::readFile(in).size()) << r.name;
    }
}

// The corpus in a few shares, so that each stays well within a test's time.
constexpr int kCorpusShares = 4;

// Pages measured below 0.95 at 150 dpi and JPEG quality 7, with the floor they keep. A
// 200 ppi scan of text resampled to 150 ppi renders at 96 dpi with 0.952 when stored
// losslessly and 0.946 as JPEG: the renderer's own downscaling of the two sizes differs.
const std::map<std::string, double> kKnownLikeness = {{"issue7229.pdf", 0.94}};

class PDFPassesCorpus : public PDFPassesTools, public ::testing::WithParamInterface<int> { };

TEST_P(PDFPassesCorpus, FilesComeOutSoundAndLookTheSame)
{
    std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    int optimised = 0, index = 0;
    uint64_t before = 0, after = 0;
    for (const std::string& file : sldctest::filesWithExtension(corpus + "/pdf", {".pdf"})) {
        // The index counts all files before the choice is made, so share 1 of 4 takes files 1, 5,
        // 9 and so on. The shares cover the corpus without overlap as long as the listing keeps
        // its order between them.
        if (index++ % kCorpusShares != GetParam())
            continue;
        // The same name serves every file of the share, so an output is overwritten by the next
        // one.
        std::string out = m_dir.file("out.pdf");
        int r = optimise(file, out, sldctest::PassOptions());
        // Files that do not open are the driver's business; every other one is walked whole.
        if (r == -1)
            continue;
        // A pass or save that fails ends the whole share here, because there would be no fresh
        // output to check.
        ASSERT_EQ(r, 0) << file;
        ++optimised;
        before += sldctest::readFile(file).size();
        after += sldctest::readFile(out).size();
        // Long files are compared on their first pages.
        auto known = kKnownLikeness.find(file.substr(file.rfind('/') + 1));
        // The table is keyed by the bare file name, and a file not in it is held to the usual
        // 0.95. Only the renders stop at page 40; the structure and image lists are checked for
        // the whole file.
        checkOutput(file, out, 150, true, 40, known == kKnownLikeness.end() ? 0.95 : known->second);
    }
    // The totals are printed for information. No expectation is set on them, since a single file
    // may well grow.
    std::cerr << optimised << " corpus files, " << before << " bytes before, " << after << " after\n";
}

// Range leaves out its end, so the parameters are 0 to 3, the possible remainders of the index.
INSTANTIATE_TEST_SUITE_P(Shares, PDFPassesCorpus, ::testing::Range(0, kCorpusShares));

} // namespace
