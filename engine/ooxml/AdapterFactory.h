// The process-wide registry that keeps one adapter per parser object.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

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
        m_owned[owner].insert(object);
        return result;
    }

    void evict(const void* object)
    {
        auto found = m_map.find(static_cast<const Parser*>(object));
        if (found == m_map.end())
            return;
        disown(found->second.owner, found->first);
        m_map.erase(found);
    }

    // The adapters of what the owner holds, and the owner's own: through the owner's index,
    // since a walk of every adapter for each document released made many parts cost their
    // square.
    void evictOwner(const void* owner)
    {
        auto owned = m_owned.find(owner);
        if (owned != m_owned.end()) {
            for (const Parser* object : owned->second)
                m_map.erase(object);
            m_owned.erase(owned);
        }
        evict(owner);
    }

    void clear()
    {
        m_map.clear();
        m_owned.clear();
    }
    size_t size() const { return m_map.size(); }

private:
    struct Entry {
        std::unique_ptr<Adapter> adapter;
        const void* owner;
    };
    void disown(const void* owner, const Parser* object)
    {
        auto owned = m_owned.find(owner);
        if (owned == m_owned.end())
            return;
        owned->second.erase(object);
        if (owned->second.empty())
            m_owned.erase(owned);
    }

    std::map<const Parser*, Entry> m_map;
    // The objects of each owner that have adapters.
    std::unordered_map<const void*, std::unordered_set<const Parser*>> m_owned;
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
