/*
 * Turns XML parts into DOM documents, writes documents back to files, and reads or changes
 * attributes through the adapters. Load and LoadBytes configure the loader's parser, free what it
 * held before, and step through the input in parseWith. ParseDetached does the same on a parser of
 * its own and keeps either the document or the failure, which Take later hands to a loader. A
 * loader holds one loaded or taken document at a time, and the pointer it gave out dies with the
 * next load, the next Take or the loader itself. Parser exceptions are turned into the engine's
 * exceptions on the way out.
 */
#include "ooxml/DOMImpl.h"

#include <exception>
#include <memory>
#include <new>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include "base/Compatibility.h"
#include "base/Exception.h"
#include "base/RunCancellation.h"
#include "ooxml/AdapterFactory.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/ParserPool.h"

namespace {

// Every outside resource a part names resolves to nothing.
class EmptyEntityResolver : public xercesc::XMLEntityResolver {
public:
    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override
    {
        static const XMLByte kNothing[1] = {0};
        // The length of 0 means the byte is never read. The source does not adopt the buffer,
        // which is static and so outlives it, and the parser deletes the source.
        return new xercesc::MemBufInputSource(kNothing, 0, resource ? resource->getSystemId() : u"");
    }
};

// Bounds entity expansion should a declaration ever get past the refusal of document types.
class PartSecurityManager : public xercesc::SecurityManager {
public:
    PartSecurityManager() { setEntityExpansionLimit(1000); }
};

// Parsers keep plain pointers to these two shared objects, so both must outlive every parser that
// configure has set up.
EmptyEntityResolver g_entityResolver;
PartSecurityManager g_securityManager;

sdstring parseErrorText(const xercesc::SAXParseException& e)
{
    return L"Error Parsing file: " + CStrToSdstring(e.getMessage()) + L" (line " + std::to_wstring(e.getLineNumber()) +
           L", column " + std::to_wstring(e.getColumnNumber()) + L")";
}

// Without a namespace the DOM matches the name as written, prefix included (r:id); with one it
// matches the local name (id). The result is null when nothing matches.
adapter::DOMAttr* findAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                const sdstring& namespaceURI)
{
    adapter::DOMNode* item = namespaceURI.empty() ? attributes->getNamedItem(name.c_str())
                                                  : attributes->getNamedItemNS(namespaceURI.c_str(), name.c_str());
    return dynamic_cast<adapter::DOMAttr*>(item);
}

// Never returns null, so callers may use the result unchecked.
adapter::DOMAttr* requireAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                   const sdstring& namespaceURI)
{
    adapter::DOMAttr* attribute = findAttribute(attributes, name, namespaceURI);
    if (!attribute)
        throw sdDOMException(new StringErrorDetail(L"missing attribute " + name));
    return attribute;
}

// The new document belongs to the caller. No loader records it, so releaseDocuments never frees
// it.
adapter::DOMDocument* createDocument(const wchar_t* namespaceURI, const wchar_t* qualifiedName)
{
    adapter::DOMImplementation* impl = adapter::DOMImplementationRegistry::getDOMImplementation(L"Core");
    if (!impl)
        throw sdDOMException(new StringErrorDetail(L"no DOM implementation"));
    try {
        return impl->createDocument(namespaceURI, qualifiedName, nullptr);
    } catch (const xercesc::DOMException& e) {
        throw sdDOMException(new StringErrorDetail(L"DOMException: " + CStrToSdstring(e.getMessage())));
    }
}

} // namespace

// Only fatal errors, which mean malformed text, make a part fail. The callbacks record and do not
// throw, so parseWith has to ask failed() once the parser stops.
class DOMImpl::PartErrorHandler : public xercesc::ErrorHandler {
public:
    void warning(const xercesc::SAXParseException&) override { }
    void error(const xercesc::SAXParseException&) override { }
    void fatalError(const xercesc::SAXParseException& e) override
    {
        // The first fatal error is kept, since later ones may only follow from it.
        if (!m_failed)
            m_text = parseErrorText(e);
        m_failed = true;
    }
    void resetErrors() override
    {
        m_failed = false;
        m_text.clear();
    }
    bool failed() const { return m_failed; }
    const sdstring& text() const { return m_text; }

private:
    bool m_failed = false;
    sdstring m_text;
};

