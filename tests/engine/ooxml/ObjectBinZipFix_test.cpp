/*
 * Checks, byte by byte, the repair that sets bits 1 and 2 in the zip flags of embedded object
 * entries. buildRawZip gives an archive together with the positions of its flags and records; the
 * tests patch bytes at those positions, write the file to a scratch folder, run repair() on it and
 * compare the whole file afterwards. The cases run from archives that are repaired, through
 * archives refused with a set text and files that cannot be opened, to a sweep over truncated and
 * corrupted copies.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "RawZip_fixture.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "ooxml/ObjectBinZipFix.h"

using namespace sldctest;

namespace {

// These texts are compared in full, so a new wording in the repair has to be made here as well.
// They also show which stage of the repair refused the file.
const sdstring kParse = L"Failed to fix zip format; unable to parse the file.";
const sdstring kUnknown = L"Failed to fix zip format; unknown error.";
const sdstring kDirectoryFlag = L"Failed to fix zip format; unable to modify flag in directory entry.";
const sdstring kLocalFlag = L"Failed to fix zip format; unable to modify flag in local file header.";
const sdstring kOpen = L"Failed to open file for zip format fixing.";

// Runs the repair; the failure text, or empty on success.
sdstring repair(const std::string& path)
{
    try {
        // The object is gone before this function returns, so callers read the file only after the
        // repair has let go of it.
        ObjectBinZipFix fix(toUTF32(path));
        fix.fixFormat();
        return L"";
    } catch (const IOException& e) {
        // The text sits in the exception's detail, which may be null; the marker then makes the
        // comparison fail with a readable value instead of crashing.
        return e.detail() ? e.detail()->description() : L"(no detail)";
    }
}

// The name is part of the data, so entries differ in contents and length and a mix-up shows. Both
// headers get the same flag because the repair refuses entries whose two flags disagree.
RawZipEntry entry(const std::string& name, uint16_t flag = 0)
{
    RawZipEntry e;
    e.name = name;
    e.data = "contents of " + name;
    e.localFlag = flag;
    e.centralFlag = flag;
    return e;
}

// The tests rely on these positions. Entries 2 and 4 are the ones to be marked; the workbook at 3
// shares their folder and the name at 5 differs in letter case, and both must stay untouched.
std::vector<RawZipEntry> presentationEntries()
{
    return {entry("[Content_Types].xml"),           entry("ppt/slides/slide1.xml"),
            entry("ppt/embeddings/oleObject1.bin"), entry("ppt/embeddings/Workbook1.xlsx"),
            entry("ppt/embeddings/oleObject2.bin"), entry("ppt/embeddings/OLEOBJECT3.BIN")};
}

struct RepairCase {
    const char* label;
    std::vector<RawZipEntry> entries;
    RawZipOptions options;
    // Flag expected afterwards, by entry index; entries not listed keep their bytes.
    std::map<size_t, uint16_t> flagsAfter;
};

class RepairTest : public testing::TestWithParam<RepairCase> { };

TEST_P(RepairTest, OnlyTheFlagBytesOfObjectEntriesChange)
{
    const RepairCase& c = GetParam();
    RawZip zip = buildRawZip(c.entries, c.options);
    // Built from the input and the expected flags alone, so a change to any other byte of the file
    // fails the comparison.
    std::string expected = zip.bytes;
    for (const auto& [index, flag] : c.flagsAfter) {
        putLE16(expected, zip.localFlagAt[index], flag);
        putLE16(expected, zip.centralFlagAt[index], flag);
    }
    ScratchDir dir;
    writeFile(dir.file("p.pptx"), zip.bytes);
    EXPECT_EQ(repair(dir.file("p.pptx")), L"");
    // EXPECT_TRUE on the comparison keeps whole binary files out of the failure output.
    EXPECT_TRUE(readFile(dir.file("p.pptx")) == expected) << c.label;
    // A second run finds nothing left to change.
    EXPECT_EQ(repair(dir.file("p.pptx")), L"");
    EXPECT_TRUE(readFile(dir.file("p.pptx")) == expected) << c.label;
}

// The expected flag is the old one with 0x0006 added: 0 and 0x0002 both become 0x0006, while
// 0x0016 already holds both bits and stays as it is.
std::vector<RepairCase> repairCases()
{
    std::vector<RepairCase> cases;
    cases.push_back({"two objects among other parts", presentationEntries(), {}, {{2, 6}, {4, 6}}});

    // Other bits are kept: only bits 1 and 2 are set.
    cases.push_back({"other bits kept",
                     {entry("a.xml"), entry("ppt/embeddings/oleObject1.bin", 0x0002),
                      entry("ppt/embeddings/oleObject2.bin", 0x0016), entry("ppt/embeddings/oleObject3.bin", 0x0006)},
                     {},
                     {{1, 0x0006}, {2, 0x0016}, {3, 0x0006}}});

    // A comment lengthens the end record, so that record no longer starts a fixed 22 bytes before
    // the end of the file and has to be searched for.
    RawZipOptions commented;
    commented.archiveComment = "made for a test, with a comment that is read over";
    std::vector<RawZipEntry> withFields = presentationEntries();
    // The length 9 is given because the text holds zero bytes; without it the string would stop
    // after three. The extra field also moves the entry's data and the directory headers behind
    // it, so entry 4 is found only if the lengths are added up correctly.
    withFields[2].localExtra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
    withFields[2].centralExtra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
    withFields[4].comment = "entry comment";
    cases.push_back({"comments and extra fields", withFields, commented, {{2, 6}, {4, 6}}});

    // In the zip format this record lies between the last directory header and the end record, so
    // the walk through the directory has to accept it there.
    RawZipOptions signedArchive;
    signedArchive.withDigitalSignature = true;
    signedArchive.digitalSignature = "signature bytes";
    cases.push_back({"digital signature record", presentationEntries(), signedArchive, {{2, 6}, {4, 6}}});

    // An archive with nothing to mark is a success, not a failure, and keeps all its bytes.
    cases.push_back({"no object entries", {entry("a.xml"), entry("ppt/embeddings/Workbook1.xlsx")}, {}, {}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ObjectBinZipFix, RepairTest, testing::ValuesIn(repairCases()),
                         [](const testing::TestParamInfo<RepairCase>& info) {
                             // Test names may hold only letters, digits and underscores, so "other
                             // bits kept" becomes other_bits_kept. Labels must still differ after
                             // this change, as the names have to be unique.
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A file that is refused before anything is written is left exactly as it was.
struct RefusalCase {
    const char* label;
    std::string bytes;
    sdstring text;
};

std::vector<RefusalCase> refusalCases()
{
    std::vector<RefusalCase> cases;
    // The patches below overwrite bytes in copies of this archive without changing its length, so
    // the positions recorded here stay valid for the copies.
    RawZip good = buildRawZip(presentationEntries());

    cases.push_back({"empty file", "", kParse});
    cases.push_back({"short file", "PK\x03", kParse});
    // This case and the next two share one trait: the file does not begin with a local file
    // header. An empty archive begins with its end record, and the prefixed one with a space.
    cases.push_back({"not a zip", "MZ\x90 not a zip file at all", kUnknown});
    cases.push_back({"empty archive", buildRawZip({}).bytes, kUnknown});
    std::string shifted = " " + good.bytes;
    cases.push_back({"zip behind a prefix", shifted, kUnknown});

    std::string intoData = good.bytes;
    // Offset 16 of the end record holds the start of the directory. The flag is 6 bytes into the
    // local header, so the new value points 46 bytes into the first entry, past the fixed 30
    // bytes, where no directory header stands.
    putLE32(intoData, good.endRecordAt + 16, static_cast<uint32_t>(good.localFlagAt[0] + 40));
    cases.push_back({"directory offset into entry data", intoData, kUnknown});

    RawZipOptions zip64;
    zip64.withZip64Records = true;
    RawZip withZip64 = buildRawZip({entry("a.xml")}, zip64);
    cases.push_back({"zip64 records after the directory", withZip64.bytes, kUnknown});
    std::string zip64Pointed = withZip64.bytes;
    // The zip64 end record takes 56 bytes and its locator 20, so it starts 76 bytes before the
    // ordinary end record.
    putLE32(zip64Pointed, withZip64.endRecordAt + 16, static_cast<uint32_t>(withZip64.endRecordAt - 76));
    cases.push_back({"directory offset at a zip64 end record", zip64Pointed, kUnknown});
    std::string zip64Offset = withZip64.bytes;
    // In the zip format this value sends a reader to the zip64 record. The repair does not follow
    // it and treats the file as unparsable.
    putLE32(zip64Offset, withZip64.endRecordAt + 16, 0xFFFFFFFFu);
    cases.push_back({"directory offset beyond the file", zip64Offset, kParse});

    std::string noEnd = good.bytes.substr(0, good.endRecordAt);
    cases.push_back({"no end record", noEnd, kParse});

    std::string hugeComment = good.bytes;
    // Offset 20 of the end record is the length of the archive comment; 65535 bytes are announced
    // and none follow.
    putLE16(hugeComment, good.endRecordAt + 20, 0xFFFF);
    cases.push_back({"end record comment past the end", hugeComment, kParse});

    std::string hugeName = good.bytes;
    // The flag is 8 bytes into the directory header, so 20 further is offset 28, the length of the
    // name.
    putLE16(hugeName, good.centralFlagAt[0] + 20, 0xFFFF);
    cases.push_back({"directory name past the end", hugeName, kParse});

    // Flags whose meaning the repair must not change are refused, in either place.
    for (uint16_t refused : {uint16_t(0x0008), uint16_t(0x0800), uint16_t(0x0808)}) {
        // Bit 3 says that the sizes follow the data in a descriptor, and bit 11 that the name is
        // UTF-8. Each is set in one header at a time, and the text tells which of the two was
        // refused.
        std::vector<RawZipEntry> entries = presentationEntries();
        entries[2].centralFlag = refused;
        cases.push_back({"directory flag refused", buildRawZip(entries).bytes, kDirectoryFlag});
        entries[2].centralFlag = 0;
        entries[2].localFlag = refused;
        cases.push_back({"local flag refused", buildRawZip(entries).bytes, kLocalFlag});
    }
    std::vector<RawZipEntry> disagreeing = presentationEntries();
    // 0x0010 is accepted when both headers carry it, so the refusal here comes from the difference
    // to the directory's 0.
    disagreeing[2].localFlag = 0x0010;
    cases.push_back({"local and directory flags disagree", buildRawZip(disagreeing).bytes, kLocalFlag});

    std::string offsetBeyond = good.bytes;
    // 34 bytes after the flag is offset 42 of the directory header, where the position of the
    // local header is stored.
    putLE32(offsetBeyond, good.centralFlagAt[2] + 34, 0xFFFFFFF0u);
    cases.push_back({"local header offset beyond the file", offsetBeyond, kLocalFlag});
    std::string offsetAtDirectory = good.bytes;
    putLE32(offsetAtDirectory, good.centralFlagAt[2] + 34, static_cast<uint32_t>(good.directoryAt));
    cases.push_back({"local header offset at the directory", offsetAtDirectory, kLocalFlag});
    // Pointing at the first entry's header would mark the wrong entry.
    std::string offsetAtOther = good.bytes;
    // Offset 0 holds a valid local header with the same flag, so signature and flag do not give
    // the mistake away; the name does.
    putLE32(offsetAtOther, good.centralFlagAt[2] + 34, 0);
    cases.push_back({"local header of another entry", offsetAtOther, kLocalFlag});
    return cases;
}

TEST(ObjectBinZipFix, RefusedFilesFailWithTheirTextAndStayUnchanged)
{
    for (const RefusalCase& c : refusalCases()) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        writeFile(dir.file("f.pptx"), c.bytes);
        EXPECT_EQ(repair(dir.file("f.pptx")), c.text);
        EXPECT_TRUE(readFile(dir.file("f.pptx")) == c.bytes);
    }
}

TEST(ObjectBinZipFix, FilesThatCannotBeOpenedForWriting)
{
    ScratchDir dir;
    ::mkdir(dir.file("folder.pptx").c_str(), 0700);
    std::vector<std::string> paths = {dir.file("missing.pptx"), dir.file("folder.pptx"),
                                      dir.file("no/such/folder.pptx")};
    // Root may write to a file of mode 0444, so the read-only case means something only for other
    // users.
    if (::geteuid() != 0) {
        writeFile(dir.file("readonly.pptx"), buildRawZip(presentationEntries()).bytes);
        ::chmod(dir.file("readonly.pptx").c_str(), 0444);
        paths.push_back(dir.file("readonly.pptx"));
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(repair(path), kOpen);
    }
}

// Every truncation and every single-byte corruption of a small archive ends in one of the
// failure texts or a repair, never a crash or a hang; a file that fails is left as it was and
// a repaired one changes at most on flag bytes.
TEST(ObjectBinZipFix, TruncatedAndCorruptedFilesAreHandled)
{
    RawZipOptions options;
    // With a one-byte comment the longest truncation loses just that byte, which leaves a complete
    // end record whose comment runs past the end.
    options.archiveComment = "c";
    RawZip zip = buildRawZip(presentationEntries(), options);
    const std::vector<sdstring> texts = {kParse, kUnknown, kDirectoryFlag, kLocalFlag,
                                         L"Failed to fix zip format; seek to local file header failed."};
    ScratchDir dir;
    const std::string path = dir.file("t.pptx");

    for (size_t length = 0; length < zip.bytes.size(); ++length) {
        SCOPED_TRACE("truncated to " + std::to_string(length));
        std::string cut = zip.bytes.substr(0, length);
        writeFile(path, cut);
        sdstring result = repair(path);
        // An empty result is not in the list, so a truncated file that counts as repaired fails
        // here too.
        EXPECT_NE(std::find(texts.begin(), texts.end(), result), texts.end());
        EXPECT_TRUE(readFile(path) == cut);
    }

    std::vector<size_t> flagBytes;
    for (size_t at : zip.localFlagAt)
        flagBytes.insert(flagBytes.end(), {at, at + 1});
    for (size_t at : zip.centralFlagAt)
        flagBytes.insert(flagBytes.end(), {at, at + 1});
    for (size_t at = 0; at < zip.bytes.size(); ++at) {
        // 0x50 is the first byte of the zip signatures and can make a false one; 0x00 and 0xFF
        // push lengths and offsets to their extremes. Where the byte already had the value, the
        // file is intact and is simply repaired.
        for (unsigned char value : {0x00, 0x50, 0xFF}) {
            std::string corrupt = zip.bytes;
            corrupt[at] = static_cast<char>(value);
            writeFile(path, corrupt);
            sdstring result = repair(path);
            std::string after = readFile(path);
            if (!result.empty()) {
                EXPECT_NE(std::find(texts.begin(), texts.end(), result), texts.end()) << at;
                EXPECT_TRUE(after == corrupt) << "failed repair wrote after corrupting byte " << at;
            }
            // An assertion, because the loop below indexes both strings by this size.
            ASSERT_EQ(after.size(), corrupt.size());
            for (size_t i = 0; i < after.size(); ++i) {
                if (after[i] != corrupt[i]) {
                    EXPECT_NE(std::find(flagBytes.begin(), flagBytes.end(), i), flagBytes.end())
                        << "byte " << i << " changed after corrupting byte " << at;
                }
            }
        }
    }
}

} // namespace
