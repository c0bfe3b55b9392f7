// The tools' stand-in for HarfBuzz, alone: this executable does not link HarfBuzz, so every hb_*
// call below goes through the stand-in. Each test runs in a process of its own (as ctest runs
// them), so each starts with HarfBuzz not opened.
#include <gtest/gtest.h>

#include "SubsetSample.h"
#include "fontloader/LazyHarfBuzz.h"

#include <hb-subset.h>
#include <hb.h>

#include <dlfcn.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using pdfl::detail::FontFormat;

bool harfBuzzMapped()
{
    std::string maps = fontloadertest::readFile("/proc/self/maps");
    return maps.find("libharfbuzz") != std::string::npos;
}

// An empty or unreadable file counts as absent too, since both read back as no bytes.
bool exists(const char* path)
{
    return !fontloadertest::readFile(path).empty();
}

TEST(LazyHarfBuzz, StartAloneNeverOpensHarfBuzz)
{
    EXPECT_FALSE(sldc::lazyharfbuzz::loaded());
    EXPECT_FALSE(harfBuzzMapped());
    // With RTLD_NOLOAD the loader answers only for a library already present, so the question
    // itself cannot open it.
    void* library = dlopen(SLDC_HARFBUZZ_SONAME, RTLD_NOLOAD | RTLD_LAZY);
    EXPECT_EQ(library, nullptr);
    if (library)
        dlclose(library);
}

struct SubsetCase {
    const char* name;
    const char* font;
    FontFormat format;
    bool retainGlyphIds;
};

