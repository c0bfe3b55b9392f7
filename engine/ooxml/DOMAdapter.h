// Wide-text adapters in front of the XML parser's DOM objects, one per parser object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "sldcengine/sdstring.h"
#include "ooxml/XercesText.h"

namespace adapter {

class DOMNamedNodeMap;
class DOMNodeList;
class DOMDocument;
class DOMElement;
class DOMAttr;
class DOMImplementation;
class DOMLSSerializer;
class DOMNodeIterator;

// Adapters belong to AdapterFactoryRegistry; callers never delete them.
class DOMNode {
public:
    explicit DOMNode(xercesc::DOMNode* node) : m_node(node) { }
    virtual ~DOMNode() = default;
    DOMNode(const DOMNode&) = delete;
    DOMNode& operator=(const DOMNode&) = delete;

    virtual DOMNode* appendChild(DOMNode* child);
    virtual xercesc::DOMNode* appendChild(xercesc::DOMNode* child);
    virtual DOMNode* removeChild(DOMNode* child);
    virtual xercesc::DOMNode* removeChild(xercesc::DOMNode* child);
    virtual DOMNode* getParentNode() const;
    virtual DOMNamedNodeMap* getAttributes() const;
    // Valid until the next getLocalName on this adapter.
    virtual const wchar_t* getLocalName() const;
    virtual short getNodeType() const;
    virtual DOMNodeList* getChildNodes() const;
    virtual xercesc::DOMNode* getFirstChild() const;
    virtual const XMLCh* getNamespaceURI() const;
    virtual const XMLCh* getTextContent() const;
    // Children that the parser drops here lose their adapters.
    virtual void setTextContent(const wchar_t* text);
    virtual DOMNode* replaceChild(DOMNode* newChild, DOMNode* oldChild);
    virtual DOMNode* getNextSibling() const;
    virtual DOMNode* insertBefore(DOMNode* newChild, DOMNode* refChild);
    // Releases the parser node; this adapter and those of the node's subtree are deleted.
    virtual void release();
    virtual bool hasChildNodes() const;
    // Valid until the next getNodeValue on this adapter.
    virtual const wchar_t* getNodeValue() const;
    virtual void setNodeValue(const wchar_t* value);
    virtual DOMNode* cloneNode(bool deep) const;

    xercesc::DOMNode* parserNode() const { return m_node; }

protected:
    static xercesc::DOMNode* unwrap(const DOMNode* node) { return node ? node->m_node : nullptr; }

private:
    mutable sdstring m_localName;
    mutable sdstring m_nodeValue;
    xercesc::DOMNode* m_node;
};

class DOMElement : public DOMNode {
public:
    explicit DOMElement(xercesc::DOMElement* element) : DOMNode(element), m_element(element) { }

    virtual void setAttribute(const wchar_t* name, const wchar_t* value);
    virtual void removeAttribute(const wchar_t* name);
    virtual DOMNodeList* getElementsByTagName(const wchar_t* name) const;
    virtual DOMNodeList* getElementsByTagNameNS(const wchar_t* namespaceURI, const wchar_t* localName) const;
    virtual bool hasAttribute(const wchar_t* name) const;
    virtual bool hasAttributeNS(const wchar_t* namespaceURI, const wchar_t* localName) const;
    // Valid until the name is set or removed through this adapter; empty when absent.
    virtual const wchar_t* getAttribute(const wchar_t* name) const;
    virtual DOMAttr* removeAttributeNode(DOMAttr* attribute);

    DOMDocument* getOwnerDocument() const;
    const XMLCh* lookupNamespaceURI(const XMLCh* prefix) const;
    xercesc::DOMElement* parserElement() const { return m_element; }

private:
    mutable std::map<sdstring, sdstring> m_attributes;
    xercesc::DOMElement* m_element;
};

class DOMAttr : public DOMNode {
public:
    explicit DOMAttr(xercesc::DOMAttr* attribute) : DOMNode(attribute), m_attr(attribute) { }

    virtual void setValue(const wchar_t* value);
    // Valid until the next getValue on this adapter.
    virtual const wchar_t* getValue() const;
    DOMElement* getOwnerElement() const;
    xercesc::DOMAttr* parserAttr() const { return m_attr; }

private:
    xercesc::DOMAttr* m_attr;
    mutable sdstring m_value;
};

class DOMDocument : public DOMNode {
public:
    explicit DOMDocument(xercesc::DOMDocument* document) : DOMNode(document), m_document(document) { }
    ~DOMDocument() override = default;
    // Releases the parser document; every adapter of the document goes with it.
    void release() override;

    virtual DOMElement* createElement(const wchar_t* name);
    virtual xercesc::DOMText* createTextNode(const wchar_t* text);
    virtual DOMImplementation* getImplementation() const;
    virtual DOMElement* getDocumentElement() const;
    virtual DOMNodeList* getElementsByTagName(const wchar_t* name) const;
    virtual DOMNodeList* getElementsByTagNameNS(const wchar_t* namespaceURI, const wchar_t* localName) const;
    virtual DOMAttr* createAttribute(const wchar_t* name);
    virtual DOMElement* createElementNS(const wchar_t* namespaceURI, const wchar_t* qualifiedName);
    virtual DOMNodeIterator* createNodeIterator(DOMNode* root, uint64_t whatToShow, xercesc::DOMNodeFilter* filter,
                                                bool entityReferenceExpansion);
    xercesc::DOMDocument* parserDocument() const { return m_document; }

private:
    xercesc::DOMDocument* m_document;
};

class DOMNamedNodeMap {
public:
    explicit DOMNamedNodeMap(xercesc::DOMNamedNodeMap* map) : m_map(map) { }
    virtual ~DOMNamedNodeMap() = default;
    DOMNamedNodeMap(const DOMNamedNodeMap&) = delete;
    DOMNamedNodeMap& operator=(const DOMNamedNodeMap&) = delete;

