/*
 * Tests the names given to optimised copies and the texts shown for sizes, reductions and file
 * counts. The name cases run from a table: each row builds one generator, reads its first path and
 * then asks for numbered alternatives. The formatting tests pin the values where rounding, units
 * or limits change the text.
 */
#include <gtest/gtest.h>

#include "AppState.h"
#include "jobs/FileNameGenerator.h"
#include "jobs/Formatting.h"

using namespace sda;

namespace {

struct NameRow {
    const char* label;
    const char* folder;
    const char* file;
    const char* component;
    // With 1 the component goes between the base name and the extension, with 0 it goes in front
    // of the name.
    int type;
    const char* first;
    const char* retry1;
    const char* retry2;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the row.
void PrintTo(const NameRow& row, std::ostream* os)
{
    *os << row.label;
}

class Names : public ::testing::TestWithParam<NameRow> { };

} // namespace

TEST_P(Names, FirstNameAndNumberedRetries)
{
    const NameRow& r = GetParam();
    auto g = FileNameGenerator::make(QString::fromUtf8(r.folder), QString::fromUtf8(r.file),
                                     QString::fromUtf8(r.component), r.type);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->filePath(), QString::fromUtf8(r.first));
    EXPECT_EQ(g->nextFilePath(), QString::fromUtf8(r.retry1));
    FileNameGenerator copy = *g; // a copy carries the counter
    // Both objects have given out number 1 by now, and each counts on alone, so both reach number
    // 2.
    EXPECT_EQ(copy.nextFilePath(), QString::fromUtf8(r.retry2));
    EXPECT_EQ(g->nextFilePath(), QString::fromUtf8(r.retry2));
}

// Only the last dot starts an extension, so v1.2.final.pptx keeps its inner dots. The leading dot
// of .hidden does not count as one, and its number goes to the very end.
INSTANTIATE_TEST_SUITE_P(
    Generator, Names,
    ::testing::Values(
        NameRow{"CopyAfter", "/d", "Report.docx", " (Slimdoc Copy)", 1, "/d/Report (Slimdoc Copy).docx",
                "/d/Report (Slimdoc Copy)(1).docx", "/d/Report (Slimdoc Copy)(2).docx"},
        NameRow{"TextBefore", "/d", "a.pdf", "Old ", 0, "/d/Old a.pdf", "/d/Old a(1).pdf", "/d/Old a(2).pdf"},
        NameRow{"NoText", "/d", "a.pdf", "", 1, "/d/a.pdf", "/d/a(1).pdf", "/d/a(2).pdf"},
        NameRow{"Dots", "/d", "v1.2.final.pptx", " x", 1, "/d/v1.2.final x.pptx", "/d/v1.2.final x(1).pptx",
                "/d/v1.2.final x(2).pptx"},
        NameRow{"NoExtension", "/d", "README", " x", 1, "/d/README x", "/d/README x(1)", "/d/README x(2)"},
        NameRow{"Hidden", "/d", ".hidden", " x", 1, "/d/.hidden x", "/d/.hidden x(1)", "/d/.hidden x(2)"},
        NameRow{"Unicode", "/d/Ordner ü", "Präsentation 日本.pptx", " (Kopie)", 1,
                "/d/Ordner ü/Präsentation 日本 (Kopie).pptx", "/d/Ordner ü/Präsentation 日本 (Kopie)(1).pptx",
                "/d/Ordner ü/Präsentation 日本 (Kopie)(2).pptx"},
        NameRow{"NoFolder", "", "a.png", "", 0, "a.png", "a(1).png", "a(2).png"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FileNameGenerator, RefusesUnknownComponentTypes)
{
    EXPECT_EQ(FileNameGenerator::componentTypeFromSettingsAddTextMode(0), 1);
    EXPECT_EQ(FileNameGenerator::componentTypeFromSettingsAddTextMode(1), 0);
    // Modes other than 0 and 1 turn into type 2, which make refuses.
    EXPECT_EQ(FileNameGenerator::componentTypeFromSettingsAddTextMode(5), 2);
    EXPECT_FALSE(FileNameGenerator::make("/d", "a.pdf", "x", 2).has_value());
}

TEST(Formatting, ReductionTexts)
{
    const auto& f = ReductionPercentsFormattingService::defaultReductionPercentsFormattingService();
    EXPECT_EQ(f.formattedStringForInitialSize(1000, 1000), "< 1%");
    EXPECT_EQ(f.formattedStringForInitialSize(1000, 1200), "< 1%");
    // A saving of 99 in 10000 is 0.99 percent and is not rounded up to 1, whereas 100 in 10000 is
    // exactly 1.
    EXPECT_EQ(f.formattedStringForInitialSize(10000, 9901), "< 1%");
    EXPECT_EQ(f.formattedStringForInitialSize(10000, 9900), "1%");
    // 875 of 1000 saved is 87.5 percent, rounded up to 88.
    EXPECT_EQ(f.formattedStringForInitialSize(1000, 125), "88%");
    EXPECT_EQ(f.formattedStringForInitialSize(1000, 0), "100%");
    EXPECT_EQ(f.formattedStringForInitialSize(0, 0), "< 1%");
}

TEST(Formatting, ByteAndFileCounts)
{
    const auto& b = ByteCountFormattingService::defaultByteCountFormattingService();
    EXPECT_EQ(b.formattedStringForByteCount(0), "Zero KB");
    EXPECT_EQ(b.formattedStringForByteCount(1), "1 byte");
    EXPECT_EQ(b.formattedStringForByteCount(999), "999 bytes");
    EXPECT_EQ(b.formattedStringForByteCount(1500), "2 KB");
    EXPECT_EQ(b.formattedStringForByteCount(1000000), "1.0 MB");
    // In KB this would round to 1000, so the text moves on to the next unit.
    EXPECT_EQ(b.formattedStringForByteCount(999999), "1.0 MB");
    EXPECT_EQ(b.formattedStringForByteCount(2250000000ULL), "2.25 GB");
    // Counts above the signed 64-bit maximum read the same as that maximum.
    EXPECT_EQ(b.formattedStringForByteCount(UINT64_MAX), b.formattedStringForByteCount(INT64_MAX));
    const auto& c = FilesCountFormattingService::defaultFilesCountFormattingService();
    EXPECT_EQ(c.formattedStringForInputFilesCount(3), "Total files added: 3");
    // The count is shown as unsigned 32-bit, so -1 wraps to 4294967295.
    EXPECT_EQ(c.formattedStringForOutputFilesCount(-1), "Total files: 4294967295");
}
