/*
 * Checks the byte a picture tag keeps: the low four bits are flags and the high four the JPEG
 * quality. One test runs writers on empty tags, the other starts from given bytes and checks that
 * a change leaves the neighbouring bits, the later bytes and the source of a copy alone.
 */
#include <gtest/gtest.h>

#include "image/ImageTag.h"

TEST(ImageTag, EmptyTagReadsClearAndWritersCreateOneByte)
{
    ImageTag tag;
    EXPECT_EQ(tag.size(), 0u);
    EXPECT_EQ(tag.data(), nullptr);
    EXPECT_FALSE(tag.isMarkedAlreadyOptimized());
    EXPECT_FALSE(tag.isMarkedNoJPEG());
    EXPECT_FALSE(tag.isMarkedNoResize());
    EXPECT_FALSE(tag.isMarkedNoOptimize());
    EXPECT_EQ(tag.jpegQuality(), 0);

    struct Case {
        void (*change)(ImageTag&);
        unsigned char expected;
    } cases[] = {
        {[](ImageTag& t) { t.setAlreadyOptimized(true); }, 0x01},
        {[](ImageTag& t) { t.setNoJPEG(true); }, 0x02},
        {[](ImageTag& t) { t.setNoResize(true); }, 0x04},
        {[](ImageTag& t) { t.setNoOptimize(true); }, 0x08},
        {[](ImageTag& t) { t.setFlag(ImageTag::MASK_NO_RESIZE, false); }, 0x00},
        {[](ImageTag& t) { t.setJpegQuality(7); }, 0x70},
        {[](ImageTag& t) { t.ensureInitialised(); }, 0x00},
    };
    // A fresh tag per case shows what one writer does by itself. Clearing a flag and
    // ensureInitialised() must create the byte too, as 0x00.
    for (const Case& c : cases) {
        ImageTag t;
        c.change(t);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t.data()[0], c.expected);
    }
}

TEST(ImageTag, QualityKeepsFlagsAndExtraBytesSurvive)
{
    // Flags 1, 4 and 8 with quality 0. Quality 5 fills the high half, giving 0x5D, and clearing
    // flag 8 leaves 0x55.
    const unsigned char byte = 0x0D;
    ImageTag tag(&byte, 1);
    tag.setJpegQuality(5);
    EXPECT_EQ(tag.data()[0], 0x5D);
    EXPECT_EQ(tag.jpegQuality(), 5);
    EXPECT_TRUE(tag.isMarkedAlreadyOptimized());
    EXPECT_FALSE(tag.isMarkedNoJPEG());
    EXPECT_TRUE(tag.isMarkedNoResize());
    EXPECT_TRUE(tag.isMarkedNoOptimize());
    tag.setNoOptimize(false);
    EXPECT_EQ(tag.data()[0], 0x55);

    const unsigned char three[3] = {0x71, 0xAB, 0xCD};
    ImageTag longer;
    longer.init(three, 3);
    ImageTag copy = longer;
    copy.setNoResize(true);
    ASSERT_EQ(copy.size(), 3u);
    unsigned char out[3] = {0, 0, 0};
    copy.get(out, 3);
    EXPECT_EQ(out[0], 0x75);
    EXPECT_EQ(out[1], 0xAB);
    EXPECT_EQ(out[2], 0xCD);
    EXPECT_EQ(longer.data()[0], 0x71) << "copies own their bytes";
    longer.init(three, 0);
    EXPECT_EQ(longer.size(), 0u);
}
