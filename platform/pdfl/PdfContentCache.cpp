#include "pdfl/PdfContentCache.h"

#include "pdfl/PdfDocument.h"

namespace pdfl {

ContentCache::ContentCache(Document& document) : m_document(document) { }
ContentCache::~ContentCache() = default;

Content& ContentCache::page(int pageIndex)
{
    auto found = m_pages.find(pageIndex);
    if (found != m_pages.end())
        return *found->second;
    std::unique_ptr<Content> content = Content::ofPage(m_document, pageIndex);
    Content& parsed = *content;
    m_pages[pageIndex] = std::move(content);
    return parsed;
}

std::shared_ptr<Content> ContentCache::nested(const Object& stream, const Object& resources, const void* scope)
{
    const int id = stream.objectNumber();
    if (id == 0)
        return Content::ofStream(m_document, stream, resources);
    const Key key(id, stream.generation(), reinterpret_cast<uintptr_t>(scope));
    auto found = m_streams.find(key);
    if (found != m_streams.end())
        return found->second;
    std::shared_ptr<Content> content = Content::ofStream(m_document, stream, resources);
    m_streams[key] = content;
    return content;
}

std::shared_ptr<Content> ContentCache::anyParse(const Object& stream, const Object& resources)
{
    const int id = stream.objectNumber();
    const int generation = stream.generation();
    auto first = m_streams.lower_bound(Key(id, generation, 0));
    if (id != 0 && first != m_streams.end() && std::get<0>(first->first) == id &&
        std::get<1>(first->first) == generation)
        return first->second;
    return nested(stream, resources, nullptr);
}

void ContentCache::changed(const Object& stream, const Content& edited)
{
    const int id = stream.objectNumber();
    const int generation = stream.generation();
    auto at = m_streams.lower_bound(Key(id, generation, 0));
    while (at != m_streams.end() && std::get<0>(at->first) == id && std::get<1>(at->first) == generation) {
        if (at->second.get() == &edited) {
            ++at;
            continue;
        }
        m_stale.push_back(at->second);
        at = m_streams.erase(at);
    }
}

} // namespace pdfl
