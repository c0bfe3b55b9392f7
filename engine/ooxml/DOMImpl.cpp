#include "ooxml/DOMImpl.h"

#include <new>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include "base/Compatibility.h"
#include "base/Exception.h"
#include "ooxml/AdapterFactory.h"
#include "ooxml/OOXMLUtils.h"

namespace {

// Every outside resource a part names resolves to nothing.
class EmptyEntityResolver : public xercesc::XMLEntityResolver {
public:
    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override
    {
        static const XMLByte kNothing[1] = {0};
        return new xercesc::MemBufInputSource(kNothing, 0, resource ? resource->getSystemId() : u"");
    }
};

// Bounds entity expansion should a declaration ever get past the refusal of document types.
class PartSecurityManager : public xercesc::SecurityManager {
public:
    PartSecurityManager() { setEntityExpansionLimit(1000); }
};

EmptyEntityResolver g_entityResolver;
PartSecurityManager g_securityManager;

sdstring parseErrorText(const xercesc::SAXParseException& e)
{
    return L"Error Parsing file: " + CStrToSdstring(e.getMessage()) + L" (line " + std::to_wstring(e.getLineNumber()) +
           L", column " + std::to_wstring(e.getColumnNumber()) + L")";
}

adapter::DOMAttr* findAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                const sdstring& namespaceURI)
{
    adapter::DOMNode* item = namespaceURI.empty() ? attributes->getNamedItem(name.c_str())
                                                  : attributes->getNamedItemNS(namespaceURI.c_str(), name.c_str());
    return dynamic_cast<adapter::DOMAttr*>(item);
}

adapter::DOMAttr* requireAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                   const sdstring& namespaceURI)
{
    adapter::DOMAttr* attribute = findAttribute(attributes, name, namespaceURI);
    if (!attribute)
        throw sdDOMException(new StringErrorDetail(L"missing attribute " + name));
    return attribute;
}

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

class DOMImpl::PartErrorHandler : public xercesc::ErrorHandler {
public:
    void warning(const xercesc::SAXParseException&) override { }
    void error(const xercesc::SAXParseException&) override { }
    void fatalError(const xercesc::SAXParseException& e) override
    {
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

DOMImpl::DOMImpl() : m_errors(new PartErrorHandler)
{
    m_parser.setErrorHandler(m_errors.get());
}

DOMImpl::~DOMImpl()
{
    releaseDocuments();
}

void DOMImpl::releaseDocuments()
{
    adapter::AdapterFactoryRegistry::evictDocument(m_parser.xercesc::XercesDOMParser::getDocument());
    m_parser.resetDocumentPool();
}

adapter::DOMDocument* DOMImpl::Load(const sdstring& path)
{
    return parse(&path, nullptr);
}

adapter::DOMDocument* DOMImpl::LoadBytes(const std::string& bytes)
{
    return parse(nullptr, &bytes);
}

bool DOMImpl::ParseBytesApart(const std::string& bytes)
{
    // A parser that holds a document would have to tell the adapters it goes.
    if (m_parser.xercesc::XercesDOMParser::getDocument())
        return false;
    configure();
    m_errors->resetErrors();
    bool parsed = false;
    try {
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), u"part");
        m_parser.xercesc::XercesDOMParser::parse(source);
        parsed = !m_errors->failed() && m_parser.xercesc::XercesDOMParser::getDocument();
    } catch (...) {
        parsed = false;
    }
    if (!parsed)
        m_parser.resetDocumentPool();
    return parsed;
}

adapter::DOMDocument* DOMImpl::ParsedDocument()
{
    return m_parser.xercesc::XercesDOMParser::getDocument() ? m_parser.getDocument() : nullptr;
}

void DOMImpl::configure()
{
    m_parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    m_parser.setDoNamespaces(true);
    m_parser.setDoSchema(false);
    m_parser.setLoadExternalDTD(false);
    m_parser.setLoadSchema(false);
    m_parser.setDisableDefaultEntityResolution(true);
    m_parser.setXMLEntityResolver(&g_entityResolver);
    m_parser.setSecurityManager(&g_securityManager);
    m_parser.setCreateEntityReferenceNodes(false);
    m_parser.disallowDoctype(true);
}

