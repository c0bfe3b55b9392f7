// The settings table: one row per getter, balanced defaults by file type, ranges that check
// and clamp, and the tag slots the skip test compares.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSettings.h"
#include "sldcengine/Settings.h"
#include "base/SettingsTag.h"

using namespace sldcengine;

// Sends the values through the getters into a record and back, then compares them row by row
// through the table. A setting without a row, or a row bound to the wrong member, shows up here.
TEST(SettingsTable, EveryGetterHasOneRowAndReadsItsMember)
{
    // Distinct values in every field, so a row that reads the wrong getter shows.
    sldctest::TestSettings s;
    s.values().allowCropping = true;
    s.values().allowResizing = false;
    s.values().dotsPerInch = 123;
    s.values().flattenEmbeddedObjects = true;
    s.values().allowJpeg = false;
    s.values().jpegFileMinPixelSize = 4567;
    s.values().jpegQualityJPEG = 3;
    s.values().jpegQuality = 5;
    s.values().jpegThreshold = 0.25;
    s.values().msOfficeOnly = true;
    s.values().preserveJPEGMetadata = false;
    s.values().targetHeight = 611;
    s.values().targetWidth = 977;
    s.values().allowPowerPointSlideMasters = false;
    s.values().allowQuantisation = true;
    s.values().preserveWord2007Compatibility = true;
    s.values().allowRemoveEmbeddedChartData = false;
    s.values().flattenEmbeddedObjectsPowerPoint = true;
    s.values().flattenEmbeddedObjectsWord = false;
    s.values().flattenEmbeddedObjectsExcel = true;
    s.values().pdfSubsetEmbeddedFonts = false;

    // valuesOf runs twice, first on the test settings and then on the record built from them, so
    // both sets of getters are covered.
    const SettingsRecord record(valuesOf(s));
    const SettingsValues back = valuesOf(record);
    std::set<std::string> keys;
    for (const SettingField& f : kSettingFields) {
        // insert reports false for a key that is already in the set, which catches two rows with
        // the same key.
        EXPECT_TRUE(keys.insert(f.key).second) << f.key;
        EXPECT_EQ(f.valueIn(back), f.valueIn(valuesOf(s))) << f.key;
        // Compares addresses: the lookup has to return the row in the table itself and not a copy
        // or another row.
        EXPECT_EQ(findSetting(f.key), &f);
    }
    // Equals the number of fields set above. A new setting needs a row, a value above and a new
    // count here.
    EXPECT_EQ(keys.size(), 21u);
    // The lookup minds upper and lower case, so an all lower-case spelling finds nothing.
    EXPECT_EQ(findSetting("jpegquality"), nullptr);
    // The loop compares values that all went through the table. These direct getter calls tie a
    // few of them to the numbers set at the top.
    EXPECT_EQ(record.dotsPerInch(), 123);
    EXPECT_EQ(record.jpegThreshold(), 0.25);
    EXPECT_EQ(record.targetWidth(), 977);
    EXPECT_EQ(record.jpegFileMinPixelSize(), 4567);
}

// One file type with the defaults expected for it. The label names the test and is what gtest
// prints.
struct BalancedRow {
    const char* label;
    int fileType;
    bool crop, resize, flatten, jpeg, preserveMetadata;
    int dpi, quality, width, height;
};

// gtest finds this overload by argument type. Without it, a failing row would be printed as raw
// bytes.
void PrintTo(const BalancedRow& row, std::ostream* os)
{
    *os << row.label;
}

class BalancedDefaults : public ::testing::TestWithParam<BalancedRow> { };

