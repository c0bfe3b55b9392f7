// The package analyzer on packages built here: which archives it takes, where each entry's
// compressed bytes go, and the order and form of the report.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "ReportReader.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "analyzer/ArchivePath.h"
#include "analyzer/OxmlAnalyzer.h"

using sldctest::buildZip;
using sldctest::findRow;
using sldctest::readSizes;
using sldctest::ReportRow;
using sldctest::ScratchDir;
using sldctest::ZipFixtureEntry;

namespace {

// Builds small zip files in a scratch folder, has OxmlAnalyzer judge or report on them, and checks
// the parsed rows against sizes known from the fixture. Most entries are stored uncompressed, so
// the length passed in is the compressed size expected in the report. Tests for damaged or unusual
// archives first build a good one and then rewrite its bytes on disk, and each check creates a new
// analyzer that works from the rewritten file. The last suite tests ArchivePath::Extension alone.
const char* const kContentTypes = "[Content_Types].xml";
// Rows that carry a count. Together with the plain categories below, "images" and "other" they
// make up the 14 rows a report has; "images" is in neither list because its counts sit in its
// items.
const std::vector<std::string> kCountingCategories = {"audio",           "video",      "3dObjects",
                                                      "embeddedObjects", "worksheets", "slides"};
const std::vector<std::string> kPlainCategories = {"thumbnail",          "fonts",      "drawings",
                                                   "linkedSpreadsheets", "pivotCache", "mainDocument"};

// Storing instead of deflating makes the compressed size equal to length, so tests can state exact
// numbers.
ZipFixtureEntry stored(const std::string& name, size_t length)
{
    ZipFixtureEntry entry;
    entry.name = name;
    entry.bytes = std::string(length, 'x');
    entry.method = sldctest::kStored;
    return entry;
}

// The entry that makes a zip count as a package here. It falls into no category, so its 50 bytes
// end up in "other".
ZipFixtureEntry contentTypes()
{
    return stored(kContentTypes, 50);
}

// Returns 0 when the file cannot be examined.
uint64_t fileSize(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

bool supported(const std::string& path)
{
    return OxmlAnalyzer(path).IsSupported();
}

// An unsupported file fails the expectation and yields an empty string, so the report is never
// requested from it.
std::string reportOf(const std::string& path)
{
    OxmlAnalyzer analyzer(path);
    EXPECT_TRUE(analyzer.IsSupported()) << path;
    return analyzer.IsSupported() ? analyzer.GetReport()->ToJson() : std::string();
}

// Sets the end record's comment length of a file that ends with the record and then
// `trailing` further bytes.
void setCommentLength(const std::string& path, uint16_t length, size_t trailing)
{
    std::string bytes = sldctest::readFile(path);
    // The record without its comment is 22 bytes long. In a 200-byte file with 9 trailing bytes it
    // starts at 200 - 9 - 22 = 169; the signature check below stops the patch if the caller's
    // trailing count is wrong.
    size_t at = bytes.size() - trailing - 22;
    ASSERT_EQ(bytes.compare(at, 4, "PK\x05\x06"), 0);
    // The length is a little-endian 16-bit field at offset 20, low byte first.
    bytes[at + 20] = static_cast<char>(length & 0xFF);
    bytes[at + 21] = static_cast<char>(length >> 8);
    sldctest::writeFile(path, bytes);
}

TEST(OxmlAnalyzer, PackageExampleOfTheReportFromARealArchive)
{
    ScratchDir dir;
    const std::string path = dir.file("example.docx");
    buildZip(path, {contentTypes(), stored("word/document.xml", 158), stored("word/media/image1.png", 400),
                    stored("word/media/image2.png", 412), stored("word/media/image3.jpeg", 301),
                    stored("docProps/thumbnail.jpeg", 22)});
    // Headers, names and the content types entry have no category, so "other" is derived from the
    // real file size instead of being written down.
    const uint64_t other = fileSize(path) - (158 + 812 + 301 + 22);
    // Pins the exact text: images lead with 812 + 301 = 1113 bytes, then 158 and 22. The
    // categories that tie at zero keep a fixed order, and "other" closes the list though its size
    // may be larger.
    EXPECT_EQ(
        reportOf(path),
        R"({"sizes":[{"name":"images","type":"categories","items":[{"name":"PNG","type":"summary","count":2,"size":812},{"name":"JPEG","type":"summary","count":1,"size":301}]},{"name":"mainDocument","type":"summary","size":158},{"name":"thumbnail","type":"summary","size":22},{"name":"audio","type":"summary","count":0,"size":0},{"name":"video","type":"summary","count":0,"size":0},{"name":"3dObjects","type":"summary","count":0,"size":0},{"name":"embeddedObjects","type":"summary","count":0,"size":0},{"name":"fonts","type":"summary","size":0},{"name":"drawings","type":"summary","size":0},{"name":"worksheets","type":"summary","count":0,"size":0},{"name":"linkedSpreadsheets","type":"summary","size":0},{"name":"pivotCache","type":"summary","size":0},{"name":"slides","type":"summary","count":0,"size":0},{"name":"other","type":"summary","size":)" +
            std::to_string(other) + "}]}");
}

// One entry of 100 stored bytes and the categories (and picture format) it must land in.
struct EntryCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* label;
    const char* path;
    // An empty set means the entry must show up in "other" alone.
    std::set<std::string> categories;
    // Compared only when "images" is among the categories; the other cases pass an empty string.
    const char* pictureFormat;
};

// GoogleTest finds this by argument type and prints the label in its messages, where it would
// otherwise dump the struct's bytes.
void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.label;
}

