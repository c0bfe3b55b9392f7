// The second archive back end: reads, adds, replaces, removes and writes back, with owned
// copies of what it is given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "base/Exception.h"
#include "base/LibZip.h"
#include "base/StringUtils.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"

namespace {

// Reads by the file's name rather than through the TempFile object, so the checks see what Extract
// left on disk.
std::string tempContent(TempFile& file)
{
    return sldctest::readFile(toUTF8(file.name()));
}

// gtest builds a new fixture object for each test, so every test gets its own scratch directory
// and a newly built archive. A test may therefore rewrite the archive without disturbing another
// one.
class LibZipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("a.zip");
        // Each entry serves a check: the folder counts as an entry but is not listed as a file,
        // two.bin is given method 0 (stored, not compressed), and the last name holds UTF-8 bytes
        // outside ASCII.
        sldctest::buildZip(path, {{"one.txt", "first"},
                                  {"folder/", ""},
                                  {"two.bin", std::string(5000, 'x'), 0},
                                  {std::string("caf\xc3\xa9.txt"), "accent"}});
    }
    sldctest::ScratchDir dir;
    std::string path;
};

// Reading alone, with no change to the archive: names, entry count, lookup and extraction have to
// agree on the same form of a name.
TEST_F(LibZipTest, ListsAndExtractsEntries)
{
    LibZip zip(toUTF32(path));
    zip.Open();
    std::vector<sdstring> names;
    zip.GetFileNamesInZip(names);
    // The archive class names entries by their raw bytes passed through this encoding, so the same
    // call is needed to build a name that can be compared or looked up.
    const sdstring accented = sdutils::sdstringutils::asciiEncodeBytes("caf\xc3\xa9.txt");
    EXPECT_EQ(names, (std::vector<sdstring>{L"one.txt", L"two.bin", accented}));
    // Four entries against three listed names: the count includes "folder/", the list leaves it
    // out.
    EXPECT_EQ(zip.NumberOfZipEntries(), 4);
    EXPECT_TRUE(zip.ExistsInArchive(accented));
    // The name is taken literally. Read as a pattern, "*.txt" would have matched one.txt.
    EXPECT_FALSE(zip.ExistsInArchive(L"*.txt"));
    TempFile out;
    zip.Extract(accented, out);
    EXPECT_EQ(tempContent(out), "accent");
    TempFile stored;
    zip.Extract(L"two.bin", stored);
    EXPECT_EQ(tempContent(stored), std::string(5000, 'x'));
    TempFile none;
    EXPECT_THROW(zip.Extract(L"missing", none), EntryInZipNotFoundException);
}

// Runs replace, add and remove on one open archive, then reads the written file with the test
// helpers instead of LibZip, so an error made the same way in reading and writing cannot hide.
TEST_F(LibZipTest, ReplacedContentIsTheCopyTakenAtTheCall)
{
    const std::string source = dir.file("new.txt");
    sldctest::writeFile(source, "replacement");
    {
        LibZip zip(toUTF32(path));
        zip.Open();
        zip.ReplaceInArchive(toUTF32(source), L"one.txt");
        // A read after the replace gives the new content.
        TempFile back;
        zip.Extract(L"one.txt", back);
        EXPECT_EQ(tempContent(back), "replacement");
        // Changing or removing the source afterwards changes nothing in the archive.
        sldctest::writeFile(source, "changed later");
        // The source now holds "changed later" and is deleted right after this call. Both
        // three.txt and the earlier replacement can then reach the written archive only from
        // copies the archive took itself.
        zip.AddFileToArchive(toUTF32(source), L"three.txt");
        ::unlink(source.c_str());
        zip.RemoveFromArchive(L"two.bin");
        // Removing a name that is not there is no error, unlike replacing one, which throws.
        zip.RemoveFromArchive(L"not-there");
        // The source file is gone by now as well, yet the absent entry is what gets reported.
        EXPECT_THROW(zip.ReplaceInArchive(toUTF32(source), L"absent.txt"), EntryInZipNotFoundException);
        // The changes have to be on disk before the checks below, which open the archive by its
        // path.
        zip.ZipAndClose(true);
    }
    EXPECT_EQ(sldctest::readZipEntry(path, "one.txt"), "replacement");
    EXPECT_EQ(sldctest::readZipEntry(path, "three.txt"), "changed later");
    EXPECT_THROW(sldctest::readZipEntry(path, "two.bin"), std::runtime_error);
    EXPECT_EQ(sldctest::readZipEntry(path, "caf\xc3\xa9.txt"), "accent");
    // The replaced entry keeps the date of the entry it replaced.
    for (const auto& record : sldctest::readZipDirectory(path))
        if (record.name == "one.txt") {
            // The fixture passes no date, so 15 June 2021 comes from the archive builder. The day
            // of the test run here would mean that the replacement had been stamped anew.
            EXPECT_EQ(record.year(), 2021);
            EXPECT_EQ(record.month(), 6);
            EXPECT_EQ(record.day(), 15);
        }
    // unzip -t reads each entry and compares its checksum. Exit status 0 means that an independent
    // reader accepts the whole archive.
    EXPECT_EQ(sldctest::runCommand("unzip -tq " + sldctest::shellQuote(path) + " >/dev/null 2>&1"), 0);
}

