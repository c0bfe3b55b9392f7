// Loads a package part into a document and writes it back; reads and sets attributes.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "sldcengine/sdstring.h"
#include "ooxml/DOMAdapter.h"

class DOMImpl {
public:
    // The deepest element nesting a part may have. Real parts nest a few dozen deep; past this
    // a parse is refused as soon as it gets there.
    static constexpr unsigned kMostElementDepth = 2000;

    DOMImpl();
    ~DOMImpl();
    DOMImpl(const DOMImpl&) = delete;
    DOMImpl& operator=(const DOMImpl&) = delete;

    // Parses the part file; the document belongs to this object until the next Load.
    // Package parts never carry a document type declaration: one is refused, and no
    // entity or other resource outside the file is ever read. A part nested deeper than
    // kMostElementDepth is refused with sdXMLException; a parse that the run's cancellation
    // (RunCancellation) stops raises kCancelSignal.
    adapter::DOMDocument* Load(const sdstring& path);
    // The same for the part's bytes in memory.
    adapter::DOMDocument* LoadBytes(const std::string& bytes);
    // A part's bytes parsed away from every loader, on any thread; a loader takes it.
    class Detached {
    public:
        Detached() = default;
        ~Detached();
        Detached(const Detached&) = delete;
        Detached& operator=(const Detached&) = delete;

    private:
        friend class DOMImpl;
        // Owned until taken; the parse's failure instead of a document.
        xercesc::DOMDocument* m_document = nullptr;
        std::exception_ptr m_failure;
    };
    // Parses as LoadBytes would, keeping its failure for Take to raise. Touches nothing that
    // loaders share, so parts may be parsed so on several threads at once.
    static std::unique_ptr<Detached> ParseDetached(const std::string& bytes);
    // The document of a detached parse as LoadBytes would have given it (its failure
    // raised as LoadBytes would have raised it); it then belongs to this object.
    adapter::DOMDocument* Take(Detached& parsed);

    // Serialises the document into the file; a failed write raises sdXMLException, so a
    // caller never stages a part that was not written whole.
    static void WriteDomToFile(adapter::DOMDocument* document, const sdstring& path);
    // New documents owned by the caller, who ends them with release.
    static adapter::DOMDocument* CreateDrawingDocument();
    static adapter::DOMDocument* CreateDrawingRelsDocument();

    // An empty namespace looks the name up as written (prefix included).
    static sdstring GetAttributeStringValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                            const sdstring& namespaceURI);
    // These three raise sdDOMException when the attribute is absent.
    static long double GetAttributeLDoubleValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                                const sdstring& namespaceURI);
    static int32_t GetAttributeIntValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                        const sdstring& namespaceURI);
    static void SetAttributeValue(adapter::DOMNamedNodeMap* attributes, const sdstring& value, const sdstring& name,
                                  const sdstring& namespaceURI);
    static bool HasAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name, const sdstring& namespaceURI);
    // Removes and frees the attribute; an absent one is left alone.
    static void RemoveAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                const sdstring& namespaceURI);

    // Keeps the parser's first fatal error of a parse.
    class PartErrorHandler;

private:
    void releaseDocuments();
    // Parses the file at the path, or the bytes when the path is null.
    adapter::DOMDocument* parse(const sdstring* path, const std::string* bytes);

    // Borrowed from the parser pool for this object's life.
    std::unique_ptr<adapter::XercesDOMParser> m_parser;
    std::unique_ptr<PartErrorHandler> m_errors;
    // A document taken from a detached parse, released with the parser's.
    xercesc::DOMDocument* m_taken = nullptr;
};