class EntryCategories : public ::testing::TestWithParam<EntryCase> { };

TEST_P(EntryCategories, LandsInExactlyItsCategories)
{
    const EntryCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.file("one.zip");
    buildZip(path, {contentTypes(), stored(c.path, 100)});
    const std::vector<ReportRow> rows = readSizes(reportOf(path));
    ASSERT_EQ(rows.size(), 14u);

    uint64_t categorised = 0;
    for (const ReportRow& row : rows) {
        if (row.name == "other")
            continue;
        // The images row has no total of its own, so its share is added from its items further
        // down.
        categorised += row.name == "images" ? 0 : row.size;
        const bool expected = c.categories.count(row.name) != 0;
        if (row.name == "images") {
            uint64_t pictures = 0;
            for (const ReportRow& item : row.items)
                pictures += item.size;
            categorised += pictures;
            if (expected) {
                // Has to be fatal, since the next lines index the first item.
                ASSERT_EQ(row.items.size(), 1u);
                EXPECT_EQ(row.items[0].name, c.pictureFormat);
                EXPECT_EQ(row.items[0].size, 100u);
                EXPECT_EQ(row.items[0].count, 1);
            } else {
                // The message is evaluated only on failure, when the list is not empty, so
                // items[0] exists there.
                EXPECT_TRUE(row.items.empty()) << row.items[0].name;
            }
            continue;
        }
        EXPECT_EQ(row.size, expected ? 100u : 0u) << row.name;
        if (row.hasCount) {
            EXPECT_EQ(row.count, expected ? 1 : 0) << row.name;
        }
    }
    // An entry counts in full in each of its categories: the picture inside embeddings gives 200
    // from 100 stored bytes.
    EXPECT_EQ(categorised, 100u * c.categories.size());
    // Categories that hold the entry come first.
    for (size_t i = 0; i < c.categories.size(); ++i)
        EXPECT_EQ(c.categories.count(rows[i].name), 1u) << rows[i].name;
    // The same bytes are also subtracted once per category, so two categories take 200 off the
    // file size.
    EXPECT_EQ(findRow(rows, "other")->size, fileSize(path) - 100u * c.categories.size());
}

