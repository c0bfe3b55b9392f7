/*
 * Runs the archive class on real files in scratch folders: opening, looking up, extracting,
 * editing and rewriting. Most editing tests follow one path: open the package, change entries
 * through the handles that lookups return, call writeAndClose, then read the result back, often
 * with separate helpers or libzip itself. Edits stay pending until writeAndClose, and dropping the
 * object before that leaves the file untouched. Indexes count live entries only, so a deletion
 * moves the later entries down.
 */
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "zipkit/ZipArchive.h"

using sldctest::ZipFixtureEntry;
using zipkit::DosDateTime;
using zipkit::ZipArchive;
using zipkit::ZipEntry;

namespace {

// Lists only the folder's direct contents. A set is used because directory iteration has no fixed
// order, and two listings are compared to find files left behind.
std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

// Walks the live index, so the result shows archive order and keeps duplicate names. It
// dereferences each lookup, relying on every index below numEntries having an entry.
std::vector<std::string> liveNames(ZipArchive& zip)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < zip.numEntries(); ++i)
        names.push_back(zip.entryByIndex(i)->name());
    return names;
}

// Each test starts from a new five-entry package that mixes deflated, stored, empty and folder
// entries. Tests that need other contents build over the same path.
class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("package.zip");
        sldctest::buildZip(path, {
                                     {"[Content_Types].xml", "<Types/>", sldctest::kDeflated},
                                     {"word/", "", sldctest::kStored},
                                     {"word/document.xml", "<w:document/>", sldctest::kDeflated},
                                     {"word/media/image1.png", "PNGDATA", sldctest::kStored},
                                     {"docProps/empty.bin", "", sldctest::kStored},
                                 });
        // A snapshot of the bytes on disk, for tests that must show the file did not change. It
        // does not follow later rebuilds of the path.
        original = sldctest::readFile(path);
    }

    sldctest::ScratchDir dir;
    std::string path;
    std::string original;
};

} // namespace

TEST_F(ZipArchiveTest, EntriesReportTheirStoredProperties)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path)) << zip.lastError();
    ASSERT_EQ(zip.numEntries(), 5u);
    // The rows are in archive order, because the loop uses one counter for both the table and
    // entryByIndex. Method 8 is deflate and 0 is stored. The lengths are those of the fixture's
    // contents, such as 8 for "<Types/>".
    struct Case {
        const char* name;
        int method;
        uint64_t length;
        bool directory;
    } cases[] = {
        {"[Content_Types].xml", 8, 8, false}, {"word/", 0, 0, true},
        {"word/document.xml", 8, 13, false},  {"word/media/image1.png", 0, 7, false},
        {"docProps/empty.bin", 0, 0, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::optional<ZipEntry> entry = zip.entryByName(c.name);
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(zip.entryByIndex(i)->name(), c.name);
        EXPECT_EQ(entry->compressionMethod(), c.method) << c.name;
        EXPECT_EQ(entry->uncompressedLength(), c.length) << c.name;
        EXPECT_EQ(entry->isDirectory(), c.directory) << c.name;
        // Only stored entries have a predictable compressed size. For deflated ones it depends on
        // the compressor.
        if (c.method == 0) {
            EXPECT_EQ(entry->compressedLength(), c.length) << c.name;
        }
        // The fixture gives no dates, so these are the ones buildZip writes by default.
        DosDateTime when;
        ASSERT_TRUE(entry->dateTime(when));
        EXPECT_EQ(when.year, 2021);
        EXPECT_EQ(when.month, 6);
        EXPECT_EQ(when.day, 15);
        EXPECT_EQ(when.hour, 10);
        EXPECT_EQ(when.minute, 20);
        EXPECT_EQ(when.second, 30);
    }
    // Name lookup is exact: a different case or a leading slash finds nothing.
    EXPECT_FALSE(zip.entryByName("word/document.XML"));
    EXPECT_FALSE(zip.entryByName("/word/document.xml"));
    // An index equal to the count gives an empty optional, so callers have to test the result
    // before using it.
    EXPECT_FALSE(zip.entryByIndex(5));
    EXPECT_FALSE(zip.passwordProtected());
    EXPECT_EQ(zip.encryption(), 0);
}

TEST_F(ZipArchiveTest, PatternLookupMatchesTheWholePath)
{
    sldctest::buildZip(path, {{"word/document2.xml", "a"}, {"word/document22.xml", "b"}});
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    ASSERT_TRUE(zip.firstMatchingEntry("word/document*.xml"));
    // Both names match this pattern, and the earlier one in the archive is returned.
    EXPECT_EQ(zip.firstMatchingEntry("word/document*.xml")->name(), "word/document2.xml");
    EXPECT_EQ(zip.firstMatchingEntry("*22.xml")->name(), "word/document22.xml");
    // The pattern has to match from the start of the path, so leaving out the folder finds
    // nothing.
    EXPECT_FALSE(zip.firstMatchingEntry("document*.xml"));
    // Here the star is an ordinary character, as entryByName does no matching.
    EXPECT_FALSE(zip.entryByName("word/document*.xml"));
}

TEST_F(ZipArchiveTest, ExtractWritesTheBytesOfStoredDeflatedAndEmptyEntries)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"[Content_Types].xml", "<Types/>"},
        {"word/media/image1.png", "PNGDATA"},
        {"docProps/empty.bin", ""},
    };
    for (const Case& c : cases) {
        std::string sink = dir.file("sink");
        // The sink is filled again in each round because extraction must replace what was there.
        // For the empty entry this is the only visible effect.
        sldctest::writeFile(sink, "old content that must go");
        ASSERT_TRUE(zip.entryByName(c.name)->extractToFile(sink)) << c.name;
        EXPECT_EQ(sldctest::readFile(sink), c.bytes) << c.name;
    }
    // Extraction does not create missing folders; it reports failure.
    EXPECT_FALSE(zip.entryByName("word/document.xml")->extractToFile(dir.file("no/such/folder/sink")));
}

