/*
 * Drives a derived pass over a document: parse() takes each page's content from the cache and
 * parseContent() dispatches on the element type. Nested elements lead back into parseContent(), so
 * the walk is depth first, and enterContent() and leaveContent() bracket each level. A hook that
 * answers true sets m_pageChanged, which lets parse() write the page's content back after its last
 * element. Errors travel up as exceptions to parse(), which records the one that ends the walk for
 * exception() to report.
 */
#include "pdf/PDFImageParser.h"

#include "sldcengine/Trace.h"
#include "pdf/APDFLException.h"
#include "sldcengine/EngineCodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

PDFImageParser::PDFImageParser() = default;
PDFImageParser::~PDFImageParser() = default;

void PDFImageParser::exception(int& code, char* buffer) const
{
    code = static_cast<int>(m_errorCode);
    if (code != 0 && buffer) {
        // strncpy fills the unused rest with zeros, so the caller's buffer must hold 256 bytes
        // however short the message is.
        std::strncpy(buffer, m_errorMessage, sizeof m_errorMessage - 1);
        buffer[sizeof m_errorMessage - 1] = '\0';
    }
}

bool PDFImageParser::isVersionAtLeast(int16_t major, int16_t minor) const
{
    // The minor number counts only when the major numbers are equal: 2.0 is at least 1.7, while
    // 1.4 is not.
    return m_pdfVersion[0] > major || (m_pdfVersion[0] == major && m_pdfVersion[1] >= minor);
}

int PDFImageParser::libraryError(const APDFLException::ASExceptionInfo& error)
{
    // Only the low 16 bits are kept, the same part that parse() compares with
    // kErrorBadPageContent.
    m_errorCode = error.errorCode() & 0xFFFF;
    std::snprintf(m_errorMessage, sizeof m_errorMessage, "%s", error.errorMessage().c_str());
    m_libraryError = true;
    return sldcengine::PDF_LIBRARY_ERROR;
}

int PDFImageParser::parse(pdfl::Document& document)
{
    m_libraryError = false;
    int count = 0;
    try {
        pdfGuarded([&] {
            pdfl::Version v = document.version();
            // Capped before narrowing, so that an absurd version such as 40000 becomes 32767 and
            // not a negative number.
            m_pdfVersion[0] = static_cast<int16_t>(std::min<unsigned>(v.major, 0x7FFF));
            m_pdfVersion[1] = static_cast<int16_t>(std::min<unsigned>(v.minor, 0x7FFF));
            count = document.pageCount();
        });
    } catch (const APDFLException::ASExceptionInfo& e) {
        return libraryError(e);
    }
    m_formEntries = 0;
    // With a shared cache the parser owns none; otherwise each parse starts with a new cache for
    // its document and drops that of the parse before.
    m_ownContents.reset(m_sharedContents ? nullptr : new pdfl::ContentCache(document));
    m_contents = m_sharedContents ? m_sharedContents : m_ownContents.get();
    for (int index = 0; index < count; ++index) {
        // Cancelling takes effect only between pages: changed pages before this one have already
        // been written back, and endWalk() is not called.
        if (isCancelled())
            return sldcengine::PDF_CANCELLED;
        sldcengine::Trace::line("Current processing pdf page: %i\n", index);
        pdfl::Content* content = nullptr;
        pdfl::Object page;
        try {
            pdfGuarded([&] {
                page = document.page(index);
                content = &m_contents->page(index);
            });
            // Cleared for each page, so that a change on one page does not count for the next.
            m_pageChanged = false;
        } catch (const APDFLException::ASExceptionInfo& e) {
            sldcengine::Trace::line("Error: PDF parsing - Code = %i, Message = %s",
                                    static_cast<int>(e.errorCode() & 0xFFFF), e.errorMessage().c_str());
            // Only an error from fetching the page or its content can skip a page. The same code
            // raised later, while the elements are walked, ends the walk.
            if ((e.errorCode() & 0xFFFF) == pdfl::kErrorBadPageContent)
                continue;
            return libraryError(e);
        }
        try {
            pdfGuarded([&] {
                // A false answer passes over this page's content and the walk goes on with the
                // next page.
                if (beginPage(index, page)) {
                    m_formPath.clear();
                    parseContent(document, *content, content->elements());
                    // Both tests are needed: a hook may have changed an image inside a form, which
                    // sets the flag for the page although the page's own content has no edits.
                    if (m_pageChanged && content->changed())
                        content->writeBack();
                }
            });
        } catch (const APDFLException::ASExceptionInfo& e) {
            return libraryError(e);
        }
    }
    try {
        // Reached only when the loop ran to its end; skipped pages do not prevent it and do not
        // alter the result.
        pdfGuarded([&] { endWalk(document); });
    } catch (const APDFLException::ASExceptionInfo& e) {
        return libraryError(e);
    }
    return sldcengine::PDF_SAVED;
}