// Near misses sit beside the matches. A slide's .rels part has no category, while the main
// document's .rels part counts as mainDocument; a worksheet counts as .xml but not as .bin; and
// folder names must match in case and lie below another folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, EntryCategories,
    ::testing::Values(
        EntryCase{"UpperCasePng", "word/media/image1.PNG", {"images"}, "PNG"},
        EntryCase{"Jpg", "ppt/media/image2.jpg", {"images"}, "JPEG"},
        EntryCase{"Jpeg2000", "word/media/image3.jpg2", {"images"}, "JPEG2000"},
        EntryCase{"Heic", "word/media/image4.heic", {"images"}, "HEIF"},
        EntryCase{"CompressedMetafile", "word/media/image5.emz", {"images"}, "EMF"},
        EntryCase{"Avif", "word/media/image6.avifs", {"images"}, "AV1"},
        EntryCase{"Glb", "word/media/clip.glb", {"3dObjects"}, ""},
        EntryCase{"Wave", "ppt/media/media1.WAV", {"audio"}, ""},
        EntryCase{"OneLetterAudio", "ppt/media/media1.a", {"audio"}, ""},
        EntryCase{"Video", "ppt/media/media2.mp4", {"video"}, ""},
        EntryCase{"Slide", "ppt/slides/slide1.xml", {"slides"}, ""},
        EntryCase{"SlideRelationships", "ppt/slides/_rels/slide1.xml.rels", {}, ""},
        EntryCase{"Thumbnail", "docProps/thumbnail.jpeg", {"thumbnail"}, ""},
        EntryCase{"NestedThumbnail", "x/docProps/thumbnail.wmf", {"thumbnail"}, ""},
        EntryCase{"MainDocument", "word/document.xml", {"mainDocument"}, ""},
        EntryCase{"MainDocumentRelationships", "word/_rels/document.xml.rels", {"mainDocument"}, ""},
        EntryCase{"Embedding", "word/embeddings/oleObject1.bin", {"embeddedObjects"}, ""},
        EntryCase{"PictureInsideEmbeddings", "word/embeddings/media/image1.png", {"embeddedObjects", "images"}, "PNG"},
        EntryCase{"Font", "word/fonts/font1.odttf", {"fonts"}, ""},
        EntryCase{"Drawing", "xl/drawings/drawing1.xml", {"drawings"}, ""},
        EntryCase{"Worksheet", "xl/worksheets/sheet1.xml", {"worksheets"}, ""},
        EntryCase{"WorksheetBinary", "xl/worksheets/sheet1.bin", {}, ""},
        EntryCase{"ExternalLink", "xl/externalLinks/externalLink1.xml", {"linkedSpreadsheets"}, ""},
        EntryCase{"PivotCache", "xl/pivotCache/pivotCacheDefinition1.xml", {"pivotCache"}, ""},
        EntryCase{"MediaFolderCaseDiffers", "word/Media/image1.png", {}, ""},
        EntryCase{"MediaAtTheTop", "media/image1.png", {}, ""},
        EntryCase{"PictureWithoutExtension", "word/media/image1", {}, ""},
        EntryCase{"DotInFolderName", "word/media/x.png/data", {}, ""},
        EntryCase{"UnknownExtension", "word/media/image1.xyz", {}, ""}, EntryCase{"Styles", "word/styles.xml", {}, ""}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.label); });

// Looks at counts, because an entry without data would leave the sizes at zero even if it were
// wrongly counted.
TEST(OxmlAnalyzer, FolderEntriesAddNothing)
{
    ScratchDir dir;
    const std::string path = dir.file("folders.docx");
    ZipFixtureEntry folder;
    folder.name = "word/media/";
    buildZip(path, {contentTypes(), folder, stored("word/slides/", 0)});
    const std::vector<ReportRow> rows = readSizes(reportOf(path));
    for (const std::string& name : kCountingCategories) {
        ASSERT_NE(findRow(rows, name), nullptr) << name;
        EXPECT_EQ(findRow(rows, name)->count, 0) << name;
    }
}

