// The in-place patcher of the document summary stream: the value lands as bytes and as text at
// its places, across sector ends, in the mini stream and in the regular one, and files whose
// tables lie are refused without a byte written.
#include <gtest/gtest.h>

#include <functional>

#include "CompoundFileBuilder.h"
#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "office97/CompoundSearch.h"
#include "office97/OLEStorage.h"
#include "office97/OLEStream.h"

using namespace sldctest;

namespace {

// The literal is split because D is a hex digit and would otherwise be taken into the \x escape.
const std::string kSummary = "\x05"
                             "DocumentSummaryInformation";

// The multiplier is odd, so the bytes run through all 256 values before repeating and a shifted
// copy is noticed. The seed moves the start: seed 1 begins with 7, 38, seed 2 with 14, 45.
std::string pattern(size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7) & 0xFF);
    return bytes;
}

// The summary stream must stay first, since callers take index 0 as the patched stream and compare
// the rest. The 9000-byte stream is above the format's 4096-byte cutoff and the two short ones are
// below it, so both kinds of storage hold neighbours that a stray write could hit.
std::vector<std::pair<std::string, std::string>> streams(size_t summarySize)
{
    return {{kSummary, pattern(summarySize, 1)},
            {"\x05SummaryInformation", pattern(300, 2)},
            {"Workbook", pattern(9000, 3)},
            {"Small", pattern(100, 4)}};
}

std::string streamOf(const std::string& path, const std::string& name)
{
    OLEStorage storage;
    storage.open(toUTF32(path));
    OLEStream s;
    // A marker rather than an empty string, so a lost stream cannot pass for an empty one.
    if (!s.open(storage, toUTF32(name)))
        return "<missing>";
    std::string bytes(static_cast<size_t>(s.size()), '\0');
    s.seek(0, 0);
    if (!bytes.empty())
        s.read(&bytes[0], static_cast<uint32_t>(bytes.size()), nullptr);
    return bytes;
}

// The stream as the patch should leave it.
std::string patched(std::string bytes, uint32_t offset, uint64_t value)
{
    static const char hex[] = "0123456789ABCDEF";
    // The lowest byte goes first in both forms. For 0x0123456789ABCDEF at offset 0, bytes 10 to 17
    // become EF CD AB and so on, and bytes 44 to 59 the text "EFCDAB8967452301".
    for (int i = 0; i < 8; ++i) {
        unsigned char b = static_cast<unsigned char>(value >> (8 * i));
        bytes[offset + 10 + i] = static_cast<char>(b);
        bytes[offset + 44 + 2 * i] = hex[b >> 4];
        bytes[offset + 45 + 2 * i] = hex[b & 0xF];
    }
    return bytes;
}

// The patch touches bytes up to offset + 59, so offset + 60 may not exceed summarySize; 140 with
// 200 is the exact fit.
struct PatchCase {
    const char* name;
    size_t summarySize;
    uint32_t offset;
};

class PatchPlaces : public ::testing::TestWithParam<PatchCase> { };

TEST_P(PatchPlaces, ValueLandsAndNothingElseChanges)
{
    const PatchCase& c = GetParam();
    ScratchDir dir;
    std::string path = dir.file("file.cfb");
    auto all = streams(c.summarySize);
    ASSERT_TRUE(writeCompoundFile(path, all));
    // All eight bytes differ, so a swapped or misplaced byte shows up.
    uint64_t value = 0x0123456789ABCDEFull;
    {
        CompoundSearch search(path);
        ASSERT_TRUE(search.valid());
        EXPECT_TRUE(search.ReplaceFilesizeProperty(c.offset, value));
        search.Close();
    }
    EXPECT_TRUE(streamOf(path, kSummary) == patched(all[0].second, c.offset, value));
    // Index 0 was compared with the patched bytes above; the other streams must be as they were
    // written.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_TRUE(streamOf(path, all[i].first) == all[i].second) << all[i].first;
}

