/*
 * Wraps the Xerces DOM in classes that take wchar_t text and mostly return adapters instead of
 * parser nodes. A typical call converts its text, forwards to the wrapped parser object and passes
 * the result through the registry's create(). Because adapters point at parser objects, they have
 * to be evicted from the registry before the parser frees those objects; the release methods of
 * nodes, documents, iterators and serializers keep that order, as do setTextContent() and
 * removeAttribute(). Text returned as wchar_t lives in the adapter. A parser that measures nesting
 * depth and a file target that remembers write errors complete the set.
 */
#include "ooxml/DOMAdapter.h"

#include <cerrno>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include "base/Compatibility.h"
#include "ooxml/AdapterFactory.h"

namespace adapter {

using Registry = AdapterFactoryRegistry;

// DOMNode

DOMNode* DOMNode::appendChild(DOMNode* child)
{
    // A child that already has a parent is moved, as the DOM defines, and it must belong to the
    // same document. The parser node stays the same, so its adapter remains usable.
    return Registry::create(m_node->appendChild(unwrap(child)));
}
// For parser nodes without an adapter, such as the text nodes from createTextNode(); nothing is
// registered.
xercesc::DOMNode* DOMNode::appendChild(xercesc::DOMNode* child)
{
    return m_node->appendChild(child);
}
DOMNode* DOMNode::removeChild(DOMNode* child)
{
    // Removal only detaches: the parser node lives on in its document, so no adapter is evicted. A
    // node that is no longer wanted needs release().
    return Registry::create(m_node->removeChild(unwrap(child)));
}
xercesc::DOMNode* DOMNode::removeChild(xercesc::DOMNode* child)
{
    return m_node->removeChild(child);
}
DOMNode* DOMNode::getParentNode() const
{
    return Registry::create(m_node->getParentNode());
}
DOMNamedNodeMap* DOMNode::getAttributes() const
{
    return Registry::create(m_node->getAttributes(), m_node);
}

const wchar_t* DOMNode::getLocalName() const
{
    // Converted into a member, so the returned pointer is good until the next getLocalName() on
    // this adapter and no longer than the adapter itself.
    m_localName = fromXercesText(m_node->getLocalName());
    return m_localName.c_str();
}

short DOMNode::getNodeType() const
{
    return static_cast<short>(m_node->getNodeType());
}
DOMNodeList* DOMNode::getChildNodes() const
{
    return Registry::create(m_node->getChildNodes(), m_node);
}
xercesc::DOMNode* DOMNode::getFirstChild() const
{
    return m_node->getFirstChild();
}
const XMLCh* DOMNode::getNamespaceURI() const
{
    // The parser's own text, not converted, and null for a node without a namespace.
    return m_node->getNamespaceURI();
}
const XMLCh* DOMNode::getTextContent() const
{
    return m_node->getTextContent();
}

// The loop drops adapters only, so the parser nodes are still there for getNextSibling(). Pointers
// that callers hold to adapters of the old children are invalid afterwards.
void DOMNode::setTextContent(const wchar_t* text)
{
    // The parser releases the children it replaces.
    for (xercesc::DOMNode* child = m_node->getFirstChild(); child; child = child->getNextSibling())
        Registry::evictSubtree(child);
    m_node->setTextContent(XercesString(text));
}

DOMNode* DOMNode::replaceChild(DOMNode* newChild, DOMNode* oldChild)
{
    // The result is the old child, detached but not freed, so its adapter stays.
    return Registry::create(m_node->replaceChild(unwrap(newChild), unwrap(oldChild)));
}

DOMNode* DOMNode::getNextSibling() const
{
    return Registry::create(m_node->getNextSibling());
}

DOMNode* DOMNode::insertBefore(DOMNode* newChild, DOMNode* refChild)
{
    return Registry::create(m_node->insertBefore(unwrap(newChild), unwrap(refChild)));
}

void DOMNode::release()
{
    // Copied out because the member is gone once the eviction has deleted this object. The parser
    // refuses to release a node that still has a parent, so remove it first.
    xercesc::DOMNode* node = m_node;
    Registry::evictSubtree(node); // deletes this adapter
    node->release();
}

bool DOMNode::hasChildNodes() const
{
    return m_node->hasChildNodes();
}

const wchar_t* DOMNode::getNodeValue() const
{
    // Has a member of its own, so a result of getLocalName() stays valid beside it.
    m_nodeValue = fromXercesText(m_node->getNodeValue());
    return m_nodeValue.c_str();
}

void DOMNode::setNodeValue(const wchar_t* value)
{
    m_node->setNodeValue(XercesString(value));
}
DOMNode* DOMNode::cloneNode(bool deep) const
{
    // The copy has no parent until it is inserted. A shallow copy of an element has its attributes
    // but not its children.
    return Registry::create(m_node->cloneNode(deep));
}

// DOMElement

void DOMElement::setAttribute(const wchar_t* name, const wchar_t* value)
{
    // The cached value is dropped so that getAttribute() asks the parser again. A null name
    // becomes the empty string, the same key as there.
    m_attributes.erase(name ? sdstring(name) : sdstring());
    m_element->setAttribute(XercesString(name), XercesString(value));
}

void DOMElement::removeAttribute(const wchar_t* name)
{
    m_attributes.erase(name ? sdstring(name) : sdstring());
    XercesString parserName(name);
    // The parser frees the attribute node it removes.
    Registry::evictSubtree(m_element->getAttributeNode(parserName));
    m_element->removeAttribute(parserName);
}

DOMNodeList* DOMElement::getElementsByTagName(const wchar_t* name) const
{
    // Matches the name as written: "a:blip" finds elements with that prefix, whatever namespace it
    // stands for. The NS variant goes by namespace and local name, whatever the prefix.
    return Registry::create(m_element->getElementsByTagName(XercesString(name)), m_element);
}

DOMNodeList* DOMElement::getElementsByTagNameNS(const wchar_t* namespaceURI, const wchar_t* localName) const
{
    return Registry::create(m_element->getElementsByTagNameNS(XercesString(namespaceURI), XercesString(localName)),
                            m_element);
}

bool DOMElement::hasAttribute(const wchar_t* name) const
{
    return m_element->hasAttribute(XercesString(name));
}

bool DOMElement::hasAttributeNS(const wchar_t* namespaceURI, const wchar_t* localName) const
{
    return m_element->hasAttributeNS(XercesString(namespaceURI), XercesString(localName));
}

// Each name is converted once and then answered from the cache. A missing attribute gives an empty
// string, which is cached too; hasAttribute() tells it from an attribute that is present but
// empty.
const wchar_t* DOMElement::getAttribute(const wchar_t* name) const
{
    sdstring key = name ? sdstring(name) : sdstring();
    auto found = m_attributes.find(key);
    if (found == m_attributes.end())
        found = m_attributes.emplace(key, fromXercesText(m_element->getAttribute(XercesString(key)))).first;
    // Points into the cache entry, so setting or removing this attribute through the element ends
    // it.
    return found->second.c_str();
}

DOMAttr* DOMElement::removeAttributeNode(DOMAttr* attribute)
{
    if (attribute)
        m_attributes.erase(fromXercesText(attribute->parserAttr()->getName()));
    // Unlike in removeAttribute(), the parser hands the node back instead of freeing it, so its
    // adapter is not evicted.
    return Registry::create(m_element->removeAttributeNode(attribute ? attribute->parserAttr() : nullptr));
}

DOMDocument* DOMElement::getOwnerDocument() const
{
    return Registry::create(m_element->getOwnerDocument());
}

const XMLCh* DOMElement::lookupNamespaceURI(const XMLCh* prefix) const
{
    return m_element->lookupNamespaceURI(prefix);
}

// DOMAttr

void DOMAttr::setValue(const wchar_t* value)
{
    m_attr->setValue(XercesString(value));
}

const wchar_t* DOMAttr::getValue() const
{
    // Converted afresh on each call, which ends the pointer returned by the call before.
    m_value = fromXercesText(m_attr->getValue());
    return m_value.c_str();
}

DOMElement* DOMAttr::getOwnerElement() const
{
    return Registry::create(m_attr->getOwnerElement());
}

// DOMDocument

void DOMDocument::release()
{
    // Releasing frees the nodes of the whole document, so adapters of its nodes must not be used
    // after this either.
    xercesc::DOMDocument* document = m_document;
    Registry::evictDocument(document); // deletes this adapter
    document->release();
}

DOMElement* DOMDocument::createElement(const wchar_t* name)
{
    // Records no namespace, so a search by namespace URI does not find the element;
    // createElementNS() is for that.
    return Registry::create(m_document->createElement(XercesString(name)));
}

xercesc::DOMText* DOMDocument::createTextNode(const wchar_t* text)
{
    // Returned as a parser node; the appendChild() overload for parser nodes takes it.
    return m_document->createTextNode(XercesString(text));
}

DOMImplementation* DOMDocument::getImplementation() const
{
    return Registry::create(m_document->getImplementation());
}
DOMElement* DOMDocument::getDocumentElement() const
{
    return Registry::create(m_document->getDocumentElement());
}

DOMNodeList* DOMDocument::getElementsByTagName(const wchar_t* name) const
{
    return Registry::create(m_document->getElementsByTagName(XercesString(name)), m_document);
}

DOMNodeList* DOMDocument::getElementsByTagNameNS(const wchar_t* namespaceURI, const wchar_t* localName) const
{
    return Registry::create(m_document->getElementsByTagNameNS(XercesString(namespaceURI), XercesString(localName)),
                            m_document);
}

DOMAttr* DOMDocument::createAttribute(const wchar_t* name)
{
    return Registry::create(m_document->createAttribute(XercesString(name)));
}

DOMElement* DOMDocument::createElementNS(const wchar_t* namespaceURI, const wchar_t* qualifiedName)
{
    // The qualified name may carry a prefix: "a:blip" gets the local name "blip".
    return Registry::create(m_document->createElementNS(XercesString(namespaceURI), XercesString(qualifiedName)));
}

DOMNodeIterator* DOMDocument::createNodeIterator(DOMNode* root, uint64_t whatToShow, xercesc::DOMNodeFilter* filter,
                                                 bool entityReferenceExpansion)
{
    // whatToShow is the DOM's bit mask of node types. The filter is the parser's own kind, so it
    // is given parser nodes and not adapters.
    return Registry::create(m_document->createNodeIterator(unwrap(root),
                                                           static_cast<xercesc::DOMNodeFilter::ShowType>(whatToShow),
                                                           filter, entityReferenceExpansion),
                            m_document);
}

// DOMNamedNodeMap

xercesc::DOMNode* DOMNamedNodeMap::setNamedItem(DOMNode* node)
{
    // Returns the parser node that held the same name before, or null when the name is new.
    return m_map->setNamedItem(node ? node->parserNode() : nullptr);
}

xercesc::DOMNode* DOMNamedNodeMap::setNamedItemNS(DOMNode* node)
{
    return m_map->setNamedItemNS(node ? node->parserNode() : nullptr);
}

DOMNode* DOMNamedNodeMap::removeNamedItem(const wchar_t* name)
{
    // The parser throws a not-found DOMException when the name is absent, so look with
    // getNamedItem() first if that can happen.
    return Registry::create(m_map->removeNamedItem(XercesString(name)));
}

DOMNode* DOMNamedNodeMap::removeNamedItemNS(const wchar_t* namespaceURI, const wchar_t* localName)
{
    return Registry::create(m_map->removeNamedItemNS(XercesString(namespaceURI), XercesString(localName)));
}

DOMNode* DOMNamedNodeMap::getNamedItem(const wchar_t* name) const
{
    return Registry::create(m_map->getNamedItem(XercesString(name)));
}

DOMNode* DOMNamedNodeMap::getNamedItemNS(const wchar_t* namespaceURI, const wchar_t* localName) const
{
    return Registry::create(m_map->getNamedItemNS(XercesString(namespaceURI), XercesString(localName)));
}

uint64_t DOMNamedNodeMap::getLength() const
{
    return m_map->getLength();
}
DOMNode* DOMNamedNodeMap::item(uint64_t index) const
{
    // The DOM promises no order for attributes; do not rely on the index of a given name.
    return Registry::create(m_map->item(index));
}
DOMNode* DOMNamedNodeMap::createAdapter(xercesc::DOMNode* node) const
{
    return Registry::create(node);
}

// DOMNodeList, DOMNodeIterator

DOMNode* DOMNodeList::item(uint64_t index) const
{
    // Lists are live, as the DOM defines: if a loop counting upwards removes item 0, the former
    // item 1 becomes item 0 and is skipped.
    return Registry::create(m_list->item(index));
}
uint64_t DOMNodeList::getLength() const
{
    return m_list->getLength();
}

DOMNode* DOMNodeIterator::nextNode()
{
    return Registry::create(m_iterator->nextNode());
}

void DOMNodeIterator::release()
{
    // The member cannot be read after the eviction, hence the local copy.
    xercesc::DOMNodeIterator* iterator = m_iterator;
    Registry::evictIterator(iterator); // deletes this adapter
    iterator->release();
}

// DOMImplementation

DOMDocument* DOMImplementation::createDocument(const wchar_t* namespaceURI, const wchar_t* qualifiedName,
                                               xercesc::DOMDocumentType* doctype, xercesc::MemoryManager* manager)
{
    // Without a manager the parser's global one is used. The new document belongs to the caller,
    // who ends it with release().
    return Registry::create(m_impl->createDocument(XercesString(namespaceURI), XercesString(qualifiedName), doctype,
                                                   manager ? manager : xercesc::XMLPlatformUtils::fgMemoryManager));
}

DOMLSSerializer* DOMImplementation::createLSSerializer()
{
    return Registry::create(m_impl->createLSSerializer(xercesc::XMLPlatformUtils::fgMemoryManager));
}

xercesc::DOMLSOutput* DOMImplementation::createLSOutput(xercesc::MemoryManager*)
{
    // The manager parameter is unnamed because it is not used: the output comes from the global
    // manager. It has no adapter, so the caller releases the parser object directly.
    return m_impl->createLSOutput(xercesc::XMLPlatformUtils::fgMemoryManager);
}

// DOMLSSerializer

void DOMLSSerializer::release()
{
    xercesc::DOMLSSerializer* serializer = m_serializer;
    Registry::evictSerializer(serializer); // deletes this adapter
    serializer->release();
}

bool DOMLSSerializer::write(DOMNode* node, xercesc::DOMLSOutput* output)
{
    return m_serializer->write(node ? node->parserNode() : nullptr, output);
}

// DOMImplementationRegistry

namespace {
std::map<sdstring, std::shared_ptr<DOMImplementation>>& implementations()
{
    // Built on first use; the shared pointers keep the adapters alive until release() clears the
    // map.
    static std::map<sdstring, std::shared_ptr<DOMImplementation>> map;
    return map;
}
} // namespace

DOMImplementation* DOMImplementationRegistry::getDOMImplementation(const wchar_t* features)
{
    sdstring key = features ? sdstring(features) : sdstring();
    auto& map = implementations();
    auto found = map.find(key);
    if (found != map.end())
        return found->second.get();
    // The cache goes by the feature text: two different texts get an adapter each, even where the
    // parser answers both with the same implementation. A null answer is not stored and is asked
    // for again.
    xercesc::DOMImplementation* impl = xercesc::DOMImplementationRegistry::getDOMImplementation(XercesString(key));
    if (!impl)
        return nullptr;
    auto made = std::make_shared<DOMImplementation>(impl);
    map.emplace(key, made);
    return made.get();
}

void DOMImplementationRegistry::release()
{
    // Implementation adapters handed out by getDOMImplementation() are invalid after this call.
    AdapterFactoryRegistry::clear();
    implementations().clear();
}

// XercesDOMParser

XercesDOMParser::XercesDOMParser()
    : xercesc::XercesDOMParser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr)
{
}