TEST(OxmlAnalyzer, PackageWithoutPicturesReportsEveryCategoryWithZeros)
{
    ScratchDir dir;
    const std::string path = dir.file("plain.docx");
    buildZip(path, {contentTypes(), stored("word/styles.xml", 10)});
    const std::vector<ReportRow> rows = readSizes(reportOf(path));
    ASSERT_EQ(rows.size(), 14u);
    const ReportRow* images = findRow(rows, "images");
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->type, "categories");
    EXPECT_TRUE(images->items.empty());
    for (const std::string& name : kCountingCategories) {
        const ReportRow* row = findRow(rows, name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->type, "summary");
        EXPECT_TRUE(row->hasCount) << name;
        EXPECT_EQ(row->count, 0);
        EXPECT_EQ(row->size, 0u);
    }
    for (const std::string& name : kPlainCategories) {
        const ReportRow* row = findRow(rows, name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_FALSE(row->hasCount) << name;
        EXPECT_EQ(row->size, 0u);
    }
    EXPECT_EQ(rows.back().name, "other");
    EXPECT_FALSE(rows.back().hasCount);
    // With nothing categorised, "other" is the entire file, headers included.
    EXPECT_EQ(rows.back().size, fileSize(path));
}

TEST(OxmlAnalyzer, CategoriesAndPictureFormatsLargestFirst)
{
    ScratchDir dir;
    const std::string path = dir.file("order.pptx");
    // Totals decide the order, not single entries: slides 300 + 5 = 305, audio 200, images 10 + 60
    // + 50 = 120, fonts 7. Among the formats PNG leads with 30 + 30 = 60, although the one JPEG of
    // 50 is the largest picture.
    buildZip(path,
             {contentTypes(), stored("ppt/media/a.gif", 10), stored("ppt/media/b.png", 30),
              stored("ppt/media/c.png", 30), stored("ppt/media/d.jpeg", 50), stored("ppt/slides/slide1.xml", 300),
              stored("ppt/slides/slide2.xml", 5), stored("ppt/media/e.mp3", 200), stored("ppt/fonts/f.fntdata", 7)});
    const std::vector<ReportRow> rows = readSizes(reportOf(path));
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "slides");
    EXPECT_EQ(rows[0].size, 305u);
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_EQ(rows[1].name, "audio");
    EXPECT_EQ(rows[2].name, "images");
    ASSERT_EQ(rows[2].items.size(), 3u);
    EXPECT_EQ(rows[2].items[0].name, "PNG");
    EXPECT_EQ(rows[2].items[0].size, 60u);
    EXPECT_EQ(rows[2].items[0].count, 2);
    EXPECT_EQ(rows[2].items[1].name, "JPEG");
    EXPECT_EQ(rows[2].items[2].name, "GIF");
    EXPECT_EQ(rows[3].name, "fonts");
    EXPECT_EQ(rows[3].size, 7u);
}

TEST(OxmlAnalyzer, DeflatedEntriesCountTheirCompressedSize)
{
    ScratchDir dir;
    const std::string path = dir.file("deflated.docx");
    ZipFixtureEntry document;
    document.name = "word/document.xml";
    document.bytes = std::string(20000, 'a');
    buildZip(path, {contentTypes(), document});
    // The deflated size depends on the compressor, so it is read back from the directory instead
    // of being written down.
    uint64_t compressed = 0;
    for (const sldctest::ZipDirectoryRecord& record : sldctest::readZipDirectory(path))
        if (record.name == "word/document.xml")
            compressed = record.compressedSize;
    // These two checks keep the comparison meaningful: 0 would mean the entry was not found, and
    // 20000 or more that nothing was compressed, so a report of the uncompressed size could go
    // unnoticed.
    ASSERT_GT(compressed, 0u);
    ASSERT_LT(compressed, 20000u);
    EXPECT_EQ(findRow(readSizes(reportOf(path)), "mainDocument")->size, compressed);
}