TEST_F(ZipArchiveTest, ExtractFailsOnDamagedDataAndUnknownMethods)
{
    std::string bytes(4000, 'x');
    // The first entry is stored, not deflated, so that its content can be found word for word in
    // the file. The second one declares a method that extraction cannot handle.
    sldctest::buildZip(path, {{"stored.bin", bytes, sldctest::kStored}, {"odd.bin", "abc", 6}});
    // Flip one content byte of the stored entry: its checksum no longer fits.
    std::string data = sldctest::readFile(path);
    size_t at = data.find(bytes);
    ASSERT_NE(at, std::string::npos);
    data[at + 100] = 'y';
    sldctest::writeFile(path, data);
    ZipArchive zip;
    // Opening still succeeds: both problems concern entry data, which is checked only on
    // extraction.
    ASSERT_TRUE(zip.open(path)) << zip.lastError();
    EXPECT_FALSE(zip.entryByName("stored.bin")->extractToFile(dir.file("a")));
    EXPECT_EQ(zip.entryByName("odd.bin")->compressionMethod(), 6);
    EXPECT_FALSE(zip.entryByName("odd.bin")->extractToFile(dir.file("b")));
}

TEST_F(ZipArchiveTest, DeletedEntriesVanishFromTheLiveIndex)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    // Deleting the third entry leaves index 0 alone, so the next line removes
    // "[Content_Types].xml". Three entries remain.
    ASSERT_TRUE(zip.deleteEntry(*zip.entryByName("word/document.xml")));
    ASSERT_TRUE(zip.deleteEntry(*zip.entryByIndex(0)));
    EXPECT_EQ(liveNames(zip), (std::vector<std::string>{"word/", "word/media/image1.png", "docProps/empty.bin"}));
    EXPECT_FALSE(zip.entryByName("word/document.xml"));
    // The deleted entry was the only one this pattern matched, so pattern lookup has to skip
    // deleted entries too.
    EXPECT_FALSE(zip.firstMatchingEntry("*document*"));

    std::string staged = dir.file("sldc-Ab12Cd");
    sldctest::writeFile(staged, "<w:document>new</w:document>");
    // appendFile names the new entry after the file itself, without its folder, and puts it at the
    // end. With three live entries left, its index is 3.
    ASSERT_TRUE(zip.appendFile(staged)) << zip.lastError();
    ASSERT_EQ(zip.numEntries(), 4u);
    std::optional<ZipEntry> added = zip.entryByIndex(3);
    EXPECT_EQ(added->name(), "sldc-Ab12Cd");
    EXPECT_EQ(added->compressionMethod(), 8);
    // The name of a deleted entry is free again.
    ASSERT_TRUE(added->setName("word/document.xml")) << zip.lastError();
    // The rename takes effect at once in lookups by name, before anything is written.
    EXPECT_EQ(zip.entryByName("word/document.xml")->name(), "word/document.xml");
    EXPECT_FALSE(zip.entryByName("sldc-Ab12Cd"));
    // A stale handle answers nothing.
    std::optional<ZipEntry> gone = zip.entryByName("word/media/image1.png");
    // The handle outlives its entry. Afterwards it gives an empty name and refuses both renaming
    // and a second deletion.
    ASSERT_TRUE(zip.deleteEntry(*gone));
    EXPECT_EQ(gone->name(), "");
    EXPECT_FALSE(gone->setName("x"));
    EXPECT_FALSE(zip.deleteEntry(*gone));

    ASSERT_TRUE(zip.writeAndClose()) << zip.lastError();
    EXPECT_FALSE(zip.isOpen());
    ZipArchive again;
    ASSERT_TRUE(again.open(path));
    // The new document stays at the end; taking over the deleted entry's name does not give it the
    // old place.
    EXPECT_EQ(liveNames(again), (std::vector<std::string>{"word/", "docProps/empty.bin", "word/document.xml"}));
    EXPECT_EQ(sldctest::readZipEntry(path, "word/document.xml"), "<w:document>new</w:document>");
}

TEST_F(ZipArchiveTest, RenameRefusesTakenNamesAndFileToFolder)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    std::optional<ZipEntry> doc = zip.entryByName("word/document.xml");
    // A rename is refused if another entry has the name, if a trailing slash would turn the file
    // into a folder, or if the name is empty.
    EXPECT_FALSE(doc->setName("[Content_Types].xml"));
    EXPECT_FALSE(doc->setName("word/folder/"));
    EXPECT_FALSE(doc->setName(""));
    // Refused renames leave the old name in place.
    EXPECT_EQ(doc->name(), "word/document.xml");
    // Giving an entry the name it already has is not a clash with itself.
    EXPECT_TRUE(doc->setName("word/document.xml"));
}

