// Inside the layer only: what the parsed contents of one document may hold at once, their
// bytes and the records their parse makes, so that content that decodes or parses to far
// more than its file stores is refused while it is read rather than held.
#pragma once

#include <cstdint>
#include <memory>

#include "pdfl/PdfContent.h"

namespace pdfl {

class Document;

namespace detail {

class ContentBudget {
public:
    explicit ContentBudget(uint64_t bytes) : m_left(bytes) { }
    // A document's budget: a floor, and more in proportion to its file, since real content is
    // made of what the file stores.
    static std::shared_ptr<ContentBudget> forDocument(const Document& document);

    uint64_t left() const { return m_left; }
    // Raises kErrorBadPageContent when fewer bytes are left.
    void take(uint64_t bytes);
    void giveBack(uint64_t bytes) { m_left += bytes; }

private:
    uint64_t m_left;
};

// What one content holds of its document's budget, all given back when it goes.
class BudgetShare {
public:
    explicit BudgetShare(std::shared_ptr<ContentBudget> budget) : m_budget(std::move(budget)) { }
    ~BudgetShare() { giveBackAll(); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

    uint64_t left() const { return m_budget->left(); }
    void take(uint64_t bytes)
    {
        m_budget->take(bytes);
        m_taken += bytes;
    }
    void giveBack(uint64_t bytes)
    {
        m_budget->giveBack(bytes);
        m_taken -= bytes;
    }
    void giveBackAll()
    {
        m_budget->giveBack(m_taken);
        m_taken = 0;
    }

private:
    std::shared_ptr<ContentBudget> m_budget;
    uint64_t m_taken = 0;
};

// Parses that share a budget (the content cache's, for one run over a document).
struct ContentAccess {
    static std::unique_ptr<Content> ofPage(Document& document, int pageIndex, std::shared_ptr<ContentBudget> budget);
    static std::unique_ptr<Content> ofStream(Document& document, const Object& stream, const Object& resources,
                                             std::shared_ptr<ContentBudget> budget);
};

} // namespace detail
} // namespace pdfl