// Writes the compressed size into the central directory record of the named entry.
void claimCompressedSize(const std::string& path, const std::string& name, uint32_t claimed)
{
    std::string bytes = sldctest::readFile(path);
    // Visits each directory record by its signature. The fixtures' stored data consists of the
    // letter x, so it cannot be mistaken for one. The local header and the data stay as they were;
    // only the directory's claim changes.
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
        // The name length is little-endian at offset 28. Without the unsigned casts a byte such as
        // 200 would turn negative and spoil the sum.
        const size_t nameLength = static_cast<unsigned char>(bytes[at + 28]) |
                                  (static_cast<size_t>(static_cast<unsigned char>(bytes[at + 29])) << 8);
        // The name starts after the 46 fixed bytes. Comparing the full nameLength means a longer
        // name that merely begins with the wanted one does not match.
        if (bytes.compare(at + 46, nameLength, name) != 0)
            continue;
        // Offset 20 holds the compressed size, low byte first: 400 is written as 0x90, 0x01, 0, 0.
        for (int i = 0; i < 4; ++i)
            bytes[at + 20 + i] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
        sldctest::writeFile(path, bytes);
        return;
    }
    FAIL() << name << " is not in " << path;
}

// A compressed size in the directory counts only as far as the bytes its entry spans: from its
// local header to the next one, or to the directory for the last.
TEST(OxmlAnalyzer, ClaimedCompressedSizesAreBoundedByTheEntrysExtent)
{
    struct Row {
        const char* name;
        const char* entry; // the entry whose size is claimed
        uint32_t claimed;
    };
    // The extent includes the local header and the name: for the picture at least 30 + 21 + 300 =
    // 351 bytes. A truthful 300 therefore stays as it is, while 99999999 has to be cut down.
    const Row rows[] = {
        {"FollowedByAnotherEntry", "word/media/image1.png", 99999999},
        {"LastBeforeTheDirectory", "word/document.xml", 99999999},
        {"SlightlyMoreThanItHolds", "word/media/image1.png", 400},
        {"Truthful", "word/media/image1.png", 300},
    };
    for (const Row& row : rows) {
        ScratchDir dir;
        const std::string path = dir.file("claims.docx");
        buildZip(path, {contentTypes(), stored("word/media/image1.png", 300), stored("word/document.xml", 200)});
        claimCompressedSize(path, row.entry, row.claimed);
        uint64_t extent = 0, held = 0;
        std::vector<sldctest::ZipDirectoryRecord> records = sldctest::readZipDirectory(path);
        const std::string bytes = sldctest::readFile(path);
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].name == row.entry) {
                // The last entry ends where the directory begins, which is the first directory
                // signature in the file. For the others the next record's offset is used, which
                // relies on the directory listing entries in the order of their data.
                const uint64_t next = i + 1 < records.size() ? records[i + 1].localOffset : bytes.find("PK\x01\x02");
                extent = next - records[i].localOffset;
                held = std::string(row.entry) == "word/document.xml" ? 200 : 300;
            }
        // Also catches a name that is not in the directory, because both values would still be 0.
        ASSERT_GT(extent, held) << row.name;
        const std::vector<ReportRow> sizes = readSizes(reportOf(path));
        const ReportRow* reported = nullptr;
        if (std::string(row.entry) == "word/document.xml") {
            reported = findRow(sizes, "mainDocument");
        } else {
            // Formats are nested one level down, so the same lookup runs again on the items of the
            // images row.
            const ReportRow* images = findRow(sizes, "images");
            ASSERT_NE(images, nullptr) << row.name;
            reported = findRow(images->items, "PNG");
        }
        ASSERT_NE(reported, nullptr) << row.name;
        // The smaller of claim and extent must be reported: an honest size is untouched, an
        // excessive one stops at the extent.
        EXPECT_EQ(reported->size, std::min<uint64_t>(row.claimed, extent)) << row.name;
        EXPECT_LE(reported->size, fileSize(path)) << row.name;
    }
}

