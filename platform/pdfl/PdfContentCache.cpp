/*
 * Looks for a kept parse before making one, and stores a parse only once it has succeeded. Page
 * contents are owned here and handed out by reference, while nested ones are shared with the
 * callers. After a stream is rewritten, changed must run before the next lookup, or nested and
 * anyParse can return a parse of the old bytes.
 */
#include "pdfl/PdfContentCache.h"

#include "pdfl/PdfDocument.h"
#include "pdfl/detail/ContentBudget.h"

namespace pdfl {

ContentCache::ContentCache(Document& document)
    : m_document(document), m_budget(detail::ContentBudget::forDocument(document))
{
}
ContentCache::~ContentCache() = default;

Content& ContentCache::page(int pageIndex)
{
    auto found = m_pages.find(pageIndex);
    if (found != m_pages.end())
        return *found->second;
    auto failed = m_failedPages.find(pageIndex);
    if (failed != m_failedPages.end())
        throw failed->second;
    std::unique_ptr<Content> content;
    try {
        content = detail::ContentAccess::ofPage(m_document, pageIndex, m_budget);
    } catch (const Error& e) {
        // Only an Error is remembered; after any other exception the next call parses the page
        // again.
        m_failedPages.emplace(pageIndex, e);
        throw;
    }
    Content& parsed = *content;
    m_pages[pageIndex] = std::move(content);
    return parsed;
}

std::shared_ptr<Content> ContentCache::nested(const Object& stream, const Object& resources, const void* scope)
{
    const int id = stream.objectNumber();
    // Direct streams all have number 0, so they would collide under one key.
    if (id == 0)
        return detail::ContentAccess::ofStream(m_document, stream, resources, m_budget);
    const Key key(id, stream.generation(), reinterpret_cast<uintptr_t>(scope));
    auto found = m_streams.find(key);
    if (found != m_streams.end())
        return found->second;
    std::shared_ptr<Content> content = detail::ContentAccess::ofStream(m_document, stream, resources, m_budget);
    m_streams[key] = content;
    return content;
}

std::shared_ptr<Content> ContentCache::anyParse(const Object& stream, const Object& resources)
{
    const int id = stream.objectNumber();
    const int generation = stream.generation();
    // Scope 0 sorts first: for object 12, generation 0, this finds (12, 0, 0) or else its next
    // scope, and the checks below reject a hit on object 13.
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
    // The scopes of one object are adjacent, so the walk stops at the first other object or
    // generation.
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
