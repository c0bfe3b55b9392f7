/*
 * Decodes JBIG2 data with jbig2dec and repacks its first page into tight rows with cleared
 * padding, so they can be compared byte for byte with a packed source bitmap. The page's ok flag
 * is set last, so any earlier failure leaves it false, with the decoder's messages kept.
 */
#include "Jbig2Decoding.h"

#include <jbig2.h>

namespace sldctest {

namespace {

// The data pointer is the page's warnings string; debug and info messages are dropped.
void collect(void* data, const char* message, Jbig2Severity severity, uint32_t)
{
    if (severity == JBIG2_SEVERITY_WARNING || severity == JBIG2_SEVERITY_FATAL) {
        auto* text = static_cast<std::string*>(data);
        *text += message ? message : "?";
        *text += "\n";
    }
}

} // namespace

Jbig2Page decodeJbig2(const std::string& data)
{
    Jbig2Page page;
    Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, collect, &page.warnings);
    if (!ctx)
        return page;
    int in = jbig2_data_in(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Embedded data may lack an end-of-page segment, so the page is completed explicitly before it
    // is fetched.
    if (in >= 0 && jbig2_complete_page(ctx) >= 0) {
        if (Jbig2Image* image = jbig2_page_out(ctx)) {
            page.width = image->width;
            page.height = image->height;
            size_t rowBytes = (static_cast<size_t>(image->width) + 7) / 8;
            // Width 10 gives 0xFF << 6 = 0xC0; for width 16 the outer % 8 makes the shift 0 and
            // keeps the whole byte.
            unsigned char lastMask = static_cast<unsigned char>(0xFF << ((8 - image->width % 8) % 8));
            for (uint32_t y = 0; y < image->height; ++y) {
                // The decoder's stride may exceed rowBytes, so rows are copied one by one.
                std::string row(reinterpret_cast<const char*>(image->data) + static_cast<size_t>(y) * image->stride,
                                rowBytes);
                if (!row.empty())
                    row.back() = static_cast<char>(static_cast<unsigned char>(row.back()) & lastMask);
                page.rows += row;
            }
            page.ok = true;
            jbig2_release_page(ctx, image);
        }
    }
    jbig2_ctx_free(ctx);
    return page;
}

} // namespace sldctest