TEST(OxmlAnalyzer, ZipWithoutContentTypesIsNotSupported)
{
    ScratchDir dir;
    const std::string path = dir.file("plain.zip");
    // The archive itself is well formed, so only the absent entry can be the reason for the
    // refusal.
    buildZip(path, {stored("word/document.xml", 100)});
    EXPECT_FALSE(supported(path));
}

TEST(OxmlAnalyzer, ContentTypesInAFolderIsNotEnough)
{
    ScratchDir dir;
    const std::string path = dir.file("nested.zip");
    // The name must match from the top of the archive; finding it at the end of a longer path does
    // not count.
    buildZip(path, {stored("x/[Content_Types].xml", 100)});
    EXPECT_FALSE(supported(path));
}

TEST(OxmlAnalyzer, TrailingBytesAfterTheEndRecordAreNotSupported)
{
    ScratchDir dir;
    const std::string path = dir.file("trailing.docx");
    buildZip(path, {contentTypes()});
    // Shows that the file was accepted before the change, so the refusal below is due to the added
    // bytes alone.
    ASSERT_TRUE(supported(path));
    // The record still states a comment length of 0, so these 7 bytes belong to nothing.
    sldctest::writeFile(path, sldctest::readFile(path) + "garbage");
    EXPECT_FALSE(supported(path));
}

TEST(OxmlAnalyzer, CommentThatReachesTheEndIsSupported)
{
    ScratchDir dir;
    const std::string path = dir.file("comment.docx");
    buildZip(path, {contentTypes()});
    const std::string comment = "a comment";
    // The comment has to be appended first: setCommentLength finds the record by counting back
    // from the new end of the file.
    sldctest::writeFile(path, sldctest::readFile(path) + comment);
    setCommentLength(path, static_cast<uint16_t>(comment.size()), comment.size());
    EXPECT_TRUE(supported(path));
}

// The tail read is exactly the largest end record: 22 bytes and a 65,535-byte comment.
TEST(OxmlAnalyzer, LargestCommentIsFoundInALargerFile)
{
    ScratchDir dir;
    const std::string path = dir.file("largest.docx");
    // The 100,000-byte entry makes the file longer than the 22 + 65,535 = 65,557 bytes of the
    // tail, so the record lies at the very start of what is read.
    buildZip(path, {contentTypes(), stored("word/media/big.png", 100000)});
    const std::string comment(65535, 'c');
    sldctest::writeFile(path, sldctest::readFile(path) + comment);
    setCommentLength(path, 65535, comment.size());
    EXPECT_TRUE(supported(path));
    EXPECT_EQ(findRow(readSizes(reportOf(path)), "images")->items.at(0).size, 100000u);
}

// An end record look-alike inside the comment, whose length does not reach the end, is
// passed over on the way back to the real one.
TEST(OxmlAnalyzer, LookAlikeRecordInTheCommentIsPassedOver)
{
    ScratchDir dir;
    const std::string path = dir.file("lookalike.docx");
    buildZip(path, {contentTypes()});
    // The look-alike takes 22 bytes and claims a 9-byte comment, but only the 4 letters follow it:
    // 22 + 9 = 31 does not match the 26 bytes present. A search from the end meets it before the
    // real record. Explicit lengths are needed because the zero bytes would otherwise end the
    // literals.
    std::string comment = std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x09\x00", 2) + "PPPP";
    sldctest::writeFile(path, sldctest::readFile(path) + comment);
    setCommentLength(path, static_cast<uint16_t>(comment.size()), comment.size());
    EXPECT_TRUE(supported(path));
}

