#include "pdfl/detail/ContentBudget.h"

#include "pdfl/PdfDocument.h"
#include "pdfl/PdfError.h"

#include <sys/stat.h>

namespace pdfl {
namespace detail {

namespace {

// Every document's contents may hold this much, whatever its file's size.
constexpr uint64_t kBudgetFloor = 64ull * 1024 * 1024;
// And this many bytes for each byte of the file: content compresses a few times, and a file
// holds more than its content. (Reading content takes time in proportion to its bytes too.)
constexpr uint64_t kBytesPerFileByte = 8;

} // namespace

std::shared_ptr<ContentBudget> ContentBudget::forDocument(const Document& document)
{
    struct stat st;
    const uint64_t fileBytes =
        ::stat(document.path().c_str(), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return std::make_shared<ContentBudget>(kBudgetFloor + kBytesPerFileByte * fileBytes);
}

void ContentBudget::take(uint64_t bytes)
{
    if (bytes > m_left)
        throw Error(kErrorBadPageContent, "content beyond what the document's parsed contents may hold");
    m_left -= bytes;
}

} // namespace detail
} // namespace pdfl
