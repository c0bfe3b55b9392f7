/*
 * Tests the compact record of optimization settings kept in file tags. SettingsInfo takes its
 * fields from the full settings and encodes them into seven bytes: one with four flags and the
 * JPEG quality, then width, height and resolution as 16-bit numbers, low byte first. Decoding
 * reverses this and accepts just that length. The tests compare with literal bytes as well as
 * round trips, because a layout change made on both sides would pass a round trip alone.
 * LastOptimizedSize, a 64-bit size in two halves, is checked at the end.
 */
#include <gtest/gtest.h>

#include "base/IFileTag.h"
#include "sldcengine/Settings.h"
#include "TestSettings.h"

namespace {
ByteString bytes(std::initializer_list<unsigned char> list)
{
    return ByteString(list.begin(), list.end());
}

// Every value distinct, so a swapped field shows.
sldctest::TestSettings distinctSettings()
{
    sldctest::TestSettings s;
    s.values().allowCropping = true;
    s.values().allowResizing = false;
    s.values().dotsPerInch = 96;
    s.values().flattenEmbeddedObjects = true;
    s.values().allowJpeg = false;
    s.values().jpegFileMinPixelSize = 11;
    s.values().jpegQualityJPEG = 12;
    s.values().jpegQuality = 9;
    s.values().jpegThreshold = 0.5;
    s.values().msOfficeOnly = false;
    s.values().preserveJPEGMetadata = false;
    s.values().targetHeight = 600;
    s.values().targetWidth = 800;
    s.values().allowPowerPointSlideMasters = false;
    s.values().allowQuantisation = false;
    s.values().preserveWord2007Compatibility = false;
    s.values().allowRemoveEmbeddedChartData = false;
    s.values().flattenEmbeddedObjectsPowerPoint = false;
    s.values().flattenEmbeddedObjectsWord = false;
    s.values().flattenEmbeddedObjectsExcel = false;
    s.values().pdfSubsetEmbeddedFonts = false;
    return s;
}
} // namespace

TEST(SettingsInfo, TakesItsFieldsFromTheSettings)
{
    const sldctest::TestSettings settings = distinctSettings();
    IFileTag::SettingsInfo info(settings);
    EXPECT_FALSE(info.allowJpeg);
    EXPECT_FALSE(info.allowResizing);
    EXPECT_TRUE(info.allowCropping);
    EXPECT_TRUE(info.flattenEmbeddedObjects);
    EXPECT_EQ(info.jpegQuality, 9);
    EXPECT_EQ(info.targetWidth, 800);
    EXPECT_EQ(info.targetHeight, 600);
    EXPECT_EQ(info.dotsPerInch, 96);
    // Cropping 0x20, flattening 0x10 and quality 9 make 0x39. Width 800 is 0x0320 and is stored as
    // 20 03, height 600 is 0x0258, and 96 is 0x60.
    EXPECT_EQ(info.encode(), bytes({0x39, 0x20, 0x03, 0x58, 0x02, 0x60, 0x00}));
}