TEST_F(ZipArchiveTest, WrittenEntriesCarryNeitherDataDescriptorNorUtf8FlagForAsciiNames)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    const std::string arabic = "word/\xD8\xB3\xD9\x86\xD8\xAF.xml";
    struct Case {
        const char* file;
        std::string name;
        std::string bytes;
    } cases[] = {
        {"sldc-Zz99Yy", "word/media/image2.png", std::string(5000, 'a')},
        {"sldc-Qq11Ww", arabic, "<x/>"},
        {"sldc-Ee55Rr", "word/empty.bin", ""},
    };
    for (const Case& c : cases) {
        sldctest::writeFile(dir.file(c.file), c.bytes);
        // The count before appending is the index the new entry gets, which is how the next lines
        // reach it to rename it.
        size_t before = zip.numEntries();
        ASSERT_TRUE(zip.appendFile(dir.file(c.file))) << zip.lastError();
        ASSERT_TRUE(zip.entryByIndex(before)->setName(c.name)) << zip.lastError();
    }
    ASSERT_TRUE(zip.writeAndClose()) << zip.lastError();

    std::vector<sldctest::ZipDirectoryRecord> records = sldctest::readZipDirectory(path);
    // Five fixture entries and the three added here.
    ASSERT_EQ(records.size(), 8u);
    // Bit 0x0008 says that sizes and checksum follow the data in a descriptor, and 0x0800 says
    // that the name is UTF-8. Both are checked in the directory and in the local header, since a
    // reader may rely on either.
    for (const sldctest::ZipDirectoryRecord& r : records) {
        // Testing the top bit works whether char is signed or not.
        bool ascii = std::all_of(r.name.begin(), r.name.end(), [](char c) { return (c & 0x80) == 0; });
        EXPECT_EQ(r.flags & 0x0008, 0) << r.name;
        EXPECT_EQ(r.localFlags & 0x0008, 0) << r.name;
        EXPECT_EQ((r.flags & 0x0800) != 0, !ascii) << r.name;
        EXPECT_EQ((r.localFlags & 0x0800) != 0, !ascii) << r.name;
    }
    for (const Case& c : cases) {
        EXPECT_EQ(sldctest::readZipEntry(path, c.name), c.bytes);
        auto r = std::find_if(records.begin(), records.end(), [&](const auto& x) { return x.name == c.name; });
        ASSERT_NE(r, records.end());
        // New entries are deflated even when empty, so "word/empty.bin" is expected to have method
        // 8 as well.
        EXPECT_EQ(r->method, 8) << c.name;
    }
}

TEST_F(ZipArchiveTest, DatesAreStoredVerbatimInEveryTimeZone)
{
    const char* zones[] = {"UTC", "Asia/Tehran", "America/Sao_Paulo", "Pacific/Kiritimati", "America/St_Johns"};
    const char* old = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    // Later the pointer is only compared with null.
    std::string saved = old ? old : "";
    for (const char* zone : zones) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the new zone, so that any conversion through local time
        // would shift the dates below.
        tzset();
        // The archive is built anew for each zone, because each round rewrites it.
        sldctest::buildZip(
            path, {{"a.xml", "a"}, {"b.xml", "b"}, {"c.xml", "c", sldctest::kStored, false, 2010, 3, 28, 2, 30, 0}});
        ZipArchive zip;
        ASSERT_TRUE(zip.open(path));
        ASSERT_TRUE(zip.entryByName("a.xml")->setDateTime(DosDateTime{}));
        ASSERT_TRUE(zip.entryByName("b.xml")->setDateTime(DosDateTime{1999, 12, 31, 23, 59, 58}));
        ASSERT_TRUE(zip.writeAndClose());
        // The raw fields are read from the directory. Reading through ZipArchive could hide a zone
        // shift that was applied once in each direction.
        std::vector<sldctest::ZipDirectoryRecord> records = sldctest::readZipDirectory(path);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].dosDate, (0 << 9) | (1 << 5) | 1) << zone;
        EXPECT_EQ(records[0].dosTime, 0) << zone;
        EXPECT_EQ(records[1].year(), 1999) << zone;
        EXPECT_EQ(records[1].hour(), 23) << zone;
        EXPECT_EQ(records[1].second(), 58) << zone;
        // An untouched entry keeps its fields, even an hour some zones skip.
        EXPECT_EQ(records[2].year(), 2010) << zone;
        EXPECT_EQ(records[2].hour(), 2) << zone;
        EXPECT_EQ(records[2].minute(), 30) << zone;
    }
    // A variable that was not set is removed again, which is different from setting it to an empty
    // string.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(ZipArchiveTest, ClosingWithoutWritingLeavesTheFileAndFolderAsTheyWere)
{
    // Taken before the staged file exists, so that file has to be removed again before the folders
    // are compared.
    std::set<std::string> before = filesIn(dir.path());
    {
        // The inner scope destroys the archive without a call to writeAndClose, which must drop
        // every edit.
        ZipArchive zip;
        ASSERT_TRUE(zip.open(path));
        std::string staged = dir.file("sldc-Staged");
        sldctest::writeFile(staged, "new");
        ASSERT_TRUE(zip.appendFile(staged));
        ASSERT_TRUE(zip.deleteEntry(*zip.entryByIndex(0)));
        // After the deletion, index 0 is the folder "word/", so the new name has to keep its
        // trailing slash. Index 1 is then "word/document.xml".
        ASSERT_TRUE(zip.entryByIndex(0)->setName("renamed/"));
        ASSERT_TRUE(zip.entryByIndex(1)->setDateTime(DosDateTime{}));
        std::filesystem::remove(staged);
    }
    EXPECT_EQ(sldctest::readFile(path), original);
    EXPECT_EQ(filesIn(dir.path()), before);
}

