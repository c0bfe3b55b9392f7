// The walker's image uses per page against the renderer's image listing.
#include "PdfEngineFixture.h"

#include "pdf/PDFImageParser.h"
#include "sldcengine/EngineCodes.h"
#include "pdf/SDPDF.h"
#include "pdfl/PdfImage.h"

#include <sstream>

namespace {

// One use of an image, in terms that both the walker and pdfimages can supply. Lists of rows are
// compared element by element, so the order of uses has to agree as well as the values.
struct ImageRow {
    // Counted from 1, as in the listing; the walker's page index starts at 0 and is raised by one.
    int page;
    int64_t width, height;
    std::string colour;
    int components, bits;
    bool operator==(const ImageRow& o) const
    {
        return page == o.page && width == o.width && height == o.height && colour == o.colour &&
               components == o.components && bits == o.bits;
    }
};

// Lets GoogleTest print readable rows when two lists differ.
std::ostream& operator<<(std::ostream& out, const ImageRow& r)
{
    return out << "p" << r.page << " " << r.width << "x" << r.height << " " << r.colour << " " << r.components << " "
               << r.bits;
}

// Turns a PDF colour space family into the short word in the listing's colour column. The
// calibrated gray and RGB spaces share the word of their device counterparts, and a family not
// handled here becomes "?".
std::string colourName(const std::string& family)
{
    if (family == "DeviceGray" || family == "CalGray")
        return "gray";
    if (family == "DeviceRGB" || family == "CalRGB")
        return "rgb";
    if (family == "DeviceCMYK")
        return "cmyk";
    if (family == "ICCBased")
        return "icc";
    if (family == "Indexed")
        return "index";
    if (family == "Lab")
        return "lab";
    if (family == "Separation")
        return "sep";
    if (family == "DeviceN")
        return "devn";
    return "?";
}

class ListingWalker : public PDFImageParser {
public:
    std::vector<ImageRow> rows;

protected:
    bool beginPage(int index, const pdfl::Object&) override
    {
        m_page = index + 1;
        return true;
    }
    bool processImage(pdfl::Document&, PDFImage& image) override
    {
        // The resources of the content that draws the image go along, because an inline image may
        // refer to its colour space by a name defined there.
        pdfl::Image im(*image.element, image.content->resources());
        pdfl::ImageAttributes a = im.attributes();
        ImageRow r{m_page, a.width, a.height, "", 0, a.bitsPerComponent};
        // A stencil mask has no colour space to ask for: it only marks where the current colour is
        // painted. The listing shows it as "-" with one component.
        if (a.flags & pdfl::kImageStencilMask) {
            r.colour = "-";
            r.components = 1;
        } else {
            pdfl::ColourSpace cs = im.colourSpace();
            r.colour = colourName(cs.family);
            // An Indexed image stores one palette index per pixel, so it counts as one component
            // whatever its base space is.
            r.components = cs.family == "Indexed" ? 1 : cs.components;
        }
        rows.push_back(r);
        return false;
    }

private:
    int m_page = 0;
};

// The image and stencil rows of pdfimages -list (masks belong to their images).
std::vector<ImageRow> listed(const std::string& pdf)
{
    std::string out;
    sldctest::runCommand("pdfimages -list " + sldctest::shellQuote(pdf) + " 2>/dev/null", &out);
    std::istringstream in(out);
    std::string line;
    std::vector<ImageRow> rows;
    int n = 0;
    while (std::getline(in, line)) {
        // The first two lines are the column headings and the rule below them.
        if (++n <= 2)
            continue;
        std::istringstream f(line);
        ImageRow r;
        int num;
        std::string type;
        // The columns are read strictly in the order in which the tool prints them. The image
        // number is read only to get past it, and whatever follows the bits column is ignored.
        f >> r.page >> num >> type >> r.width >> r.height >> r.colour >> r.components >> r.bits;
        if (type == "image" || type == "stencil")
            rows.push_back(r);
    }
    return rows;
}

class PDFImageParserTools : public PdfEngineTest {
protected:
    // Walks the file; the rows, or nothing when it does not open.
    bool walk(const std::string& pdf, std::vector<ImageRow>& rows, int& result)
    {
        SDPDF session;
        auto doc = session.open(wide(pdf));
        // On this path result and rows keep the caller's values, which is why the callers start
        // result at -1.
        if (!doc)
            return false;
        ListingWalker w;
        result = w.parse(*doc);
        rows = w.rows;
        return true;
    }
};

TEST_F(PDFImageParserTools, BuiltImagesAgreeWithTheListing)
{
    sldctest::PdfBuilder b;
    std::string gray1 = b.image(9, 4, 1, "/DeviceGray", sldctest::patternSamples(9, 4, 1, 1));
    std::string rgb8 = b.image(6, 5, 8, "/DeviceRGB", sldctest::patternSamples(6, 5, 3, 8));
    std::string cmyk = b.image(3, 3, 8, "/DeviceCMYK", sldctest::patternSamples(3, 3, 4, 8));
    // The highest index is 15, so the palette has 16 entries of 3 bytes: 48 bytes, or 96 hex
    // digits.
    std::string indexed = b.image(5, 2, 4, "[/Indexed /DeviceRGB 15 <" + std::string(96, 'A') + ">]",
                                  sldctest::patternSamples(5, 2, 1, 4));
    std::string icc = b.stream("<< /N 3 /Alternate /DeviceRGB >>", sldctest::readFile("/usr/share/color/icc/sRGB.icc"));
    std::string iccImage = b.image(4, 4, 16, "[/ICCBased " + icc + "]", sldctest::patternSamples(4, 4, 3, 16));
    // Eight rows of 8 one-bit pixels take 8 bytes.
    std::string stencil = b.image(8, 8, 1, "/DeviceGray", std::string(8, '\x55'), "/ImageMask true");
    // Both pages draw this form, so its RGB image gives a row on each of them.
    std::string form = b.form("q 50 0 0 50 0 0 cm /A Do Q", "<< /XObject << /A " + rgb8 + " >> >>");
    std::string res = "<< /XObject << /G " + gray1 + " /R " + rgb8 + " /C " + cmyk + " /I " + indexed + " /S " +
                      stencil + " /F " + form + " >> >>";
    // The drawing order here fixes the order of the rows. The inline image at the end is 2 x 1
    // pixels in 8-bit RGB, hence its 6 data bytes.
    b.page(res, "q 90 0 0 40 10 10 cm /G Do Q q 60 0 0 50 10 60 cm /R Do Q q 30 0 0 30 100 100 cm /C Do Q "
                "/F Do q 50 0 0 20 0 150 cm /I Do Q q 0 0 1 rg 40 0 0 40 120 20 cm /S Do Q "
                "q 20 0 0 10 150 150 cm BI /W 2 /H 1 /BPC 8 /CS /RGB ID \x10\x20\x30\x40\x50\x60 EI Q");
    b.page("<< /XObject << /F " + form + " /K " + iccImage + " >> >>", "/F Do q 40 0 0 40 50 50 cm /K Do Q");
    std::string pdf = write(b, "images.pdf");
    std::vector<ImageRow> mine;
    int result = -1;
    ASSERT_TRUE(walk(pdf, mine, result));
    EXPECT_EQ(result, sldcengine::PDF_SAVED);
    std::vector<ImageRow> theirs = listed(pdf);
    // Page 1 gives seven rows: G, R, C, the image in the form, I, S and the inline image. Page 2
    // gives two, the form's image again and K.
    EXPECT_EQ(mine.size(), 9u);
    EXPECT_EQ(mine, theirs);
}

TEST_F(PDFImageParserTools, GhostscriptImagesAgreeWithTheListing)
{
    if (sldctest::runCommand("command -v gs >/dev/null") != 0)
        GTEST_SKIP() << "ghostscript is not installed";
    std::string ps = m_dir.file("in.ps"), pdf = m_dir.file("gs.pdf");
    // The hex strings must fill the images exactly: 16 x 8 gray bytes are 128 bytes or 256 digits,
    // and 4 x 4 pixels of 3 bytes are 48 bytes or 96 digits.
    sldctest::writeFile(ps, "%!PS\n72 72 translate 200 100 scale\n"
                            "16 8 8 [16 0 0 -8 0 8] {<" +
                                std::string(256, 'c') +
                                ">} image\n"
                                "0 1.5 translate 1 1 scale 4 4 8 [4 0 0 -4 0 4] {<" +
                                std::string(96, '7') + ">} false 3 colorimage\nshowpage\n");
    ASSERT_EQ(sldctest::runCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" +
                                   sldctest::shellQuote(pdf) + " " + sldctest::shellQuote(ps)),
              0);
    std::vector<ImageRow> mine;
    int result = -1;
    ASSERT_TRUE(walk(pdf, mine, result));
    EXPECT_EQ(result, sldcengine::PDF_SAVED);
    // Without this check two empty lists would pass as agreement.
    EXPECT_FALSE(mine.empty());
    EXPECT_EQ(mine, listed(pdf));
}

