// The page content walker: every page in order, its content depth first through forms,
// other XObjects and marked-content containers, with a hook per image and per container.
// The three content passes of the PDF optimiser derive from it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "pdfl/PdfContent.h"
#include "pdfl/PdfContentCache.h"
#include "pdfl/PdfDocument.h"

class PDFFileLogger;
namespace APDFLException {
class ASExceptionInfo;
}

class PDFImageParser {
public:
    struct PDFContent {
        const pdfl::Element* element = nullptr;
        pdfl::Matrix matrix;
        bool matrixSet = false;
    };
    struct PDFImage {
        const pdfl::Element* element = nullptr;
        // The content the image is drawn in (its resources resolve inline colour spaces).
        pdfl::Content* content = nullptr;
    };
    struct SDCosImageObj {
        pdfl::Object object;
        bool done = false;
    };
    struct SDImageDims {
        int64_t width = 0;
        int64_t height = 0;
    };
    struct ImageResizeData {
        std::shared_ptr<SDCosImageObj> image;
        std::shared_ptr<SDImageDims> dims;
        std::shared_ptr<ByteString> digest;
    };

    PDFImageParser();
    virtual ~PDFImageParser();

    // PDF_SAVED every page walked, PDF_CANCELLED before a page, PDF_LIBRARY_ERROR when a
    // library error ended the walk (sldcengine/EngineCodes.h).
    int parse(pdfl::Document& document);
    // The recorded error code and, when it is not 0, its message (at most 256 bytes with
    // the terminator) into the buffer.
    void exception(int& code, char* buffer) const;
    std::vector<std::shared_ptr<ImageResizeData>> getImages() const { return m_images; }
    bool isVersionAtLeast(int16_t major, int16_t minor) const;
    void setFileLog(PDFFileLogger* log) { m_fileLog = log; }
    // Passes of one run share the parsed contents; without a cache each parse keeps its own.
    void setContentCache(pdfl::ContentCache* cache) { m_sharedContents = cache; }

    // Forms nested deeper than this are walked as empty.
    static constexpr int kMaxFormDepth = 32;
    // A walk that enters more forms and XObjects than this ends as a library error.
    static constexpr uint64_t kMaxFormEntries = 200000;

protected:
    virtual bool beginPage(int pageIndex, const pdfl::Object& page) { return true; }
    virtual void enterContent(PDFContent& content) { }
    virtual void leaveContent() { }
    virtual void updatePage() { }
    virtual bool processImage(pdfl::Document& document, PDFImage& image) = 0;
    virtual bool processContainer(pdfl::Document& document, const pdfl::Element& container, pdfl::Content& content)
    {
        return false;
    }
    virtual bool isCancelled() { return false; }
    // After the last page, inside the walk: a library error here ends it as one on a page.
    virtual void endWalk(pdfl::Document& document) { }

    // Walk steps.
    void parseContent(pdfl::Document& document, pdfl::Content& content, const std::vector<pdfl::Element>& elements);
    void parsePDEForm(pdfl::Document& document, pdfl::Content& content, const pdfl::Element& form);
    void parsePDEXObject(pdfl::Document& document, pdfl::Content& content, const pdfl::Element& xobject);
    void parsePDEContainer(pdfl::Document& document, pdfl::Content& content, const pdfl::Element& container);
    void parsePDEContent(pdfl::Document& document, pdfl::Content& content, const pdfl::Element& nested);

    bool m_pageChanged = false;
    bool m_libraryError = false;
    PDFFileLogger* m_fileLog = nullptr;
    std::vector<std::shared_ptr<ImageResizeData>> m_images;
    uint32_t m_errorCode = 0;
    char m_errorMessage[256] = {0};
    int16_t m_pdfVersion[2] = {0, 0};

private:
    // Records the error that ends the walk; answers the walk's result.
    int libraryError(const APDFLException::ASExceptionInfo& error);
    // Walks a nested stream (form or other XObject) unless it is already being walked on
    // this path or the path is too deep; either way as its own enter/leave pair.
    void walkNested(pdfl::Document& document, const pdfl::Content& enclosing, const pdfl::Element& element,
                    const pdfl::Object& stream, const pdfl::Object& resources);

    std::vector<int> m_formPath;
    uint64_t m_formEntries = 0;
    // The parsed contents of pages, forms and other XObjects: a content drawn many times, or
    // walked by several passes, is parsed once.
    pdfl::ContentCache* m_sharedContents = nullptr;
    pdfl::ContentCache* m_contents = nullptr;
    std::unique_ptr<pdfl::ContentCache> m_ownContents;
};