TEST_F(ZipArchiveTest, WritingLeavesNoTemporaryFileBeside)
{
    std::set<std::string> before = filesIn(dir.path());
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    ASSERT_TRUE(zip.deleteEntry(*zip.entryByName("word/document.xml")));
    ASSERT_TRUE(zip.writeAndClose());
    // The same set of names means that no working file remained beside the package and the package
    // kept its name.
    EXPECT_EQ(filesIn(dir.path()), before);
    // Opening again reads what was written.
    ASSERT_TRUE(zip.open(path));
    // The object can be opened again after writeAndClose and then shows four entries, the deleted
    // one being gone.
    EXPECT_EQ(zip.numEntries(), 4u);
}

TEST_F(ZipArchiveTest, RewritingKeepsTheFilesModeAndEveryByteOfLargeAndSmallEntries)
{
    // The mode is set explicitly so that a rewrite which put a new file in place without copying
    // the mode would show up.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    // Larger than what the writer gathers before it writes, and not compressible.
    auto large = std::make_shared<std::string>();
    // The fixed seed gives the same bytes in every run. The unsigned arithmetic wraps by
    // definition, and the top byte is taken because the low bits of such a generator repeat
    // quickly. The result is 307200 bytes that hardly compress.
    uint32_t state = 12345;
    for (int i = 0; i < 300 * 1024; ++i) {
        state = state * 1103515245u + 12345u;
        large->push_back(static_cast<char>(state >> 24));
    }
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.open(path));
        // The content is passed as a shared pointer, and the test keeps its own reference to
        // compare with after the write.
        ASSERT_TRUE(zip.addBytes(large, "word/media/large.bin"));
        ASSERT_TRUE(zip.addBytes(std::make_shared<std::string>("tiny"), "tiny.txt"));
        ASSERT_TRUE(zip.writeAndClose());
    }
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(path).permissions()), 0640u);
    ZipArchive zip;
    // The second argument asks for a checked open, which also compares the local headers with the
    // directory and so covers the headers just written.
    ASSERT_TRUE(zip.open(path, true));
    EXPECT_EQ(liveNames(zip),
              (std::vector<std::string>{"[Content_Types].xml", "word/", "word/document.xml", "word/media/image1.png",
                                        "docProps/empty.bin", "word/media/large.bin", "tiny.txt"}));
    std::string bytes;
    ASSERT_TRUE(zip.entryByName("word/media/large.bin")->extractToMemory(bytes));
    // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes.
    EXPECT_TRUE(bytes == *large);
    // The same string is used again, so extractToMemory has to replace its content: four bytes
    // must remain where 307200 were.
    ASSERT_TRUE(zip.entryByName("tiny.txt")->extractToMemory(bytes));
    EXPECT_EQ(bytes, "tiny");
    ASSERT_TRUE(zip.entryByName("word/document.xml")->extractToMemory(bytes));
    EXPECT_EQ(bytes, "<w:document/>");
}

TEST_F(ZipArchiveTest, AFailedWriteLeavesTheFileAndFolderAsTheyWereAndCanBeTriedAgain)
{
    std::string staged = dir.file("sldc-Staged");
    sldctest::writeFile(staged, "staged bytes");
    std::set<std::string> before = filesIn(dir.path());
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    // Adding does not take in the file's bytes. They are needed at the write, which is why
    // removing the file below makes it fail.
    ASSERT_TRUE(zip.addFile(staged, "word/media/staged.bin"));
    // The entry's file is gone by the time the archive is written.
    std::filesystem::remove(staged);
    // The listing was taken while the staged file existed; the test removed that file itself.
    before.erase("sldc-Staged");
    // The second attempt shows that a failed write keeps the archive open with its pending edits,
    // and that it fails again in the same way without touching the package.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(zip.writeAndClose()) << attempt;
        EXPECT_FALSE(zip.lastError().empty()) << attempt;
        EXPECT_EQ(sldctest::readFile(path), original) << attempt;
        EXPECT_EQ(filesIn(dir.path()), before) << attempt;
    }
    // Still open: without the missing entry the write goes through.
    ASSERT_TRUE(zip.deleteEntry(*zip.entryByName("word/media/staged.bin")));
    ASSERT_TRUE(zip.writeAndClose()) << zip.lastError();
    EXPECT_EQ(filesIn(dir.path()), before);
    ASSERT_TRUE(zip.open(path, true));
    // The five original entries: the added one was deleted before the write that succeeded.
    EXPECT_EQ(zip.numEntries(), 5u);
}

TEST_F(ZipArchiveTest, DeletingEveryEntryWritesAnEmptyArchive)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    // Index 0 is deleted each time because the remaining entries move down. A rising index would
    // skip every second one.
    while (zip.numEntries() > 0)
        ASSERT_TRUE(zip.deleteEntry(*zip.entryByIndex(0)));
    ASSERT_TRUE(zip.writeAndClose());
    // By default libzip removes the file when an archive has no entries left, so the presence of
    // an empty archive is checked explicitly.
    ASSERT_TRUE(sldctest::fileExists(path));
    EXPECT_EQ(sldctest::readZipDirectory(path).size(), 0u);
    EXPECT_TRUE(zip.open(path));
    EXPECT_EQ(zip.numEntries(), 0u);
}