DOMImpl::DOMImpl() : m_parser(ParserPool::take()), m_errors(new PartErrorHandler)
{
    // The parser stores a plain pointer, so each loader installs its own handler on the parser it
    // took.
    m_parser->setErrorHandler(m_errors.get());
}

DOMImpl::~DOMImpl()
{
    // This must come before the parser is given back: it works through m_parser, and the next
    // loader must not receive a parser that still holds this one's document.
    releaseDocuments();
    ParserPool::give(std::move(m_parser));
}

void DOMImpl::releaseDocuments()
{
    // Adapters point at parser nodes, so they go before the nodes do. The qualified call reaches
    // the base getDocument, which returns the parser's own document and not an adapter. The same
    // order holds for the taken document below.
    adapter::AdapterFactoryRegistry::evictDocument(m_parser->xercesc::XercesDOMParser::getDocument());
    m_parser->resetDocumentPool();
    if (m_taken) {
        adapter::AdapterFactoryRegistry::evictDocument(m_taken);
        m_taken->release();
        m_taken = nullptr;
    }
}

namespace {

void configure(adapter::XercesDOMParser& parser)
{
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    // The lookups by namespace and local name depend on this; without it the parser builds nodes
    // that have no local name.
    parser.setDoNamespaces(true);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setLoadSchema(false);
    // The parser then opens nothing by its own means, even if a resolver were to return null.
    parser.setDisableDefaultEntityResolution(true);
    parser.setXMLEntityResolver(&g_entityResolver);
    parser.setSecurityManager(&g_securityManager);
    // Entity text goes straight into the tree, so readers meet no reference nodes between an
    // element and its text.
    parser.setCreateEntityReferenceNodes(false);
    parser.disallowDoctype(true);
}

// Parser steps between two looks at the run's cancellation: a step takes microseconds.
const unsigned kStepsBetweenCancelChecks = 256;

// Runs the parser over the file at the path, or over the bytes when the path is null, one
// step at a time: a part nested deeper than any real one is refused as soon as it gets
// there (the parser's cost grows with the square of the depth), and a cancelled run stops
// the parse. A failure frees what the parse made (release) and is raised as the engine's
// exception; a cancellation raises the cancellation signal.
template <class Release>
xercesc::DOMDocument* parseWith(adapter::XercesDOMParser& parser, DOMImpl::PartErrorHandler& errors,
                                const sdstring* path, const std::string* bytes, Release release)
{
    // The handler and the depth counters serve one parse after another, so what the last one left
    // must be cleared first.
    errors.resetErrors();
    parser.resetElementDepth();
    // Declared outside the try block so that the source is still alive when a handler calls stop.
    std::unique_ptr<xercesc::InputSource> source;
    xercesc::XMLPScanToken token;
    bool started = false;
    // Ends a parse stopped before its end, so that the parser takes the next one afresh.
    auto stop = [&] {
        // There is nothing to reset before parseFirst or after the last step. Clearing the flag
        // first keeps a second stop from resetting twice.
        if (started) {
            started = false;
            // A failure is already being reported here, and one from the reset must not replace
            // it.
            try {
                parser.parseReset(token);
            } catch (...) {
            }
        }
        release();
    };
    try {
        if (path)
            source = adapter::XercesDOMParser::localFile(path->c_str());
        else
            source.reset(new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(bytes->data()), bytes->size(),
                                                        u"part"));
        // Set before the call, so that a parseFirst that throws is reset too.
        started = true;
        bool more = parser.parseFirst(*source, token);
        for (unsigned steps = 1; more; ++steps) {
            // A depth equal to the limit passes; one level more is refused.
            if (parser.deepestElement() > DOMImpl::kMostElementDepth) {
                stop();
                throw sdXMLException(new StringErrorDetail(L"Error Parsing file: elements nested more than " +
                                                           std::to_wstring(DOMImpl::kMostElementDepth) + L" deep"));
            }
            // Steps count from 1, so the run's cancellation is looked at on steps 256, 512 and so
            // on.
            if (steps % kStepsBetweenCancelChecks == 0 && RunCancellation::requested()) {
                stop();
                throw kCancelSignal;
            }
            more = parser.parseNext(token);
        }
        // The parser has finished by itself, so stop must no longer reset it.
        started = false;
    } catch (const xercesc::SAXParseException& e) {
        // SAXParseException derives from SAXException, so its handler stands first; otherwise the
        // line and column would be lost.
        stop();
        throw sdXMLException(new StringErrorDetail(parseErrorText(e)));
    } catch (const xercesc::XMLException& e) {
        stop();
        throw sdXMLException(new StringErrorDetail(L"Error Parsing file: " + CStrToSdstring(e.getMessage())));
    } catch (const xercesc::DOMException& e) {
        stop();
        throw sdDOMException(new StringErrorDetail(L"DOMException: " + CStrToSdstring(e.getMessage())));
    } catch (const xercesc::SAXException& e) {
        stop();
        throw sdXMLException(new StringErrorDetail(L"Error Parsing file: " + CStrToSdstring(e.getMessage())));
    } catch (const xercesc::OutOfMemoryException&) {
        // Xerces does not derive this type from XMLException, hence a handler of its own.
        stop();
        throw sdXMLException(new StringErrorDetail(L"Error Parsing file: out of memory"));
    } catch (const std::bad_alloc&) {
        stop();
        throw sdXMLException(new StringErrorDetail(L"Error Parsing file: out of memory"));
    }
    // A malformed part usually ends the loop without an exception, and only the handler knows of
    // it.
    if (errors.failed()) {
        release();
        throw sdXMLException(new StringErrorDetail(errors.text()));
    }
    xercesc::DOMDocument* document = parser.xercesc::XercesDOMParser::getDocument();
    if (!document)
        throw sdDOMException(new StringErrorDetail(sdstring()));
    return document;
}

} // namespace

