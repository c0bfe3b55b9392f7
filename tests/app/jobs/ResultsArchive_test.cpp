/*
 * Builds zip files from scratch folders and reads them back, through the test helpers and through
 * the unzip tool. createArchive is judged by its Outcome: the written flag, an error text, and the
 * list of inputs left out. The cases cover entry naming, skipped files, and failures that must
 * leave the destination as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AppState.h"
#include "ZipBuilder.h"
#include "jobs/ResultsArchive.h"

using namespace sda;
using namespace sldctest;

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::vector<std::string> entryNamesOf(const std::string& archive)
{
    std::vector<std::string> names;
    for (const ZipDirectoryRecord& r : readZipDirectory(archive))
        names.push_back(r.name);
    return names;
}

} // namespace

TEST(ResultsArchive, EntryNamesAreTheLastComponentsMadeUnique)
{
    // Names are compared without regard to case, so Report.docx counts as the third report.docx
    // and keeps its own spelling. The number goes before the last extension: été.tar.gz becomes
    // été.tar(2).gz, and notes, having none, gets it at the end.
    const QStringList names =
        ResultsArchive::uniqueEntryNames({"/a/report.docx", "/b/report.docx", "/c/Report.docx", "/d/notes", "/e/notes",
                                          "/f/.hidden", "/g/été.tar.gz", "/h/été.tar.gz"});
    EXPECT_EQ(names, (QStringList{"report.docx", "report(2).docx", "Report(3).docx", "notes", "notes(2)", ".hidden",
                                  "été.tar.gz", "été.tar(2).gz"}));
}

TEST(ResultsArchive, WritesEveryReadableFileAndLeavesOutTheRest)
{
    ScratchDir dir;
    runCommand("mkdir -p " + shellQuote(dir.file("a")) + " " + shellQuote(dir.file("b")));
    // A long run of one letter compresses well, which lets the listing show a deflated entry
    // further down.
    writeFile(dir.file("a/deck.pptx"), std::string(5000, 'd'));
    writeFile(dir.file("b/deck.pptx"), "second deck");
    writeFile(dir.file("photo.jpg"), "jpeg bytes");
    ::chmod(dir.file("photo.jpg").c_str(), 0640);
    const std::string archive = dir.file("results.zip");
    ResultsArchive::Outcome outcome = ResultsArchive::createArchive(
        {q(dir.file("a/deck.pptx")), q(dir.file("b/deck.pptx")), q(dir.file("missing.png")), q(dir.file("photo.jpg"))},
        q(archive));
    ASSERT_TRUE(outcome.written) << outcome.error.toStdString();
    // A missing input is reported here and does not fail the archive.
    EXPECT_EQ(outcome.leftOut, QStringList{q(dir.file("missing.png"))});
    EXPECT_EQ(entryNamesOf(archive), (std::vector<std::string>{"deck.pptx", "deck(2).pptx", "photo.jpg"}));
    EXPECT_EQ(readZipEntry(archive, "deck.pptx"), std::string(5000, 'd'));
    EXPECT_EQ(readZipEntry(archive, "deck(2).pptx"), "second deck");
    EXPECT_EQ(runCommand("unzip -tq " + shellQuote(archive) + " >/dev/null"), 0);
    std::string listing;
    runCommand("unzip -Z " + shellQuote(archive), &listing);
    EXPECT_NE(listing.find("-rw-r-----"), std::string::npos) << listing; // the file's own permissions
    EXPECT_NE(listing.find(" def"), std::string::npos) << listing; // deflated
    // Nothing but the archive is left in the folder.
    std::string files;
    // ls -A also lists dot files, so a leftover temporary archive would show up here.
    runCommand("ls -A " + shellQuote(dir.path()), &files);
    EXPECT_EQ(files.find(".sldc-zip"), std::string::npos) << files;
}

TEST(ResultsArchive, WritesNothingWhenItCannotComplete)
{
    ScratchDir dir;
    writeFile(dir.file("keep.zip"), "an earlier archive");
    writeFile(dir.file("a.jpg"), "a");
    // No readable file: the earlier archive stays.
    ResultsArchive::Outcome none = ResultsArchive::createArchive({q(dir.file("gone.jpg"))}, q(dir.file("keep.zip")));
    EXPECT_FALSE(none.written);
    EXPECT_FALSE(none.error.isEmpty());
    EXPECT_EQ(readFile(dir.file("keep.zip")), "an earlier archive");
    // A destination folder that does not exist.
    ResultsArchive::Outcome nowhere =
        ResultsArchive::createArchive({q(dir.file("a.jpg"))}, q(dir.file("no/such/x.zip")));
    EXPECT_FALSE(nowhere.written);
    EXPECT_FALSE(fileExists(dir.file("no/such/x.zip")));
    // Replacing an earlier archive happens in one step.
    ResultsArchive::Outcome replaced = ResultsArchive::createArchive({q(dir.file("a.jpg"))}, q(dir.file("keep.zip")));
    // The same keep.zip survived the failed call above and now gives way to a real archive,
    // although its earlier content was plain text.
    EXPECT_TRUE(replaced.written);
    EXPECT_EQ(readZipEntry(dir.file("keep.zip"), "a.jpg"), "a");
}