TEST_F(ZipArchiveTest, NamesWithoutTheUtf8FlagAreReadInTheChosenCodePage)
{
    // Three ways to store a name: code page bytes, UTF-8 without the flag, and UTF-8 with it.
    sldctest::buildZip(path,
                       {
                           {"word/\xD3\xE4\xCF.xml", "cp1256"},
                           {"word/\xD8\xB3\xD9\x86\xD8\xAF-plain.xml", "utf8 unflagged"},
                           {"word/\xD8\xB3\xD9\x86\xD8\xAF-flagged.xml", "utf8 flagged", sldctest::kDeflated, true},
                       });
    // Confirms that the fixture really has the flags the test depends on before the archive class
    // reads it.
    std::vector<sldctest::ZipDirectoryRecord> stored = sldctest::readZipDirectory(path);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].flags & 0x0800, 0);
    EXPECT_EQ(stored[1].flags & 0x0800, 0);
    EXPECT_NE(stored[2].flags & 0x0800, 0);
    ZipArchive zip;
    // The code page is set before opening. It applies only to the first name, as the second is
    // valid UTF-8 even without its flag.
    zip.setOemCodePage(1256);
    ASSERT_TRUE(zip.open(path));
    EXPECT_EQ(liveNames(zip),
              (std::vector<std::string>{"word/\xD8\xB3\xD9\x86\xD8\xAF.xml", "word/\xD8\xB3\xD9\x86\xD8\xAF-plain.xml",
                                        "word/\xD8\xB3\xD9\x86\xD8\xAF-flagged.xml"}));
    std::string sink = dir.file("sink");
    // The entry is found by its decoded name, although the file holds other bytes.
    ASSERT_TRUE(zip.entryByName("word/\xD8\xB3\xD9\x86\xD8\xAF.xml")->extractToFile(sink));
    EXPECT_EQ(sldctest::readFile(sink), "cp1256");
    // Untouched names are written back with their own bytes.
    ASSERT_TRUE(zip.deleteEntry(*zip.entryByIndex(2)));
    ASSERT_TRUE(zip.writeAndClose());
    // The name shown was converted, but the name written is the original byte sequence. Rewriting
    // must not convert names that nobody changed.
    EXPECT_EQ(sldctest::readZipDirectory(path)[0].name, "word/\xD3\xE4\xCF.xml");
}

TEST_F(ZipArchiveTest, OpenFailsOnMissingAndDamagedFiles)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text", "hello, this is not a zip archive at all"},
        {"header only", original.substr(0, 40)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        std::string bad = dir.file("bad.zip");
        sldctest::writeFile(bad, c.bytes);
        ZipArchive zip;
        EXPECT_FALSE(zip.open(bad)) << c.what;
        EXPECT_FALSE(zip.isOpen()) << c.what;
        EXPECT_FALSE(zip.lastError().empty()) << c.what;
        // After a failed open, lookups give nothing and writing fails, so callers may make these
        // calls without checking isOpen first.
        EXPECT_FALSE(zip.entryByIndex(0)) << c.what;
        EXPECT_FALSE(zip.writeAndClose()) << c.what;
    }
    ZipArchive zip;
    // Opening a missing file is an error; starting a new archive is left to create.
    EXPECT_FALSE(zip.open(dir.file("missing.zip")));
}

TEST_F(ZipArchiveTest, EncryptionIsReportedPerScheme)
{
    // The two answers are separate. The traditional scheme sets passwordProtected and leaves
    // encryption at 0, while AES-256 gives 4 and leaves passwordProtected false. A caller has to
    // ask both to recognise encrypted content.
    struct Case {
        int scheme;
        bool passwordProtected;
        int encryption;
    } cases[] = {
        {ZIP_EM_TRAD_PKWARE, true, 0},
        {ZIP_EM_AES_256, false, 4},
    };
    for (const Case& c : cases) {
        // Which schemes libzip can write depends on how it was built. An unsupported one counts as
        // a failure, but the loop goes on to test the other.
        if (!zip_encryption_method_supported(static_cast<zip_uint16_t>(c.scheme), 1)) {
            ADD_FAILURE() << "libzip cannot write scheme " << c.scheme;
            continue;
        }
        ZipFixtureEntry secret{"secret.xml", "<hidden/>"};
        secret.encryption = c.scheme;
        // One encrypted entry among plain ones is enough for the archive to report encryption.
        sldctest::buildZip(path, {{"plain.xml", "<open/>"}, secret});
        ZipArchive zip;
        ASSERT_TRUE(zip.open(path)) << zip.lastError();
        EXPECT_EQ(zip.passwordProtected(), c.passwordProtected) << c.scheme;
        EXPECT_EQ(zip.encryption(), c.encryption) << c.scheme;
        // Without the password the content stays out of reach.
        EXPECT_TRUE(zip.entryByName("plain.xml")->extractToFile(dir.file("plain")));
        EXPECT_FALSE(zip.entryByName("secret.xml")->extractToFile(dir.file("secret")));
    }
}

TEST_F(ZipArchiveTest, AnArchiveWithoutEntriesOpensEmpty)
{
    sldctest::buildZip(path, {});
    // An empty archive is just the end record of the directory, which takes 22 bytes without a
    // comment.
    EXPECT_EQ(sldctest::readFile(path).size(), 22u);
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path)) << zip.lastError();
    EXPECT_EQ(zip.numEntries(), 0u);
    EXPECT_FALSE(zip.entryByIndex(0));
    EXPECT_FALSE(zip.firstMatchingEntry("*"));
}