adapter::DOMDocument* DOMImpl::Load(const sdstring& path)
{
    return parse(&path, nullptr);
}

adapter::DOMDocument* DOMImpl::LoadBytes(const std::string& bytes)
{
    return parse(nullptr, &bytes);
}

adapter::DOMDocument* DOMImpl::parse(const sdstring* path, const std::string* bytes)
{
    configure(*m_parser);
    // The previous document goes before the new parse starts, so a failed load leaves the loader
    // with none.
    releaseDocuments();
    parseWith(*m_parser, *m_errors, path, bytes, [this] { releaseDocuments(); });
    // The parser still owns the document; the caller only borrows the adapter.
    return m_parser->getDocument();
}

DOMImpl::Detached::~Detached()
{
    // Non-null only when Take never took the document over.
    if (m_document)
        m_document->release();
}

std::unique_ptr<DOMImpl::Detached> DOMImpl::ParseDetached(const std::string& bytes)
{
    std::unique_ptr<Detached> parsed(new Detached);
    try {
        // Documents of this parser never reach the adapters, so none are evicted here. It is
        // not one of the pool's: after adoptDocument it would still name the adopted document,
        // and the next loader to take it would evict that document's adapters.
        adapter::XercesDOMParser parser;
        PartErrorHandler errors;
        parser.setErrorHandler(&errors);
        configure(parser);
        parseWith(parser, errors, nullptr, &bytes, [&parser] { parser.resetDocumentPool(); });
        // Adoption ends the parser's ownership, so the document survives the parser, which is
        // destroyed at the end of this block.
        parsed->m_document = parser.adoptDocument();
    } catch (...) {
        // Kept for Take to raise, whatever its type, a cancellation included.
        parsed->m_failure = std::current_exception();
    }
    return parsed;
}

adapter::DOMDocument* DOMImpl::Take(Detached& parsed)
{
    // Runs before the failure check, so the loader's earlier document is gone even when Take
    // throws.
    releaseDocuments();
    if (parsed.m_failure)
        std::rethrow_exception(parsed.m_failure);
    m_taken = parsed.m_document;
    // Ownership has passed to m_taken, so the destructor of parsed must not release it as well. A
    // document can therefore be taken only once.
    parsed.m_document = nullptr;
    return adapter::AdapterFactoryRegistry::create(m_taken);
}