struct BytesCase {
    const char* label;
    // A std::string, not a C string, because several inputs contain zero bytes.
    std::string bytes;
};

void PrintTo(const BytesCase& c, std::ostream* os)
{
    *os << c.label;
}

class NotAPackage : public ::testing::TestWithParam<BytesCase> { };

TEST_P(NotAPackage, IsNotSupported)
{
    ScratchDir dir;
    const std::string path = dir.file("input.bin");
    sldctest::writeFile(path, GetParam().bytes);
    EXPECT_FALSE(supported(path));
}

// 21 bytes is one short of an end record. The record alone is complete but lists no entries. The
// one with lying counts claims five entries in a 64-byte directory at offset 1, though only 40
// bytes precede it. The 70,000 letters each match the first byte of the signature and exceed the
// 65,557-byte tail.
INSTANTIATE_TEST_SUITE_P(
    Bytes, NotAPackage,
    ::testing::Values(BytesCase{"Empty", ""}, BytesCase{"TwentyOneBytes", std::string(21, 'P')},
                      BytesCase{"Text", "just some text, nothing zipped about it\n"},
                      BytesCase{"EndRecordAlone", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
                      BytesCase{"EndRecordWithLyingCounts", std::string(40, 'x') +
                                                                std::string("PK\x05\x06\0\0\0\0\x05\0\x05\0", 12) +
                                                                std::string("\x40\0\0\0\x01\0\0\0\0\0", 10)},
                      BytesCase{"ManyP", std::string(70000, 'P')}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.label); });

TEST(OxmlAnalyzer, TruncatedPackageIsNotSupported)
{
    ScratchDir dir;
    const std::string path = dir.file("cut.docx");
    buildZip(path, {contentTypes(), stored("word/document.xml", 500)});
    const std::string bytes = sldctest::readFile(path);
    // The cuts leave the end record one byte short, remove it completely, and lose half the file.
    for (size_t keep : {bytes.size() - 1, bytes.size() - 22, bytes.size() / 2}) {
        // Each cut starts from the full copy in memory, so the cuts do not add up.
        sldctest::writeFile(path, bytes.substr(0, keep));
        EXPECT_FALSE(supported(path)) << keep;
    }
}

// Paths that give no file contents must produce a plain "not supported" answer.
TEST(OxmlAnalyzer, MissingFileAndFolderAreNotSupported)
{
    ScratchDir dir;
    EXPECT_FALSE(supported(dir.file("missing.docx")));
    EXPECT_FALSE(supported(dir.path()));
}

struct ExtensionCase {
    const char* path;
    const char* extension;
};

void PrintTo(const ExtensionCase& c, std::ostream* os)
{
    *os << c.path;
}

class ArchivePathExtension : public ::testing::TestWithParam<ExtensionCase> { };

TEST_P(ArchivePathExtension, IsTheLowerCasedTextAfterTheLastDot)
{
    EXPECT_EQ(ArchivePath::Extension(GetParam().path), GetParam().extension) << GetParam().path;
}

// The last dot counts only after the last separator, and a backslash is a separator too.
// "x.tar.GZ" keeps just "gz", and ".rels" is all extension. In the last case only the ASCII
// letters change: the two UTF-8 bytes between J and G have to come through as they are.
INSTANTIATE_TEST_SUITE_P(Paths, ArchivePathExtension,
                         ::testing::Values(ExtensionCase{"word/media/image1.PNG", "png"}, ExtensionCase{"a.b/c", ""},
                                           ExtensionCase{"a.b\\c", ""}, ExtensionCase{"noextension", ""},
                                           ExtensionCase{"trailing.", ""}, ExtensionCase{"x.tar.GZ", "gz"},
                                           ExtensionCase{".rels", "rels"},
                                           ExtensionCase{"Bild.J\xC3\x84G", "j\xC3\x84g"}));

} // namespace
