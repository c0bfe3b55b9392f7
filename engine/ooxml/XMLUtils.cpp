/*
 * Searches the parser's own node tree by namespace and local name and asks for an adapter only for
 * the element it returns. Two walkers do the work, one over direct children and one over the whole
 * subtree; the First and Unique variants differ only in whether they pass a duplicate flag. That
 * flag also sets how far a walk goes: without it the first match ends the search, with it the walk
 * runs on to a second match or the end.
 */
#include "ooxml/XMLUtils.h"

#include "ooxml/AdapterFactory.h"

namespace {

bool matches(const xercesc::DOMNode* node, const adapter::XercesString& namespaceURI,
             const adapter::XercesString& localName)
{
    if (node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
        return false;
    const XMLCh* ns = node->getNamespaceURI();
    const XMLCh* name = node->getLocalName();
    // An element in no namespace has a null URI, compared here as empty text, so an empty
    // namespaceURI finds such elements.
    return xercesc::XMLString::equals(ns ? ns : u"", namespaceURI) && xercesc::XMLString::equals(name, localName);
}

adapter::DOMElement* elementAdapter(xercesc::DOMNode* node)
{
    return adapter::AdapterFactoryRegistry::create(static_cast<xercesc::DOMElement*>(node));
}

} // namespace

adapter::DOMElement* XMLUtils::findChildElement(adapter::DOMNode* parent, const sdstring& namespaceURI,
                                                const sdstring& localName, bool* duplicate)
{
    if (duplicate)
        *duplicate = false;
    // Converted once before the loop, because the comparison works on the parser's 16-bit text.
    adapter::XercesString ns(namespaceURI), name(localName);
    xercesc::DOMNode* found = nullptr;
    for (xercesc::DOMNode* child = parent->parserNode()->getFirstChild(); child; child = child->getNextSibling()) {
        if (!matches(child, ns, name))
            continue;
        // A second match only raises the flag; found still holds the first one, which is what the
        // caller gets.
        if (found) {
            if (duplicate)
                *duplicate = true;
            break;
        }
        found = child;
        if (!duplicate)
            break;
    }
    return found ? elementAdapter(found) : nullptr;
}

adapter::DOMElement* XMLUtils::findFirstChildElement(adapter::DOMNode* parent, const sdstring& namespaceURI,
                                                     const sdstring& localName)
{
    return findChildElement(parent, namespaceURI, localName);
}

adapter::DOMElement* XMLUtils::findUniqueChildElement(adapter::DOMNode* parent, const sdstring& namespaceURI,
                                                      const sdstring& localName)
{
    bool duplicate = false;
    adapter::DOMElement* found = findChildElement(parent, namespaceURI, localName, &duplicate);
    return duplicate ? nullptr : found;
}

adapter::DOMElement* XMLUtils::findDescendantElement(adapter::DOMNode* element, const sdstring& namespaceURI,
                                                     const sdstring& localName, bool* duplicate)
{
    if (duplicate)
        *duplicate = false;
    adapter::XercesString ns(namespaceURI), name(localName);
    xercesc::DOMNode* root = element->parserNode();
    xercesc::DOMNode* found = nullptr;
    // Document order, without recursion.
    xercesc::DOMNode* node = root->getFirstChild();
    while (node) {
        if (matches(node, ns, name)) {
            if (found) {
                if (duplicate)
                    *duplicate = true;
                break;
            }
            found = node;
            if (!duplicate)
                break;
        }
        // Children come before siblings, which gives document order. A matched element is entered
        // too, so a match nested inside another counts as a duplicate.
        if (node->getFirstChild()) {
            node = node->getFirstChild();
            continue;
        }
        // From a leaf, climbs to the nearest ancestor with a next sibling. Stopping at root keeps
        // the walk inside the subtree even when root has siblings. With root holding a and c, and
        // a holding b, the walk climbs from b to a and moves on to c; from c it reaches root and
        // ends.
        while (node && node != root && !node->getNextSibling())
            node = node->getParentNode();
        node = (node && node != root) ? node->getNextSibling() : nullptr;
    }
    return found ? elementAdapter(found) : nullptr;
}

adapter::DOMElement* XMLUtils::findFirstDescendantElement(adapter::DOMNode* element, const sdstring& namespaceURI,
                                                          const sdstring& localName)
{
    return findDescendantElement(element, namespaceURI, localName);
}

adapter::DOMElement* XMLUtils::findUniqueDescendantElement(adapter::DOMNode* element, const sdstring& namespaceURI,
                                                           const sdstring& localName)
{
    bool duplicate = false;
    adapter::DOMElement* found = findDescendantElement(element, namespaceURI, localName, &duplicate);
    // Null stands for no match as well as for several, so callers cannot tell the two apart.
    return duplicate ? nullptr : found;
}

adapter::DOMElement* XMLUtils::findOrCreateChildElement(adapter::DOMElement* parent, const sdstring& namespaceURI,
                                                        const sdstring& prefix, const sdstring& localName)
{
    if (adapter::DOMElement* found = findChildElement(parent, namespaceURI, localName))
        return found;
    // An empty prefix gives an unprefixed name; the element is still created in the given
    // namespace.
    sdstring qualified = prefix.empty() ? localName : prefix + L":" + localName;
    adapter::DOMElement* created = parent->getOwnerDocument()->createElementNS(namespaceURI.c_str(), qualified.c_str());
    parent->appendChild(created);
    return created;
}