// At offset 140 the text covers 184 to 199 and crosses the unit end at 192; at 460 it covers 504
// to 519 and crosses the sector end at 512. At 30 the bytes start at 40 and the text at 74, in
// different units.
INSTANTIATE_TEST_SUITE_P(CompoundSearch, PatchPlaces,
                         ::testing::Values(
                             // In the mini stream (64-byte units): within one unit, and across unit ends.
                             PatchCase{"mini_start", 200, 0}, PatchCase{"mini_across_units", 200, 30},
                             PatchCase{"mini_last_bytes", 200, 140},
                             // In regular sectors (512 bytes): within one, and across a sector end for both forms.
                             PatchCase{"regular_start", 5000, 0}, PatchCase{"regular_across_sectors", 5000, 460},
                             PatchCase{"regular_late", 5000, 4900}),
                         [](const ::testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });

TEST(CompoundSearch, PatchPastTheStreamIsRefused)
{
    ScratchDir dir;
    std::string path = dir.file("file.cfb");
    ASSERT_TRUE(writeCompoundFile(path, streams(200)));
    std::string before = readFile(path);
    CompoundSearch search(path);
    ASSERT_TRUE(search.valid());
    // The text would end at 141 + 59 = 200, one byte past the stream.
    EXPECT_FALSE(search.ReplaceFilesizeProperty(141, 7));
    // Added in 32 bits, 0xFFFFFFF0 + 60 wraps to 44 and would seem to fit, so this offset catches
    // a bounds check that overflows.
    EXPECT_FALSE(search.ReplaceFilesizeProperty(0xFFFFFFF0u, 7));
    search.Close();
    EXPECT_TRUE(readFile(path) == before);
}

// Validity concerns the file's tables only: a file without the summary stream is valid, and just
// the patch answers false.
TEST(CompoundSearch, NoSummaryStreamDoesNothing)
{
    ScratchDir dir;
    std::string path = dir.file("file.cfb");
    ASSERT_TRUE(writeCompoundFile(path, {{"Workbook", pattern(9000, 3)}}));
    std::string before = readFile(path);
    CompoundSearch search(path);
    EXPECT_TRUE(search.valid());
    EXPECT_FALSE(search.ReplaceFilesizeProperty(0, 7));
    search.Close();
    EXPECT_TRUE(readFile(path) == before);
}

// The patch may be called on a search that is not valid; it answers false.
TEST(CompoundSearch, MissingFileIsNotValid)
{
    ScratchDir dir;
    CompoundSearch search(dir.file("none.cfb"));
    EXPECT_FALSE(search.valid());
    EXPECT_FALSE(search.ReplaceFilesizeProperty(0, 7));
}

