// Finding child and descendant elements by namespace and local name.
#pragma once

#include "sldcengine/sdstring.h"
#include "ooxml/DOMAdapter.h"

class XMLUtils {
public:
    // The first direct child element in document order, or null; duplicate (when given)
    // tells whether a second one exists.
    static adapter::DOMElement* findChildElement(adapter::DOMNode* parent, const sdstring& namespaceURI,
                                                 const sdstring& localName, bool* duplicate = nullptr);
    static adapter::DOMElement* findFirstChildElement(adapter::DOMNode* parent, const sdstring& namespaceURI,
                                                      const sdstring& localName);
    // Null unless exactly one exists.
    static adapter::DOMElement* findUniqueChildElement(adapter::DOMNode* parent, const sdstring& namespaceURI,
                                                       const sdstring& localName);
    static adapter::DOMElement* findDescendantElement(adapter::DOMNode* element, const sdstring& namespaceURI,
                                                      const sdstring& localName, bool* duplicate = nullptr);
    static adapter::DOMElement* findFirstDescendantElement(adapter::DOMNode* element, const sdstring& namespaceURI,
                                                           const sdstring& localName);
    static adapter::DOMElement* findUniqueDescendantElement(adapter::DOMNode* element, const sdstring& namespaceURI,
                                                            const sdstring& localName);
    // Appends prefix:localName in the namespace when the parent has no such child.
    static adapter::DOMElement* findOrCreateChildElement(adapter::DOMElement* parent, const sdstring& namespaceURI,
                                                         const sdstring& prefix, const sdstring& localName);
};
