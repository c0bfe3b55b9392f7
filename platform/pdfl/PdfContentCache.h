// Parsed contents kept for one run over an open document, so that the image passes and the
// font walk read every content stream from one parse.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "pdfl/PdfContent.h"
#include "pdfl/PdfError.h"

namespace pdfl {

class Document;
namespace detail {
class ContentBudget;
}

class ContentCache {
public:
    explicit ContentCache(Document& document);
    ~ContentCache();
    ContentCache(const ContentCache&) = delete;
    ContentCache& operator=(const ContentCache&) = delete;

    // The page's content, parsed on first use. Raises as Content::ofPage does, with one
    // budget for all the parses kept; a page that failed raises the same again without
    // another attempt (each would decode it anew).
    Content& page(int pageIndex);
    // A form's or other XObject's content parsed with the resources. `scope` tells apart the
    // parses of one stream whose names resolve through different enclosing resources (null
    // when the stream has resources of its own). A direct stream is parsed each time.
    std::shared_ptr<Content> nested(const Object& stream, const Object& resources, const void* scope);
    // Some parse of the stream, whatever resources it was made with (its operators are the
    // same); parsed with these resources when there is none yet.
    std::shared_ptr<Content> anyParse(const Object& stream, const Object& resources);
    // The stream's bytes were rewritten through `edited`: its other parses are stale.
    void changed(const Object& stream, const Content& edited);

private:
    using Key = std::tuple<int, int, uintptr_t>; // object number, generation, scope
    Document& m_document;
    // One budget for every parse kept (and each one's records), stale ones included.
    std::shared_ptr<detail::ContentBudget> m_budget;
    std::map<int, std::unique_ptr<Content>> m_pages;
    std::map<int, Error> m_failedPages;
    std::map<Key, std::shared_ptr<Content>> m_streams;
    // Stale parses stay alive: their addresses are scopes of other keys and must not be reused.
    std::vector<std::shared_ptr<Content>> m_stale;
};

} // namespace pdfl
