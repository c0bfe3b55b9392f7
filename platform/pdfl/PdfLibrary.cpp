/*
 * Counts starts and stops atomically around a single registration of the decoders and XMP toolkit;
 * a failed first initialisation stays failed, because call_once does not run it again.
 */
#include "pdfl/PdfLibrary.h"

#include "pdfl/detail/StreamDecoders.h"

#include <exempi/xmp.h>

#include <atomic>
#include <mutex>

namespace pdfl {

namespace {

std::atomic<int> g_starts{0};
std::atomic<unsigned> g_decoderThreads{1};
std::once_flag g_once;
bool g_ready = false;

} // namespace

int Library::start()
{
    std::call_once(g_once, [] {
        registerStreamDecoders();
        g_ready = xmp_init();
    });
    if (!g_ready)
        return 1;
    ++g_starts;
    return 0;
}

void Library::stop()
{
    int n = g_starts.load();
    // A failed exchange reloads n, so a stop without a matching start leaves the count at 0.
    while (n > 0 && !g_starts.compare_exchange_weak(n, n - 1)) { }
}

bool Library::started()
{
    return g_starts.load() > 0;
}

void Library::setDecoderThreads(unsigned threads)
{
    g_decoderThreads = threads > 0 ? threads : 1;
}

unsigned Library::decoderThreads()
{
    return g_decoderThreads.load();
}

} // namespace pdfl