TEST_F(PDFImageParserTools, CorpusFilesWalkToAResult)
{
    std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    int agreeing = 0, walked = 0;
    for (const std::string& file : sldctest::filesWithExtension(corpus + "/pdf", {".pdf"})) {
        std::vector<ImageRow> mine;
        int result = -1;
        // A file that does not open is left out of the walked count, so the final check fails if
        // none of them opens.
        if (!walk(file, mine, result))
            continue;
        ++walked;
        // A damaged file may end in a library error, but the walk must still come back with one of
        // these two results.
        EXPECT_TRUE(result == sldcengine::PDF_SAVED || result == sldcengine::PDF_LIBRARY_ERROR) << file;
        std::vector<ImageRow> theirs = listed(file);
        if (mine == theirs) {
            ++agreeing;
            continue;
        }
        // Damaged files are repaired differently by the two libraries; sound ones must agree.
        bool sound = sldctest::runCommand("qpdf --check " + sldctest::shellQuote(file) + " >/dev/null 2>&1") == 0;
        std::cerr << file << ": walker " << mine.size() << " images, listing " << theirs.size()
                  << (sound ? "" : " (damaged file)") << "\n";
        // Reached only when the lists differ, so a file that qpdf finds in order is a failure
        // here. qpdf also exits with a nonzero status for mere warnings, and such files count as
        // damaged.
        EXPECT_FALSE(sound) << file;
    }
    std::cerr << agreeing << " of " << walked << " corpus files agree with the listing\n";
    EXPECT_GT(walked, 0);
}

} // namespace
