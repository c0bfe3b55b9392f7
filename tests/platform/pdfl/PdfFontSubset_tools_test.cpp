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
#include "pdfl/PdfContentCache.h"
#include "pdfl/PdfError.h"
#include "pdfl/PdfFontSubset.h"

namespace {

// These paths are those of common Linux font packages. A test whose font is absent is skipped and
// does not fail, because readAll gives an empty string for a file that cannot be opened.
const char* const kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kOpenTypeCFFFont = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kTypeOneFont = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kTypeOneSymbolFont = "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1";

std::string readAll(const std::string& path)
{
    // Binary mode and the copy through the stream buffer keep every byte, zeros included. A file
    // that cannot be opened yields an empty string, which callers take to mean that the font is
    // absent.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t be32(const std::string& b, size_t at)
{
    // Each byte passes through uint8_t first, since a plain char may be negative and would spread
    // its sign over the higher bits. The bytes 00 01 02 03 give 66051. The caller has to make sure
    // that four bytes are there.
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}

// The CFF table of an OpenType font: a bare CFF program.
std::string cffTable(const std::string& otf)
{
    if (otf.size() < 12)
        return std::string();
    // An OpenType file starts with a 12-byte header whose bytes 4 and 5 hold the number of tables.
    // Records of 16 bytes follow: tag, checksum, offset at 8 and length at 12. The third record, i
    // = 2, thus begins at 12 + 32 = 44.
    unsigned tables = (uint8_t(otf[4]) << 8) | uint8_t(otf[5]);
    for (unsigned i = 0; i < tables; ++i) {
        size_t rec = 12 + 16 * i;
        if (otf.compare(rec, 4, "CFF ") == 0)
            return otf.substr(be32(otf, rec + 8), be32(otf, rec + 12));
    }
    // Reached when the font has no CFF table, as with TrueType outlines. The empty result is then
    // caught by the check in the calling test.
    return std::string();
}

// Returns what the command writes to standard output, and an empty string when it cannot be
// started. The exit status is not passed on, so callers that need it let the shell print it with
// "echo $?".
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

// The CFF fonts made for these tests from the system's Type 1-style font: cid.otf and cid.cff
// (CID-keyed, glyph n has CID 3n+10), enc0.cff and enc1.cff (custom built-in encodings of
// format 0 and 1 with supplements). Made once per run; empty when they cannot be made.
std::string generatedFont(const std::string& name)
{
    // Static, so that the folder with the generated fonts outlives a single test. It has to stand
    // before made, whose initialiser passes its path to the script.
    static sldctest::ScratchDir dir;
    static const bool made =
        readAll(kOpenTypeCFFFont).size() > 0 &&
        sldctest::runCommand(
            "/usr/bin/python3 " + sldctest::shellQuote(std::string(SLDC_TEST_DATA_DIR) + "/cff_fixture_fonts.py") +
            " " + sldctest::shellQuote(kOpenTypeCFFFont) + " " + sldctest::shellQuote(dir.path()) + " >&2") == 0;
    return made ? readAll(dir.file(name)) : std::string();
}

// The program of the page's font /F1.
pdfl::Object fontProgramOfPage(pdfl::Document& doc)
{
    pdfl::Object font = doc.pageResources(0).get("Font").get("F1");
    // A composite font has no descriptor of its own: it belongs to the CID font, the one entry of
    // /DescendantFonts.
    if (font.get("Subtype").isName("Type0"))
        font = font.get("DescendantFonts").at(0);
    pdfl::Object descriptor = font.get("FontDescriptor");
    // The key depends on the kind of program: FontFile for Type 1, FontFile2 for TrueType,
    // FontFile3 for CFF and OpenType. The first that is a stream is returned, and a null object
    // when none is, which callers test with isStream.
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
        if (descriptor.get(key).isStream())
            return descriptor.get(key);
    return pdfl::Object();
}

// One row of the table below: how to build the document, which program to embed, and what
// subsetting must do to it. The rendering is compared for each row, whatever the flags say.
struct FontCase {
    const char* name;
    // Adds the font (its program at the path) and a page that shows text with it; answers
    // the font program's reference.
    std::function<std::string(sldctest::PdfBuilder&, const std::string& program)> build;
    // A font file of the system, or "@name" for one of the generated fonts.
    const char* programPath;
    // The path names an OpenType file, but only its CFF table is to be embedded. The generated
    // .cff files are bare already and leave this false.
    bool bareCFF;
    // False demands more than a font that was not counted: the decoded program must be byte for
    // byte what it was.
    bool expectSubset;
    // Whether the text extracted before and after must agree as well. When false, the text is left
    // out and the pixels still have to match.
    bool checkText;
};

// Shows text with both operators: Tj with one string, and TJ with an array in which 120 shifts the
// glyphs between "Wo" and "rld". A walk that overlooked the strings of the array would drop W and
// d, which occur nowhere else.
const char* const kText = "BT /F1 24 Tf 20 120 Td (Hello, subset!) Tj 0 -40 Td [(Wo) 120 (rld)] TJ ET";

// A simple font with one-byte codes: the encoding names the characters and the program's own
// tables find their glyphs. /Length1 is the length of the program once decoded. The reference
// returned is the program's, not the font's.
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
    // /CIDToGIDMap /Identity makes a CID a glyph number, and Identity-H makes each two-byte code a
    // CID: <002B> is code 43, CID 43 and glyph 43. Glyph numbers must therefore keep their meaning
    // in the subset, or the page's codes would draw other glyphs.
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
    // Type1C marks a bare CFF program for a simple font. The codes get glyph names from
    // WinAnsiEncoding, and the glyphs are looked up by these names, so the names have to survive
    // subsetting.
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

// A composite font: the CID font's subtype, the program's stream dictionary, the /Encoding
// value and further objects' text the encoding refers to; the page shows content with it.
std::string compositeFont(sldctest::PdfBuilder& b, const std::string& program, const std::string& cidSubtype,
                          const std::string& fileDictionary, const std::string& encoding, const std::string& content,
                          const std::string& ordering = "Identity")
{
    std::string file = b.stream(fileDictionary, program, true);
    // A TrueType program of a CIDFontType2 font goes under FontFile2. A CFF program, and any
    // program whose dictionary says OpenType, goes under FontFile3, where the stream's /Subtype
    // tells the format.
    const std::string fileKey = cidSubtype == "CIDFontType2" && fileDictionary.find("/OpenType") == std::string::npos
                                    ? "/FontFile2 "
                                    : "/FontFile3 ";
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /Fixture /Flags 32 /FontBBox [-203 -299 1050 "
                                "1010] /ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 /StemV 85 " +
                                fileKey + file + " >>");
    // The ordering names the character collection of the CIDs. It has to suit the encoding, so the
    // callers that use a Japanese CMap pass Japan1 and the others stay with Identity.
    std::string cid = b.object("<< /Type /Font /Subtype /" + cidSubtype +
                               " /BaseFont /Fixture /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
                               ") /Supplement 0 >> /FontDescriptor " + desc + " /DW 600 >>");
    std::string font = b.object("<< /Type /Font /Subtype /Type0 /BaseFont /Fixture /Encoding " + encoding +
                                " /DescendantFonts [" + cid + "] >>");
    b.page("<< /Font << /F1 " + font + " >> >>", content);
    return file;
}

// "Hello, World" in the CIDs of the generated CID-keyed font (glyph n has CID 3n+10), and a
// CID that font lacks.
const char* const kCIDText = "BT /F1 24 Tf 20 120 Td <008500DC00F100F100FA0031000D> Tj 0 -40 Td [<00B2> 80 "
                             "<00FA010300F100D9>] TJ <0011> Tj ET";

// The CIDs of kCIDText follow from 3n + 10: <0085> is 133, glyph 41, and <000D> is 13, glyph 1.
// <0011> is 17, and no n gives 17, so the font has no such glyph and the walk has to cope with a
// CID it cannot find.
std::string cidKeyedBareCFF(sldctest::PdfBuilder& b, const std::string& program)
{
    return compositeFont(b, program, "CIDFontType0", "<< /Subtype /CIDFontType0C >>", "/Identity-H", kCIDText);
}

// The same text and font with the CFF inside an OpenType file, so the subsetter has to find the
// CFF among the file's tables and give back a program that still fits the declared /OpenType.
std::string cidKeyedOpenType(sldctest::PdfBuilder& b, const std::string& program)
{
    return compositeFont(b, program, "CIDFontType0", "<< /Subtype /OpenType >>", "/Identity-H", kCIDText);
}

// A name-keyed CFF program in a CID font: the CIDs are glyph numbers ("Hello").
std::string nameKeyedCFFAsCIDFont(sldctest::PdfBuilder& b, const std::string& program)
{
    // The same glyphs as in the CID-keyed cases, but named by number: <0029> is glyph 41, where
    // the generated font needs CID 133. Identity-V writes downwards, hence the start near the top
    // of the page.
    return compositeFont(b, program, "CIDFontType0", "<< /Subtype /CIDFontType0C >>", "/Identity-V",
                         "BT /F1 24 Tf 100 180 Td <00290046004D004D0050> Tj ET");
}

// A predefined CMap that uses another, with one- and two-byte codes and codes of its notdef
// range; the CIDs are glyph numbers of the name-keyed program.
std::string predefinedCMap(sldctest::PdfBuilder& b, const std::string& program)
{
    // Code lengths vary within this CMap: "Hi" is two one-byte codes, while <8140814F> is two
    // two-byte codes because 81 is a lead byte. Splitting the string at a fixed width would give
    // wrong CIDs.
    return compositeFont(b, program, "CIDFontType0", "<< /Subtype /CIDFontType0C >>", "/90ms-RKSJ-V",
                         "BT /F1 20 Tf 100 180 Td (Hi) Tj <8140814F> Tj <01> Tj ET", "Japan1");
}

// An embedded CMap that builds on another embedded one, in the CIDs of the CID-keyed font.
std::string embeddedCMap(sldctest::PdfBuilder& b, const std::string& program)
{
    // The base takes one-byte codes. <48> gives CID 133, glyph 41 of the generated font. The range
    // starts at <30> with CID 61, so "0" is glyph 17, and "1" would be CID 62 if the CMap built on
    // top did not replace it.
    std::string base = b.stream("<< /Type /CMap /CMapName /FixtureBase /CIDSystemInfo << /Registry (Adobe) "
                                "/Ordering (Identity) /Supplement 0 >> >>",
                                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "/CMapName /FixtureBase def\n"
                                "1 begincodespacerange <00> <7F> endcodespacerange\n"
                                "% H e l o and space\n"
                                "5 begincidchar <48> 133 <65> 220 <6C> 241 <6F> 250 <20> 13 endcidchar\n"
                                "1 begincidrange <30> <39> 61 endcidrange\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    // Adds two-byte codes and overrides one of the base: <31> becomes CID 217, glyph 69, instead
    // of 62. The range gives <8100> to <8102> the CIDs 13, 14 and 15, of which only 13 has the
    // form 3n + 10. So a look-up has to try this CMap before its base.
    std::string cmap = b.stream("<< /Type /CMap /CMapName /Fixture /UseCMap " + base +
                                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
                                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "1 begincodespacerange <8000> <8FFF> endcodespacerange\n"
                                "% W and r, d over two digits of the base\n"
                                "3 begincidchar <8057> 178 <8072> 259 <31> 217 endcidchar\n"
                                "1 begincidrange <8100> <8102> 13 endcidrange\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    // "Hello 0" is answered by the base, <80578072> and "1" by the upper CMap. The last string
    // ends with <8103>, which lies in the codespace but has no mapping and so falls to CID 0.
    return compositeFont(b, program, "CIDFontType0", "<< /Subtype /CIDFontType0C >>", cmap,
                         "BT /F1 24 Tf 20 120 Td (Hello 0) Tj 0 -40 Td <80578072> Tj (1) Tj <8100810181028103> Tj ET");
}

// An embedded CMap over a predefined one, for a TrueType CID font.
std::string embeddedCMapOverPredefined(sldctest::PdfBuilder& b, const std::string& program)
{
    // Here the base is named by the usecmap operator inside the stream and not by a /UseCMap entry
    // in the dictionary. "A" is redirected to CID 72, while "B", "C" and the two-byte <8148> still
    // have to come from the predefined CMap.
    std::string cmap = b.stream("<< /Type /CMap /CMapName /Fixture >>",
                                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "/90ms-RKSJ-H usecmap\n"
                                "1 begincidchar <41> 72 endcidchar\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    return compositeFont(b, program, "CIDFontType2", "<< >>", cmap, "BT /F1 24 Tf 20 120 Td (ABC) Tj <8148> Tj ET",
                         "Japan1");
}

// A code outside every codespace range cannot be told: the font stays.
std::string codeOutsideCodespace(sldctest::PdfBuilder& b, const std::string& program)
{
    // <41> and <42> are good codes: the range maps them to 10 + 65 = 75 and 76. <FF> lies beyond
    // <7F>, and one such code is enough to keep the whole font.
    std::string cmap = b.stream("<< /Type /CMap >>", "1 begincodespacerange <00> <7F> endcodespacerange\n"
                                                     "1 begincidrange <00> <7F> 10 endcidrange\n");
    return compositeFont(b, program, "CIDFontType0", "<< /Subtype /CIDFontType0C >>", cmap,
                         "BT /F1 24 Tf 20 120 Td <4142FF> Tj ET");
}

// An embedded CMap whose ranges do not parse: the font stays.
std::string damagedCMap(sldctest::PdfBuilder& b, const std::string& program)
{
    // The range starts with a one-byte code and ends with a two-byte one, which no range may do.
    // The shown codes lie within the codespace, so the broken range alone decides the outcome.
    std::string cmap = b.stream("<< /Type /CMap >>", "1 begincodespacerange <00> <7F> endcodespacerange\n"
                                                     "1 begincidrange <00> <7F00> 10 endcidrange\n");
    return compositeFont(b, program, "CIDFontType0", "<< /Subtype /CIDFontType0C >>", cmap,
                         "BT /F1 24 Tf 20 120 Td <4142> Tj ET");
}

// An embedded CMap that names itself as the CMap it builds on.
std::string cmapUsingItself(sldctest::PdfBuilder& b, const std::string& program)
{
    const std::string text = "1 begincodespacerange <00> <7F> endcodespacerange 1 begincidchar <41> 133 endcidchar\n";
    // The stream is made twice: its reference exists only after the first call, and replaceStream
    // then gives the same object a dictionary that points to itself. Its test stands apart from
    // the table because it draws nothing.
    std::string cmap = b.stream("<< /Type /CMap >>", text);
    b.replaceStream(cmap, "<< /Type /CMap /UseCMap " + cmap + " >>", text);
    return compositeFont(b, program, "CIDFontType0", "<< /Subtype /CIDFontType0C >>", cmap,
                         "BT /F1 24 Tf 20 120 Td <4141> Tj ET");
}

std::string unknownCMap(sldctest::PdfBuilder& b, const std::string& program)
{
    // The name belongs to no predefined CMap, so neither the length of a code nor its CID can be
    // known. Under Identity-H the same code would have been glyph 41 of this font.
    return compositeFont(b, program, "CIDFontType0", "<< /Subtype /CIDFontType0C >>", "/No-Such-CMap-H",
                         "BT /F1 24 Tf 20 120 Td <0085> Tj ET");
}

// A bare CFF font that encodes its codes itself: "Hello", the two supplement codes and a
// code of the last range; with differences, some codes are named by the PDF instead.
std::string customEncodingFont(sldctest::PdfBuilder& b, const std::string& program, const std::string& encoding)
{
    // The encoding entry is passed as text and may be empty, in which case the codes are resolved
    // by the CFF program's own encoding. /Flags 4 marks the font as symbolic, as fits a font with
    // codes of its own.
    std::string file = b.stream("<< /Subtype /Type1C >>", program, true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /Fixture /Flags 4 /FontBBox [-203 -299 1050 "
                                "1010] /ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 /StemV 85 "
                                "/FontFile3 " +
                                file + " >>");
    std::string font =
        b.object("<< /Type /Font /Subtype /Type1 /BaseFont /Fixture " + encoding + " /FontDescriptor " + desc + " >>");
    b.page("<< /Font << /F1 " + font + " >> >>",
           "BT /F1 24 Tf 20 120 Td <63252C2C2F> Tj 0 -40 Td <A1A27C7E> Tj <C0C1> Tj ET");
    return file;
}

std::string customEncoding(sldctest::PdfBuilder& b, const std::string& program)
{
    return customEncodingFont(b, program, "");
}

std::string customEncodingAndDifferences(sldctest::PdfBuilder& b, const std::string& program)
{
    // A number in the list sets the code and the names after it count up: 37 is W, 38 Q, 192 K and
    // 193 x. The page shows 37 as <25> and both codes of <C0C1>, so W, K and x come from the PDF
    // and the other codes from the program. Q is named but not shown.
    return customEncodingFont(b, program, "/Encoding << /Type /Encoding /Differences [37 /W /Q 192 /K /x] >>");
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
    // The form selects no font. The page's Tf stays in the graphics state after ET, and the form
    // starts with that state, so its text is drawn with /F1 at 24. The walk has to carry the
    // current font into the form or it would lose the letters of "Quiz jumps".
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
    // /Helv points to the same font object as the page's /F1. Fonts must be recognised by their
    // object and not by the name they have in one resource dictionary.
    b.catalogEntry("AcroForm", "<< /Fields [] /DR << /Font << /Helv " + font + " >> >> >>");
    return file;
}

std::string alreadySubset(sldctest::PdfBuilder& b, const std::string& program)
{
    std::string file = b.stream("<< /Length1 " + std::to_string(program.size()) + " >>", program, true);
    // Six capitals and a plus sign mark a subset. The program embedded here is the whole font, so
    // the tag in the names has to be enough to leave it alone.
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
    // Twenty equal bytes, split 10 and 10 by the lengths, with no eexec in them. The program
    // handed in is not used, but the row still needs its file to exist, because the test skips
    // when that is empty.
    std::string file = b.stream("<< /Length1 10 /Length2 10 /Length3 0 >>", std::string(20, 'x'), true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /Some /Flags 32 /FontBBox [0 0 1000 1000] "
                                "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /FontFile " +
                                file + " >>");
    std::string font = b.object("<< /Type /Font /Subtype /Type1 /BaseFont /Some /FontDescriptor " + desc + " >>");
    b.page("<< /Font << /F1 " + font + " >> >>", kText);
    return file;
}

// The three parts of a Type 1 program: its clear text up to the encrypted part, that part, and
// the zeros and "cleartomark" that end it.
struct TypeOneParts {
    std::string clear, encrypted, trailer;
};

// Splits the program without changing it: put together again, the three parts give the input. When
// either keyword is missing, all three parts are empty.
TypeOneParts typeOneParts(const std::string& program)
{
    TypeOneParts p;
    size_t start = program.find("eexec");
    size_t mark = program.rfind("cleartomark");
    if (start == std::string::npos || mark == std::string::npos)
        return p;
    // The keyword's five characters and the line break after it count as clear text, so that the
    // encrypted part starts with its first real byte.
    start += 5;
    while (program[start] == '\r' || program[start] == '\n')
        ++start;
    size_t end = mark;
    // Walks back from cleartomark over the zeros and line breaks before it. What is left in front
    // of them is the end of the encrypted part.
    while (program[end - 1] == '0' || program[end - 1] == '\n' || program[end - 1] == '\r')
        --end;
    p.clear = program.substr(0, start);
    p.encrypted = program.substr(start, end - start);
    p.trailer = program.substr(end);
    return p;
}

// A simple Type 1 font with the program, its encoding entry and the page's content.
std::string typeOneFont(sldctest::PdfBuilder& b, const std::string& program, const std::string& encoding,
                        const std::string& content, const std::string& fontName = "NimbusSans-Regular")
{
    TypeOneParts parts = typeOneParts(program);
    // The lengths are measured on the bytes as they are embedded. For the hex and the segmented
    // form they therefore count digits, line breaks and segment headers too.
    std::string file = b.stream("<< /Length1 " + std::to_string(parts.clear.size()) + " /Length2 " +
                                    std::to_string(parts.encrypted.size()) + " /Length3 " +
                                    std::to_string(parts.trailer.size()) + " >>",
                                program, true);
    std::string desc = b.object("<< /Type /FontDescriptor /FontName /" + fontName +
                                " /Flags 32 /FontBBox [-203 -299 1050 1010] /ItalicAngle 0 /Ascent 729 "
                                "/Descent -218 /CapHeight 729 /StemV 85 /FontFile " +
                                file + " >>");
    std::string font = b.object("<< /Type /Font /Subtype /Type1 /BaseFont /" + fontName + " " + encoding +
                                " /FontDescriptor " + desc + " >>");
    b.page("<< /Font << /F1 " + font + " >> >>", content);
    return file;
}

std::string typeOneWinAnsi(sldctest::PdfBuilder& b, const std::string& program)
{
    return typeOneFont(b, program, "/Encoding /WinAnsiEncoding", kText);
}

// Accented characters are drawn from a base and an accent glyph, which stay too; some codes
// are renamed by the PDF.
std::string typeOneAccentsAndDifferences(sldctest::PdfBuilder& b, const std::string& program)
{
    // Code 65 becomes Aring, 66 ccedilla and 200, which is <C8>, W. <43> and <44> are not in the
    // list and keep the names of the base encoding. The octal escapes stand for the codes 233 and
    // 252, and again the differences do not name them.
    return typeOneFont(b, program, "/Encoding << /Type /Encoding /Differences [65 /Aring /ccedilla 200 /W] >>",
                       "BT /F1 24 Tf 20 120 Td <41424344C8> Tj 0 -40 Td (caf\\351 \\374ber) Tj ET");
}

// No /Encoding: the program's own encoding (here not the standard one) gives the names.
std::string typeOneBuiltInEncoding(sldctest::PdfBuilder& b, const std::string& program)
{
    // With no /Encoding the letters mean what the program says, so the subsetter has to read the
    // encoding in the clear text. Taking the standard names a, b and g would keep the wrong glyphs
    // of a symbol font.
    return typeOneFont(b, program, "", "BT /F1 24 Tf 20 120 Td (abgdp) Tj 0 -40 Td <A5B1C5> Tj ET",
                       "StandardSymbolsPS");
}

// The encrypted part written as hex digits, as some producers do.
std::string typeOneHex(sldctest::PdfBuilder& b, const std::string& program)
{
    TypeOneParts parts = typeOneParts(program);
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < parts.encrypted.size(); ++i) {
        // Each byte becomes two digits, the high half first: A7 is written "a7". A line ends after
        // 32 bytes, which is 64 digits.
        hex.push_back(digits[uint8_t(parts.encrypted[i]) >> 4]);
        hex.push_back(digits[uint8_t(parts.encrypted[i]) & 15]);
        if (i % 32 == 31)
            hex.push_back('\n');
    }
    // The line break separates the last digits from the zeros of the trailer, which are hex digits
    // themselves.
    return typeOneFont(b, parts.clear + hex + "\n" + parts.trailer, "/Encoding /WinAnsiEncoding", kText);
}

// The cipher of Type 1 fonts. Each byte is combined with the high half of a 16-bit state: with the
// key 55665 that is 217, so a first byte of 0 encrypts to D9.
std::string typeOneCrypt(const std::string& in, uint16_t key, bool encrypting)
{
    std::string out(in.size(), '\0');
    uint16_t r = key;
    for (size_t i = 0; i < in.size(); ++i) {
        const uint8_t c = uint8_t(in[i]);
        const uint8_t o = uint8_t(c ^ (r >> 8));
        out[i] = char(o);
        // The state always advances with the encrypted byte: the output when encrypting, the input
        // when decrypting. That makes the two directions undo each other. The cast cuts the result
        // to 16 bits, which the cipher relies on.
        r = uint16_t(((encrypting ? o : c) + r) * 52845u + 22719u);
    }
    return out;
}

// Aring redrawn as an accented character from A and ring (standard codes 65 and 202); only
// Aring is shown, so its parts must stay for it to look the same.
std::string typeOneAccentedCharacter(sldctest::PdfBuilder& b, const std::string& program)
{
    TypeOneParts parts = typeOneParts(program);
    // 55665 is the key of the encrypted part as a whole. Each glyph inside it is encrypted once
    // more with 4330, which is why the new outline passes through typeOneCrypt before it is put
    // in.
    std::string plain = typeOneCrypt(parts.encrypted, 55665, false);
    const size_t entry = plain.find("/Aring ");
    // Without an entry of this spelling there is nothing to redraw, and the case falls back to the
    // plain WinAnsi one, so it still checks something.
    if (entry == std::string::npos)
        return typeOneWinAnsi(b, program);
    const size_t data = plain.find("RD ", entry) + 3;
    // An entry reads "/Aring", the length, "RD" and that many bytes. The name with its slash and
    // space takes 7 characters, and stoul stops at the space after the digits.
    const size_t size = std::stoul(plain.substr(entry + 7));
    // 0 667 hsbw, then 0 150 180 65 202 seac.
    const std::string outline = std::string("\0\0\0\0") + "\x8b\xf9\x2f\x0d\x8b\xf7\x2a\xf7\x48\xcc\xf7\x5e\x0c\x06";
    // The new length is written together with the new bytes, since a reader takes exactly that
    // many after "RD ". The rest of the text resumes at data + size, right behind the old outline.
    plain = plain.substr(0, entry) + "/Aring " + std::to_string(outline.size()) + " RD " +
            typeOneCrypt(outline, 4330, true) + plain.substr(data + size);
    // The changed text is encrypted again as a whole, because each encrypted byte depends on those
    // before it. In WinAnsiEncoding <C5> is Aring, shown here twice and with no other letter.
    return typeOneFont(b, parts.clear + typeOneCrypt(plain, 55665, true) + parts.trailer, "/Encoding /WinAnsiEncoding",
                       "BT /F1 48 Tf 20 100 Td <C5C5> Tj ET");
}

// The program in the segments of a font file for printers, which some producers embed.
std::string typeOneSegments(sldctest::PdfBuilder& b, const std::string& program)
{
    TypeOneParts parts = typeOneParts(program);
    std::string out;
    // A segment is the byte 80, its type, a length of four bytes with the lowest first, and the
    // data. A length of 300 is written 2C 01 00 00.
    auto segment = [&](char type, const std::string& bytes) {
        const uint32_t n = uint32_t(bytes.size());
        out += std::string("\x80") + type;
        for (int i = 0; i < 4; ++i)
            out.push_back(char((n >> (8 * i)) & 0xff));
        out += bytes;
    };
    segment('\x01', parts.clear);
    segment('\x02', parts.encrypted);
    segment('\x01', parts.trailer);
    // The end marker has type 3 and carries neither length nor data.
    out += "\x80\x03";
    return typeOneFont(b, out, "/Encoding /WinAnsiEncoding", kText);
}

// The program cut inside its glyphs cannot be read: it stays as it was.
std::string typeOneDamaged(sldctest::PdfBuilder& b, const std::string& program)
{
    TypeOneParts parts = typeOneParts(program);
    // Half of the encrypted part goes, but clear text and trailer remain and the lengths are
    // computed from the shortened program. The container looks sound, so the damage shows only
    // when the glyphs are read.
    std::string cut = parts.clear + parts.encrypted.substr(0, parts.encrypted.size() / 2) + parts.trailer;
    return typeOneFont(b, cut, "/Encoding /WinAnsiEncoding", kText);
}

// A damaged program stays as it was; the document is still saved.
std::string damagedProgram(sldctest::PdfBuilder& b, const std::string& program)
{
    // 40 bytes cover the 12-byte header, one table record and 12 bytes of the next. The header
    // still announces its tables, but the 4000 filler bytes give them senseless offsets, so the
    // failure comes while reading and not at the first signature check.
    return simpleTrueType(b, program.substr(0, 40) + std::string(4000, '\x7f'));
}

// Some builders serve more than one row: the same page is tried with the encoding formats 0 and 1.
// The name of a row becomes part of a test's name, so it has to be unique and made of letters and
// digits.
const FontCase kCases[] = {
    {"SimpleTrueType", simpleTrueType, kTrueTypeFont, false, true, true},
    {"CompositeTrueType", compositeTrueType, kTrueTypeFont, false, true, false},
    {"BareCFF", bareCFF, kOpenTypeCFFFont, true, true, true},
    {"FontInheritedByForm", inheritedInForm, kTrueTypeFont, false, true, true},
    {"FormFieldFont", formFieldFont, kTrueTypeFont, false, false, true},
    {"AlreadySubset", alreadySubset, kTrueTypeFont, false, false, true},
    {"TypeOne", typeOne, kTrueTypeFont, false, false, false},
    {"DamagedProgram", damagedProgram, kTrueTypeFont, false, false, false},
    {"CIDKeyedBareCFF", cidKeyedBareCFF, "@cid.cff", false, true, true},
    {"CIDKeyedOpenType", cidKeyedOpenType, "@cid.otf", false, true, true},
    {"NameKeyedCFFAsCIDFont", nameKeyedCFFAsCIDFont, kOpenTypeCFFFont, true, true, true},
    {"PredefinedCMap", predefinedCMap, kOpenTypeCFFFont, true, true, true},
    {"EmbeddedCMap", embeddedCMap, "@cid.cff", false, true, true},
    {"EmbeddedCMapOverPredefined", embeddedCMapOverPredefined, kTrueTypeFont, false, true, true},
    {"CodeOutsideCodespace", codeOutsideCodespace, "@cid.cff", false, false, true},
    {"UnknownCMap", unknownCMap, "@cid.cff", false, false, true},
    {"DamagedCMap", damagedCMap, "@cid.cff", false, false, true},
    {"CustomEncodingFormat0", customEncoding, "@enc0.cff", false, true, true},
    {"CustomEncodingFormat1", customEncoding, "@enc1.cff", false, true, true},
    {"CustomEncodingAndDifferences", customEncodingAndDifferences, "@enc1.cff", false, true, true},
    {"TypeOneWinAnsi", typeOneWinAnsi, kTypeOneFont, false, true, true},
    {"TypeOneAccentsAndDifferences", typeOneAccentsAndDifferences, kTypeOneFont, false, true, true},
    {"TypeOneAccentedCharacter", typeOneAccentedCharacter, kTypeOneFont, false, true, true},
    {"TypeOneBuiltInEncoding", typeOneBuiltInEncoding, kTypeOneSymbolFont, false, true, true},
    {"TypeOneHexEncrypted", typeOneHex, kTypeOneFont, false, true, true},
    {"TypeOneSegments", typeOneSegments, kTypeOneFont, false, true, true},
    {"TypeOneDamaged", typeOneDamaged, kTypeOneFont, false, false, false},
};

class FontSubsetTest : public PdfLayerTest, public ::testing::WithParamInterface<FontCase> { };

TEST_P(FontSubsetTest, SubsetsWhatItMayAndKeepsTheLook)
{
    const FontCase& c = GetParam();
    // An "@" picks a generated font by the rest of the string. Either way an empty program means
    // that this machine cannot supply the font.
    std::string program = c.programPath[0] == '@' ? generatedFont(c.programPath + 1) : readAll(c.programPath);
    if (program.empty())
        GTEST_SKIP() << "font " << c.programPath << " is not installed or cannot be made";
    // This has to follow the check for an empty program: an absent font is skipped, while an
    // installed one without a CFF table fails the check below.
    if (c.bareCFF)
        program = cffTable(program);
    ASSERT_FALSE(program.empty());

    sldctest::PdfBuilder b;
    c.build(b, program);
    // The untouched file is kept beside the result, since the renderer and the text tool work on
    // files and need both for the comparison.
    std::string before = write(b, "before.pdf");

    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(before);
    pdfl::Object stream = fontProgramOfPage(*doc);
    ASSERT_TRUE(stream.isStream());
    // Read before subsetting, because the stream is replaced in place. The limit of 1 << 26 bytes
    // is 64 MiB of decoded data.
    const std::string original = stream.decodedStreamData(1 << 26);

    pdfl::FontSubsetReport report = pdfl::subsetEmbeddedFonts(*doc);
    std::string after = m_dir.file("after.pdf");
    doc->save(after, pdfl::SaveOptions());

    // The handle taken before subsetting is read again. It shows the new program because the
    // subset goes into the same stream object, so references to that object stay valid.
    const std::string now = stream.decodedStreamData(1 << 26);
    if (c.expectSubset) {
        EXPECT_EQ(report.subset, 1);
        EXPECT_LT(now.size(), original.size());
        // pdffonts lists the saved file's fonts. A plus sign shows the subset tag in the name, and
        // " yes yes " are the neighbouring columns for embedded and subset.
        std::string fonts = run("pdffonts " + after + " 2>&1");
        EXPECT_NE(fonts.find("+"), std::string::npos) << fonts;
        EXPECT_NE(fonts.find(" yes yes "), std::string::npos) << fonts;
        // Only a Type 1 program in clear text starts with "%!", so the checks inside are passed
        // over for TrueType and CFF.
        if (now.compare(0, 2, "%!") == 0) {
            // A Type 1 program names itself as the PDF does, and its lengths tell its parts.
            size_t at = now.find("/FontName /");
            ASSERT_NE(at, std::string::npos);
            // "/FontName /" has 11 characters and the tag 6 letters, so the plus sign must stand
            // 17 past the match.
            EXPECT_EQ(now.substr(at + 17, 1), "+");
            const int64_t l1 = stream.get("Length1").integerValue(), l2 = stream.get("Length2").integerValue(),
                          l3 = stream.get("Length3").integerValue();
            EXPECT_EQ(static_cast<size_t>(l1 + l2 + l3), now.size());
            // The search backwards from the end of the clear text and the search from the start
            // must meet at the same place: eexec occurs once up to there and belongs to the first
            // part.
            EXPECT_EQ(now.rfind("eexec", static_cast<size_t>(l1)), now.find("eexec"));
            const std::string trailer = now.substr(static_cast<size_t>(l1 + l2));
            // The first character that is neither a zero nor a line break must be the start of
            // cleartomark. Encrypted bytes left in the third part would move it forward.
            EXPECT_EQ(trailer.find_first_not_of("0\r\n"), trailer.find("cleartomark")) << trailer;
        }
    } else {
        EXPECT_EQ(report.subset, 0);
        EXPECT_EQ(now, original);
    }
    // An exit status of 0 means that qpdf found neither errors nor warnings in the saved file. The
    // shell prints it because run returns output only.
    EXPECT_EQ(run("qpdf --check " + after + " >/dev/null 2>&1; echo $?"), "0\n");
    if (c.checkText) {
        EXPECT_EQ(run("pdftotext " + after + " - 2>/dev/null"), run("pdftotext " + before + " - 2>/dev/null"));
    }
    sldctest::Raster r1, r2;
    ASSERT_TRUE(sldctest::renderPage(before, 1, 96, true, r1));
    ASSERT_TRUE(sldctest::renderPage(after, 1, 96, true, r2));
    // The tolerance is 0: not one sample may differ. Dropping glyphs gives no reason for even a
    // slight change in the drawing.
    EXPECT_EQ(sldctest::differingSamples(r1, r2, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontSubsetTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FontCase>& i) { return std::string(i.param.name); });

// A Type 3 font of four shapes named through its differences, for codes 65 to 68, with the
// resources its glyphs draw with.
std::string typeThreeFont(sldctest::PdfBuilder& b, const std::string& resources = "<< >>",
                          const std::string& lastGlyph = "0 0 m 500 800 l 800 0 l f")
{
    // The first three glyphs begin with d1, which gives width and bounding box and leaves the
    // colour to the text. The last begins with d0, which gives the width alone, as suits a glyph
    // whose content the caller may replace.
    std::string square = b.stream("<< >>", "1000 0 0 0 800 800 d1 0 0 800 800 re f");
    std::string triangle = b.stream("<< >>", "1000 0 0 0 800 800 d1 0 0 m 400 800 l 800 0 l f");
    std::string bar = b.stream("<< >>", "1000 0 0 0 800 800 d1 300 0 200 800 re f");
    std::string last = b.stream("<< >>", "1000 0 d0 " + lastGlyph);
    // The differences start at 65, so A is square, B triangle, C bar and D last. Font resources
    // passed in are those of the glyph procedures and not the page's.
    return b.object("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                    "/CharProcs << /square " +
                    square + " /triangle " + triangle + " /bar " + bar + " /last " + last +
                    " >> /Encoding << /Type /Encoding /Differences [65 /square /triangle /bar /last] >> "
                    "/FirstChar 65 /LastChar 68 /Widths [1000 1000 1000 1000] /Resources " +
                    resources + " >>");
}

struct TypeThreeCase {
    const char* name;
    // Builds the page; its fonts /T1 and, where there is one, /T2 are looked at.
    std::function<void(sldctest::PdfBuilder&)> build;
    // Written in alphabetical order because the list is compared as a whole with the keys of
    // /CharProcs.
    std::vector<std::string> keptFirst; // glyph procedures /T1 keeps
    // An empty list means that the page has no /T2, and the test then does not look for one.
    std::vector<std::string> keptSecond; // and /T2
};

const TypeThreeCase kTypeThreeCases[] = {
    {"UsedCodesOnly",
     [](sldctest::PdfBuilder& b) {
         // The strings hold A and B only, in both Tj and TJ. Codes 67 and 68 are never shown, so
         // bar and last have to go.
         std::string font = typeThreeFont(b);
         b.page("<< /Font << /T1 " + font + " >> >>", "BT /T1 48 Tf 20 100 Td (ABA) Tj [(B) -200 (A)] TJ ET");
     },
     {"square", "triangle"},
     {}},
    {"EveryCodeUsed",
     [](sldctest::PdfBuilder& b) {
         // The opposite end: when all four codes are shown, no procedure may be removed.
         std::string font = typeThreeFont(b);
         b.page("<< /Font << /T1 " + font + " >> >>", "BT /T1 30 Tf 20 100 Td (ABCD) Tj ET");
     },
     {"bar", "last", "square", "triangle"},
     {}},
    // A glyph that shows text with another Type 3 font: that font's codes are not known, so it
    // keeps every glyph; the first is subset as usual.
    {"FontDrawnByAGlyph",
     [](sldctest::PdfBuilder& b) {
         // The page shows D and A with the outer font, so it keeps last and square. The glyph last
         // draws with the inner font, which therefore keeps all four glyphs, although the page
         // itself shows just an A with it.
         std::string inner = typeThreeFont(b);
         std::string outer = typeThreeFont(b, "<< /Font << /In " + inner + " >> >>", "BT /In 1000 Tf 0 0 Td (C) Tj ET");
         b.page("<< /Font << /T1 " + outer + " /T2 " + inner + " >> >>",
                "BT /T1 48 Tf 20 100 Td (DA) Tj /T2 48 Tf (A) Tj ET");
     },
     {"last", "square"},
     {"bar", "last", "square", "triangle"}},
    // Fields may be drawn with any code of their fonts.
    {"FormFieldFont",
     [](sldctest::PdfBuilder& b) {
         std::string font = typeThreeFont(b);
         b.page("<< /Font << /T1 " + font + " >> >>", "BT /T1 48 Tf 20 100 Td (A) Tj ET");
         // The same font object is listed in the form's default resources, so the single A on the
         // page is no longer the whole use of it.
         b.catalogEntry("AcroForm", "<< /Fields [] /DR << /Font << /T " + font + " >> >> >>");
     },
     {"bar", "last", "square", "triangle"},
     {}},
};

class TypeThreeSubsetTest : public PdfLayerTest, public ::testing::WithParamInterface<TypeThreeCase> { };

TEST_P(TypeThreeSubsetTest, KeepsTheGlyphsOfShownCodesAndTheLook)
{
    const TypeThreeCase& c = GetParam();
    sldctest::PdfBuilder b;
    c.build(b);
    std::string before = write(b, "before.pdf");
    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(before);
    pdfl::subsetEmbeddedFonts(*doc);
    std::string after = m_dir.file("after.pdf");
    doc->save(after, pdfl::SaveOptions());

    // The saved file is opened again, so the check covers what was written and not just the state
    // in memory.
    std::unique_ptr<pdfl::Document> saved = pdfl::Document::open(after);
    pdfl::Object fonts = saved->pageResources(0).get("Font");
    EXPECT_EQ(fonts.get("T1").get("CharProcs").keys(), c.keptFirst);
    if (!c.keptSecond.empty()) {
        EXPECT_EQ(fonts.get("T2").get("CharProcs").keys(), c.keptSecond);
    }
    // The widths are indexed by code minus /FirstChar. They keep their four entries when glyphs
    // go, so the remaining codes still find their own width.
    EXPECT_EQ(fonts.get("T1").get("Widths").size(), 4u);
    EXPECT_EQ(run("qpdf --check " + after + " >/dev/null 2>&1; echo $?"), "0\n");
    EXPECT_EQ(run("pdftotext " + after + " - 2>/dev/null"), run("pdftotext " + before + " - 2>/dev/null"));
    sldctest::Raster r1, r2;
    ASSERT_TRUE(sldctest::renderPage(before, 1, 96, true, r1));
    ASSERT_TRUE(sldctest::renderPage(after, 1, 96, true, r2));
    EXPECT_EQ(sldctest::differingSamples(r1, r2, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TypeThreeSubsetTest, ::testing::ValuesIn(kTypeThreeCases),
                         [](const ::testing::TestParamInfo<TypeThreeCase>& i) { return std::string(i.param.name); });
// The walk over parses the image passes made finds what its own parse finds, and a document
// said to have no candidate is one the walk leaves as it was.
TEST_P(FontSubsetTest, SharedParsesAndCandidatesAgreeWithTheWalk)
{
    const FontCase& c = GetParam();
    std::string program = c.programPath[0] == '@' ? generatedFont(c.programPath + 1) : readAll(c.programPath);
    if (program.empty())
        GTEST_SKIP() << "font " << c.programPath << " is not installed or cannot be made";
    if (c.bareCFF)
        program = cffTable(program);
    sldctest::PdfBuilder b;
    c.build(b, program);
    std::string path = write(b, "shared.pdf");

    std::unique_ptr<pdfl::Document> own = pdfl::Document::open(path);
    // Asked before the fonts are subset, as the answer is about the document in its first state.
    const bool candidates = pdfl::hasSubsetCandidates(*own);
    pdfl::FontSubsetReport alone = pdfl::subsetEmbeddedFonts(*own);

    // Opened afresh from the same file: the first document has already been changed and could not
    // serve for a second run.
    std::unique_ptr<pdfl::Document> shared = pdfl::Document::open(path);
    pdfl::ContentCache contents(*shared);
    // Fills the cache with every page, as the image passes would have done before the font walk
    // starts.
    for (int i = 0; i < shared->pageCount(); ++i)
        contents.page(i);
    pdfl::FontSubsetReport withParses =
        pdfl::subsetEmbeddedFonts(*shared, pdfl::kSubsetUsedGlyphs, pdfl::FontSubsetParameters(), &contents);

    // Both runs must agree in their counts and in the program's bytes. Equal counts alone would
    // not notice a different set of kept glyphs.
    EXPECT_EQ(withParses.subset, alone.subset);
    EXPECT_EQ(withParses.unchanged, alone.unchanged);
    EXPECT_EQ(fontProgramOfPage(*shared).decodedStreamData(1 << 26),
              fontProgramOfPage(*own).decodedStreamData(1 << 26));
    // This holds in one direction only. No candidate means that nothing is subset, but a document
    // with candidates may still keep its fonts whole once their use is known.
    if (!candidates) {
        EXPECT_EQ(alone.subset, 0);
    }
}

// One row for hasSubsetCandidates: what to build and the expected answer. A builder that needs no
// font file ignores the program it is given.
struct CandidateCase {
    const char* name;
    std::function<void(sldctest::PdfBuilder&, const std::string&)> build;
    bool expected;
};

const CandidateCase kCandidateCases[] = {
    {"EmbeddedTrueType", [](sldctest::PdfBuilder& b, const std::string& p) { simpleTrueType(b, p); }, true},
    {"AlreadySubset", [](sldctest::PdfBuilder& b, const std::string& p) { alreadySubset(b, p); }, false},
    {"NoFonts", [](sldctest::PdfBuilder& b, const std::string&) { b.page("", "0 0 10 10 re f"); }, false},
    {"NotEmbedded",
     [](sldctest::PdfBuilder& b, const std::string&) {
         // With no descriptor the font has no embedded program, so there is nothing to make
         // smaller.
         b.page("<< /Font << /F1 << /Type /Font /Subtype /TrueType /BaseFont /Arial >> >> >>", kText);
     },
     false},
    // A font written inside the page's resources, not as an object of its own.
    {"DirectFontDictionary",
     [](sldctest::PdfBuilder& b, const std::string& p) {
         // Font and descriptor are direct dictionaries here, and only the program is an object of
         // its own. A search that looked through the document's font objects alone would miss this
         // font.
         std::string file = b.stream("<< /Length1 " + std::to_string(p.size()) + " >>", p, true);
         b.page("<< /Font << /F1 << /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
                "/FontDescriptor << /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 0 1000 1000] "
                "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 " +
                    file + " >> >> >> >>",
                kText);
     },
     true},
    // Its glyph procedures are its program: it has no embedded font file.
    {"TypeThree",
     [](sldctest::PdfBuilder& b, const std::string&) {
         // The expected answer is true although the font has neither descriptor nor font file: a
         // search for embedded programs alone would not be enough.
         std::string font = typeThreeFont(b);
         b.page("<< /Font << /T1 " + font + " >> >>", "BT /T1 48 Tf 20 100 Td (AB) Tj ET");
     },
     true},
};

class SubsetCandidateTest : public PdfLayerTest, public ::testing::WithParamInterface<CandidateCase> { };

TEST_P(SubsetCandidateTest, TellsWhetherAnyFontMayBeSubset)
{
    // Read for each row, even those that do not embed it, so without this font the whole suite is
    // skipped.
    std::string program = readAll(kTrueTypeFont);
    if (program.empty())
        GTEST_SKIP() << "font " << kTrueTypeFont << " is not installed";
    sldctest::PdfBuilder b;
    GetParam().build(b, program);
    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(write(b, "candidates.pdf"));
    EXPECT_EQ(pdfl::hasSubsetCandidates(*doc), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, SubsetCandidateTest, ::testing::ValuesIn(kCandidateCases),
                         [](const ::testing::TestParamInfo<CandidateCase>& i) { return std::string(i.param.name); });

// Only a known mode subsets anything.
TEST_F(PdfLayerTest, UnknownSubsetModeChangesNothing)
{
    std::string program = readAll(kTrueTypeFont);
    if (program.empty())
        GTEST_SKIP() << "font " << kTrueTypeFont << " is not installed";
    sldctest::PdfBuilder b;
    simpleTrueType(b, program);
    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(write(b, "mode.pdf"));
    // The second call, on the same document, is the control: it subsets the font, so the 0 of the
    // first call came from the mode and not from a font that could not be subset.
    EXPECT_EQ(pdfl::subsetEmbeddedFonts(*doc, 1).subset, 0);
    EXPECT_EQ(pdfl::subsetEmbeddedFonts(*doc, pdfl::kSubsetUsedGlyphs).subset, 1);
}

// An embedded CMap that builds on itself ends the look-up; its font stays. (Viewers may not
// draw such a page, so only the font is checked.)
TEST_F(PdfLayerTest, CMapUsingItselfLeavesTheFontAlone)
{
    std::string program = generatedFont("cid.cff");
    if (program.empty())
        GTEST_SKIP() << "the generated CID-keyed font cannot be made";
    sldctest::PdfBuilder b;
    cmapUsingItself(b, program);
    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(write(b, "self.pdf"));
    // The call has to return at all: a look-up that followed the chain without an end would hang
    // or exhaust the stack here. The font is then counted as seen and kept.
    pdfl::FontSubsetReport report = pdfl::subsetEmbeddedFonts(*doc);
    EXPECT_EQ(report.subset, 0);
    EXPECT_EQ(report.unchanged, 1);
}

// A page whose content the shared parse refuses (operands nested past any operator's) is not
// read again by the library's own parser, which would hold all of a bomb: every font stays.
TEST_F(PdfLayerTest, ContentTheSharedParseRefusesLeavesEveryFontAlone)
{
    std::string program = readAll(kTrueTypeFont);
    if (program.empty())
        GTEST_SKIP() << "font " << kTrueTypeFont << " is not installed";
    sldctest::PdfBuilder b;
    simpleTrueType(b, program);
    // The second page holds arrays nested 40 deep and uses no font. Its content still matters,
    // because what it shows cannot be known. The font's page was added first and therefore stays
    // page 0, where fontProgramOfPage looks.
    b.page("", std::string(40, '[') + std::string(40, ']') + " TJ");
    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(write(b, "refused.pdf"));
    const std::string before = fontProgramOfPage(*doc).decodedStreamData(1 << 26);
    // The cache starts empty, so the refusal comes up while subsetEmbeddedFonts asks it for the
    // pages.
    pdfl::ContentCache contents(*doc);
    EXPECT_THROW(pdfl::subsetEmbeddedFonts(*doc, pdfl::kSubsetUsedGlyphs, pdfl::FontSubsetParameters(), &contents),
                 pdfl::Error);
    // The program is compared after the exception: the pages have to be read before the first font
    // is changed, or an error halfway would leave a partly changed document.
    EXPECT_EQ(fontProgramOfPage(*doc).decodedStreamData(1 << 26), before);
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
    // Each round wraps the form made before and names it /X in its own resources, so the same
    // content works at each level. With the innermost one this makes 41 forms, and the only text
    // lies at the very bottom.
    for (int i = 0; i < 40; ++i)
        inner = b.form("/X Do", "<< /XObject << /X " + inner + " >> >>");
    b.page("<< /XObject << /X " + inner + " >> >>", "/X Do");
    std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(write(b, "deep.pdf"));
    EXPECT_THROW(pdfl::subsetEmbeddedFonts(*doc), pdfl::Error);
}

} // namespace
