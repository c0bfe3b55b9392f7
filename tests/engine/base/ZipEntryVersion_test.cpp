/*
 * Checks the version number that ChilkatZip reports for an entry name: 0 before Open, nonzero and
 * stable between calls after it, and new for exactly the names a change touches. Package builds a
 * three-entry archive and a replacement source in its own scratch folder, so each case starts from
 * the same content. The first test runs a table of changes and compares the versions before and
 * after each one. The second opens one file through two objects and expects different numbers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "base/ChilkatZip.h"
#include "sldcengine/TextConversion.h"

namespace {

struct Package {
    Package()
    {
        path = dir.file("package.zip");
        sldctest::buildZip(path, {{"a.xml", "<a/>"}, {"b.xml", "<b/>"}, {"c.xml", "<c/>"}});
        source = dir.file("source.xml");
        sldctest::writeFile(source, "<new/>");
    }
    sldctest::ScratchDir dir;
    std::string path;
    std::string source;
};

} // namespace

TEST(ZipEntryVersion, NewForTheEntriesAChangeTouchesOnly)
{
    struct Case {
        const char* change;
        std::function<void(ChilkatZip&, const sdstring&)> apply;
        std::set<sdstring> changed;
    } cases[] = {
        {"replace", [](ChilkatZip& zip, const sdstring& s) { zip.ReplaceInArchive(s, L"a.xml"); }, {L"a.xml"}},
        {"remove", [](ChilkatZip& zip, const sdstring&) { zip.RemoveFromArchive(L"a.xml"); }, {L"a.xml"}},
        {"add", [](ChilkatZip& zip, const sdstring& s) { zip.AddFileToArchive(s, L"d.xml"); }, {L"d.xml"}},
        {"rename",
         [](ChilkatZip& zip, const sdstring&) { zip.RenameArchive(L"a.xml", L"d.xml"); },
         {L"a.xml", L"d.xml"}},
        // A write and a new opening: the file may hold anything now.
        {"write",
         [](ChilkatZip& zip, const sdstring&) {
             zip.ZipAndClose(false);
             zip.Open();
         },
         {L"a.xml", L"b.xml", L"c.xml", L"d.xml"}},
    };
    const sdstring names[] = {L"a.xml", L"b.xml", L"c.xml", L"d.xml"};
    for (const Case& c : cases) {
        Package package;
        ChilkatZip zip(toUTF32(package.path));
        EXPECT_EQ(zip.EntryVersion(L"a.xml"), 0u) << "not open yet";
        zip.Open();
        std::map<sdstring, uint64_t> before;
        // d.xml is not in the archive yet but must have a nonzero version too, so that adding it
        // or renaming to it shows as a change.
        for (const sdstring& name : names) {
            before[name] = zip.EntryVersion(name);
            EXPECT_NE(before[name], 0u);
            EXPECT_EQ(zip.EntryVersion(name), before[name]);
        }
        c.apply(zip, toUTF32(package.source));
        // Both directions are checked. For the rename, a.xml and d.xml must have new versions
        // while b.xml and c.xml keep theirs.
        for (const sdstring& name : names)
            EXPECT_EQ(zip.EntryVersion(name) != before[name], c.changed.count(name) != 0)
                << c.change << " " << toUTF8(name);
    }
}

TEST(ZipEntryVersion, NeverTheSameForTwoArchivesOfOneFile)
{
    Package package;
    ChilkatZip first(toUTF32(package.path));
    ChilkatZip second(toUTF32(package.path));
    first.Open();
    second.Open();
    EXPECT_NE(first.EntryVersion(L"a.xml"), second.EntryVersion(L"a.xml"));
    EXPECT_NE(first.EntryVersion(L"a.xml"), 0u);
    EXPECT_NE(second.EntryVersion(L"a.xml"), 0u);
}
