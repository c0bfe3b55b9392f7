#include "PdfEngineFixture.h"

#include "pdf/PDFImageSampleStore.h"
#include "pdf/SDPDF.h"

namespace {

// Samples beyond the memory budget wait in a temporary file, and every image's come back
// once, as they were put.
TEST_F(PdfEngineTest, SamplesComeBackOnceWhereverTheyWaited)
{
    SDPDF session;
    auto doc = session.open(wide(simple("store.pdf")));
    ASSERT_TRUE(doc);
    std::vector<pdfl::Object> images;
    for (int i = 0; i < 4; ++i)
        images.push_back(doc->newStream(std::string(10, 'x')));
    PDFImageSampleStore store(100);
    const std::vector<std::string> samples = {std::string(60, 'a'), std::string(50, 'b'), std::string(30, 'c'),
                                              std::string(0, 'd')};
    for (size_t i = 0; i < samples.size(); ++i)
        store.put(images[i], samples[i]);
    // The second does not fit beside the first; the third does.
    EXPECT_EQ(store.bytesInMemory(), 90u);
    EXPECT_EQ(store.count(), 4u);
    store.put(images[0], "replaced");
    for (size_t i : {1u, 0u, 3u, 2u}) {
        std::string back;
        ASSERT_TRUE(store.take(images[i], back)) << i;
        EXPECT_EQ(back, samples[i]) << i;
        EXPECT_FALSE(store.take(images[i], back)) << i;
    }
    EXPECT_EQ(store.count(), 0u);
    EXPECT_EQ(store.bytesInMemory(), 0u);
}

} // namespace
