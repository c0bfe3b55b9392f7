// PDF files and page content: an input that starts like a PDF file is opened and walked
// whole; any other input becomes the content of the page of a small document with an image,
// a form and colour spaces. Every image met is decoded and read into pixels; then the three
// content passes of the optimiser run over the document as the optimiser runs them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "sldcengine/EngineCodes.h"
#include "pdf/APDFLException.h"
#include "pdf/PDFEstimator.h"
#include "pdf/PDFFastImage.h"
#include "pdf/PDFImageFinder.h"
#include "pdf/PDFImageOptimizer.h"
#include "pdf/PDFImageParser.h"
#include "pdf/ProgressCallback.h"
#include "pdf/SDPDF.h"
#include "pdfl/PdfError.h"
#include "pdfl/PdfImage.h"

namespace {

// Images larger than this are listed but not decoded, to keep each run short.
constexpr uint64_t kMaxFuzzSamples = 4u << 20;
// Documents with more picture data than this skip the optimiser's passes.
constexpr uint64_t kMaxFuzzEffort = 16u << 20;

class DecodingWalker : public PDFImageParser {
protected:
    bool processImage(pdfl::Document&, PDFImage& image) override
    {
        pdfl::Image im(*image.element, image.content->resources());
        pdfl::ImageAttributes a = im.attributes();
        uint64_t length = im.decodedLength();
        if (length == 0 || length > kMaxFuzzSamples)
            return false;
        std::string samples;
        try {
            samples = im.decodedSamples();
        } catch (const pdfl::Error&) {
            return false;
        }
        pdfl::ColourSpace cs = im.colourSpace();
        bool indexed = cs.family == "Indexed";
        std::string family = indexed ? cs.baseFamily : cs.family;
        if (family != "DeviceGray" && family != "DeviceRGB" && family != "DeviceCMYK")
            return false;
        SDPDFNS::SampleLayout layout;
        layout.bitsPerComponent = a.bitsPerComponent;
        pdfl::Object decode = im.decodeArray();
        for (size_t i = 0; i < decode.size(); ++i)
            if (decode.at(i).isNumber())
                layout.decode.push_back(decode.at(i).numberValue());
        MemoryInputStream in(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
        try {
            SDPDFNS::FastImage pixels(in, a.width, a.height, family, indexed ? 1 : cs.components,
                                      indexed ? reinterpret_cast<const uint8_t*>(cs.lookup.data()) : nullptr,
                                      indexed ? static_cast<uint32_t>(cs.highestIndex + 1) : 0, layout);
            pixels.resample(a.width > 1 ? a.width / 2 : 1, a.height > 1 ? a.height / 2 : 1);
            NullOutputStream out;
            pixels.writePDFImage(out, indexed ? (family == "DeviceCMYK" ? 4 : 3) : cs.components);
        } catch (const Exception&) {
        }
        return false;
    }
};

std::string documentAround(const std::string& content)
{
    std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /MediaBox [0 0 100 100] /Resources << /XObject << /Im1 5 0 R /Fm1 6 0 R >> "
        "/ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> /Properties << /P1 << /A 1 >> >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
        "/Length 12 >>\nstream\n\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 5 0 R /Fm1 6 0 R >> >> "
        "/Length 15 >>\nstream\n/Im1 Do /Fm1 Do\nendstream"};
    std::string pdf = "%PDF-1.4\n";
    int n = 1;
    for (const std::string& o : objects)
        pdf += std::to_string(n++) + " 0 obj\n" + o + "\nendobj\n";
    // No cross-reference table: the library reconstructs it, as for many damaged files.
    pdf += "trailer\n<< /Root 1 0 R /Size 7 >>\n%%EOF\n";
    return pdf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    static sldcfuzz::ScratchFile file(".pdf");
    std::string input(reinterpret_cast<const char*>(data), size);
    if (input.compare(0, 5, "%PDF-") == 0)
        file.write(data, size);
    else {
        std::string pdf = documentAround(input);
        file.write(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size());
    }
    SDPDF session;
    std::unique_ptr<pdfl::Document> doc = session.open(file.widePath());
    if (!doc)
        return 0;
    session.isNewVersion(*doc);
    DecodingWalker walker;
    int result = walker.parse(*doc);
    if (result != sldcengine::PDF_SAVED && result != sldcengine::PDF_LIBRARY_ERROR)
        __builtin_trap();

    PDFEstimator estimator;
    if (estimator.parse(*doc) != sldcengine::PDF_SAVED || estimator.getTotalEffort() > kMaxFuzzEffort)
        return 0;
    ProgressCallback progress;
    try {
        PDFImageFinder finder(150, true, progress);
        if (finder.parse(*doc) != sldcengine::PDF_SAVED)
            return 0;
        PDFImageOptimizer optimizer(finder.getImages(), 5, true, true, true, true, progress);
        result = optimizer.parse(*doc);
        if (result != sldcengine::PDF_SAVED && result != sldcengine::PDF_LIBRARY_ERROR)
            __builtin_trap();
    } catch (const Exception&) {
        // A page's user unit below 1.0 fails the file, and so does the JPEG encoder's failure.
    }
    return 0;
}