std::unique_ptr<xercesc::InputSource> XercesDOMParser::localFile(const wchar_t* path)
{
    XercesString parserPath(path);
    return std::unique_ptr<xercesc::InputSource>(new xercesc::LocalFileInputSource(parserPath));
}

DOMDocument* XercesDOMParser::getDocument()
{
    // The parser keeps ownership of the document, so the parser must outlive its use.
    return Registry::create(xercesc::XercesDOMParser::getDocument());
}

void XercesDOMParser::disallowDoctype(bool disallow)
{
    // Set it before parsing, because the scanner consults it while it reads.
    getScanner()->setDisallowDTD(disallow);
}

// Tracks the open elements and the greatest depth reached: for <a><b>x</b></a>, a raises m_deepest
// to 1 and b to 2, and the two ends bring m_depth back to 0.
void XercesDOMParser::startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                                   const XMLCh* const elemPrefix,
                                   const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, const XMLSize_t attrCount,
                                   const bool isEmpty, const bool isRoot)
{
    // An empty element ends where it starts: it is counted, and no end follows it.
    if (m_depth + 1 > m_deepest)
        m_deepest = m_depth + 1;
    if (!isEmpty)
        ++m_depth;
    // The base class builds the DOM node; without this call the element would be counted but
    // missing from the tree.
    xercesc::XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty, isRoot);
}