void DOMImpl::WriteDomToFile(adapter::DOMDocument* document, const sdstring& path)
{
    adapter::DOMImplementation* impl = document->getImplementation();
    adapter::DOMLSSerializer* serializer = impl->createLSSerializer();
    xercesc::DOMLSOutput* output = impl->createLSOutput();
    bool written = false;
    bool closed = false;
    // Exceptions become text here so that the file is closed and both parser objects are released
    // before anything is thrown.
    sdstring failure;
    {
        adapter::LocalFileFormatTarget target(path.c_str());
        output->setByteStream(&target);
        try {
            written = !target.failed() && serializer->write(document, output);
        } catch (const xercesc::DOMLSException& e) {
            failure = CStrToSdstring(e.getMessage());
        } catch (const xercesc::DOMException& e) {
            failure = L"DOMException: " + CStrToSdstring(e.getMessage());
        } catch (const xercesc::XMLException& e) {
            failure = CStrToSdstring(e.getMessage());
        } catch (const xercesc::OutOfMemoryException&) {
            failure = L"out of memory";
        } catch (const std::bad_alloc&) {
            failure = L"out of memory";
        }
        // Closing counts towards success, because buffered output may fail only when it is
        // flushed. It happens after a failed write too.
        closed = target.close();
    }
    output->release();
    serializer->release();
    if (!written || !closed)
        throw sdXMLException(
            new StringErrorDetail(L"Error writing file: " + path + (failure.empty() ? L"" : L": " + failure)));
}

adapter::DOMDocument* DOMImpl::CreateDrawingDocument()
{
    return createDocument(OOXMLUtils::sdzNS_XDR, L"xdr:wsDr");
}

adapter::DOMDocument* DOMImpl::CreateDrawingRelsDocument()
{
    // The root has no prefix, so its namespace is the default one, unlike the xdr root above.
    return createDocument(OOXMLUtils::sdzNS_DOC_R, L"Relationships");
}

sdstring DOMImpl::GetAttributeStringValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                          const sdstring& namespaceURI)
{
    adapter::DOMAttr* attribute = findAttribute(attributes, name, namespaceURI);
    // An absent attribute and an empty one both give an empty string; HasAttribute tells them
    // apart. The text is copied because the adapter's pointer lasts only until its next getValue.
    return attribute ? sdstring(attribute->getValue()) : sdstring();
}

long double DOMImpl::GetAttributeLDoubleValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                              const sdstring& namespaceURI)
{
    // Single precision, as the markup's readers have always read these values.
    float value = static_cast<float>(_wtof(requireAttribute(attributes, name, namespaceURI)->getValue()));
    // The rounding stays in the wider type: "16777217" comes back as 16777216. Text that is no
    // number gives 0, while a missing attribute throws.
    return static_cast<long double>(value);
}

int32_t DOMImpl::GetAttributeIntValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                      const sdstring& namespaceURI)
{
    // Reading stops at the first character that is no digit, so "12.7" gives 12 and "abc" gives 0.
    return _wtoi(requireAttribute(attributes, name, namespaceURI)->getValue());
}

void DOMImpl::SetAttributeValue(adapter::DOMNamedNodeMap* attributes, const sdstring& value, const sdstring& name,
                                const sdstring& namespaceURI)
{
    // Changes an existing attribute only; a missing one throws and is not added.
    requireAttribute(attributes, name, namespaceURI)->setValue(value.c_str());
}

bool DOMImpl::HasAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name, const sdstring& namespaceURI)
{
    return findAttribute(attributes, name, namespaceURI) != nullptr;
}

void DOMImpl::RemoveAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name, const sdstring& namespaceURI)
{
    // The DOM raises an error when asked to remove an absent item, so absence is settled first and
    // passes quietly.
    if (!findAttribute(attributes, name, namespaceURI))
        return;
    adapter::DOMNode* removed = namespaceURI.empty()
                                    ? attributes->removeNamedItem(name.c_str())
                                    : attributes->removeNamedItemNS(namespaceURI.c_str(), name.c_str());
    // Once out of the map the attribute no longer belongs to an element, so it is released here.
    // Adapters obtained for it earlier are dead afterwards.
    if (removed)
        removed->release();
}
