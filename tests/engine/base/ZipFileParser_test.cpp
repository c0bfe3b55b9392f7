// The zip file parser over archives made here: what the handlers see, names rewritten in
// place, the end record's search limits, and hostile structures ending in a message.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "base/BitBuffer.h"
#include "base/ZipFileNaming.h"
#include "base/ZipFileParser.h"

using namespace sdutils;

namespace {

// Keeps what the handlers receive, for comparison after the parse. One object implements all seven
// handler interfaces, and attach registers it for each of them; a test can also register it for a
// single one.
struct Recorder : IZipCentralDirHdrHandler,
                  IZipLocalFileHdrHandler,
                  IZipFileNameHandler,
                  IZipEntryCommentHandler,
                  IZipArchiveCommentHandler,
                  IZipExtraFieldHandler,
                  IZipEndOfCentralDirRecHandler {
    std::vector<ZipCentralDirHdr> central;
    std::vector<ZipLocalFileHdr> local;
    std::vector<std::string> names;
    std::string archiveComment;
    std::vector<uint16_t> extraIds;
    ZipEndOfCentralDirRec eocd;
    bool upperCase = false;

    void handleCentralDirHdr(uint64_t, const ZipCentralDirHdr& h) override { central.push_back(h); }
    void handleLocalFileHdr(uint64_t, const ZipLocalFileHdr& h) override { local.push_back(h); }
    bool handleFileName(unsigned char* name, size_t length) override
    {
        // Recorded before the edit below, so names holds the bytes as they were read.
        names.emplace_back(reinterpret_cast<char*>(name), length);
        if (!upperCase)
            return false;
        for (size_t i = 0; i < length; ++i)
            name[i] = static_cast<unsigned char>(std::toupper(name[i]));
        // True makes the parser write the buffer back. Only the bytes can change, not the length,
        // which is passed by value.
        return true;
    }
    void handleEntryComment(const unsigned char*, size_t) override { }
    void handleArchiveComment(const unsigned char* c, size_t n) override
    {
        archiveComment.assign(reinterpret_cast<const char*>(c), n);
    }
    void handleExtraField(uint16_t id, const unsigned char*, size_t) override { extraIds.push_back(id); }
    void handleEndOfCentralDirRec(const ZipEndOfCentralDirRec& r) override { eocd = r; }

    void attach(ZipFileParser& p)
    {
        p.setCentralDirHdrHandler(this);
        p.setLocalFileHdrHandler(this);
        p.setFileNameHandler(this);
        p.setEntryCommentHandler(this);
        p.setArchiveCommentHandler(this);
        p.setExtraFieldHandler(this);
        p.setEndOfCentralDirRecHandler(this);
    }
};

// A short entry, one of 3000 equal bytes and a folder without data. The tests rely on there being
// three and on word/document.xml standing at index 1.
const std::vector<sldctest::ZipFixtureEntry> kEntries = {
    {"[Content_Types].xml", "<Types/>"}, {"word/document.xml", std::string(3000, 'w')}, {"media/", ""}};

TEST(ZipFileParser, HandsEveryRecordToItsHandler)
{
    sldctest::ScratchDir dir;
    const std::string path = dir.file("a.zip");
    sldctest::buildZip(path, kEntries);
    ZipFileParser parser;
    Recorder r;
    r.attach(parser);
    ASSERT_TRUE(parser.parseFile(path)) << parser.getLastErrorMessage();
    ASSERT_EQ(r.central.size(), 3u);
    ASSERT_EQ(r.local.size(), 3u);
    EXPECT_EQ(r.eocd.totalNumberOfCentralDirectoryRecords, 3);
    // Each name is seen twice: central directory first, then the local headers.
    EXPECT_EQ(r.names, (std::vector<std::string>{"[Content_Types].xml", "word/document.xml", "media/",
                                                 "[Content_Types].xml", "word/document.xml", "media/"}));
    // A second reader supplies the expected values. Comparing by index also requires that the
    // handlers were called in directory order.
    auto records = sldctest::readZipDirectory(path);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(r.central[i].relativeOffsetOfLocalHeader, records[i].localOffset);
        EXPECT_EQ(r.central[i].compressedSize, records[i].compressedSize);
        EXPECT_EQ(r.central[i].uncompressedSize, records[i].size);
        EXPECT_EQ(r.central[i].compressionMethod, records[i].method);
        EXPECT_EQ(r.local[i].generalPurposeBitFlag, records[i].localFlags);
    }
}

