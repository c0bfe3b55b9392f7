// Embedded font programs: the input becomes the program of a simple TrueType font, of a
// composite TrueType font and of a bare CFF font, each shown by the page, and the fonts are
// subset. An input that starts like a PDF file is opened and its own fonts subset.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "pdfl/PdfDocument.h"
#include "pdfl/PdfError.h"
#include "pdfl/PdfFontSubset.h"
#include "pdfl/PdfLibrary.h"

namespace {

std::string documentAround(const std::string& program)
{
    const std::string stream = "<< /Length " + std::to_string(program.size()) + " /Length1 " +
                               std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
    const std::string cff =
        "<< /Subtype /Type1C /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
    const std::string content = "BT /F1 12 Tf (Hello) Tj /F2 12 Tf <00410042> Tj /F3 12 Tf (World) Tj ET";
    std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /MediaBox [0 0 100 100] /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /TrueType /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /B /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType2 /BaseFont /B /CIDToGIDMap /Identity /FontDescriptor 7 0 R >>] >>",
        "<< /Type /FontDescriptor /FontName /A /Flags 32 /FontFile2 8 0 R >>",
        stream,
        "<< /Type /Font /Subtype /Type1 /BaseFont /C /FontDescriptor 10 0 R >>",
        "<< /Type /FontDescriptor /FontName /C /Flags 32 /FontFile3 11 0 R >>",
        cff};
    std::string pdf = "%PDF-1.4\n";
    int n = 1;
    for (const std::string& o : objects)
        pdf += std::to_string(n++) + " 0 obj\n" + o + "\nendobj\n";
    pdf += "trailer\n<< /Root 1 0 R /Size 12 >>\n%%EOF\n";
    return pdf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    static sldcfuzz::ScratchFile file(".pdf");
    static const bool started = pdfl::Library::start() == 0;
    if (!started)
        return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    if (input.compare(0, 5, "%PDF-") == 0) {
        file.write(data, size);
    } else {
        std::string pdf = documentAround(input);
        file.write(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size());
    }
    try {
        std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(file.path());
        pdfl::subsetEmbeddedFonts(*doc);
    } catch (const pdfl::Error&) {
    }
    return 0;
}
