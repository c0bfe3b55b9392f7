#include "ooxml/ParserPool.h"

#include <mutex>
#include <vector>

#include "ooxml/XercesPlatform.h"

namespace {

// Enough for the workers of one job; more would only hold memory.
const size_t kMostKept = 8;

std::mutex g_mutex;

std::vector<std::unique_ptr<adapter::XercesDOMParser>>& kept()
{
    static std::vector<std::unique_ptr<adapter::XercesDOMParser>> parsers;
    return parsers;
}

} // namespace

std::unique_ptr<adapter::XercesDOMParser> ParserPool::take()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!kept().empty()) {
            std::unique_ptr<adapter::XercesDOMParser> parser = std::move(kept().back());
            kept().pop_back();
            return parser;
        }
    }
    return std::make_unique<adapter::XercesDOMParser>();
}

void ParserPool::give(std::unique_ptr<adapter::XercesDOMParser> parser)
{
    // A parser from before the library stopped must not serve after it starts again.
    if (!parser || !XercesPlatform::IsInitialized())
        return;
    parser->setErrorHandler(nullptr);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (kept().size() < kMostKept)
        kept().push_back(std::move(parser));
}

void ParserPool::clear()
{
    std::vector<std::unique_ptr<adapter::XercesDOMParser>> gone;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        gone.swap(kept());
    }
}
