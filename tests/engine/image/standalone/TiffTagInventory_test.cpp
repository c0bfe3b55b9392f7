/*
 * Checks two ways of listing the tags in a TIFF and the comparison that connects them.
 * ReadTiffTags is fed bytes assembled by build, which can describe looping or dangling chains,
 * while tiffutils::allTagsInTIFF is run on files that libtiff wrote. AnalyseTags is first tested
 * alone on fixed lists, then used to confirm that both readers agree on the same file. The last
 * tests cover compression names and string conversion.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <stdexcept>

#include "TestSupport.h"
#include "TiffFixtures.h"
#include "image/standalone/AnalyseTags.h"
#include "image/standalone/ReadTiffTags.h"
#include "image/standalone/TiffUtils.h"

using sldctest::TiffPage;
// 32 bits wide because libtiff also numbers its pseudo-tags, and those lie above 0xffff.
typedef std::vector<uint32_t> Tags;

namespace {

// Raw TIFF bytes with the given directories (tag numbers only, SHORT entries), chained
// in order; `loopTo` >= 0 links the last directory back to that one.
struct RawTiff {
    // kEP differs from kLittle only in the two marker letters, and kBigTiff is little-endian with
    // wider fields. The test tables fill this struct by position, so the order of the members
    // matters.
    enum Layout { kLittle, kBig, kEP, kBigTiff } layout = kLittle;
    std::vector<std::vector<uint16_t>> directories;
    // Used as an index into the offsets without a check, so it must name an existing directory.
    int loopTo = -1;
    bool danglingSecond = false; // the first directory links past the end of the file
};

// Appends the low bytes of the value in the chosen order: 42 in 2 bytes is 2A 00 in little-endian
// and 00 2A in big-endian.
void put(std::string& out, uint64_t value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        int shift = bigEndian ? (bytes - 1 - i) * 8 : i * 8;
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

std::string build(const RawTiff& t)
{
    const bool be = t.layout == RawTiff::kBig;
    const bool big = t.layout == RawTiff::kBigTiff;
    std::string out = be ? "MM" : (t.layout == RawTiff::kEP ? "EP" : "II");
    const size_t headerSize = big ? 16 : 8;
    const size_t countSize = big ? 8 : 2, entrySize = big ? 20 : 12, linkSize = big ? 8 : 4;
    std::vector<uint64_t> offsets;
    uint64_t at = headerSize;
    // Positions are worked out before anything is written because header and links point forward.
    // In the classic layout a first directory of 3 entries sits at 8 and takes 2 + 36 + 4 = 42
    // bytes, so the second starts at 50. After the loop, at equals the size of the finished file.
    for (const auto& d : t.directories) {
        offsets.push_back(at);
        at += countSize + entrySize * d.size() + linkSize;
    }
    put(out, big ? 43 : 42, 2, be);
    // Offset size 8 and a zero word, which with marker, version and 8-byte offset fill the 16-byte
    // header.
    if (big) {
        put(out, 8, 2, be);
        put(out, 0, 2, be);
    }
    put(out, offsets.empty() ? 0 : offsets[0], big ? 8 : 4, be);
    for (size_t i = 0; i < t.directories.size(); ++i) {
        put(out, t.directories[i].size(), static_cast<int>(countSize), be);
        for (uint16_t tag : t.directories[i]) {
            put(out, tag, 2, be);
            put(out, 3, 2, be);
            put(out, 1, big ? 8 : 4, be);
            put(out, 0, big ? 8 : 4, be);
        }
        // The last directory ends the chain with 0 unless loopTo replaces it. The dangling link is
        // applied last and therefore wins when a single directory is both first and last; at +
        // 4096 lies past the end because at is the file size.
        uint64_t next = i + 1 < offsets.size() ? offsets[i + 1] : 0;
        if (i + 1 == offsets.size() && t.loopTo >= 0)
            next = offsets[static_cast<size_t>(t.loopTo)];
        if (i == 0 && t.danglingSecond)
            next = at + 4096;
        put(out, next, static_cast<int>(linkSize), be);
    }
    return out;
}

struct RawCase {
    const char* name;
    RawTiff file;
    bool ok;
    // In file order, not sorted: directory a is listed as 257, 256, 999.
    std::vector<Tags> expected;
};

} // namespace

TEST(ReadTiffTags, ReadsTheDirectoryChainFromRawBytes)
{
    const std::vector<uint16_t> a = {257, 256, 999}, b = {256, 258}, c = {273};
    // A loop makes the status false but keeps what was read before the repeat: a, b, c linked back
    // to a yields three lists, not four. A link past the end is treated differently, leaving the
    // status OK and adding one empty list. A first offset of 0 is also OK and yields no
    // directories.
    const RawCase cases[] = {
        {"classic little-endian, three pages",
         {RawTiff::kLittle, {a, b, c}},
         true,
         {{257, 256, 999}, {256, 258}, {273}}},
        {"big-endian", {RawTiff::kBig, {a, b}}, true, {{257, 256, 999}, {256, 258}}},
        {"EP marker reads little-endian", {RawTiff::kEP, {b}}, true, {{256, 258}}},
        {"BigTIFF layout", {RawTiff::kBigTiff, {a, c}}, true, {{257, 256, 999}, {273}}},
        {"empty directory", {RawTiff::kLittle, {{}, b}}, true, {{}, {256, 258}}},
        {"no directory at all", {RawTiff::kLittle, {}}, true, {}},
        {"chain loops back", {RawTiff::kLittle, {a, b, c}, 0}, false, {{257, 256, 999}, {256, 258}, {273}}},
        {"directory links to itself", {RawTiff::kLittle, {a}, 0}, false, {{257, 256, 999}}},
        {"directory past the end", {RawTiff::kLittle, {a}, -1, true}, true, {{257, 256, 999}, {}}},
    };
    sldctest::ScratchDir dir;
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("raw.tif");
        sldctest::writeFile(path, build(c.file));
        ReadTiffTags reader(path);
        reader.readIFDTags();
        EXPECT_EQ(reader.isStatusOK(), c.ok);
        ASSERT_EQ(reader.numberOfDirectories(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(reader.vectorOfTags(i), c.expected[i]);
        EXPECT_THROW(reader.vectorOfTags(c.expected.size()), std::out_of_range);
    }
}

TEST(ReadTiffTags, FailsOnWhatIsNoTiffHeader)
{
    struct Case {
        const char* name;
        // Cases with zero bytes inside pass an explicit length, since a plain literal would end at
        // the first zero. The character * is 42, the classic version, while \x29 is 41 and matches
        // neither 42 nor 43. The six-byte case holds only two of the four offset bytes.
        std::string bytes;
    } cases[] = {
        {"short header", "II*"},
        {"unknown byte order", std::string("XX*\0\x08\0\0\0", 8)},
        {"unknown version", std::string("II\x29\0\x08\0\0\0", 8)},
        {"classic offset cut short", std::string("II*\0\x08\0", 6)},
        {"empty file", ""},
    };
    sldctest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sldctest::writeFile(dir.file("bad.tif"), c.bytes);
        ReadTiffTags reader(dir.file("bad.tif"));
        reader.readIFDTags();
        EXPECT_FALSE(reader.isStatusOK());
        EXPECT_EQ(reader.numberOfDirectories(), 0);
    }
    ReadTiffTags missing(dir.file("missing.tif"));
    missing.readIFDTags();
    EXPECT_FALSE(missing.isStatusOK());
}

TEST(ReadTiffTags, ChainFromAGivenOffset)
{
    sldctest::ScratchDir dir;
    const std::string path = dir.file("raw.tif");
    sldctest::writeFile(path, build({RawTiff::kLittle, {{256}, {257}, {258}}}));
    // The second directory starts after the header and the first directory.
    ReadTiffTags reader(path);
    // Header 8, count 2, one entry 12 and link 4 give offset 26. Reading goes on from there to the
    // third directory, so 256 from the first one is not listed.
    reader.readEXIFIFDTags(8 + 2 + 12 + 4);
    EXPECT_TRUE(reader.isStatusOK());
    ASSERT_EQ(reader.numberOfDirectories(), 2);
    EXPECT_EQ(reader.vectorOfTags(0), (Tags{257}));
    EXPECT_EQ(reader.vectorOfTags(1), (Tags{258}));
}

// The rows fix two rules. Write compatibility needs every source tag in the destination, in any
// order. Read compatibility needs that too, and allows no extra destination tag except 284: an
// extra 284 passes, whereas 258 or 278 fails. Differences keep the order of the list they come
// from, as in 300, 255.
TEST(AnalyseTags, DifferencesAndVerdicts)
{
    struct Case {
        Tags source, destination, srcNotInDest, destNotInSrc;
        bool write, read;
    } cases[] = {
        {{256, 257, 999}, {256, 257, 258}, {999}, {258}, false, false},
        {{256, 257, 258}, {258, 256, 257}, {}, {}, true, true},
        {{256, 257}, {256, 284, 257}, {}, {284}, true, true},
        {{256, 257}, {284, 258, 256, 257}, {}, {284, 258}, true, false},
        {{256, 258}, {256, 258, 278}, {}, {278}, true, false},
        {{}, {284}, {}, {284}, true, true},
        {{300, 255, 256}, {256}, {300, 255}, {}, false, false},
    };
    // Shared by all rows, so each call must replace the results of the one before.
    AnalyseTags analysis;
    for (const Case& c : cases) {
        analysis.analyseTags(c.source, c.destination);
        EXPECT_EQ(analysis.getTagsInSrcNotInDest(), c.srcNotInDest);
        EXPECT_EQ(analysis.getTagsInDestNotInSrc(), c.destNotInSrc);
        EXPECT_EQ(analysis.areTagsInSrcNotInDest(), !c.srcNotInDest.empty());
        EXPECT_EQ(analysis.areTagsInDestNotInSrc(), !c.destNotInSrc.empty());
        EXPECT_EQ(analysis.areWriteTagsCompatible(), c.write);
        EXPECT_EQ(analysis.areReadTagsCompatible(), c.read);
    }
}

namespace {

// An empty list can also mean that the file did not open or that the directory does not exist.
Tags libraryTags(const std::string& path, size_t directory = 0)
{
    Tags tags;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return tags;
    if (TIFFSetDirectory(tiff, static_cast<uint16_t>(directory)))
        tiffutils::allTagsInTIFF(tiff, tags);
    TIFFClose(tiff);
    return tags;
}

bool holds(const Tags& tags, uint32_t tag)
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

} // namespace

// For files libtiff writes itself, what the library holds is what the file holds.
TEST(AllTagsInTiff, MatchesTheRawTagsAndPicksTheLayoutPair)
{
    struct Case {
        const char* name;
        TiffPage page;
        // The present list names tags that must be there, not the full set. Strip tags 273, 278,
        // 279 and tile tags 322 to 325 exclude each other.
        Tags present, absent;
    } cases[] = {
        {"stripped", TiffPage(), {256, 257, 258, 259, 262, 273, 277, 278, 279, 284}, {322, 323, 324, 325}},
        {"tiled",
         [] {
             TiffPage p;
             p.tiled = true;
             return p;
         }(),
         {322, 323, 324, 325},
         {273, 278, 279}},
        {"custom and private tags",
         [] {
             TiffPage p;
             p.tags = [](TIFF* t) {
                 TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "text");
                 TIFFSetField(t, TIFFTAG_COPYRIGHT, "none");
                 TIFFSetField(t, TIFFTAG_XRESOLUTION, 72.0);
                 sldctest::setPrivateTag(t, 3);
             };
             return p;
         }(),
         {270, 282, 33432, 40000},
         {}},
    };
    sldctest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("tags.tif");
        ASSERT_TRUE(sldctest::writeTiff(path, {c.page}));
        Tags tags = libraryTags(path);
        EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
        for (uint32_t tag : c.present)
            EXPECT_TRUE(holds(tags, tag)) << tag;
        for (uint32_t tag : c.absent)
            EXPECT_FALSE(holds(tags, tag)) << tag;
        for (uint32_t tag : tags)
            EXPECT_LE(tag, 0xffffu) << "pseudo-tags are controls, not file content";

        // The file's own tags are the source and the library's list the destination, so a tag in
        // the file that the library list lacks fails the test, as does an extra one other than
        // 284.
        ReadTiffTags raw(path);
        raw.readIFDTags();
        ASSERT_EQ(raw.numberOfDirectories(), 1);
        AnalyseTags analysis;
        analysis.analyseTags(raw.vectorOfTags(0), tags);
        EXPECT_TRUE(analysis.areReadTagsCompatible());
    }
}

TEST(AllTagsInTiff, ListsExifDirectoryTags)
{
    sldctest::ScratchDir dir;
    const std::string path = dir.file("exif.tif");
    TiffPage p;
    p.exifTags = [](TIFF* t) {
        TIFFSetField(t, EXIFTAG_FLASH, 1);
        TIFFSetField(t, EXIFTAG_DATETIMEORIGINAL, "2020:01:01 00:00:00");
    };
    ASSERT_TRUE(sldctest::writeTiff(path, {p}));
    std::vector<sldctest::TiffDirectoryOffsets> offsets = sldctest::directoryOffsets(path);
    ASSERT_EQ(offsets.size(), 1u);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tiff);
    Tags main;
    tiffutils::allTagsInTIFF(tiff, main);
    EXPECT_TRUE(holds(main, 34665));
    // Replaces the current directory of the handle, so the main tags have to be listed before this
    // call.
    ASSERT_TRUE(TIFFReadEXIFDirectory(tiff, offsets[0].exif));
    Tags exif;
    tiffutils::allTagsInTIFF(tiff, exif);
    TIFFClose(tiff);
    // Ascending order, although the fixture set the flash tag 37385 first.
    EXPECT_EQ(exif, (Tags{36867, 37385}));
}

TEST(TiffUtils, CompressionNames)
{
    // The two deflate constants are different tag values, and each must get its own name.
    struct Case {
        uint16_t compression;
        const char* name;
    } cases[] = {
        {COMPRESSION_NONE, "None"},         {COMPRESSION_LZW, "LZW"},
        {COMPRESSION_PACKBITS, "PackBits"}, {COMPRESSION_ADOBE_DEFLATE, "Adobe Deflate"},
        {COMPRESSION_DEFLATE, "Deflate"},   {COMPRESSION_JPEG, "JPEG"},
    };
    sldctest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffPage p;
        p.compression = c.compression;
        // One strip covers the 16 rows of the page. The default of 4 would make the JPEG case
        // fail, because libtiff wants strips shorter than the page to be a multiple of the 8-row
        // block height.
        p.rowsPerStrip = 16;
        const std::string path = dir.file("c.tif");
        ASSERT_TRUE(sldctest::writeTiff(path, {p}));
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        EXPECT_EQ(tiffutils::getCompression(tiff), c.name);
        EXPECT_EQ(tiffutils::isImageUncompressed(tiff), c.compression == COMPRESSION_NONE);
        TIFFClose(tiff);
    }
}

TEST(TiffUtils, CodePageConversionsRoundTrip)
{
    const sdstring texts[] = {L"", L"plain", L"Grüße 漢字"};
    for (const sdstring& text : texts)
        EXPECT_EQ(tiffutils::ansiStringToUnicodeUTF16(tiffutils::unicodeUTF16ToAnsiString(text)), text);
    // The expected bytes are UTF-8: ü is C3 BC and ß is C3 9F. The final e is a separate literal
    // because a hex escape takes in every hex digit after it, and \x9fe would be read as one
    // number.
    EXPECT_EQ(tiffutils::unicodeUTF16ToAnsiString(L"Grüße"), "Gr\xc3\xbc\xc3\x9f"
                                                             "e");
}