// Stores the low byte first, so 300 becomes 2C 01 00 00. The four bytes must already exist, as the
// string is not grown.
void put32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}
uint32_t get32(const std::string& bytes, size_t at)
{
    // The casts to uint8_t keep bytes above 0x7F from being sign-extended into the higher ones.
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

struct HostileCase {
    const char* name;
    // Changes the file's bytes; the start sector of the summary stream is given.
    std::function<void(std::string&, uint32_t)> damage;
    // False: refused when read; true: read, but the patch is refused.
    bool readable;
};

class HostileTables : public ::testing::TestWithParam<HostileCase> { };

TEST_P(HostileTables, AreRefusedWithoutWriting)
{
    ScratchDir dir;
    std::string path = dir.file("file.cfb");
    ASSERT_TRUE(writeCompoundFile(path, streams(200)));
    uint32_t summaryStart = 0;
    {
        // The start sector has to be looked up while the file is still intact, because some of the
        // damaged files can no longer be read.
        CompoundSearch search(path);
        for (const auto& e : search.entries())
            if (e.name == kSummary)
                summaryStart = e.startSector;
    }
    std::string bytes = readFile(path);
    GetParam().damage(bytes, summaryStart);
    writeFile(path, bytes);
    CompoundSearch search(path);
    EXPECT_EQ(search.valid(), GetParam().readable);
    // At offset 30 the text starts at byte 74, in the second 64-byte unit, so the patch has to
    // follow the mini FAT chain beyond its first entry.
    EXPECT_FALSE(search.ReplaceFilesizeProperty(30, 0x1122334455667788ull));
    search.Close();
    // The comparison is with the damaged bytes, which are what the search was given.
    EXPECT_TRUE(readFile(path) == bytes);
}

// Position in the file of the FAT entry for sector n. Header offset 76 names the first FAT sector,
// and the 1 added skips the header: with FAT sector 0, entry 2 is at 512 + 8 = 520. Only that one
// sector is considered, so n must be below 128.
size_t fatEntry(const std::string& bytes, uint32_t n)
{
    return (get32(bytes, 76) + 1) * 512 + n * 4;
}
// The same for the mini FAT, whose first sector is named at header offset 60.
size_t miniFatEntry(const std::string& bytes, uint32_t n)
{
    return (get32(bytes, 60) + 1) * 512 + n * 4;
}

// Damage to the header, the FAT or the directory makes the file unreadable. The two mini FAT cases
// stay readable, as that chain matters only once the stream is patched.
INSTANTIATE_TEST_SUITE_P(
    CompoundSearch, HostileTables,
    ::testing::Values(
        HostileCase{"not_a_compound_file", [](std::string& b, uint32_t) { b[0] = 'X'; }, false},
        HostileCase{"huge_sector_shift", [](std::string& b, uint32_t) { b[30] = 30; }, false},
        HostileCase{"fat_count_past_the_file", [](std::string& b, uint32_t) { put32(b, 44, 0xFFFFFFFFu); }, false},
        HostileCase{"fat_sector_past_the_file", [](std::string& b, uint32_t) { put32(b, 76, 0x00FFFFFFu); }, false},
        HostileCase{"directory_past_the_file", [](std::string& b, uint32_t) { put32(b, 48, 0xFFFFFF00u); }, false},
        HostileCase{"directory_chain_loops",
                    [](std::string& b, uint32_t) {
                        // The first directory sector is made its own successor, so following the
                        // chain would never end.
                        uint32_t dir = get32(b, 48);
                        put32(b, fatEntry(b, dir), dir);
                    },
                    false},
        HostileCase{"difat_chain_loops",
                    [](std::string& b, uint32_t) {
                        // 300 FAT sectors claimed, the DIFAT sector pointing at itself.
                        b.resize(512 * 400, '\0');
                        // The header lists only 109 FAT sectors, so the other 191 must come from
                        // the DIFAT. Sector 150 starts at 151 * 512, and its last four bytes, at
                        // 508, link to the next DIFAT sector.
                        put32(b, 44, 300);
                        put32(b, 68, 150);
                        put32(b, 72, 3);
                        for (int i = 0; i < 109; ++i)
                            put32(b, 76 + 4 * i, get32(b, 76));
                        put32(b, 151 * 512 + 508, 150);
                    },
                    false},
        HostileCase{"mini_fat_chain_loops",
                    [](std::string& b, uint32_t start) { put32(b, miniFatEntry(b, start), start); }, true},
        HostileCase{"mini_fat_chain_leaves_the_table",
                    [](std::string& b, uint32_t start) { put32(b, miniFatEntry(b, start), 0x7FFFFFF0u); }, true},
        HostileCase{"cut_file", [](std::string& b, uint32_t) { b.resize(600); }, false}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(CompoundSearch, OnlyTheDocumentsOwnSummaryIsPatched)
{
    ScratchDir dir;
    std::string path = dir.file("file.cfb");
    // The embedded object's summary comes first in the directory.
    ASSERT_TRUE(writeCompoundFile(path, {{"MBD0000ABCD/" + kSummary, std::string(200, 'A')},
                                         {kSummary, std::string(200, 'B')},
                                         {"Workbook", pattern(9000, 3)}}));
    {
        CompoundSearch search(path);
        // There is no Close call; the search ends with this block, before the file is read again.
        ASSERT_TRUE(search.ReplaceFilesizeProperty(0, 0x42));
    }
    EXPECT_TRUE(streamOf(path, kSummary) == patched(std::string(200, 'B'), 0, 0x42));
    std::string bytes = readFile(path);
    // The text was written once, and the object's stream kept all its bytes.
    size_t first = bytes.find("4200000000000000");
    // 0x42 written low byte first is "42" followed by fourteen zeros.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(bytes.find("4200000000000000", first + 1), std::string::npos);
    // A 200-byte stream lies in 64-byte units that need not be adjacent, so 64 is the longest run
    // sure to be found in one piece.
    EXPECT_NE(bytes.find(std::string(64, 'A')), std::string::npos);
}

} // namespace