void XercesDOMParser::endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const bool isRoot,
                                 const XMLCh* const elemPrefix)
{
    // The guard keeps the counter from going below zero.
    if (m_depth > 0)
        --m_depth;
    xercesc::XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
}

// LocalFileFormatTarget

LocalFileFormatTarget::LocalFileFormatTarget(const wchar_t* path) : m_file(_wfopen(path, L"wb")), m_failed(false)
{
    // Nothing is thrown for a file that cannot be opened: writes are then ignored and close()
    // returns false.
    if (!m_file)
        m_failed = true;
}

LocalFileFormatTarget::~LocalFileFormatTarget()
{
    // Reached with an open file only when close() was not called; the outcome of this fclose is
    // lost, so call close() to learn of errors.
    if (m_file)
        fclose(m_file);
}

void LocalFileFormatTarget::writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                                       xercesc::XMLFormatter* const)
{
    // After the first failure the rest is dropped, since the file is already incomplete.
    if (!m_file || m_failed)
        return;
    // A short write counts as a failure: 1000 of 4096 bytes written sets m_failed.
    if (count && fwrite(toWrite, 1, count, m_file) != count)
        m_failed = true;
}

void LocalFileFormatTarget::flush()
{
    // Buffered bytes may reach the disk only here, so a full disk can show up after fwrite has
    // succeeded.
    if (m_file && fflush(m_file) != 0)
        m_failed = true;
}

bool LocalFileFormatTarget::close()
{
    if (!m_file)
        return false;
    flush();
    // Closed even after a failed write, so the handle is not leaked.
    if (fclose(m_file) != 0)
        m_failed = true;
    // Keeps the destructor from closing the file again; a second close() returns false.
    m_file = nullptr;
    return !m_failed;
}

} // namespace adapter
