// Font subsetting of the PDF layer over fonts of the system: what is subset, what is left
// alone, and that pages render and extract exactly as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "PdfLayerFixture.h"
#include "PdfRender.h"
#include "TestSupport.h"
#include "pdfl/PdfError.h"
#include "pdfl/PdfFontSubset.h"

namespace {

const char* const kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kOpenTypeCFFFont = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t be32(const std::string& b, size_t at)
{
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}

// The CFF table of an OpenType font: a bare CFF program.
std::string cffTable(const std::string& otf)
{
    if (otf.size() < 12)
        return std::string();
    unsigned tables = (uint8_t(otf[4]) << 8) | uint8_t(otf[5]);
    for (unsigned i = 0; i < tables; ++i) {
        size_t rec = 12 + 16 * i;
        if (otf.compare(rec, 4, "CFF ") == 0)
            return otf.substr(be32(otf, rec + 8), be32(otf, rec + 12));
    }
    return std::string();
}

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// The program of the page's font /F1.
pdfl::Object fontProgramOfPage(pdfl::Document& doc)
{
    pdfl::Object font = doc.pageResources(0).get("Font").get("F1");
    if (font.get("Subtype").isName("Type0"))
        font = font.get("DescendantFonts").at(0);
    pdfl::Object descriptor = font.get("FontDescriptor");
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
        if (descriptor.get(key).isStream())
            return descriptor.get(key);
    return pdfl::Object();
}

struct FontCase {
    const char* name;
    // Adds the font (its program at the path) and a page that shows text with it; answers
    // the font program's reference.
    std::function<std::string(sldctest::PdfBuilder&, const std::string& program)> build;
    const char* programPath;
    bool bareCFF;
    bool expectSubset;
    bool checkText;
};

const char* const kText = "BT /F1 24 Tf 20 120 Td (Hello, subset!) Tj 0 -40 Td [(Wo) 120 (rld)] TJ ET";

std::string simpleTrueType(sldctest::PdfBuilder& b, const std::string& program)
{
    std::string file = b.stream("<< /Length1 " + std::to_string(program.size()) + " >>", program, true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
                                "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 "
                                "/FontFile2 " +
                                file + " >>");
    std::string font = b.object("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar "
                                "126 /Encoding /WinAnsiEncoding /FontDescriptor " +
                                desc + " >>");
    b.page("<< /Font << /F1 " + font + " >> >>", kText);
    return file;
}

std::string compositeTrueType(sldctest::PdfBuilder& b, const std::string& program)
{
    std::string file = b.stream("<< /Length1 " + std::to_string(program.size()) + " >>", program, true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
                                "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 "
                                "/FontFile2 " +
                                file + " >>");
    std::string cid = b.object("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << "
                               "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                               desc + " /CIDToGIDMap /Identity /DW 600 >>");
    std::string font = b.object("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                                "/DescendantFonts [" +
                                cid + "] >>");
    b.page("<< /Font << /F1 " + font + " >> >>",
           "BT /F1 24 Tf 20 120 Td <002B0048004F004F0052> Tj 0 -40 Td [<003A> 50 <0052>] TJ ET");
    return file;
}

std::string bareCFF(sldctest::PdfBuilder& b, const std::string& program)
{
    std::string file = b.stream("<< /Subtype /Type1C >>", program, true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-203 "
                                "-299 1050 1010] /ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 /StemV 85 "
                                "/FontFile3 " +
                                file + " >>");
    std::string font = b.object("<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding "
                                "/WinAnsiEncoding /FontDescriptor " +
                                desc + " >>");
    b.page("<< /Font << /F1 " + font + " >> >>", kText);
    return file;
}

// The font is shown from a form that inherits it from the page.
std::string inheritedInForm(sldctest::PdfBuilder& b, const std::string& program)
{
    std::string file = b.stream("<< /Length1 " + std::to_string(program.size()) + " >>", program, true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
                                "1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 "
                                "/FontFile2 " +
                                file + " >>");
    std::string font = b.object("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding "
                                "/WinAnsiEncoding /FontDescriptor " +
                                desc + " >>");
    std::string form = b.form("BT 20 120 Td (Quiz jumps) Tj ET");
    b.page("<< /Font << /F1 " + font + " >> /XObject << /X1 " + form + " >> >>",
           "BT /F1 24 Tf ET /X1 Do BT /F1 20 Tf 20 40 Td (vexed) Tj ET");
    return file;
}

// Fields may be redrawn with any character, so the font of the form's resources stays.
std::string formFieldFont(sldctest::PdfBuilder& b, const std::string& program)
{
    std::string file = b.stream("<< /Length1 " + std::to_string(program.size()) + " >>", program, true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 0 1000 "
                                "1000] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 "
                                "/FontFile2 " +
                                file + " >>");
    std::string font = b.object("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding "
                                "/WinAnsiEncoding /FontDescriptor " +
                                desc + " >>");
    b.page("<< /Font << /F1 " + font + " >> >>", kText);
    b.catalogEntry("AcroForm", "<< /Fields [] /DR << /Font << /Helv " + font + " >> >> >>");
    return file;
}

std::string alreadySubset(sldctest::PdfBuilder& b, const std::string& program)
{
    std::string file = b.stream("<< /Length1 " + std::to_string(program.size()) + " >>", program, true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [0 0 "
                                "1000 1000] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 "
                                "/FontFile2 " +
                                file + " >>");
    std::string font = b.object("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /Encoding "
                                "/WinAnsiEncoding /FontDescriptor " +
                                desc + " >>");
    b.page("<< /Font << /F1 " + font + " >> >>", kText);
    return file;
}

// A Type 1 program (here only its container) is never touched.
std::string typeOne(sldctest::PdfBuilder& b, const std::string&)
{
    std::string file = b.stream("<< /Length1 10 /Length2 10 /Length3 0 >>", std::string(20, 'x'), true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /Some /Flags 32 /FontBBox [0 0 1000 1000] "
                                "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /FontFile " +
                                file + " >>");
    std::string font = b.object("<< /Type /Font /Subtype /Type1 /BaseFont /Some /FontDescriptor " + desc + " >>");
    b.page("<< /Font << /F1 " + font + " >> >>", kText);
    return file;
}

// A damaged program stays as it was; the document is still saved.
std::string damagedProgram(sldctest::PdfBuilder& b, const std::string& program)
{
    return simpleTrueType(b, program.substr(0, 40) + std::string(4000, '\x7f'));
}

const FontCase kCases[] = {
    {"SimpleTrueType", simpleTrueType, kTrueTypeFont, false, true, true},
    {"CompositeTrueType", compositeTrueType, kTrueTypeFont, false, true, false},
    {"BareCFF", bareCFF, kOpenTypeCFFFont, true, true, true},
    {"FontInheritedByForm", inheritedInForm, kTrueTypeFont, false, true, true},
    {"FormFieldFont", formFieldFont, kTrueTypeFont, false, false, true},
    {"AlreadySubset", alreadySubset, kTrueTypeFont, false, false, true},
    {"TypeOne", typeOne, kTrueTypeFont, false, false, false},
    {"DamagedProgram", damagedProgram, kTrueTypeFont, false, false, false},
};

class FontSubsetTest : public PdfLayerTest, public ::testing::WithParamInterface<FontCase> { };

TEST_P(FontSubsetTest, SubsetsWhatItMayAndKeepsTheLook)
{
    const FontCase& c = GetParam();
    std::string program = readAll(c.programPath);
    if (program.empty())
        GTEST_SKIP() << "font " << c.programPath << " is not installed";
    if (c.bareCFF)
        program = cffTable(program);
    ASSERT_FALSE(program.empty());

    sldctest::PdfBuilder b;
    c.build(b, program);
    std::string before = write(b, "before.pdf");

    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(before);
    pdfl::Object stream = fontProgramOfPage(*doc);
    ASSERT_TRUE(stream.isStream());
    const std::string original = stream.decodedStreamData(1 << 26);

    pdfl::FontSubsetReport report = pdfl::subsetEmbeddedFonts(*doc);
    std::string after = m_dir.file("after.pdf");
    doc->save(after, pdfl::SaveOptions());

    const std::string now = stream.decodedStreamData(1 << 26);
    if (c.expectSubset) {
        EXPECT_EQ(report.subset, 1);
        EXPECT_LT(now.size(), original.size());
        std::string fonts = run("pdffonts " + after + " 2>&1");
        EXPECT_NE(fonts.find("+"), std::string::npos) << fonts;
        EXPECT_NE(fonts.find(" yes yes "), std::string::npos) << fonts;
    } else {
        EXPECT_EQ(report.subset, 0);
        EXPECT_EQ(now, original);
    }
    EXPECT_EQ(run("qpdf --check " + after + " >/dev/null 2>&1; echo $?"), "0\n");
    if (c.checkText)
        EXPECT_EQ(run("pdftotext " + after + " - 2>/dev/null"), run("pdftotext " + before + " - 2>/dev/null"));
    sldctest::Raster r1, r2;
    ASSERT_TRUE(sldctest::renderPage(before, 1, 96, true, r1));
    ASSERT_TRUE(sldctest::renderPage(after, 1, 96, true, r2));
    EXPECT_EQ(sldctest::differingSamples(r1, r2, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontSubsetTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FontCase>& i) { return std::string(i.param.name); });

// Only a known mode subsets anything.
TEST_F(PdfLayerTest, UnknownSubsetModeChangesNothing)
{
    std::string program = readAll(kTrueTypeFont);
    if (program.empty())
        GTEST_SKIP() << "font " << kTrueTypeFont << " is not installed";
    sldctest::PdfBuilder b;
    simpleTrueType(b, program);
    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(write(b, "mode.pdf"));
    EXPECT_EQ(pdfl::subsetEmbeddedFonts(*doc, 1).subset, 0);
    EXPECT_EQ(pdfl::subsetEmbeddedFonts(*doc, pdfl::kSubsetUsedGlyphs).subset, 1);
}

// Forms nested too deeply to know what they show leave every font alone.
TEST_F(PdfLayerTest, UnknowableContentRaisesAndChangesNothing)
{
    std::string program = readAll(kTrueTypeFont);
    if (program.empty())
        GTEST_SKIP() << "font " << kTrueTypeFont << " is not installed";
    sldctest::PdfBuilder b;
    std::string file = b.stream("<< /Length1 " + std::to_string(program.size()) + " >>", program, true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 0 1000 "
                                "1000] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 "
                                "/FontFile2 " +
                                file + " >>");
    std::string font = b.object("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding "
                                "/WinAnsiEncoding /FontDescriptor " +
                                desc + " >>");
    std::string inner = b.form("BT /F1 12 Tf 10 10 Td (deep) Tj ET", "<< /Font << /F1 " + font + " >> >>");
    for (int i = 0; i < 40; ++i)
        inner = b.form("/X Do", "<< /XObject << /X " + inner + " >> >>");
    b.page("<< /XObject << /X " + inner + " >> >>", "/X Do");
    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(write(b, "deep.pdf"));
    EXPECT_THROW(pdfl::subsetEmbeddedFonts(*doc), pdfl::Error);
}

} // namespace