adapter::DOMDocument* DOMImpl::parse(const sdstring* path, const std::string* bytes)
{
    configure();
    releaseDocuments();
    m_errors->resetErrors();
    try {
        if (path) {
            m_parser.parse(path->c_str());
        } else {
            xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes->data()), bytes->size(), u"part");
            m_parser.xercesc::XercesDOMParser::parse(source);
        }
    } catch (const xercesc::SAXParseException& e) {
        releaseDocuments();
        throw sdXMLException(new StringErrorDetail(parseErrorText(e)));
    } catch (const xercesc::XMLException& e) {
        releaseDocuments();
        throw sdXMLException(new StringErrorDetail(L"Error Parsing file: " + CStrToSdstring(e.getMessage())));
    } catch (const xercesc::DOMException& e) {
        releaseDocuments();
        throw sdDOMException(new StringErrorDetail(L"DOMException: " + CStrToSdstring(e.getMessage())));
    } catch (const xercesc::SAXException& e) {
        releaseDocuments();
        throw sdXMLException(new StringErrorDetail(L"Error Parsing file: " + CStrToSdstring(e.getMessage())));
    } catch (const xercesc::OutOfMemoryException&) {
        releaseDocuments();
        throw sdXMLException(new StringErrorDetail(L"Error Parsing file: out of memory"));
    } catch (const std::bad_alloc&) {
        releaseDocuments();
        throw sdXMLException(new StringErrorDetail(L"Error Parsing file: out of memory"));
    }
    if (m_errors->failed()) {
        releaseDocuments();
        throw sdXMLException(new StringErrorDetail(m_errors->text()));
    }
    adapter::DOMDocument* document = m_parser.getDocument();
    if (!document)
        throw sdDOMException(new StringErrorDetail(sdstring()));
    return document;
}

void DOMImpl::WriteDomToFile(adapter::DOMDocument* document, const sdstring& path)
{
    adapter::DOMImplementation* impl = document->getImplementation();
    adapter::DOMLSSerializer* serializer = impl->createLSSerializer();
    xercesc::DOMLSOutput* output = impl->createLSOutput();
    bool written = false;
    bool closed = false;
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
    return createDocument(OOXMLUtils::sdzNS_DOC_R, L"Relationships");
}

sdstring DOMImpl::GetAttributeStringValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                          const sdstring& namespaceURI)
{
    adapter::DOMAttr* attribute = findAttribute(attributes, name, namespaceURI);
    return attribute ? sdstring(attribute->getValue()) : sdstring();
}

long double DOMImpl::GetAttributeLDoubleValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                              const sdstring& namespaceURI)
{
    // Single precision, as the markup's readers have always read these values.
    float value = static_cast<float>(_wtof(requireAttribute(attributes, name, namespaceURI)->getValue()));
    return static_cast<long double>(value);
}

int32_t DOMImpl::GetAttributeIntValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name,
                                      const sdstring& namespaceURI)
{
    return _wtoi(requireAttribute(attributes, name, namespaceURI)->getValue());
}

void DOMImpl::SetAttributeValue(adapter::DOMNamedNodeMap* attributes, const sdstring& value, const sdstring& name,
                                const sdstring& namespaceURI)
{
    requireAttribute(attributes, name, namespaceURI)->setValue(value.c_str());
}

bool DOMImpl::HasAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name, const sdstring& namespaceURI)
{
    return findAttribute(attributes, name, namespaceURI) != nullptr;
}

void DOMImpl::RemoveAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name, const sdstring& namespaceURI)
{
    if (!findAttribute(attributes, name, namespaceURI))
        return;
    adapter::DOMNode* removed = namespaceURI.empty()
                                    ? attributes->removeNamedItem(name.c_str())
                                    : attributes->removeNamedItemNS(namespaceURI.c_str(), name.c_str());
    if (removed)
        removed->release();
}