TEST(SettingsInfo, EncodesSevenBytes)
{
    IFileTag::SettingsInfo info;
    info.allowJpeg = true;
    info.allowResizing = false;
    info.allowCropping = true;
    info.flattenEmbeddedObjects = false;
    info.jpegQuality = 5;
    info.targetWidth = 1024;
    info.targetHeight = 768;
    info.dotsPerInch = 150;
    // The flags take the high half of the first byte: JPEG 0x80, resizing 0x40, cropping 0x20,
    // flattening 0x10. Here 0x80 + 0x20 + 5 gives 0xA5.
    EXPECT_EQ(info.encode(), bytes({0xA5, 0x00, 0x04, 0x00, 0x03, 0x96, 0x00}));
    EXPECT_EQ(encodeHex(info.encode()), sdstring(L"A50004000396"
                                                 L"00"));

    // Only the low bits of each number fit.
    IFileTag::SettingsInfo wide;
    wide.allowResizing = true;
    wide.flattenEmbeddedObjects = true;
    // Quality has four bits, so 0x1F is stored as 0x0F and must not spill into the flattening bit.
    // Width 0x12345 keeps 0x2345, and -1 becomes FF FF. Nothing reports the loss, so larger values
    // do not survive a round trip.
    wide.jpegQuality = 0x1F;
    wide.targetWidth = 0x12345;
    wide.targetHeight = -1;
    wide.dotsPerInch = 0;
    EXPECT_EQ(wide.encode(), bytes({0x5F, 0x45, 0x23, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST(SettingsInfo, DecodesOnlySevenBytes)
{
    IFileTag::SettingsInfo info;
    ASSERT_TRUE(info.decode(bytes({0xA5, 0x00, 0x04, 0x00, 0x03, 0x96, 0x00})));
    EXPECT_TRUE(info.allowJpeg);
    EXPECT_FALSE(info.allowResizing);
    EXPECT_TRUE(info.allowCropping);
    EXPECT_FALSE(info.flattenEmbeddedObjects);
    EXPECT_EQ(info.jpegQuality, 5);
    EXPECT_EQ(info.targetWidth, 1024);
    EXPECT_EQ(info.targetHeight, 768);
    EXPECT_EQ(info.dotsPerInch, 150);

    // Numbers come back unsigned.
    IFileTag::SettingsInfo high;
    ASSERT_TRUE(high.decode(bytes({0x5F, 0xFF, 0xFF, 0x00, 0x80, 0x01, 0x00})));
    EXPECT_EQ(high.jpegQuality, 15);
    EXPECT_EQ(high.targetWidth, 65535);
    // Height -1 from the encoding test would return as 65535 in the same way: the sign is not
    // recovered.
    EXPECT_EQ(high.targetHeight, 0x8000);
    EXPECT_EQ(high.dotsPerInch, 1);
    EXPECT_TRUE(high.flattenEmbeddedObjects && high.allowResizing && !high.allowJpeg && !high.allowCropping);

    // One byte short, one byte long and empty. The length has to be checked before any field is
    // written, or a rejected record would leave the object half changed.
    for (const ByteString& wrong : {bytes({0xA5, 0x00, 0x04, 0x00, 0x03, 0x96}),
                                    bytes({0xA5, 0x00, 0x04, 0x00, 0x03, 0x96, 0x00, 0x00}), ByteString()}) {
        IFileTag::SettingsInfo untouched = info;
        EXPECT_FALSE(untouched.decode(wrong)) << wrong.length() << " bytes";
        EXPECT_TRUE(untouched == info) << "a rejected record changes nothing";
    }
}

TEST(SettingsInfo, RoundTripsEveryFlagAndQuality)
{
    // Counting from 0 to 15 runs through all combinations of the four flags, so a flag that
    // disturbs another one, or the quality next to it, is found. Quality 15 is the largest that
    // fits.
    for (int flags = 0; flags < 16; ++flags) {
        for (int quality : {0, 7, 15}) {
            IFileTag::SettingsInfo info;
            info.allowJpeg = flags & 8;
            info.allowResizing = flags & 4;
            info.allowCropping = flags & 2;
            info.flattenEmbeddedObjects = flags & 1;
            info.jpegQuality = quality;
            info.targetWidth = 1920;
            info.targetHeight = 1080;
            info.dotsPerInch = 220;
            IFileTag::SettingsInfo back;
            ASSERT_TRUE(back.decode(info.encode()));
            EXPECT_TRUE(back == info) << "flags " << flags << " quality " << quality;
        }
    }
}

TEST(LastOptimizedSize, HoldsSixtyFourBitsInTwoHalves)
{
    // Needs more than 32 bits, so both halves are in use: the lower eight hex digits go to low and
    // the remaining 1234 to high. Joining them must widen high before shifting it.
    IFileTag::LastOptimizedSize size(0x123456789ABCull);
    EXPECT_EQ(size.low, 0x56789ABCu);
    EXPECT_EQ(size.high, 0x1234u);
    EXPECT_EQ(size.value(), 0x123456789ABCull);
    EXPECT_EQ(IFileTag::LastOptimizedSize().value(), 0u);
}
