/*
 * Exercises ChilkatZip against real archives on disk: opening, lookup, extraction, staging of new
 * content, renaming, writing, and refusal of bad input. Most tests follow one path: the fixture
 * builds a six-entry package, a ChilkatZip opens it, changes are staged in the object, and
 * ZipAndClose puts them into the file, which is then read back with the sldctest zip readers and
 * not with the class under test. The staged state is the centre of it: until the write, lookups
 * and extractions see the changes while the archive file keeps its old bytes. A global environment
 * gives the process its own temporary folder before the first test, so leftover temporary files
 * can be detected. Failures are compared by exception type and by exact description text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "TraceCapture.h"
#include "ZipBuilder.h"
#include "base/ChilkatZip.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"

using sldctest::ZipFixtureEntry;

namespace {

// Every test process gets a temporary folder of its own, so that "no temporary file
// left" can be checked without other processes' files in the way.
class PrivateTempFolder : public ::testing::Environment {
public:
    // Runs before the first test of the process. That order matters because the engine fixes its
    // temporary folder at first use, so a later TMPDIR would be ignored.
    void SetUp() override
    {
        // A test re-run in a child process chose its own temporary folder (maybe a missing one).
        if (std::getenv("SLDC_TEST_CHILD"))
            return;
        // The folder is created before TMPDIR changes, so it lies in the outer temporary folder,
        // while scratch folders made afterwards lie inside it.
        m_dir.reset(new sldctest::ScratchDir());
        setenv("TMPDIR", m_dir->path().c_str(), 1);
    }
    void TearDown() override { m_dir.reset(); }
    static std::string path() { return s_instance->m_dir ? s_instance->m_dir->path() : std::string(); }
    static PrivateTempFolder* s_instance;

private:
    // Null until SetUp, after TearDown, and throughout a child process; path() then returns an
    // empty string instead of dereferencing it.
    std::unique_ptr<sldctest::ScratchDir> m_dir;
};

// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes
// ownership of the environment and deletes it, so s_instance is a borrowed pointer that must not
// be deleted here.
PrivateTempFolder* PrivateTempFolder::s_instance =
    static_cast<PrivateTempFolder*>(::testing::AddGlobalTestEnvironment(new PrivateTempFolder));

// Lists the direct children of a folder, subfolders included, without descending. A set makes two
// listings comparable whatever order the file system returns.
std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

// Plain files only: the tests' scratch folders live in the temporary folder too.
std::set<std::string> temporaryFiles()
{
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(PrivateTempFolder::path()))
        if (item.is_regular_file())
            names.insert(item.path().filename().string());
    return names;
}

sdstring wide(const std::string& utf8)
{
    return toUTF32(utf8);
}

// Extracts into a TempFile and returns its bytes. The content is read before target goes out of
// scope, so the caller holds no file. Exceptions from Extract pass through, which lets
// thrownDescription wrap this helper.
std::string extracted(ChilkatZip& zip, const sdstring& name)
{
    TempFile target;
    zip.Extract(name, target);
    return sldctest::readFile(toUTF8(target.name()));
}

// Turns the outcome of an action into one string, so a single comparison checks both type and
// text. E is caught first, together with classes derived from it; another engine exception gets a
// prefix that makes the comparison fail with a readable message. Exceptions outside the Exception
// hierarchy are not caught. With E set to ZipException, the exact subclass is not checked.
template <class E, class F>
sdstring thrownDescription(F&& action)
{
    try {
        action();
    } catch (E& e) {
        return e.description();
    } catch (Exception& e) {
        return L"other engine exception: " + e.description();
    }
    return L"nothing thrown";
}

// Sets just the year and hour; the other date fields keep the fixture's defaults, which a later
// test reads back as 15 June, 20 minutes and 30 seconds. The distinct hours tell the entries
// apart.
ZipFixtureEntry dated(const std::string& name, const std::string& bytes, int year, int hour)
{
    ZipFixtureEntry e{name, bytes};
    e.year = year;
    e.hour = hour;
    return e;
}

// Gives each test a fresh package in its own scratch folder. The order of the six entries is
// relied on: tests index the directory records by position and expect kept entries to stay in this
// order. The folder entry "_rels/" counts as one of the six.
class ChilkatZipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("document.docx");
        sldctest::buildZip(path, {
                                     dated("[Content_Types].xml", "<Types/>", 2019, 1),
                                     {"_rels/", "", sldctest::kStored},
                                     dated("_rels/.rels", "<Relationships/>", 2019, 2),
                                     dated("word/document2.xml", "<w:document/>", 2019, 3),
                                     dated("word/media/image1.png", "PNG-OLD", 2019, 4),
                                     dated("word/media/image3.emf", "EMF", 2019, 5),
                                 });
        // Snapshot of the untouched package, for tests which show that staging alone does not
        // alter the file.
        original = sldctest::readFile(path);
        source = dir.file("source.bin");
    }

    sdstring wpath() const { return wide(path); }
    // Writes bytes to the one shared source file and returns its name. A second call overwrites
    // the first content, so this works only because ChilkatZip takes its own copy when a file is
    // staged: a test can stage three contents in a row and find all three in the written archive.
    sdstring staged(const std::string& bytes)
    {
        sldctest::writeFile(source, bytes);
        return wide(source);
    }

    sldctest::ScratchDir dir;
    std::string path;
    std::string original;
    std::string source;
};

} // namespace

TEST_F(ChilkatZipTest, OpenChecksTheLocalHeaderSignatureFirst)
{
    // The field traced says whether the signature check itself rejects the file. An empty archive
    // is 22 bytes starting with PK 5 6, the end record, so it fails that check although it is a
    // well-formed zip. The last case starts with PK 3 4, passes the check and fails later, with
    // the same exception but without the signature message. The explicit lengths 3 and 4 keep the
    // byte counts exact.
    struct Case {
        const char* what;
        std::string bytes;
        bool traced;
    } cases[] = {
        {"text", "Hello, world", true},
        {"three bytes of a signature", std::string("PK\x03", 3), true},
        {"empty file", "", true},
        {"empty archive", std::string("PK\x05\x06", 4) + std::string(18, '\0'), true},
        {"signature then garbage", std::string("PK\x03\x04", 4) + "garbage that is no archive", false},
    };
    for (const Case& c : cases) {
        std::string bad = dir.file("bad.zip");
        sldctest::writeFile(bad, c.bytes);
        ChilkatZip zip(wide(bad));
        sldctest::TraceCapture traces;
        sdstring description = thrownDescription<ZipFileNotFoundException>([&] { zip.Open(); });
        // Read before the expectations, so the text holds just what Open traced.
        std::string out = traces.text();
        EXPECT_EQ(description, L"Zip file not found [" + wide(bad) + L"]") << c.what;
        EXPECT_EQ(out == "Chilkat: Signature is WRONG\n", c.traced) << c.what << ": " << out;
        EXPECT_EQ(zip.NumberOfZipEntries(), 0) << c.what;
    }
    // A file that does not exist raises a different type from a file that is no zip. An object
    // without a name is treated like the latter, and giving the name to Open afterwards makes the
    // same object usable.
    ChilkatZip missing(wide(dir.file("missing.docx")));
    EXPECT_THROW(missing.Open(), FileNotFoundException);
    ChilkatZip unnamed;
    EXPECT_THROW(unnamed.Open(), ZipFileNotFoundException);
    unnamed.Open(wpath());
    EXPECT_EQ(unnamed.NumberOfZipEntries(), 6);
}

TEST_F(ChilkatZipTest, OpeningTwiceKeepsTheOpenArchiveAndItsChanges)
{
    // If the second or third Open read the directory again, the removed entry would return and the
    // count would be 6 instead of 5.
    ChilkatZip zip(wpath());
    zip.Open();
    zip.RemoveFromArchive(L"word/media/image3.emf");
    zip.Open();
    zip.Open(wpath());
    EXPECT_EQ(zip.NumberOfZipEntries(), 5);
    EXPECT_FALSE(zip.ExistsInArchive(L"word/media/image3.emf"));
}

TEST_F(ChilkatZipTest, ExistsInArchiveByNamePatternAndStagedName)
{
    // The second argument of ExistsInArchive decides whether staged files count; passing false
    // asks about the archive alone. So customXml/item1.xml, which is staged only, gives true and
    // then false. Patterns with * match archive entries, and matching is case-sensitive:
    // word/Document2.xml is not found although word/document2.xml is there.
    ChilkatZip zip(wpath());
    zip.Open();
    zip.AddFileToArchive(staged("added"), L"customXml/item1.xml");
    struct Case {
        const wchar_t* name;
        bool exists;
        bool existsInArchiveOnly;
    } cases[] = {
        {L"word/document*.xml", true, true},
        {L"word/document2.xml", true, true},
        {L"word/document.xml", false, false},
        {L"word/Document2.xml", false, false},
        {L"*.emf", true, true},
        {L"_rels/", true, true},
        {L"customXml/item1.xml", true, false},
        // Staged names are never matched as patterns.
        {L"customXml/*.xml", false, false},
        {L"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zip.ExistsInArchive(c.name), c.exists) << c.name;
        EXPECT_EQ(zip.ExistsInArchive(c.name, false), c.existsInArchiveOnly) << c.name;
    }
}

TEST_F(ChilkatZipTest, ExtractReturnsStagedContentBeforeTheWrite)
{
    ChilkatZip zip(wpath());
    zip.Open();
    EXPECT_EQ(extracted(zip, L"word/media/image1.png"), "PNG-OLD");
    zip.ReplaceInArchive(staged("PNG-NEW"), L"word/media/image1.png");
    // Deleting the source proves that the staged content is a copy; a stored file name would make
    // the next extraction fail.
    std::filesystem::remove(source);
    EXPECT_EQ(extracted(zip, L"word/media/image1.png"), "PNG-NEW");
    // ReplaceInArchive removes the archive's entry and stages the new content. NumberOfZipEntries
    // counts archive entries and not staged ones, so it goes from 6 to 5 here and stays at 5 after
    // the next file is added.
    EXPECT_EQ(zip.NumberOfZipEntries(), 5);
    zip.AddFileToArchive(staged("fresh"), L"word/media/image9.png");
    EXPECT_EQ(extracted(zip, L"word/media/image9.png"), "fresh");
    EXPECT_EQ(zip.NumberOfZipEntries(), 5);
    // This name was only ever staged, so removing it discards the staged copy and leaves nothing
    // to extract under that name.
    zip.RemoveFromArchive(L"word/media/image9.png");
    EXPECT_EQ(thrownDescription<EntryInZipNotFoundException>([&] { extracted(zip, L"word/media/image9.png"); }),
              L"Entry in Zip not found []");
    // The archive file itself has not changed.
    EXPECT_EQ(sldctest::readFile(path), original);
}

TEST_F(ChilkatZipTest, ExtractRefusesUnknownMethodsAndEmptyXml)
{
    // Replaces the fixture's package at the same path, and must come before Open. The number 6 or
    // 12 is the entry's compression method, neither of which Extract supports. Empty bodies appear
    // both stored and deflated, to show that the zero-byte check does not depend on the method.
    sldctest::buildZip(path, {
                                 {"[Content_Types].xml", "", sldctest::kStored},
                                 {"_rels/.rels", "", sldctest::kDeflated},
                                 {"word/vmlDrawing1.VML", "", sldctest::kStored},
                                 {"word/media/empty.png", "", sldctest::kStored},
                                 {"word/imploded.xml", "abc", 6},
                                 {"word/bzip2.bin", "abc", 12},
                                 {"word/fine.xml", "<ok/>", sldctest::kDeflated},
                             });
    ChilkatZip zip(wpath());
    zip.Open();
    struct Case {
        const wchar_t* name;
        const wchar_t* description;
    } cases[] = {
        {L"[Content_Types].xml", L"Failed to extract 0 byte XML file []"},
        {L"_rels/.rels", L"Failed to extract 0 byte XML file []"},
        {L"word/vmlDrawing1.VML", L"Failed to extract 0 byte XML file []"},
        {L"word/imploded.xml", L"Zip Extraction failed []"},
        {L"word/bzip2.bin", L"Zip Extraction failed []"},
        {L"word/missing.xml", L"Entry in Zip not found []"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownDescription<ZipException>([&] { extracted(zip, c.name); }), c.description) << c.name;
    // The zero-byte refusal goes by the extension: an empty picture is valid and extracts to an
    // empty file.
    EXPECT_EQ(extracted(zip, L"word/media/empty.png"), "");
    EXPECT_EQ(extracted(zip, L"word/fine.xml"), "<ok/>");
}

TEST(ChilkatZipNames, IsXMLFileByExtension)
{
    // The extension is what follows the last dot of the last path part, compared without regard to
    // case. In word.xml/data the dot belongs to a folder, in word/xml there is no dot, and in
    // document.xml.bak the last extension is bak, so these three are false. A bare .xml counts as
    // XML.
    struct Case {
        const wchar_t* name;
        bool xml;
    } cases[] = {
        {L"[Content_Types].xml", true},
        {L"_rels/.rels", true},
        {L"word/vmlDrawing1.vml", true},
        {L"word/DOCUMENT.XML", true},
        {L"a.Rels", true},
        {L"word/media/image1.png", false},
        {L"word/xml", false},
        {L"word.xml/data", false},
        {L"word/document.xml.bak", false},
        {L"", false},
        {L".xml", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChilkatZip::IsXMLFile(c.name), c.xml) << c.name;
}

TEST_F(ChilkatZipTest, RemoveOfAMissingNameDoesNothing)
{
    ChilkatZip zip(wpath());
    zip.Open();
    zip.RemoveFromArchive(L"word/missing.xml");
    // RemoveFromArchive takes its argument literally, unlike ExistsInArchive. Were it a pattern,
    // this call would remove image1.png and the count would be 5.
    zip.RemoveFromArchive(L"word/media/*.png");
    EXPECT_EQ(zip.NumberOfZipEntries(), 6);
    zip.ZipAndClose(true);
    std::vector<sldctest::ZipDirectoryRecord> records = sldctest::readZipDirectory(path);
    EXPECT_EQ(records.size(), 6u);
    EXPECT_EQ(sldctest::readZipEntry(path, "word/media/image1.png"), "PNG-OLD");
}

TEST_F(ChilkatZipTest, AddWithoutRemoveLeavesTheArchiveEntryAsItWas)
{
    ChilkatZip zip(wpath());
    zip.Open();
    // Staging under an existing name without removing the entry first: the staged copy wins for
    // extraction, but the write keeps the archive's entry and does not produce a second one of
    // that name. ReplaceInArchive is the call that changes the content.
    zip.AddFileToArchive(staged("PNG-ADDED"), L"word/media/image1.png");
    EXPECT_EQ(extracted(zip, L"word/media/image1.png"), "PNG-ADDED");
    zip.ZipAndClose(true);
    std::vector<sldctest::ZipDirectoryRecord> records = sldctest::readZipDirectory(path);
    // Stops the test here on a mismatch, since the next line indexes record 4, the fifth entry of
    // the fixture.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[4].name, "word/media/image1.png");
    EXPECT_EQ(records[4].year(), 2019);
    EXPECT_EQ(sldctest::readZipEntry(path, "word/media/image1.png"), "PNG-OLD");
}

TEST_F(ChilkatZipTest, ReplaceAndWriteGivesOneEntryDatedTheFirstDayOfTheFormat)
{
    ChilkatZip zip(wpath());
    zip.Open();
    // Extracting an entry must not turn it into a changed one: _rels/.rels is expected below among
    // the kept entries, with its 2019 date.
    EXPECT_EQ(extracted(zip, L"_rels/.rels"), "<Relationships/>");
    zip.ReplaceInArchive(staged("<w:document>new</w:document>"), L"word/document2.xml");
    zip.ReplaceInArchive(staged("PNG-NEW"), L"word/media/image1.png");
    zip.AddFileToArchive(staged("<item/>"), L"customXml/item1.xml");
    zip.ZipAndClose(true);

    std::vector<sldctest::ZipDirectoryRecord> records = sldctest::readZipDirectory(path);
    std::vector<std::string> names;
    for (const auto& r : records)
        names.push_back(r.name);
    // Kept entries first, in their order; then the staged ones by name.
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/", "_rels/.rels", "word/media/image3.emf",
                                               "customXml/item1.xml", "word/document2.xml", "word/media/image1.png"}));
    for (const auto& r : records) {
        bool fresh =
            r.name == "customXml/item1.xml" || r.name == "word/document2.xml" || r.name == "word/media/image1.png";
        if (fresh) {
            // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day
            // in the low bits. Zero years, month 1 and day 1 give 33, which is 1 January 1980; a
            // time of 0 is midnight. Fixed dates make the output independent of when it was
            // written.
            EXPECT_EQ(r.dosDate, (0 << 9) | (1 << 5) | 1) << r.name;
            EXPECT_EQ(r.dosTime, 0) << r.name;
            EXPECT_EQ(r.method, 8) << r.name;
            // Bit 3 (0x0008) announces sizes in a trailing data descriptor and bit 11 (0x0800)
            // marks a UTF-8 name. Neither may be set for these plain ASCII names.
            EXPECT_EQ(r.flags & 0x0808, 0) << r.name;
        } else if (r.name != "_rels/") {
            // The folder entry is excluded because the fixture built it without dated().
            EXPECT_EQ(r.year(), 2019) << r.name;
        }
    }
    EXPECT_EQ(sldctest::readZipEntry(path, "word/document2.xml"), "<w:document>new</w:document>");
    EXPECT_EQ(sldctest::readZipEntry(path, "word/media/image1.png"), "PNG-NEW");
    EXPECT_EQ(sldctest::readZipEntry(path, "_rels/.rels"), "<Relationships/>");

    // The object may open the written archive again.
    zip.Open();
    EXPECT_EQ(zip.NumberOfZipEntries(), 7);
    EXPECT_EQ(extracted(zip, L"word/media/image1.png"), "PNG-NEW");
}

TEST_F(ChilkatZipTest, WriteWithoutDatesKeepsTheStagedFileTime)
{
    ChilkatZip zip(wpath());
    zip.Open();
    zip.ReplaceInArchive(staged("new"), L"word/media/image3.emf");
    zip.ZipAndClose(false);
    std::vector<sldctest::ZipDirectoryRecord> records = sldctest::readZipDirectory(path);
    // Staged entries are written after the kept ones, so the replaced file is last although it was
    // also last before.
    ASSERT_EQ(records.back().name, "word/media/image3.emf");
    // The source file was written moments ago by staged(), so its time is the current one.
    // ZipAndClose(true) would have given 1980.
    EXPECT_GT(records.back().year(), 2020);
}

TEST_F(ChilkatZipTest, RenameMovesAStagedReplacementOrRenamesTheEntry)
{
    ChilkatZip zip(wpath());
    zip.Open();
    zip.ReplaceInArchive(staged("JPEG"), L"word/media/image1.png");
    // The replacement exists only as a staged file at this point, so the rename has to move the
    // staged name; no archive entry is left to rename.
    zip.RenameArchive(L"word/media/image1.png", L"word/media/image1.jpeg");
    EXPECT_FALSE(zip.ExistsInArchive(L"word/media/image1.png"));
    EXPECT_EQ(extracted(zip, L"word/media/image1.jpeg"), "JPEG");
    // An extracted entry is renamed in the archive, and its private copy does not
    // come back under the old name.
    EXPECT_EQ(extracted(zip, L"word/media/image3.emf"), "EMF");
    zip.RenameArchive(L"word/media/image3.emf", L"word/media/image3.wmf");
    EXPECT_FALSE(zip.ExistsInArchive(L"word/media/image3.emf"));
    EXPECT_EQ(extracted(zip, L"word/media/image3.wmf"), "EMF");
    // Neither staged nor in the archive: the rename raises instead of being ignored, in contrast
    // to RemoveFromArchive.
    EXPECT_EQ(thrownDescription<EntryInZipNotFoundException>([&] { zip.RenameArchive(L"nope.xml", L"x.xml"); }),
              L"Entry in Zip not found []");
    // A name that another entry holds is refused rather than doubled.
    EXPECT_THROW(zip.RenameArchive(L"word/document2.xml", L"_rels/.rels"), ZipException);
    zip.ZipAndClose(true);

    std::set<std::string> names;
    for (const auto& r : sldctest::readZipDirectory(path))
        names.insert(r.name);
    EXPECT_EQ(names, (std::set<std::string>{"[Content_Types].xml", "_rels/", "_rels/.rels", "word/document2.xml",
                                            "word/media/image1.jpeg", "word/media/image3.wmf"}));
    EXPECT_EQ(sldctest::readZipEntry(path, "word/media/image1.jpeg"), "JPEG");
    EXPECT_EQ(sldctest::readZipEntry(path, "word/media/image3.wmf"), "EMF");
}

TEST_F(ChilkatZipTest, DestroyingWithoutWritingLeavesEverythingAsItWas)
{
    // The later checks look into the private folder. If the engine used another one, they would
    // see nothing and prove nothing.
    ASSERT_EQ(toUTF8(TempFile::getTempPath()), PrivateTempFolder::path() + "/");
    // Creates source.bin before the listing is taken; otherwise the file itself would show up as a
    // difference at the end.
    staged("source");
    std::set<std::string> folder = filesIn(dir.path());
    {
        ChilkatZip zip(wpath());
        zip.Open();
        extracted(zip, L"word/document2.xml");
        zip.ReplaceInArchive(staged("PNG-NEW"), L"word/media/image1.png");
        zip.AddFileToArchive(staged("x"), L"new.xml");
        zip.RenameArchive(L"word/media/image3.emf", L"word/media/image3.wmf");
        zip.RemoveFromArchive(L"_rels/.rels");
        // A copy too large to keep in memory goes to a temporary file.
        zip.AddFileToArchive(staged(std::string((4u << 20) + 1, 'b')), L"word/media/big.bin");
        // Confirms that a temporary file really exists while the object lives, which gives the
        // empty listing after the destructor its meaning.
        EXPECT_FALSE(temporaryFiles().empty());
    }
    EXPECT_EQ(sldctest::readFile(path), original);
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_EQ(filesIn(dir.path()), folder);
}

// The central directory's "version made by" and external attributes of the named entry.
std::pair<uint16_t, uint32_t> madeByAndAttributes(const std::string& archive, const std::string& name)
{
    // Walks the central directory headers by their signature. In each header the "made by" field
    // is at offset 4, the name length at 28, the external attributes at 38 and the name at 46,
    // right after the fixed part. A name that is not found gives {0, 0}, which no caller expects.
    const std::string bytes = sldctest::readFile(archive);
    // Reads two bytes with the low one first: 0x14 then 0x03 gives 0x0314, whose high byte 3 means
    // Unix. The casts to uint8_t keep bytes above 0x7F from being sign-extended.
    auto le16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    for (size_t at = bytes.find("PK\1\2"); at != std::string::npos && at + 46 <= bytes.size();
         at = bytes.find("PK\1\2", at + 4)) {
        const size_t length = le16(at + 28);
        if (bytes.compare(at + 46, length, name) == 0)
            return {le16(at + 4), uint32_t(le16(at + 38)) | uint32_t(le16(at + 40)) << 16};
    }
    return {0, 0};
}

TEST_F(ChilkatZipTest, ACopyInMemoryOrInAFileReadsAndWritesTheSame)
{
    // The memory limit is 4 MiB: 4u << 20 is 4194304, and one byte more forces the copy into a
    // file. Both cases must behave alike from the caller's side.
    struct Case {
        const char* label;
        size_t size;
        bool temporaryFile;
    } cases[] = {
        {"a small copy, kept in memory", 7, false},
        {"a copy past the memory limit, in a file", (4u << 20) + 1, true},
    };
    for (const Case& c : cases) {
        // The previous pass wrote to the package, so it is built anew. The first pass merely
        // repeats what the framework has already done.
        SetUp();
        std::string bytes(c.size, 'p');
        bytes.replace(0, 4, "PNG!");
        ChilkatZip zip(wpath());
        zip.Open();
        zip.ReplaceInArchive(staged(bytes), L"word/media/image1.png");
        // Checked before this test makes a TempFile of its own. The object of the previous pass
        // has been destroyed by now, so its files do not count.
        EXPECT_EQ(temporaryFiles().empty(), !c.temporaryFile) << c.label;

        std::string head;
        zip.ExtractHead(L"word/media/image1.png", 4, head);
        EXPECT_EQ(head, "PNG!") << c.label;
        TempFile target;
        // The limit is inclusive: for the 7-byte copy, 6 is refused and 7 is accepted.
        EXPECT_FALSE(zip.ExtractWithin(L"word/media/image1.png", target, c.size - 1)) << c.label;
        EXPECT_EQ(target.size(), 0u) << c.label << ": the limit leaves the target empty";
        EXPECT_TRUE(zip.ExtractWithin(L"word/media/image1.png", target, c.size)) << c.label;
        EXPECT_EQ(sldctest::readFile(toUTF8(target.name())), bytes) << c.label;

        zip.ZipAndClose(true);
        EXPECT_EQ(sldctest::readZipEntry(path, "word/media/image1.png"), bytes) << c.label;
        // Made on Unix (3), a private regular file: where the copy was kept does not show.
        std::pair<uint16_t, uint32_t> made = madeByAndAttributes(path, "word/media/image1.png");
        EXPECT_EQ(made.first >> 8, 3) << c.label;
        // The Unix mode sits in the upper 16 bits of the attributes. 0100600 is the regular-file
        // type 0100000 with read and write for the owner.
        EXPECT_EQ(made.second >> 16, 0100600u) << c.label;
    }
}

TEST_F(ChilkatZipTest, AfterAWriteNoTemporaryFileRemains)
{
    {
        ChilkatZip zip(wpath());
        zip.Open();
        zip.ReplaceInArchive(staged("PNG-NEW"), L"word/media/image1.png");
        zip.ZipAndClose(true);
    }
    EXPECT_TRUE(temporaryFiles().empty());
    // The new archive is first made beside its target, so a forgotten one would appear in this
    // folder and not among temporaryFiles().
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"document.docx", "source.bin"}));
}

TEST_F(ChilkatZipTest, FileNamesSkipFoldersAndStagedOnlyNames)
{
    ChilkatZip zip(wpath());
    std::vector<sdstring> names{L"left over"};
    // Before Open there is nothing to list, yet the call still clears what the vector held.
    zip.GetFileNamesInZip(names);
    EXPECT_TRUE(names.empty());
    zip.Open();
    zip.AddFileToArchive(staged("x"), L"customXml/item1.xml");
    zip.RemoveFromArchive(L"word/media/image3.emf");
    zip.GetFileNamesInZip(names);
    // Of six entries, the folder and the removed picture drop out, which leaves four. The staged
    // item1.xml is not listed even though it would be written.
    EXPECT_EQ(names, (std::vector<sdstring>{L"[Content_Types].xml", L"_rels/.rels", L"word/document2.xml",
                                            L"word/media/image1.png"}));
}

TEST_F(ChilkatZipTest, NamesWithoutTheUtf8FlagReadAsArabicWindows)
{
    const sdstring arabic = L"word/media/\x0633\x0646\x062F.png";
    // The bytes D3 E4 CF are the three Arabic letters in Windows code page 1256. The entry carries
    // no UTF-8 flag, so the reader has to choose that code page to arrive at the name in arabic.
    sldctest::buildZip(path, {{"word/media/\xD3\xE4\xCF.png", "cp1256"}, {"word/document2.xml", "<w/>"}});
    ChilkatZip zip(wpath());
    zip.Open();
    std::vector<sdstring> names;
    zip.GetFileNamesInZip(names);
    EXPECT_EQ(names, (std::vector<sdstring>{arabic, L"word/document2.xml"}));
    EXPECT_TRUE(zip.ExistsInArchive(arabic));
    EXPECT_EQ(extracted(zip, arabic), "cp1256");
    zip.ReplaceInArchive(staged("replaced"), arabic);
    zip.ZipAndClose(true);
    std::vector<sldctest::ZipDirectoryRecord> records = sldctest::readZipDirectory(path);
    ASSERT_EQ(records.size(), 2u);
    // The kept document2.xml comes first, so the replacement is record 1. Its name is now stored
    // as UTF-8, and the 0x0800 flag has to say so, or the next reader would decode it as code page
    // 1256.
    EXPECT_EQ(records[1].name, toUTF8(arabic));
    EXPECT_NE(records[1].flags & 0x0800, 0);
    EXPECT_EQ(sldctest::readZipEntry(path, toUTF8(arabic)), "replaced");
}

TEST_F(ChilkatZipTest, ZipAndCloseOnANeverOpenedArchiveRefusesToDropStagedFiles)
{
    {
        ChilkatZip zip(wpath());
        // Not opened and nothing staged: the call returns without an error and leaves the package
        // alone.
        zip.ZipAndClose(true);
        zip.AddFileToArchive(staged("lost?"), L"customXml/item1.xml");
        EXPECT_EQ(thrownDescription<ZipWriteException>([&] { zip.ZipAndClose(true); }), L"Zip Write failed []");
        // Staged files stay readable; opening lets the write go through.
        EXPECT_EQ(extracted(zip, L"customXml/item1.xml"), "lost?");
        // Opening after staging keeps the staged file, so the write that was refused a moment ago
        // now includes it.
        zip.Open();
        zip.ZipAndClose(true);
        EXPECT_EQ(sldctest::readZipEntry(path, "customXml/item1.xml"), "lost?");
        // Written: a further call has nothing left to write.
        zip.ZipAndClose(true);
        // A file staged after the write, without opening again, is refused too.
        zip.AddFileToArchive(staged("late"), L"customXml/item2.xml");
        EXPECT_THROW(zip.ZipAndClose(true), ZipWriteException);
    }
    {
        // Staged and taken back: nothing to lose.
        ChilkatZip zip(wpath());
        zip.AddFileToArchive(staged("x"), L"a.xml");
        zip.RemoveFromArchive(L"a.xml");
        zip.ZipAndClose(true);
    }
    // Six original entries plus item1.xml. Neither item2.xml, whose write was refused, nor a.xml,
    // which was taken back, reached the file.
    EXPECT_EQ(sldctest::readZipDirectory(path).size(), 7u);
}

TEST_F(ChilkatZipTest, FailedWriteRaisesAndLeavesTheObjectUsable)
{
    std::string folder = dir.file("sub");
    std::filesystem::create_directory(folder);
    std::string inner = folder + "/document.docx";
    std::filesystem::copy_file(path, inner);
    ChilkatZip zip(wide(inner));
    zip.Open();
    zip.ReplaceInArchive(staged("new"), L"word/document2.xml");
    // The temporary archive is made beside the target: without its folder the write fails.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(thrownDescription<ZipWriteException>([&] { zip.ZipAndClose(true); }), L"Zip Write failed []");
    // The staged copy survives the failed write and needs nothing from the deleted folder, so the
    // content is not lost and the caller can still fetch it.
    EXPECT_EQ(extracted(zip, L"word/document2.xml"), "new");
}

TEST_F(ChilkatZipTest, SizesOfEntries)
{
    sldctest::buildZip(path, {{"stored.bin", std::string(1000, 'a'), sldctest::kStored},
                              {"deflated.xml", std::string(1000, 'a'), sldctest::kDeflated}});
    ChilkatZip zip(wpath());
    zip.Open();
    EXPECT_EQ(zip.GetUncompressedSize(L"stored.bin"), 1000u);
    EXPECT_EQ(zip.GetCompressedSize(L"stored.bin"), 1000u);
    EXPECT_EQ(zip.GetUncompressedSize(L"deflated.xml"), 1000u);
    // A thousand equal letters deflate to a small fraction, so a bound is enough and the exact
    // size may vary with the compressor.
    EXPECT_LT(zip.GetCompressedSize(L"deflated.xml"), 100u);
    EXPECT_EQ(thrownDescription<EntryInZipNotFoundException>([&] { zip.GetCompressedSize(L"none.xml"); }),
              L"Entry in Zip not found [none.xml]");
    EXPECT_EQ(thrownDescription<EntryInZipNotFoundException>([&] { zip.GetUncompressedSize(L"none.xml"); }),
              L"Entry in Zip not found [none.xml]");
}

TEST_F(ChilkatZipTest, ModifiedDateTimeOfEntriesAndStagedFiles)
{
    ChilkatZip zip(wpath());
    zip.Open();
    _SYSTEMTIME when{};
    zip.GetModifiedDateTime(L"word/document2.xml", when);
    // 15 June 2019 was a Saturday.
    EXPECT_EQ((std::vector<int>{when.wYear, when.wMonth, when.wDayOfWeek, when.wDay, when.wHour, when.wMinute,
                                when.wSecond, when.wMilliseconds}),
              (std::vector<int>{2019, 6, 6, 15, 3, 20, 30, 0}));
    zip.AddFileToArchive(staged("x"), L"new.xml");
    zip.GetModifiedDateTime(L"new.xml", when);
    // A staged file reports 1 January 1980, a Tuesday (2, counting from Sunday as 0), even before
    // the write, and not the time of its source file.
    EXPECT_EQ((std::vector<int>{when.wYear, when.wMonth, when.wDayOfWeek, when.wDay, when.wHour}),
              (std::vector<int>{1980, 1, 2, 1, 0}));
    // The fields are year, month, weekday, day, hour, minute, second, millisecond, so this is 3
    // February 2001, 04:05:06. DOS times store no weekday and count in steps of two seconds, which
    // is why the seconds used here are even.
    zip.SetModifiedDateTime(L"new.xml", _SYSTEMTIME{2001, 2, 6, 3, 4, 5, 6, 0});
    zip.SetModifiedDateTime(L"word/document2.xml", _SYSTEMTIME{2002, 3, 5, 4, 5, 6, 8, 0});
    EXPECT_THROW(zip.GetModifiedDateTime(L"none.xml", when), EntryInZipNotFoundException);
    EXPECT_THROW(zip.SetModifiedDateTime(L"none.xml", when), EntryInZipNotFoundException);
    // Dates set explicitly survive the write, although the argument true gives other staged files
    // the 1980 date. They apply to the kept entry as well as to the staged one.
    zip.ZipAndClose(true);
    for (const auto& r : sldctest::readZipDirectory(path)) {
        std::vector<int> fields{r.year(), r.month(), r.day(), r.hour(), r.minute(), r.second()};
        if (r.name == "new.xml") {
            EXPECT_EQ(fields, (std::vector<int>{2001, 2, 3, 4, 5, 6}));
        } else if (r.name == "word/document2.xml") {
            EXPECT_EQ(fields, (std::vector<int>{2002, 3, 4, 5, 6, 8}));
        }
    }
}

TEST_F(ChilkatZipTest, PasswordQueries)
{
    ChilkatZip plain(wpath());
    plain.Open();
    EXPECT_FALSE(plain.IsPasswordProtected());
    EXPECT_FALSE(plain.IsEncryptedPassword());

    // The two queries exclude each other: each scheme makes one of them true and the other false.
    // Opening needs no password, and a single protected entry beside a plain one is enough for the
    // answer; extracting that entry is what fails.
    struct Case {
        int scheme;
        bool passwordProtected;
        bool encrypted;
    } cases[] = {{1, true, false}, {0x0103, false, true}};
    for (const Case& c : cases) {
        ZipFixtureEntry secret{"word/document2.xml", "<w/>"};
        secret.encryption = c.scheme;
        std::string locked = dir.file("locked.docx");
        sldctest::buildZip(locked, {{"[Content_Types].xml", "<Types/>"}, secret});
        ChilkatZip zip(wide(locked));
        zip.Open();
        EXPECT_EQ(zip.IsPasswordProtected(), c.passwordProtected) << c.scheme;
        EXPECT_EQ(zip.IsEncryptedPassword(), c.encrypted) << c.scheme;
        EXPECT_THROW(extracted(zip, L"word/document2.xml"), ZipExtractException);
    }
}

TEST_F(ChilkatZipTest, BoundedReadsOfEntriesAndStagedFiles)
{
    ChilkatZip zip(wpath());
    zip.Open();
    zip.ReplaceInArchive(staged("EMF-NEW-LONGER"), L"word/media/image3.emf");
    // PNG-OLD has 7 bytes and EMF-NEW-LONGER has 14, so limits 7 and 14 are just enough while 6
    // and 13 are one short. A head longer than the entry (100) returns the whole entry, and a head
    // of 0 returns nothing. The first two cases read the archive, the last two a staged file.
    struct Case {
        const wchar_t* name;
        size_t head;
        const char* headBytes;
        uint64_t limit;
        bool within;
        const char* fileBytes;
    } cases[] = {
        {L"word/media/image1.png", 4, "PNG-", 7, true, "PNG-OLD"},
        {L"word/media/image1.png", 100, "PNG-OLD", 6, false, ""},
        {L"word/media/image3.emf", 3, "EMF", 14, true, "EMF-NEW-LONGER"},
        {L"word/media/image3.emf", 0, "", 13, false, ""},
    };
    for (const Case& c : cases) {
        std::string head = "left over";
        zip.ExtractHead(c.name, c.head, head);
        EXPECT_EQ(head, c.headBytes) << toUTF8(c.name);
        TempFile target;
        // Old content in the target shows that a refused extraction empties the file too, and that
        // an accepted one replaces what was there.
        sldctest::writeFile(toUTF8(target.name()), "left over");
        EXPECT_EQ(zip.ExtractWithin(c.name, target, c.limit), c.within) << toUTF8(c.name);
        EXPECT_EQ(sldctest::readFile(toUTF8(target.name())), c.fileBytes) << toUTF8(c.name);
    }
    std::string head;
    EXPECT_EQ(thrownDescription<ZipException>([&] { zip.ExtractHead(L"word/missing.png", 4, head); }),
              L"Entry in Zip not found []");
    // Asking for zero bytes of an existing entry is valid and raises nothing, while a missing name
    // raises even for a short head.
    EXPECT_EQ(thrownDescription<ZipException>([&] { zip.ExtractHead(L"[Content_Types].xml", 0, head); }),
              L"nothing thrown");
}

TEST(ChilkatZipNames, ClimbingNames)
{
    // A name climbs if one of its parts is exactly "..", if it begins with a slash, or if it
    // begins with a letter and a colon; both kinds of slash separate parts. The rule does not
    // resolve the path: word/media/.. would stay inside the package and is still true. Dots inside
    // a longer part, as in image1..png or "...", and a colon further on, as in 1:2.xml, are
    // harmless.
    struct Case {
        const wchar_t* name;
        bool climbing;
    } cases[] = {
        {L"../../evil.sh", true},
        {L"word/../../evil", true},
        {L"word/media/..", true},
        {L"..\\evil", true},
        {L"word\\..\\..\\evil", true},
        {L"/etc/evil", true},
        {L"\\evil", true},
        {L"C:/Windows/evil.dll", true},
        {L"c:evil", true},
        {L"word/document.xml", false},
        {L"word/media/image1..png", false},
        {L"word/.../x", false},
        {L"./word/x", false},
        {L"..word/x", false},
        {L"word/1:2.xml", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChilkatZip::IsClimbingName(c.name), c.climbing) << toUTF8(c.name);
}

TEST_F(ChilkatZipTest, WritingLeavesEntriesWithClimbingNamesOutAndSaysSo)
{
    // Four of the seven names climb, through forward, backward and mixed slashes, an absolute path
    // and a drive letter. The three others must survive in their order.
    sldctest::buildZip(path, {
                                 {"[Content_Types].xml", "<Types/>"},
                                 {"../../evil.sh", "rm -rf"},
                                 {"word/document.xml", "<w:document/>"},
                                 {"/tmp/absolute", "abs"},
                                 {"C:\\Windows\\evil.dll", "dll"},
                                 {"word/..\\..\\back", "back"},
                                 {"word/media/image1..png", "PNG"},
                             });
    sldctest::TraceCapture trace;
    {
        ChilkatZip zip(wpath());
        zip.Open();
        // An extraction of a climbing entry does not keep it in the package either.
        EXPECT_EQ(extracted(zip, L"../../evil.sh"), "rm -rf");
        zip.ZipAndClose(true);
    }
    std::vector<std::string> names;
    for (const sldctest::ZipDirectoryRecord& record : sldctest::readZipDirectory(path))
        names.push_back(record.name);
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "word/document.xml", "word/media/image1..png"}));
    EXPECT_EQ(sldctest::readZipEntry(path, "word/document.xml"), "<w:document/>");
    for (const char* name : {"../../evil.sh", "/tmp/absolute", "C:\\Windows\\evil.dll", "word/..\\..\\back"})
        EXPECT_NE(trace.text().find(std::string("\"") + name + "\" names a place outside the package"),
                  std::string::npos)
            << name << "\n"
            << trace.text();
    // A package without such entries is written as it was.
    const std::string clean = sldctest::readFile(path);
    {
        ChilkatZip zip(wpath());
        zip.Open();
        zip.ZipAndClose(true);
    }
    // Compared byte for byte: writing with no changes must reproduce the file, dates included.
    EXPECT_EQ(sldctest::readFile(path), clean);
}

TEST_F(ChilkatZipTest, OpeningRefusesTwoEntriesWhoseNamesDifferOnlyInAsciiCase)
{
    // Lookup is case-sensitive, but two names that differ only in ASCII case may not share an
    // archive. The check compares all entries and not just neighbours: in the third case another
    // entry stands between the two. The refused name is the later one, spelled as the archive has
    // it.
    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* second; // the name refused; null: the archive opens
    } cases[] = {
        {"the same name twice", {"word/document.xml", "word/document.xml"}, "word/document.xml"},
        {"the same name in capitals", {"word/document.xml", "WORD/DOCUMENT.XML"}, "WORD/DOCUMENT.XML"},
        {"one letter apart in case",
         {"[Content_Types].xml", "_rels/.rels", "[content_types].xml"},
         "[content_types].xml"},
        {"folders of one name", {"word/", "Word/"}, "Word/"},
        {"other names", {"word/document.xml", "word/document2.xml", "word/Document.xml.rels"}, nullptr},
        // Only ASCII letters fold: these are two names.
        {"letters beyond ASCII", {"word/media/\xC3\xA9.png", "word/media/\xC3\x89.png"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<ZipFixtureEntry> entries;
        for (const std::string& name : c.names)
            entries.push_back({name, name.back() == '/' ? "" : "<x/>"});
        sldctest::buildZip(path, entries);
        // Confirms that the fixture really wrote both duplicates; without this the refusal could
        // be tested on an archive that has none.
        ASSERT_EQ(sldctest::readZipDirectory(path).size(), c.names.size()) << c.what;
        sldctest::TraceCapture trace;
        ChilkatZip zip(wpath());
        if (!c.second) {
            EXPECT_NO_THROW(zip.Open()) << c.what;
            EXPECT_EQ(zip.NumberOfZipEntries(), static_cast<int>(c.names.size())) << c.what;
            continue;
        }
        // The description must contain the refused name, so "nothing thrown" fails here as well.
        EXPECT_NE(thrownDescription<ZipException>([&] { zip.Open(); }).find(wide(c.second)), sdstring::npos) << c.what;
        EXPECT_NE(trace.text().find(std::string("a second entry is named \"") + c.second + "\""), std::string::npos)
            << c.what << ": " << trace.text();
        // Nothing of the archive is held: the object reads as never opened.
        EXPECT_EQ(zip.NumberOfZipEntries(), 0) << c.what;
        EXPECT_FALSE(zip.ExistsInArchive(wide(c.names[0]))) << c.what;
    }
}

TEST_F(ChilkatZipTest, WritingLeavesSymbolicLinksOutAndSaysSo)
{
    // In a zip a symbolic link is an entry whose content is the target path and whose Unix mode
    // has the type bits 0120000. The permission bits 0777 and 0755 make no difference, and
    // image1.png with 0100644 is the regular file that has to stay.
    ZipFixtureEntry link{"word/media/image2.png", "/etc/passwd"};
    link.unixMode = 0120777;
    ZipFixtureEntry plain{"word/media/image1.png", "PNG"};
    plain.unixMode = 0100644;
    ZipFixtureEntry folderLink{"customXml", "/"};
    folderLink.unixMode = 0120755;
    sldctest::buildZip(path, {{"[Content_Types].xml", "<Types/>"}, plain, link, folderLink});
    sldctest::TraceCapture trace;
    {
        ChilkatZip zip(wpath());
        zip.Open();
        zip.ZipAndClose(true);
    }
    std::vector<std::string> names;
    for (const sldctest::ZipDirectoryRecord& record : sldctest::readZipDirectory(path))
        names.push_back(record.name);
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "word/media/image1.png"}));
    EXPECT_EQ(sldctest::readZipEntry(path, "word/media/image1.png"), "PNG");
    for (const char* name : {"word/media/image2.png", "customXml"})
        EXPECT_NE(trace.text().find(std::string("\"") + name + "\" is a symbolic link and is left out"),
                  std::string::npos)
            << name << "\n"
            << trace.text();
}