TEST(ZipFileParser, ANameHandlerRewritesNamesInPlace)
{
    sldctest::ScratchDir dir;
    const std::string path = dir.file("names.zip");
    sldctest::buildZip(path, kEntries);
    const std::string before = sldctest::readFile(path);
    ZipFileParser parser;
    Recorder r;
    r.upperCase = true;
    parser.setFileNameHandler(&r);
    ASSERT_TRUE(parser.parseFile(path)) << parser.getLastErrorMessage();
    const std::string after = sldctest::readFile(path);
    // A rewrite in place must not move any byte, or the stored offsets would no longer fit.
    ASSERT_EQ(after.size(), before.size());
    auto records = sldctest::readZipDirectory(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].name, "WORD/DOCUMENT.XML");
    // Reading the data under the new name shows that the entry still unpacks after both copies of
    // its name were changed.
    EXPECT_EQ(sldctest::readZipEntry(path, "WORD/DOCUMENT.XML"), std::string(3000, 'w'));
    // Only name bytes changed.
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        changed += after[i] != before[i];
    size_t lowerLetters = 0;
    for (const auto& e : kEntries)
        for (char c : e.name)
            lowerLetters += std::islower(static_cast<unsigned char>(c)) != 0;
    // A name is stored twice, in the central directory and in the local header, so each lower-case
    // letter accounts for two changed bytes: "media/" has five such letters and gives ten.
    EXPECT_EQ(changed, 2 * lowerLetters);
}

// Appends an archive comment by rewriting the end record's comment length.
std::string withComment(const std::string& zip, size_t commentLength, size_t trailing = 0)
{
    std::string out = zip;
    // Expects a zip without a comment, whose end record is its last 22 bytes. The length at offset
    // 20 is stored low byte first: 10 becomes 0a 00 and 65535 becomes ff ff. The trailing bytes
    // are not counted in it.
    const size_t eocd = out.size() - 22;
    out[eocd + 20] = static_cast<char>(commentLength & 0xff);
    out[eocd + 21] = static_cast<char>(commentLength >> 8);
    out += std::string(commentLength, 'c');
    out += std::string(trailing, 't');
    return out;
}

TEST(ZipFileParser, FindsTheEndRecordOnlyWithinTheLongestComment)
{
    sldctest::ScratchDir dir;
    const std::string base = dir.file("base.zip");
    sldctest::buildZip(base, kEntries);
    const std::string zip = sldctest::readFile(base);
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        const char* message;
    };
    // 65535 is the largest value the 16-bit comment length can hold. A stray byte after a 10-byte
    // comment makes the stated length miss the end of the file, and 21 bytes are one fewer than
    // the smallest end record.
    const std::vector<Case> cases = {
        {"longest comment", withComment(zip, 65535), true, ""},
        {"bytes after the comment", withComment(zip, 10, 1), false, "EOCD record not found."},
        {"too short", std::string(21, 'P'), false, "EOCD record not found."},
        {"empty", std::string(), false, "EOCD record not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.zip");
        sldctest::writeFile(path, c.bytes);
        ZipFileParser parser;
        Recorder r;
        parser.setArchiveCommentHandler(&r);
        EXPECT_EQ(parser.parseFile(path), c.ok);
        EXPECT_EQ(parser.getLastErrorMessage(), c.message);
        if (c.ok) {
            // The longest comment is the one case that parses, so the expected text can be fixed
            // here.
            EXPECT_EQ(r.archiveComment, std::string(65535, 'c'));
        }
    }
}

// Overwrites two bytes, low byte first, as zip stores its numbers: 500 becomes f4 01. Both
// positions must already exist in the string.
void putU16(std::string& s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>(v >> 8);
}
// The same for four bytes: 0x7fffff00 becomes 00 ff ff 7f.
void putU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