namespace {

// One row describes an archive to build, a read of its first bytes, and an extraction with a size
// limit. Both reads are made from the same entry.
struct BoundedReadCase {
    const char* what;
    // Builds the archive at the path; the entry read is "media/image1.bin".
    std::function<void(const std::string&)> build;
    // May be larger than the entry; head then holds all of its bytes.
    size_t headCount;
    std::string head;
    uint64_t limit;
    zipkit::ExtractResult result;
    // Bytes in the file after the bounded extraction (empty beyond the limit).
    uint64_t extractedBytes;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter. Otherwise
// it would print the raw bytes of the struct.
void PrintTo(const BoundedReadCase& c, std::ostream* os)
{
    *os << c.what;
}

void tenBytes(const std::string& path)
{
    sldctest::buildZip(path, {{"media/image1.bin", "0123456789", sldctest::kDeflated}});
}

// A 64-bit type, so that 3 * kGiB does not overflow.
const uint64_t kGiB = uint64_t(1) << 30;

class BoundedReads : public ::testing::TestWithParam<BoundedReadCase> { };

} // namespace

TEST_P(BoundedReads, InflateNoMoreThanTheyNeed)
{
    const BoundedReadCase& c = GetParam();
    sldctest::ScratchDir dir;
    const std::string path = dir.file("bomb.zip");
    c.build(path);
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    std::optional<ZipEntry> entry = zip.entryByName("media/image1.bin");
    ASSERT_TRUE(entry);

    // Old content in the string shows that extractHead replaces it and does not append.
    std::string head = "left over";
    // Asking for more than the entry holds is no failure: with 64 requested from ten bytes, the
    // result is true and the head is those ten.
    EXPECT_TRUE(entry->extractHead(head, c.headCount));
    EXPECT_EQ(head, c.head);

    const std::string sink = dir.file("sink.bin");
    sldctest::writeFile(sink, "left over");
    EXPECT_EQ(entry->extractToFile(sink, c.limit), c.result);
    // The sink held nine bytes beforehand. Beyond the limit it must end up empty, with neither the
    // old content nor a partial extraction.
    EXPECT_EQ(std::filesystem::file_size(sink), c.extractedBytes);
}

// The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
INSTANTIATE_TEST_SUITE_P(
    Entries, BoundedReads,
    ::testing::Values(
        BoundedReadCase{"within the limit", tenBytes, 4, "0123", 100, zipkit::ExtractResult::extracted, 10},
        BoundedReadCase{"exactly at the limit", tenBytes, 4, "0123", 10, zipkit::ExtractResult::extracted, 10},
        BoundedReadCase{"one byte past the limit", tenBytes, 4, "0123", 9, zipkit::ExtractResult::beyondLimit, 0},
        BoundedReadCase{"shorter than the head", tenBytes, 64, "0123456789", 100, zipkit::ExtractResult::extracted, 10},
        BoundedReadCase{"3 GiB of zeros stated as such",
                        [](const std::string& path) {
                            // The limit is 1 MiB against a stated size of over 3 GiB. The six-byte
                            // head is the four-byte prefix and two zeros, so the expected string
                            // needs an explicit length to keep its zeros.
                            sldctest::buildZipWithZeroRun(path, {}, "media/image1.bin", 3 * kGiB, "\x89PNG");
                        },
                        6, std::string("\x89PNG\0\0", 6), uint64_t(1) << 20, zipkit::ExtractResult::beyondLimit, 0},
        BoundedReadCase{"64 MiB of zeros stated as 100 bytes, cut at the stated size",
                        [](const std::string& path) {
                            // The entry states 100 bytes but inflates to 64 MiB. Both are below
                            // the limit of 1 GiB, so the refusal comes from the data running past
                            // its stated size.
                            sldctest::buildZipWithZeroRun(path, {}, "media/image1.bin", uint64_t(64) << 20, "", 100);
                        },
                        2, std::string(2, '\0'), kGiB, zipkit::ExtractResult::beyondLimit, 0}),
    [](const ::testing::TestParamInfo<BoundedReadCase>& info) {
        // Test names may hold only letters, digits and underscores, so "within the limit" becomes
        // "within_the_limit". The cast is needed because isalnum is undefined for negative values.
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(StreamedZeroRun, InflatesToItsPrefixAndZerosWithTheRightCrc)
{
    sldctest::ScratchDir dir;
    const std::string path = dir.file("run.zip");
    // The content is a three-byte prefix followed by 3145733 zeros. The extra five keep the length
    // off a round block size, and the entry in front gives the run an offset other than zero.
    sldctest::buildZipWithZeroRun(path, {{"a.xml", "<a/>"}}, "b.bin", (uint64_t(3) << 20) + 5, "PK!");
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    std::string bytes;
    ASSERT_TRUE(zip.entryByName("a.xml")->extractToMemory(bytes));
    EXPECT_EQ(bytes, "<a/>");
    // The whole read checks the CRC and the stated size.
    ASSERT_TRUE(zip.entryByName("b.bin")->extractToMemory(bytes));
    EXPECT_EQ(bytes, "PK!" + std::string((size_t(3) << 20) + 5, '\0'));
}

TEST_F(ZipArchiveTest, AddedFilesAreNamedStoredAndReplaceAsAsked)
{
    const std::string latin = "word/caf\xE9.xml"; // not UTF-8: a code page's bytes
    const std::string arabic = "word/\xD8\xB3\xD9\x86\xD8\xAF.xml";
    // Each set of options is copied from the one before, so replacing also has storedName, and
    // plainMethod has both. Only text leaves the name to be treated as UTF-8 text.
    zipkit::NewEntry text;
    zipkit::NewEntry stored;
    stored.storedName = true;
    zipkit::NewEntry replacing = stored;
    replacing.replaceSameName = true;
    zipkit::NewEntry plainMethod = replacing;
    // This does not force the entry to be stored: its 3000 repeated bytes are still expected to be
    // deflated in the check at the end.
    plainMethod.deflate = false;
    // Starting from five entries, the two new names bring the count to 6 and 7. Refusing or
    // replacing leaves it at 7.
    struct Case {
        const char* file;
        std::string name;
        zipkit::NewEntry how;
        bool added;
        size_t entriesAfter;
        bool utf8Flag;
    } cases[] = {
        {"sldc-a1", arabic, text, true, 6, true},
        {"sldc-b2", latin, stored, true, 7, false},
        // A taken name is refused unless replacing is asked for; a replaced entry keeps
        // its place.
        {"sldc-c3", "word/document.xml", stored, false, 7, false},
        {"sldc-d4", "word/document.xml", replacing, true, 7, false},
        {"sldc-e5", "[Content_Types].xml", plainMethod, true, 7, false},
    };
    ZipArchive zip;
    zip.setOemCodePage(1252);
    ASSERT_TRUE(zip.open(path));
    for (const Case& c : cases) {
        // Each file ends with its own name, so the content read back shows which file an entry
        // came from.
        sldctest::writeFile(dir.file(c.file), std::string(3000, 'z') + c.file);
        std::optional<ZipEntry> entry = zip.addFile(dir.file(c.file), c.name, c.how);
        EXPECT_EQ(entry.has_value(), c.added) << c.file;
        EXPECT_EQ(zip.numEntries(), c.entriesAfter) << c.file;
        if (entry) {
            EXPECT_EQ(entry->storedName(), c.name) << c.file;
        }
    }
    // Stored names are found by their bytes and read in the archive's code page.
    ASSERT_TRUE(zip.entryByStoredName(latin));
    EXPECT_EQ(zip.entryByStoredName(latin)->name(), "word/caf\xC3\xA9.xml");
    EXPECT_EQ(zip.entryByName("word/document.xml")->storedName(), "word/document.xml");
    EXPECT_EQ(zip.entryByIndex(2)->name(), "word/document.xml");
    // The UTF-8 form is only the decoded name; lookup by stored name compares the bytes in the
    // archive.
    EXPECT_FALSE(zip.entryByStoredName("word/caf\xC3\xA9.xml"));
    ASSERT_TRUE(zip.writeAndClose()) << zip.lastError();

    std::vector<sldctest::ZipDirectoryRecord> records = sldctest::readZipDirectory(path);
    ASSERT_EQ(records.size(), 7u);
    ASSERT_TRUE(zip.open(path));
    for (const Case& c : cases) {
        // The refused row has the same name as the row that replaced the document, so checking it
        // would compare against the other file's bytes.
        if (!c.added)
            continue;
        std::string bytes;
        ASSERT_TRUE(zip.entryByStoredName(c.name)) << c.file;
        EXPECT_TRUE(zip.entryByStoredName(c.name)->extractToMemory(bytes)) << c.file;
        EXPECT_EQ(bytes, std::string(3000, 'z') + c.file) << c.file;
        auto r = std::find_if(records.begin(), records.end(), [&](const auto& x) { return x.name == c.name; });
        ASSERT_NE(r, records.end()) << c.file;
        // The flag is expected only for the Arabic name given as text. Names given as stored bytes
        // must not claim to be UTF-8.
        EXPECT_EQ((r->flags & 0x0800) != 0, c.utf8Flag) << c.file;
        EXPECT_EQ(r->method, 8) << c.file;
    }
    // A separate program tests the whole archive, including the checksums; an exit status of 0
    // means it found no errors.
    EXPECT_EQ(sldctest::runCommand("unzip -tq " + sldctest::shellQuote(path) + " >/dev/null 2>&1"), 0);
}

TEST_F(ZipArchiveTest, CreatedArchivesStoreTimesAndUnixModes)
{
    // Whatever the file held goes once the new archive is written.
    sldctest::writeFile(path, "not an archive");
    // All times are even because the stored field has two-second steps, so they can come back
    // exactly. The modes include the regular file type, 0100000, as well as the permissions.
    struct Case {
        const char* name;
        int64_t time;
        uint32_t mode;
    } cases[] = {
        {"report.docx", 1700000000, 0100644},
        {"private.pdf", 1600000002, 0100600},
        {"run.sh", 1500000004, 0100755},
    };
    ZipArchive zip;
    // The path holds text that is no archive, yet create succeeds with no entries, since it does
    // not read the old content.
    ASSERT_TRUE(zip.create(path)) << zip.lastError();
    EXPECT_EQ(zip.numEntries(), 0u);
    for (const Case& c : cases) {
        sldctest::writeFile(dir.file(c.name), c.name);
        std::optional<ZipEntry> entry = zip.addFile(dir.file(c.name), c.name);
        ASSERT_TRUE(entry) << zip.lastError();
        EXPECT_TRUE(entry->setModificationTime(c.time)) << c.name;
        EXPECT_TRUE(entry->setUnixMode(c.mode)) << c.name;
    }
    ASSERT_TRUE(zip.writeAndClose()) << zip.lastError();

    ASSERT_TRUE(zip.open(path)) << zip.lastError();
    ASSERT_EQ(zip.numEntries(), std::size(cases));
    int error = 0;
    // The attributes are read with libzip directly, so the test does not depend on how ZipArchive
    // reports them. The index i fits because entries are written in the order they were added.
    zip_t* raw = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(raw, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::optional<ZipEntry> entry = zip.entryByName(c.name);
        ASSERT_TRUE(entry) << c.name;
        int64_t time = 0;
        ASSERT_TRUE(entry->modificationTime(time)) << c.name;
        // The stored fields keep even seconds.
        EXPECT_EQ(time, c.time) << c.name;
        EXPECT_EQ(entry->compressionMethod(), 8) << c.name;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(raw, i, 0, &system, &attributes), 0) << c.name;
        EXPECT_EQ(system, ZIP_OPSYS_UNIX) << c.name;
        // For Unix entries, the mode is in the upper 16 bits of the external attributes.
        EXPECT_EQ(attributes >> 16, c.mode) << c.name;
    }
    // Closes the handle without writing anything.
    zip_discard(raw);
}

TEST_F(ZipArchiveTest, CreatedArchivesAreWrittenOnlyWhenAsked)
{
    sldctest::writeFile(path, "kept");
    sldctest::writeFile(dir.file("one.txt"), "one");
    {
        // Leaving this scope drops the new archive before any write, so the old file must survive.
        ZipArchive zip;
        ASSERT_TRUE(zip.create(path));
        ASSERT_TRUE(zip.addFile(dir.file("one.txt"), "one.txt"));
    }
    EXPECT_EQ(sldctest::readFile(path), "kept");
    // A folder that is not there fails at the write, and says why.
    ZipArchive zip;
    // Neither create nor addFile touches the target folder, so its absence shows only in
    // writeAndClose.
    ASSERT_TRUE(zip.create(dir.file("no-folder/new.zip")));
    ASSERT_TRUE(zip.addFile(dir.file("one.txt"), "one.txt"));
    EXPECT_FALSE(zip.writeAndClose());
    EXPECT_FALSE(zip.lastError().empty());
}

TEST_F(ZipArchiveTest, EntriesReportTheirStoredCrc)
{
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    for (const char* name : {"[Content_Types].xml", "word/", "word/media/image1.png", "docProps/empty.bin"}) {
        std::optional<ZipEntry> entry = zip.entryByName(name);
        ASSERT_TRUE(entry) << name;
        std::string bytes;
        ASSERT_TRUE(entry->extractToMemory(bytes)) << name;
        // The checksum is computed afresh from the extracted bytes. For the folder and the empty
        // entry it is 0.
        const uLong expected = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        EXPECT_EQ(entry->crc(), expected) << name;
    }
}

TEST_F(ZipArchiveTest, ACheckedOpenRefusesLocalHeadersThatDisagreeWithTheDirectory)
{
    struct Case {
        const char* what;
        // The fixed part of a local header is 30 bytes long, so offset 30 is the first byte of the
        // name. Flipping 0x20 turns "[" into "{" there, while the directory keeps the old name.
        size_t offset; // of the byte changed; 0 leaves the archive intact
        bool opens;
        bool opensChecked;
    } cases[] = {
        {"intact", 0, true, true},
        // The first byte of the first entry's name in its local header.
        {"local name", 30, true, false},
    };
    for (const Case& c : cases) {
        std::string bytes = original;
        if (c.offset)
            bytes[c.offset] = static_cast<char>(bytes[c.offset] ^ 0x20);
        sldctest::writeFile(path, bytes);
        ZipArchive zip;
        EXPECT_EQ(zip.open(path), c.opens) << c.what;
        // The same object is opened a second time. If the checked open fails, the archive ends up
        // closed, even though the plain open before it had succeeded.
        EXPECT_EQ(zip.open(path, true), c.opensChecked) << c.what;
        EXPECT_EQ(zip.isOpen(), c.opensChecked) << c.what;
        if (!c.opensChecked) {
            EXPECT_FALSE(zip.lastError().empty()) << c.what;
        }
    }
}

TEST_F(ZipArchiveTest, SymbolicLinksAreKnownByTheirUnixFileType)
{
    // The modes are octal and the type is in the top digits: 0120000 is a link, 0100000 a regular
    // file and 040000 a folder. The permissions do not matter, so 0777 and 0444 are both links.
    struct Case {
        const char* name;
        uint32_t mode; // 0: the attributes the library writes
        bool link;
    } cases[] = {
        {"link-to-passwd", 0120777, true}, {"link-read-only", 0120444, true}, {"plain.xml", 0100644, false},
        {"folder/", 040755, false},        {"unmarked.xml", 0, false},
    };
    std::vector<ZipFixtureEntry> entries;
    for (const Case& c : cases) {
        // Only the first link has a target as its content. The other is empty and still counts as
        // a link, so the type alone decides.
        ZipFixtureEntry e{c.name, c.mode == 0120777 ? "/etc/passwd" : ""};
        e.unixMode = c.mode;
        entries.push_back(e);
    }
    sldctest::buildZip(path, entries);
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path)) << zip.lastError();
    for (const Case& c : cases)
        EXPECT_EQ(zip.entryByName(c.name)->isSymbolicLink(), c.link) << c.name;
}

TEST_F(ZipArchiveTest, EntriesOfOneNameAreAllListedAndTheFirstIsFoundByName)
{
    sldctest::buildZip(path, {{"word/document.xml", "first"}, {"word/document.xml", "second"}});
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path)) << zip.lastError();
    // Duplicate names are not merged when the archive is opened.
    EXPECT_EQ(liveNames(zip), (std::vector<std::string>{"word/document.xml", "word/document.xml"}));
    std::string bytes;
    ASSERT_TRUE(zip.entryByName("word/document.xml")->extractToMemory(bytes));
    EXPECT_EQ(bytes, "first");
    // The second entry can be reached only by index, as lookup by name stops at the first.
    ASSERT_TRUE(zip.entryByIndex(1)->extractToMemory(bytes));
    EXPECT_EQ(bytes, "second");
}