    virtual xercesc::DOMNode* setNamedItem(DOMNode* node);
    virtual xercesc::DOMNode* setNamedItemNS(DOMNode* node);
    virtual DOMNode* removeNamedItem(const wchar_t* name);
    virtual DOMNode* removeNamedItemNS(const wchar_t* namespaceURI, const wchar_t* localName);
    virtual DOMNode* getNamedItem(const wchar_t* name) const;
    virtual DOMNode* getNamedItemNS(const wchar_t* namespaceURI, const wchar_t* localName) const;
    virtual uint64_t getLength() const;
    virtual DOMNode* item(uint64_t index) const;
    DOMNode* createAdapter(xercesc::DOMNode* node) const;

private:
    xercesc::DOMNamedNodeMap* m_map;
};

class DOMNodeList {
public:
    explicit DOMNodeList(xercesc::DOMNodeList* list) : m_list(list) { }
    virtual ~DOMNodeList() = default;
    DOMNodeList(const DOMNodeList&) = delete;
    DOMNodeList& operator=(const DOMNodeList&) = delete;
    virtual DOMNode* item(uint64_t index) const;
    virtual uint64_t getLength() const;

private:
    xercesc::DOMNodeList* m_list;
};

class DOMNodeIterator {
public:
    explicit DOMNodeIterator(xercesc::DOMNodeIterator* iterator) : m_iterator(iterator) { }
    virtual ~DOMNodeIterator() = default;
    DOMNodeIterator(const DOMNodeIterator&) = delete;
    DOMNodeIterator& operator=(const DOMNodeIterator&) = delete;
    virtual DOMNode* nextNode();
    // Ends the parser iterator and this adapter.
    virtual void release();

private:
    xercesc::DOMNodeIterator* m_iterator;
};

class DOMImplementation {
public:
    explicit DOMImplementation(xercesc::DOMImplementation* implementation) : m_impl(implementation) { }
    virtual ~DOMImplementation() = default;
    DOMImplementation(const DOMImplementation&) = delete;
    DOMImplementation& operator=(const DOMImplementation&) = delete;
    // The caller owns the document and ends it with release.
    virtual DOMDocument* createDocument(const wchar_t* namespaceURI, const wchar_t* qualifiedName,
                                        xercesc::DOMDocumentType* doctype,
                                        xercesc::MemoryManager* manager = xercesc::XMLPlatformUtils::fgMemoryManager);
    virtual DOMLSSerializer* createLSSerializer();
    virtual xercesc::DOMLSOutput* createLSOutput(xercesc::MemoryManager* manager = nullptr);

private:
    xercesc::DOMImplementation* m_impl;
};

class DOMLSSerializer {
public:
    explicit DOMLSSerializer(xercesc::DOMLSSerializer* serializer) : m_serializer(serializer) { }
    virtual ~DOMLSSerializer() = default;
    DOMLSSerializer(const DOMLSSerializer&) = delete;
    DOMLSSerializer& operator=(const DOMLSSerializer&) = delete;
    // Ends the parser serialiser and this adapter.
    virtual void release();
    virtual bool write(DOMNode* node, xercesc::DOMLSOutput* output);

private:
    xercesc::DOMLSSerializer* m_serializer;
};

class DOMImplementationRegistry {
public:
    static DOMImplementation* getDOMImplementation(const wchar_t* features);
    static void release();
};

// The parser that loads package parts.
class XercesDOMParser : public xercesc::XercesDOMParser {
public:
    XercesDOMParser();
    // A source for the local file at the wide path: the path is never taken for a URL, and
    // nothing else is ever opened.
    static std::unique_ptr<xercesc::InputSource> localFile(const wchar_t* path);
    DOMDocument* getDocument();
    // No document type declaration may appear in the parsed text.
    void disallowDoctype(bool disallow);

    // The nesting depth of the deepest element started since the count was reset: a
    // progressive parse looks at it between its steps.
    unsigned deepestElement() const { return m_deepest; }
    void resetElementDepth()
    {
        m_depth = 0;
        m_deepest = 0;
    }
    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const XMLCh* const elemPrefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, const XMLSize_t attrCount,
                      const bool isEmpty, const bool isRoot) override;
    void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const bool isRoot,
                    const XMLCh* const elemPrefix) override;

private:
    unsigned m_depth = 0;
    unsigned m_deepest = 0;
};

// An output file for the serialiser whose write and close failures are reported.
class LocalFileFormatTarget : public xercesc::XMLFormatTarget {
public:
    explicit LocalFileFormatTarget(const wchar_t* path);
    ~LocalFileFormatTarget() override;
    LocalFileFormatTarget(const LocalFileFormatTarget&) = delete;
    LocalFileFormatTarget& operator=(const LocalFileFormatTarget&) = delete;
    void writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                    xercesc::XMLFormatter* const formatter) override;
    void flush() override;
    // Flushes and closes; false when any write, the flush or the close failed.
    bool close();
    bool failed() const { return m_failed; }

private:
    FILE* m_file;
    bool m_failed;
};

} // namespace adapter