TEST(ZipFileParser, HostileStructuresEndInAMessage)
{
    sldctest::ScratchDir dir;
    const std::string base = dir.file("base.zip");
    sldctest::buildZip(base, kEntries);
    const std::string zip = sldctest::readFile(base);
    const size_t eocd = zip.size() - 22;
    // Where the central directory starts, from three of the four offset bytes in the end record.
    // That is enough while the offset stays below 16 MiB, which this small archive does.
    const uint32_t cdOffset = static_cast<uint32_t>(static_cast<unsigned char>(zip[eocd + 16]) |
                                                    (static_cast<unsigned char>(zip[eocd + 17]) << 8) |
                                                    (static_cast<unsigned char>(zip[eocd + 18]) << 16));
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    // In the end record, offset 4 is the disk number, 8 and 10 are the entry counts and 16 is the
    // directory offset. In the first central header, 30 is the extra field length and 42 the local
    // header offset. 0xffffffff in an offset is the Zip64 marker for a value held elsewhere. A
    // null message accepts any text that is not empty.
    const std::vector<Case> cases = {
        {"split archive", [&](std::string& s) { putU16(s, eocd + 4, 1); },
         "Spanned or split archives are not currently supported."},
        {"directory past the end", [&](std::string& s) { putU32(s, eocd + 16, 0x7fffff00); },
         "Signature read failed in central directory header for entry 0."},
        {"count larger than the directory",
         [&](std::string& s) { putU16(s, eocd + 8, 500), putU16(s, eocd + 10, 500); }, nullptr},
        {"local offset past the end", [&](std::string& s) { putU32(s, cdOffset + 42, 0x7ffffff0); },
         "Signature read failed in local file header for entry 0."},
        {"extra field longer than the record", [&](std::string& s) { putU16(s, cdOffset + 30, 0xffff); }, nullptr},
        {"zip64 marker without a locator", [&](std::string& s) { putU32(s, eocd + 16, 0xffffffff); }, nullptr},
        {"zip64 offset asked for but missing", [&](std::string& s) { putU32(s, cdOffset + 42, 0xffffffff); },
         "Expected Zip64 local file header offset not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy. The edits overwrite bytes without changing the size, so
        // the offsets taken from the undamaged archive still hold.
        std::string bytes = zip;
        c.damage(bytes);
        const std::string path = dir.file("hostile.zip");
        sldctest::writeFile(path, bytes);
        ZipFileParser parser;
        Recorder r;
        r.attach(parser);
        EXPECT_FALSE(parser.parseFile(path));
        EXPECT_FALSE(parser.getLastErrorMessage().empty());
        if (c.message) {
            EXPECT_EQ(parser.getLastErrorMessage(), c.message);
        }
    }
    ZipFileParser missing;
    EXPECT_FALSE(missing.parseFile(dir.file("nothing.zip")));
    // 2 is ENOENT, the system's code for a missing file.
    EXPECT_EQ(missing.getLastErrorMessage(), "Error 2 opening zip file.");
}

TEST(ZipFileParser, NamesDatesAndMethods)
{
    int y, mo, d, h, mi, s;
    // The year counts from 1980 in the top seven bits: 0x5A21 >> 9 is 45, hence 2025. The next
    // four bits give month 1 and the low five give day 1.
    ZipFileParser::decodeDate(0x5A21, y, mo, d);
    EXPECT_EQ(y, 2025);
    EXPECT_EQ(mo, 1);
    EXPECT_EQ(d, 1);
    // The hour is in the top five bits: 0x6000 >> 11 is 12. The minute and second bits are zero.
    ZipFileParser::decodeTime(0x6000, h, mi, s);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(mi, 0);
    EXPECT_EQ(s, 0);
    // 5 is a gap between known values and 20 lies just past one; both must fall back to "Unknown".
    EXPECT_STREQ(ZipFileParser::getAttrTypeName(3), "UNIX");
    EXPECT_STREQ(ZipFileParser::getAttrTypeName(5), "Unknown");
    EXPECT_STREQ(ZipFileParser::getAttrTypeName(19), "Mac OS X");
    EXPECT_STREQ(ZipFileParser::getAttrTypeName(20), "Unknown");
    EXPECT_STREQ(ZipFileParser::getMethodName(0), "Store");
    EXPECT_STREQ(ZipFileParser::getMethodName(1), "Unknown");
    EXPECT_STREQ(ZipFileParser::getMethodName(8), "Deflate");
    EXPECT_STREQ(ZipFileParser::getMethodName(98), "PPMd");
}

TEST(ZipFileNaming, EncodesOnlyWhatComesBackTheSame)
{
    EXPECT_EQ(ZipFileNaming::encodeFileNameForZip(L"word/document.xml", CP_ACP), "word/document.xml");
    // The code page behaves as UTF-8 here: U+00E9 becomes the two bytes c3 a9.
    EXPECT_EQ(ZipFileNaming::encodeFileNameForZip(L"caf\u00e9", CP_ACP), "caf\xc3\xa9");
    // A lone surrogate has no form in the code page.
    sdstring lone = L"a";
    // C++ does not allow a surrogate as a universal character name in a literal, so the unit is
    // appended by hand.
    lone.push_back(static_cast<wchar_t>(0xD800));
    EXPECT_EQ(ZipFileNaming::encodeFileNameForZip(lone, CP_ACP), "");
    EXPECT_EQ(ZipFileNaming::encodeFileNameForZip(L"", CP_ACP), "");
}

TEST(BitBuffer, IsFirstInFirstOutMostSignificantFirst)
{
    BitBuffer bits;
    // Only the bits 10 are held when three are asked for. The missing one is filled with a zero on
    // the right, giving 100, and reading an empty buffer gives 0.
    bits.addBits(2, 0b10);
    EXPECT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits.getBits(3), 0b100u);
    EXPECT_EQ(bits.size(), 0u);
    EXPECT_EQ(bits.getBits(5), 0u);

    const unsigned char bytes[] = {0xA5, 0x0F};
    BitBuffer fromBytes(ByteString(bytes, 2));
    EXPECT_EQ(fromBytes.size(), 16u);
    EXPECT_EQ(fromBytes.getBits(4), 0xAu);
    // The bytes are 1010 0101 0000 1111. After the first four bits are taken, 0101 0000 1111
    // remains, and flipping it gives 1010 1111 0000, or 0xAF0.
    fromBytes.flipBits();
    EXPECT_EQ(fromBytes.getBits(12), 0xAF0u);
    EXPECT_EQ(fromBytes.getBits(0), 0u);
    fromBytes += ByteString(bytes, 1);
    EXPECT_EQ(fromBytes.getBits(8), 0xA5u);
    // The full width of a 32-bit value is an edge case, because shifting such a type by 32 is
    // undefined in C++.
    fromBytes.addBits(32, 0xDEADBEEF);
    EXPECT_EQ(fromBytes.getBits(32), 0xDEADBEEFu);
    fromBytes = ByteString(bytes + 1, 1);
    EXPECT_EQ(fromBytes.size(), 8u);
    EXPECT_EQ(fromBytes.getBits(8), 0x0Fu);
}

} // namespace