// Callers catch the engine's own exception types, so each failure has to arrive as one of them and
// at the call that caused it.
TEST_F(LibZipTest, FailuresAreEngineExceptions)
{
    // Constructing with a missing file does not throw. The failure belongs to Open.
    LibZip missing(toUTF32(dir.file("missing.zip")));
    EXPECT_THROW(missing.Open(), ZipFileNotFoundException);
    LibZip unnamed;
    EXPECT_THROW(unnamed.Open(), ZipFileNotFoundException);
    EXPECT_THROW(unnamed.NumberOfZipEntries(), ZipException);
    // A file that exists but holds no archive raises the same exception as a file that is missing.
    const std::string garbage = dir.file("garbage.zip");
    sldctest::writeFile(garbage, std::string(100, 'g'));
    LibZip broken(toUTF32(garbage));
    EXPECT_THROW(broken.Open(), ZipFileNotFoundException);
    LibZip zip(toUTF32(path));
    zip.Open();
    // The source is needed during this call, so its absence shows here and not later when the
    // archive is written.
    EXPECT_THROW(zip.AddFileToArchive(toUTF32(dir.file("no-source")), L"x"), ZipWriteException);
    // Renaming is refused even though one.txt exists and uno.txt is free.
    EXPECT_THROW(zip.RenameArchive(L"one.txt", L"uno.txt"), ZipException);
}

} // namespace

namespace {

// Takes each kind of name through list, find, extract, replace and write back, then opens the
// result again. The last row, with a lone 0xE9, is not valid UTF-8, so a detour through decoded
// text could not bring that byte back.
TEST(LibZipNames, EntriesAreListedFoundReadAndReplacedByTheirStoredBytes)
{
    struct Case {
        const char* what;
        std::string stored;
        // Passed to the builder with the name. The expected name is made from the bytes alone, so
        // this flag must not change the result.
        bool utf8Flag;
    } cases[] = {
        {"ASCII", "plain.txt", false},
        {"UTF-8 without the flag", "caf\xc3\xa9.txt", false},
        {"UTF-8 with the flag", "\xd8\xb3\xd9\x86\xd8\xaf.txt", true},
        {"a code page's bytes", "caf\xe9.txt", false},
    };
    for (const Case& c : cases) {
        sldctest::ScratchDir dir;
        const std::string path = dir.file("names.zip");
        sldctest::buildZip(path, {{"first.txt", "first"}, {c.stored, "original", sldctest::kDeflated, c.utf8Flag}});
        const sdstring name = sdutils::sdstringutils::asciiEncodeBytes(c.stored);
        const std::string source = dir.file("source");
        sldctest::writeFile(source, "replacement");
        {
            LibZip zip(toUTF32(path));
            zip.Open();
            std::vector<sdstring> names;
            zip.GetFileNamesInZip(names);
            EXPECT_EQ(names, (std::vector<sdstring>{L"first.txt", name})) << c.what;
            EXPECT_TRUE(zip.ExistsInArchive(name)) << c.what;
            TempFile out;
            zip.Extract(name, out);
            EXPECT_EQ(tempContent(out), "original") << c.what;
            zip.ReplaceInArchive(toUTF32(source), name);
            // Still two entries: the replacement takes the place of the old entry and is not added
            // beside it.
            EXPECT_EQ(zip.NumberOfZipEntries(), 2) << c.what;
            zip.ZipAndClose(true);
        }
        LibZip back(toUTF32(path));
        back.Open();
        std::vector<sdstring> names;
        back.GetFileNamesInZip(names);
        EXPECT_EQ(names, (std::vector<sdstring>{L"first.txt", name})) << c.what;
        TempFile out;
        back.Extract(name, out);
        EXPECT_EQ(tempContent(out), "replacement") << c.what;
        // The name is written back as the bytes it had.
        EXPECT_EQ(sldctest::readZipDirectory(path)[1].name, c.stored) << c.what;
    }
}

} // namespace
