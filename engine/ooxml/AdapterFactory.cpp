/*
 * Routes requests for adapters of Xerces DOM objects to one factory per adapter type. All
 * factories sit in a single shared object reached through factories(), so the create, evict and
 * clear calls work on the same state. Most create calls pass an owning document along with the
 * object, which lets evictDocument address the entries of one document. The narrower evict calls
 * go by the object itself, and clear empties everything.
 */
#include "ooxml/AdapterFactory.h"

#include <vector>

namespace adapter {

struct AdapterFactoryRegistry::Factories {
    AdapterFactory<DOMNode, xercesc::DOMNode> node;
    AdapterFactory<DOMNodeList, xercesc::DOMNodeList> nodeList;
    AdapterFactory<DOMDocument, xercesc::DOMDocument> document;
    AdapterFactory<DOMNamedNodeMap, xercesc::DOMNamedNodeMap> attributeMap;
    AdapterFactory<DOMElement, xercesc::DOMElement> element;
    AdapterFactory<DOMImplementation, xercesc::DOMImplementation> implementation;
    AdapterFactory<DOMAttr, xercesc::DOMAttr> attribute;
    AdapterFactory<DOMLSSerializer, xercesc::DOMLSSerializer> serializer;
    AdapterFactory<DOMNodeIterator, xercesc::DOMNodeIterator> nodeIterator;
};

namespace {

// The result serves as an owner key. A document node has no owner document in the DOM, so it
// stands for itself.
const void* documentOf(const xercesc::DOMNode* node)
{
    if (!node)
        return nullptr;
    if (node->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE)
        return node;
    return node->getOwnerDocument();
}

} // namespace

AdapterFactoryRegistry::Factories& AdapterFactoryRegistry::factories()
{
    // Built on the first call, so use during static initialisation elsewhere does not depend on
    // the order of source files.
    static Factories instance;
    return instance;
}

DOMNode* AdapterFactoryRegistry::create(xercesc::DOMNode* node)
{
    if (!node)
        return nullptr;
    // Elements and attributes go to their own factories, so a request through the base type
    // reaches the same factory as a request through the exact type. Other node types share the
    // general node factory.
    switch (node->getNodeType()) {
    case xercesc::DOMNode::ELEMENT_NODE:
        return create(static_cast<xercesc::DOMElement*>(node));
    case xercesc::DOMNode::ATTRIBUTE_NODE:
        return create(static_cast<xercesc::DOMAttr*>(node));
    default:
        return factories().node.create(node, documentOf(node));
    }
}

DOMElement* AdapterFactoryRegistry::create(xercesc::DOMElement* element)
{
    return factories().element.create(element, documentOf(element));
}

DOMAttr* AdapterFactoryRegistry::create(xercesc::DOMAttr* attribute)
{
    return factories().attribute.create(attribute, documentOf(attribute));
}

DOMDocument* AdapterFactoryRegistry::create(xercesc::DOMDocument* document)
{
    // The document is passed as its own owner, so evictDocument reaches this entry too.
    return factories().document.create(document, document);
}

DOMNodeList* AdapterFactoryRegistry::create(xercesc::DOMNodeList* list, const xercesc::DOMNode* owner)
{
    // The list is not a node and cannot name its document, so the caller supplies a node to take
    // it from. A null owner gives a null key.
    return factories().nodeList.create(list, documentOf(owner));
}

DOMNamedNodeMap* AdapterFactoryRegistry::create(xercesc::DOMNamedNodeMap* map, const xercesc::DOMNode* owner)
{
    return factories().attributeMap.create(map, documentOf(owner));
}

DOMNodeIterator* AdapterFactoryRegistry::create(xercesc::DOMNodeIterator* iterator, const xercesc::DOMNode* owner)
{
    return factories().nodeIterator.create(iterator, documentOf(owner));
}

DOMImplementation* AdapterFactoryRegistry::create(xercesc::DOMImplementation* implementation)
{
    // An implementation belongs to no document, so evictDocument leaves it alone and only clear()
    // empties this factory.
    return factories().implementation.create(implementation, nullptr);
}

DOMLSSerializer* AdapterFactoryRegistry::create(xercesc::DOMLSSerializer* serializer)
{
    // Created without an owner, so a serializer has to be evicted by its own pointer or by
    // clear().
    return factories().serializer.create(serializer, nullptr);
}

void AdapterFactoryRegistry::clear()
{
    Factories& f = factories();
    f.attributeMap.clear();
    f.nodeList.clear();
    f.document.clear();
    f.node.clear();
    f.element.clear();
    f.attribute.clear();
    f.implementation.clear();
    f.serializer.clear();
    f.nodeIterator.clear();
}

void AdapterFactoryRegistry::evictDocument(const xercesc::DOMDocument* document)
{
    if (!document)
        return;
    // The implementation and serializer factories are not addressed here, since their entries
    // carry no owner.
    Factories& f = factories();
    f.attributeMap.evictOwner(document);
    f.nodeList.evictOwner(document);
    f.node.evictOwner(document);
    f.element.evictOwner(document);
    f.attribute.evictOwner(document);
    f.nodeIterator.evictOwner(document);
    f.document.evictOwner(document);
}

// Evicts the root and everything below it. The walk reads children, siblings and attributes from
// the live tree, so it must run before those nodes are released.
void AdapterFactoryRegistry::evictSubtree(const xercesc::DOMNode* root)
{
    if (!root)
        return;
    Factories& f = factories();
    // Iterative: part documents can nest deeply.
    std::vector<const xercesc::DOMNode*> pending{root};
    while (!pending.empty()) {
        const xercesc::DOMNode* node = pending.back();
        pending.pop_back();
        // Asked for every node, whatever its type; the typed factories are asked as well for
        // elements and attributes.
        f.node.evict(node);
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            f.element.evict(node);
        if (node->getNodeType() == xercesc::DOMNode::ATTRIBUTE_NODE)
            f.attribute.evict(node);
        // Child lists and attribute maps have adapters of their own, which evicting the node's
        // adapter does not cover.
        f.nodeList.evict(node->getChildNodes());
        if (const xercesc::DOMNamedNodeMap* attributes = node->getAttributes()) {
            f.attributeMap.evict(attributes);
            // Attributes are not among an element's children, so the child loop below would miss
            // them. Once queued, they are treated like any node, and their own children are
            // visited too.
            for (XMLSize_t i = 0; i < attributes->getLength(); ++i)
                pending.push_back(attributes->item(i));
        }
        for (const xercesc::DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling())
            pending.push_back(child);
    }
}

void AdapterFactoryRegistry::evictIterator(const xercesc::DOMNodeIterator* iterator)
{
    // Needed for a single iterator because evictSubtree does not touch this factory.
    factories().nodeIterator.evict(iterator);
}

void AdapterFactoryRegistry::evictSerializer(const xercesc::DOMLSSerializer* serializer)
{
    factories().serializer.evict(serializer);
}

size_t AdapterFactoryRegistry::size()
{
    Factories& f = factories();
    return f.node.size() + f.nodeList.size() + f.document.size() + f.attributeMap.size() + f.element.size() +
           f.implementation.size() + f.attribute.size() + f.serializer.size() + f.nodeIterator.size();
}

} // namespace adapter
