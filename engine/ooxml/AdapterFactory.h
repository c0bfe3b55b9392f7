// The process-wide registry that keeps one adapter per parser object.
#pragma once

#include <map>
#include <memory>

#include "ooxml/DOMAdapter.h"

namespace adapter {

// Maps parser objects to their adapters; each entry remembers the document it belongs
// to, so that a document's adapters can go when the document goes.
template <class Adapter, class Parser>
class AdapterFactory {
public:
    Adapter* create(Parser* object, const void* owner)
    {
        if (!object)
            return nullptr;
        auto found = m_map.find(object);
        if (found != m_map.end())
            return found->second.adapter.get();
        std::unique_ptr<Adapter> made(new Adapter(object));
        Adapter* result = made.get();
        m_map.emplace(object, Entry{std::move(made), owner});
        return result;
    }

    void evict(const void* object) { m_map.erase(static_cast<const Parser*>(object)); }

    void evictOwner(const void* owner)
    {
        for (auto it = m_map.begin(); it != m_map.end();) {
            if (it->second.owner == owner || static_cast<const void*>(it->first) == owner)
                it = m_map.erase(it);
            else
                ++it;
        }
    }

    void clear() { m_map.clear(); }
    size_t size() const { return m_map.size(); }

private:
    struct Entry {
        std::unique_ptr<Adapter> adapter;
        const void* owner;
    };
    std::map<const Parser*, Entry> m_map;
};

class AdapterFactoryRegistry {
public:
    static DOMNode* create(xercesc::DOMNode* node);
    static DOMElement* create(xercesc::DOMElement* element);
    static DOMAttr* create(xercesc::DOMAttr* attribute);
    static DOMDocument* create(xercesc::DOMDocument* document);
    // Lists, maps and iterators do not know their node; the caller names it.
    static DOMNodeList* create(xercesc::DOMNodeList* list, const xercesc::DOMNode* owner);
    static DOMNamedNodeMap* create(xercesc::DOMNamedNodeMap* map, const xercesc::DOMNode* owner);
    static DOMNodeIterator* create(xercesc::DOMNodeIterator* iterator, const xercesc::DOMNode* owner);
    static DOMImplementation* create(xercesc::DOMImplementation* implementation);
    static DOMLSSerializer* create(xercesc::DOMLSSerializer* serializer);

    // Deletes every adapter (the engine's stop calls it).
    static void clear();
    // Deletes the adapters of a document's objects; called before the document is released.
    static void evictDocument(const xercesc::DOMDocument* document);
    // Deletes the adapters of a node, its attributes and its descendants; called before
    // the parser frees them, so that an address the parser reuses gets a fresh adapter.
    static void evictSubtree(const xercesc::DOMNode* node);
    static void evictIterator(const xercesc::DOMNodeIterator* iterator);
    static void evictSerializer(const xercesc::DOMLSSerializer* serializer);
    // Number of adapters held, over all kinds.
    static size_t size();

private:
    struct Factories;
    static Factories& factories();
};

} // namespace adapter