// What the subset program linked against HarfBuzz writes for the case.
std::string referenceSubset(const SubsetCase& c)
{
    // The arguments follow the order the reference program reads: font, format name, then 1 or 0.
    // For the second case of the suite the command ends in "TrueType 1".
    std::string command = std::string("'") + SLDC_SUBSET_REFERENCE + "' '" + c.font + "' " +
                          (c.format == FontFormat::TrueType ? "TrueType" : "OpenType") + " " +
                          (c.retainGlyphIds ? "1" : "0");
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty answer cannot pass for a match, as the caller has already required its own subset
    // to be non-empty.
    if (!pipe)
        return out;
    char buffer[65536];
    // Appends by count rather than as a C string, because font data contains zero bytes; a read of
    // 0 ends the loop.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    // The reference program exits with 2 for a wrong number of arguments and 1 for a short write,
    // so either one shows up here with the command that caused it.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const SubsetCase& c, std::ostream* out)
{
    *out << c.name;
}

class LazyHarfBuzzSubset : public testing::TestWithParam<SubsetCase> { };

TEST_P(LazyHarfBuzzSubset, GivesTheBytesOfHarfBuzzLinkedIn)
{
    const SubsetCase& c = GetParam();
    if (!exists(c.font))
        GTEST_SKIP() << c.font << " is not installed";
    // Has to come before the subset is made, since that is the step that opens the library.
    EXPECT_FALSE(sldc::lazyharfbuzz::loaded());
    const std::string reduced = fontloadertest::subsetSample(c.font, c.format, c.retainGlyphIds);
    EXPECT_TRUE(sldc::lazyharfbuzz::loaded());
    EXPECT_TRUE(harfBuzzMapped());
    // Stops here on an empty subset; otherwise two failures, each giving an empty string, would
    // compare equal below.
    ASSERT_FALSE(reduced.empty());
    // Shows that glyphs were really dropped and the font was not just handed back whole.
    EXPECT_LT(reduced.size(), fontloadertest::readFile(c.font).size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary fonts.
    EXPECT_TRUE(reduced == referenceSubset(c));
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, LazyHarfBuzzSubset,
    testing::Values(SubsetCase{"TrueType", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", FontFormat::TrueType,
                               false},
                    SubsetCase{"TrueTypeKeepingGlyphNumbers", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               FontFormat::TrueType, true},
                    SubsetCase{"OpenTypeCFF", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                               FontFormat::OpenType, false}),
    [](const testing::TestParamInfo<SubsetCase>& info) { return info.param.name; });

// The font-subset pass may run beside picture threads; whichever call comes first opens the
// library, and the others see it opened.
TEST(LazyHarfBuzz, FirstUseFromManyThreadsAtOnce)
{
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!exists(font))
        GTEST_SKIP() << font << " is not installed";
    // Sized in full before any thread starts: each thread holds a reference to its own element and
    // writes only there, so no lock is needed, but the vector must not grow while they run.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::string& result : results)
        threads.emplace_back(
            [&result, font] { result = fontloadertest::subsetSample(font, FontFormat::TrueType, false); });
    for (std::thread& t : threads)
        t.join();
    // Checked first, because eight empty results would also be equal to each other.
    ASSERT_FALSE(results[0].empty());
    for (const std::string& result : results)
        EXPECT_TRUE(result == results[0]);
}

// Stands in for the release of a blob's user data; the pointer handed back is the caller's
// counter.
void countDestroy(void* calls)
{
    ++*static_cast<int*>(calls);
}

TEST(LazyHarfBuzz, MissingLibraryGivesHarfBuzzFailureAnswers)
{
    // Must come before the first hb_* call, as that call is what tries to open the library.
    sldc::lazyharfbuzz::useLibraryForTesting("libsldc-no-such-harfbuzz.so.0");
    const std::string data = "not opened";
    int destroyed = 0;
    EXPECT_EQ(hb_blob_create_or_fail(data.data(), static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY,
                                     &destroyed, countDestroy),
              nullptr);
    EXPECT_EQ(destroyed, 1); // as HarfBuzz frees what it was handed when it fails
    EXPECT_EQ(hb_face_count(nullptr), 0u);
    EXPECT_EQ(hb_face_create(nullptr, 0), nullptr);
    EXPECT_EQ(hb_face_get_glyph_count(nullptr), 0u);
    EXPECT_EQ(hb_face_reference_table(nullptr, HB_TAG('c', 'm', 'a', 'p')), nullptr);
    EXPECT_EQ(hb_face_reference_blob(nullptr), nullptr);
    // Output variables start with values a failure would not give, here 7, later 5 for the glyph
    // and "x" for the name, so that the checks prove the call cleared them rather than left them
    // alone.
    unsigned length = 7;
    EXPECT_EQ(hb_blob_get_data(nullptr, &length), nullptr);
    EXPECT_EQ(length, 0u);
    // The length pointer is optional, and the failure path must not write through a null one.
    EXPECT_EQ(hb_blob_get_data(nullptr, nullptr), nullptr);
    EXPECT_EQ(hb_blob_get_length(nullptr), 0u);
    EXPECT_EQ(hb_font_create(nullptr), nullptr);
    hb_codepoint_t glyph = 5;
    EXPECT_FALSE(hb_font_get_glyph_from_name(nullptr, "a", 1, &glyph));
    EXPECT_EQ(glyph, 0u);
    glyph = 5;
    EXPECT_FALSE(hb_font_get_nominal_glyph(nullptr, 'a', &glyph));
    EXPECT_EQ(glyph, 0u);
    char name[8] = "x";
    EXPECT_FALSE(hb_font_get_glyph_name(nullptr, 1, name, sizeof name));
    EXPECT_EQ(name[0], '\0');
    EXPECT_EQ(hb_subset_input_create_or_fail(), nullptr);
    EXPECT_EQ(hb_subset_input_glyph_set(nullptr), nullptr);
    EXPECT_EQ(hb_subset_input_set(nullptr, HB_SUBSET_SETS_DROP_TABLE_TAG), nullptr);
    EXPECT_EQ(hb_subset_or_fail(nullptr, nullptr), nullptr);
    // What answers nothing does nothing.
    hb_set_add(nullptr, 1);
    // These calls return nothing to compare; the test is that they come back at all when given
    // null.
    hb_set_clear(nullptr);
    hb_set_invert(nullptr);
    hb_subset_input_set_flags(nullptr, 0);
    hb_subset_input_destroy(nullptr);
    hb_font_destroy(nullptr);
    hb_face_destroy(nullptr);
    hb_blob_destroy(nullptr);
    EXPECT_FALSE(sldc::lazyharfbuzz::loaded());
    EXPECT_FALSE(harfBuzzMapped());
}

// Without the library no font program is read, so the subset pass leaves every font as it was.
TEST(LazyHarfBuzz, MissingLibraryReadsNoFontProgram)
{
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!exists(font))
        GTEST_SKIP() << font << " is not installed";
    sldc::lazyharfbuzz::useLibraryForTesting("libsldc-no-such-harfbuzz.so.0");
    // Both formats are tried on the same file, so neither may reach a parser that works without
    // the library.
    for (FontFormat format : {FontFormat::TrueType, FontFormat::OpenType})
        EXPECT_EQ(pdfl::detail::FontProgram::load(fontloadertest::readFile(font), format), nullptr);
    // subsetSample turns the null program into an empty string before it looks up any glyph.
    EXPECT_TRUE(fontloadertest::subsetSample(font, FontFormat::TrueType, false).empty());
    EXPECT_FALSE(sldc::lazyharfbuzz::loaded());
}

} // namespace