void PDFImageParser::parseContent(pdfl::Document& document, pdfl::Content& content,
                                  const std::vector<pdfl::Element>& elements)
{
    pdfGuarded([&] {
        for (const pdfl::Element& element : elements) {
            switch (element.type) {
            case pdfl::kElementContent:
                parsePDEContent(document, content, element);
                break;
            case pdfl::kElementImage: {
                // The record lives for this one call and only borrows the element and the content,
                // so a hook must not keep a pointer to it.
                PDFImage image;
                image.element = &element;
                image.content = &content;
                if (processImage(document, image))
                    m_pageChanged = true;
                break;
            }
            case pdfl::kElementForm:
                parsePDEForm(document, content, element);
                break;
            case pdfl::kElementXObject:
                parsePDEXObject(document, content, element);
                break;
            case pdfl::kElementContainer:
                parsePDEContainer(document, content, element);
                break;
            }
        }
    });
}

void PDFImageParser::parsePDEContent(pdfl::Document& document, pdfl::Content& content, const pdfl::Element& nested)
{
    PDFContent record;
    record.element = &nested;
    enterContent(record);
    // The children belong to the same content stream, so their edits go into the same content
    // object as those of the parent.
    parseContent(document, content, nested.children);
    leaveContent();
}

void PDFImageParser::parsePDEContainer(pdfl::Document& document, pdfl::Content& content, const pdfl::Element& container)
{
    PDFContent record;
    record.element = &container;
    enterContent(record);
    // The hook sees the container before its children, and the children are walked whatever it
    // answers.
    if (processContainer(document, container, content))
        m_pageChanged = true;
    parseContent(document, content, container.children);
    leaveContent();
}

void PDFImageParser::parsePDEForm(pdfl::Document& document, pdfl::Content& content, const pdfl::Element& form)
{
    pdfl::Object resources = form.xobject.get("Resources");
    // A form without a resource dictionary of its own resolves names in the content that draws it.
    walkNested(document, content, form, form.xobject, resources.isDictionary() ? resources : content.resources());
}

void PDFImageParser::parsePDEXObject(pdfl::Document& document, pdfl::Content& content, const pdfl::Element& xobject)
{
    walkNested(document, content, xobject, xobject.xobject, xobject.xobject.get("Resources"));
}

void PDFImageParser::walkNested(pdfl::Document& document, const pdfl::Content& enclosing, const pdfl::Element& element,
                                const pdfl::Object& stream, const pdfl::Object& resources)
{
    PDFContent record;
    record.element = &element;
    enterContent(record);
    int id = stream.objectNumber();
    // An object number of 0 cannot identify a stream, so such streams are held back by the depth
    // limit alone. With 12 drawing 15 and 15 drawing 12 again, the path is 12, 15 and the inner 12
    // is not entered; 12 drawn twice side by side is entered both times, as its number leaves the
    // path in between.
    bool reentry = id != 0 && std::find(m_formPath.begin(), m_formPath.end(), id) != m_formPath.end();
    // A form that draws itself, directly or through others, is drawn once on each path;
    // the inner use is empty, so every pass sees the same elements.
    if (!reentry && m_formPath.size() < static_cast<size_t>(kMaxFormDepth)) {
        // The depth limit does not bound the work: if each form draws the next one twice, the
        // entries run 1, 2, 4 and pass 200000 at the 18th level. The count runs over all pages of
        // one parse.
        if (++m_formEntries > kMaxFormEntries)
            throw pdfl::Error(pdfl::kErrorTooLarge, "too many forms drawn");
        // A stream with resources of its own parses the same wherever it is drawn.
        bool own = stream.get("Resources").isDictionary();
        std::shared_ptr<pdfl::Content> nested = m_contents->nested(stream, resources, own ? nullptr : &enclosing);
        m_formPath.push_back(id);
        try {
            parseContent(document, *nested, nested->elements());
        } catch (...) {
            // The path must hold only the streams being walked, also when an exception passes
            // through.
            m_formPath.pop_back();
            throw;
        }
        m_formPath.pop_back();
        // Runs as the recursion unwinds, so inner streams are written before the ones that draw
        // them. The cache is told after the write, and m_pageChanged is not asked because it
        // speaks for the whole page.
        if (nested->changed()) {
            nested->writeBack();
            m_contents->changed(stream, *nested);
        }
    }
    leaveContent();
}