// Builds the record from the file type alone, so each expected value comes from balancedValues and
// from no earlier setting.
TEST_P(BalancedDefaults, FollowTheFileType)
{
    const BalancedRow& r = GetParam();
    const SettingsRecord s(balancedValues(r.fileType));
    EXPECT_EQ(s.allowCropping(), r.crop);
    EXPECT_EQ(s.allowResizing(), r.resize);
    EXPECT_EQ(s.flattenEmbeddedObjects(), r.flatten);
    EXPECT_EQ(s.allowJpeg(), r.jpeg);
    EXPECT_EQ(s.preserveJPEGMetadata(), r.preserveMetadata);
    EXPECT_EQ(s.dotsPerInch(), r.dpi);
    EXPECT_EQ(s.jpegQuality(), r.quality);
    EXPECT_EQ(s.targetWidth(), r.width);
    EXPECT_EQ(s.targetHeight(), r.height);
    // The same for every type.
    EXPECT_EQ(s.jpegQualityJPEG(), 7);
    EXPECT_EQ(s.jpegThreshold(), 0.1);
    EXPECT_TRUE(s.allowQuantisation());
    EXPECT_TRUE(s.pdfSubsetEmbeddedFonts());
    EXPECT_FALSE(s.msOfficeOnly());
}

// The doc and png rows expect zeros, which lie below the ranges checked further down (quality and
// dpi start at 1, width at 200). These defaults are therefore not clamped. The labels become part
// of the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, BalancedDefaults,
    ::testing::Values(BalancedRow{"pptx", sdng::FT_PPTX, true, true, true, true, false, 160, 7, 1280, 720},
                      BalancedRow{"pdf", sdng::FT_PDF, true, true, true, true, false, 160, 7, 1280, 720},
                      BalancedRow{"jpeg", sdng::FT_JPEG, false, false, false, true, true, 1280, 7, 1280, 720},
                      BalancedRow{"doc", sdng::FT_DOC, false, false, false, false, false, 0, 0, 0, 0},
                      BalancedRow{"png", sdng::FT_PNG, false, false, false, false, false, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Tries values on both sides of the limits. A value outside is refused by contains and moved to
// the nearest limit by clampedSetting, so width 199 becomes 200 and height 100000 becomes 99999.
TEST(SettingsTable, RangesCheckAndClamp)
{
    struct Case {
        // The member pointer picks the setting, and settingOf finds the table row that carries the
        // same pointer.
        int32_t SettingsValues::*member;
        // Wider than the setting itself, so a value too large for 32 bits can be handed over and
        // judged before it is narrowed.
        int64_t given;
        bool accepted;
        int32_t clamped;
    } cases[] = {
        {&SettingsValues::jpegQuality, 0, false, 1},           {&SettingsValues::jpegQuality, 9, true, 9},
        {&SettingsValues::jpegQualityJPEG, 10, false, 9},      {&SettingsValues::targetWidth, 199, false, 200},
        {&SettingsValues::targetHeight, 100000, false, 99999}, {&SettingsValues::dotsPerInch, 0, false, 1},
        {&SettingsValues::jpegFileMinPixelSize, -5, true, -5},
    };
    for (const Case& c : cases) {
        const SettingField& f = settingOf(c.member);
        EXPECT_EQ(f.whole, c.member);
        EXPECT_EQ(f.range.contains(c.given), c.accepted) << f.key << " " << c.given;
        // The smallest pixel size accepts -5 unchanged, so a negative number is not out of range
        // for every setting.
        EXPECT_EQ(clampedSetting(c.member, c.given), c.clamped) << f.key << " " << c.given;
    }
    // Unsigned values from the application's profiles, however large, clamp to the top.
    EXPECT_EQ(clampedSetting(&SettingsValues::jpegQuality, uint64_t(-1)), 9);
    // The low 32 bits of 2 to the power 40 are all zero, so narrowing before clamping would give
    // 200 instead of 99999.
    EXPECT_EQ(clampedSetting(&SettingsValues::targetWidth, uint64_t(1) << 40), 99999);
    EXPECT_EQ(clampedSetting(&SettingsValues::targetWidth, uint64_t(1024)), 1024);
}

// A single change to the current settings, and whether it asks for more than the tag records.
struct TagRow {
    const char* label;
    TagLayout layout;
    bool presentation;
    // A plain function pointer, so the lambdas in the rows cannot capture anything.
    void (*change)(SettingsValues&);
    bool asksMore;
};

void PrintTo(const TagRow& row, std::ostream* os)
{
    *os << row.label;
}

class TaggedComparison : public ::testing::TestWithParam<TagRow> { };

// The tagged values are the balanced document ones; each row changes the current settings.
TEST_P(TaggedComparison, AsksMoreOnlyInComparedFields)
{
    const TagRow& r = GetParam();
    const SettingsValues tagged = balancedValues(sdng::FT_PPTX);
    // Both sides start equal, so the answer depends on the row's change alone.
    SettingsValues now = tagged;
    r.change(now);
    EXPECT_EQ(asksMoreThanTagged(r.layout, now, tagged, r.presentation), r.asksMore);
}

// Asking more means a smaller result than before: quality 7 to 6 counts, 7 to 8 does not. In the
// Office layout the presentation flag picks the size that matters, width for a presentation (1280
// to 1024) and dpi for a document (160 to 96). Switching a flag off, or changing a field the tag
// lacks, does not count.
INSTANTIATE_TEST_SUITE_P(
    Rows, TaggedComparison,
    ::testing::Values(
        TagRow{"office_same", TagLayout::Office, true, [](SettingsValues&) {}, false},
        TagRow{"office_flag_off_now", TagLayout::Office, false, [](SettingsValues& v) { v.allowCropping = false; },
               false},
        TagRow{"office_lower_quality", TagLayout::Office, false, [](SettingsValues& v) { v.jpegQuality = 6; }, true},
        TagRow{"office_higher_quality", TagLayout::Office, false, [](SettingsValues& v) { v.jpegQuality = 8; }, false},
        TagRow{"presentation_narrower", TagLayout::Office, true, [](SettingsValues& v) { v.targetWidth = 1024; }, true},
        TagRow{"document_narrower", TagLayout::Office, false, [](SettingsValues& v) { v.targetWidth = 1024; }, false},
        TagRow{"document_lower_dpi", TagLayout::Office, false, [](SettingsValues& v) { v.dotsPerInch = 96; }, true},
        TagRow{"presentation_lower_dpi", TagLayout::Office, true, [](SettingsValues& v) { v.dotsPerInch = 96; }, false},
        TagRow{"office_untagged_field", TagLayout::Office, false, [](SettingsValues& v) { v.jpegQualityJPEG = 1; },
               false},
        TagRow{"pdf_lower_dpi", TagLayout::Pdf, false, [](SettingsValues& v) { v.dotsPerInch = 96; }, true},
        TagRow{"pdf_cropping_not_tagged", TagLayout::Pdf, false,
               [](SettingsValues& v) {
                   // Cropping is already on in the tagged values, so the width, 1280 to 200, is
                   // the real difference. The PDF tag holds no screen size and cannot notice it.
                   v.allowCropping = true;
                   v.targetWidth = 200;
               },
               false}),
    [](const auto& info) { return std::string(info.param.label); });

// Encodes with both layouts, then decodes the PDF form to see which fields survive the trip.
TEST(SettingsTag, LayoutsHaveTheirLengthsAndKeepOnlyTheirFields)
{
    SettingsValues v = balancedValues(sdng::FT_PPTX);
    // Quality 5 and 150 dpi differ from the balanced 7 and 160, so a decoder that fell back on
    // defaults would be caught.
    v.jpegQuality = 5;
    v.dotsPerInch = 150;
    EXPECT_EQ(encodeSettingsTag(TagLayout::Office, v).size(), 7u);
    const std::vector<unsigned char> pdf = encodeSettingsTag(TagLayout::Pdf, v);
    // Stops the test on a wrong length, because the first byte is read next.
    ASSERT_EQ(pdf.size(), 3u);
    // In 0x75 the low digit is the quality 5, and the 7 above it is three set bits, one for each
    // of the three flags.
    EXPECT_EQ(pdf[0], 0x75); // quality 5, resizing, JPEG, flattening
    SettingsValues back;
    ASSERT_TRUE(decodeSettingsTag(TagLayout::Pdf, pdf.data(), pdf.size(), back));
    EXPECT_TRUE(sameTaggedSettings(TagLayout::Pdf, back, v));
    EXPECT_FALSE(sameTaggedSettings(TagLayout::Office, back, v)); // no screen size in the PDF tag
    // Cropping is on in the encoded values but has no place in this tag, so the decoded value
    // stays false.
    EXPECT_FALSE(back.allowCropping);
    // Two bytes of a three-byte tag are refused instead of being decoded in part.
    EXPECT_FALSE(decodeSettingsTag(TagLayout::Pdf, pdf.data(), 2, back));
}
