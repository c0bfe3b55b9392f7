// Embedded font programs and CMaps: the input becomes the program of a simple TrueType font,
// a composite TrueType font, a bare CFF font, a CID-keyed CFF font and an OpenType CID font,
// each with its own copy and shown by the page; the OpenType one's codes also go through the
// input read as an embedded CMap; a simple Type 1 font has it as its program. Then the fonts
// are subset. An input that starts like a PDF file is opened and its own fonts subset.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "pdfl/PdfDocument.h"
#include "pdfl/PdfError.h"
#include "pdfl/PdfFontSubset.h"
#include "pdfl/PdfLibrary.h"

namespace {

std::string streamOf(const std::string& dictionary, const std::string& bytes)
{
    return "<< " + dictionary + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
}

std::string documentAround(const std::string& input)
{
    const std::string length1 = "/Length1 " + std::to_string(input.size());
    const std::string content = "BT /F1 12 Tf (Hello) Tj /F2 12 Tf <00410042> Tj /F3 12 Tf (World) Tj "
                                "/F4 12 Tf <0085000D0011> Tj /F5 12 Tf (AB) Tj <8140FF> Tj /F6 12 Tf (Hi\\305) Tj ET";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /A /Flags 32 ";
    std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /MediaBox [0 0 100 100] /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R /F4 12 0 R "
        "/F5 15 0 R /F6 21 0 R >> >> /Contents 4 0 R >>",
        streamOf("", content),
        "<< /Type /Font /Subtype /TrueType /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /B /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType2 /BaseFont /B /CIDToGIDMap /Identity /FontDescriptor 18 0 R >>] >>",
        descriptor + "/FontFile2 8 0 R >>",
        streamOf(length1, input),
        "<< /Type /Font /Subtype /Type1 /BaseFont /C /FontDescriptor 10 0 R >>",
        descriptor + "/FontFile3 11 0 R >>",
        streamOf("/Subtype /Type1C", input),
        "<< /Type /Font /Subtype /Type0 /BaseFont /D /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType0 /BaseFont /D /FontDescriptor 13 0 R >>] >>",
        descriptor + "/FontFile3 14 0 R >>",
        streamOf("/Subtype /CIDFontType0C", input),
        "<< /Type /Font /Subtype /Type0 /BaseFont /E /Encoding 17 0 R /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType0 /BaseFont /E /FontDescriptor 16 0 R >>] >>",
        descriptor + "/FontFile3 19 0 R >>",
        streamOf("/Type /CMap /UseCMap /90ms-RKSJ-H", input),
        descriptor + "/FontFile2 20 0 R >>",
        streamOf("/Subtype /OpenType", input),
        streamOf(length1, input),
        "<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /Differences [72 /Aring] >> /FontDescriptor "
        "22 0 R >>",
        descriptor + "/FontFile 23 0 R >>",
        streamOf(length1 + " /Length2 0 /Length3 0", input)};
    std::string pdf = "%PDF-1.4\n";
    int n = 1;
    for (const std::string& o : objects)
        pdf += std::to_string(n++) + " 0 obj\n" + o + "\nendobj\n";
    pdf += "trailer\n<< /Root 1 0 R /Size " + std::to_string(n) + " >>\n%%EOF\n";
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
