// The plain-archive optimiser: which entries it queues, cancellation, and the write-back.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "sldcengine/TextConversion.h"
#include "entry/ZipClass.h"

namespace {

struct Dates : IZipSubSettings {
    bool setDates() const override { return true; }
};

struct Progress : sdng::IProgress {
    int cancelAfter = -1;
    int polls = 0;
    void fillBar() override { }
    void size(uint64_t, bool) override { }
    void update(uint64_t, bool) override { }
    // With the default of -1 the first test fails and polls stays 0. With cancelAfter = 1 the
    // first poll makes polls 1 and answers false, the second makes it 2 and answers true, and
    // later polls stay true.
    bool isCancelled() override { return cancelAfter >= 0 && ++polls > cancelAfter; }
};

// Answers 0 for each entry, which queues it, and keeps the names in the order they were asked
// about, so a test can see which entries got this far.
struct QueueAll : IZipShouldOptimize {
    std::vector<sdstring> asked;
    int shouldOptimize(const DetectFileType&, const sdstring& name, uint64_t size, const IZipSubSettings&,
                       const IPdfTagSettings*, const IOfficeTagSettings*) override
    {
        EXPECT_GT(size, 0u);
        asked.push_back(name);
        return 0;
    }
};

std::string pngBytes(const sldctest::ScratchDir& dir)
{
    const std::string path = dir.file("p.png");
    EXPECT_EQ(sldctest::runCommand("/usr/bin/convert -size 40x30 gradient:red-blue " + sldctest::shellQuote(path)), 0);
    return sldctest::readFile(path);
}

TEST(ZipClass, QueuesSupportedEntriesAndWritesTheirOptimisedFiles)
{
    sldctest::ScratchDir dir;
    const std::string input = dir.file("in.zip"), output = dir.file("out.zip");
    const std::string png = pngBytes(dir);
    sldctest::buildZip(input, {{"notes.txt", "plain text"}, {"pic.png", png}, {"sub/", ""}});
    const std::string original = sldctest::readFile(input);
    Dates dates;
    Progress progress;
    QueueAll decide;
    ZipClass archive(toUTF32(input), toUTF32(output), dates, progress, decide, nullptr, nullptr);
    EXPECT_FALSE(archive.UserCancelled());
    // The text file and the folder entry are passed over before the decision is asked for, so only
    // the picture's name is recorded.
    EXPECT_EQ(decide.asked, (std::vector<sdstring>{L"pic.png"}));
    ASSERT_EQ(archive.CountOfOptimizableFiles(), 1u);
    // The queued file is an extracted copy, byte for byte the entry's data.
    EXPECT_EQ(sldctest::readFile(toUTF8(archive.FileToOptimize(0).name())), png);
    auto smaller = std::make_shared<TempFile>();
    sldctest::writeFile(toUTF8(smaller->name()), "smaller picture");
    // The replacement must be handed over before Write, which puts it in place of entry 0 and
    // carries the text file over as it was.
    archive.OptimizedFile(0, smaller);
    archive.Write();
    EXPECT_EQ(sldctest::readZipEntry(output, "pic.png"), "smaller picture");
    EXPECT_EQ(sldctest::readZipEntry(output, "notes.txt"), "plain text");
    EXPECT_EQ(sldctest::readFile(input), original) << "the input is never changed";
    // unzip -t checks the stored checksum of each entry, so the replaced entry must have been
    // given a new one.
    EXPECT_EQ(sldctest::runCommand("unzip -tq " + sldctest::shellQuote(output) + " >/dev/null 2>&1"), 0);
}

TEST(ZipClass, StopsAtACancel)
{
    sldctest::ScratchDir dir;
    const std::string input = dir.file("in.zip");
    const std::string png = pngBytes(dir);
    sldctest::buildZip(input, {{"a.png", png}, {"b.png", png}, {"c.png", png}});
    Dates dates;
    Progress progress;
    // The first poll lets the work go on and the second cancels it, which leaves one of the three
    // pictures queued.
    progress.cancelAfter = 1;
    QueueAll decide;
    ZipClass archive(toUTF32(input), toUTF32(dir.file("out.zip")), dates, progress, decide, nullptr, nullptr);
    EXPECT_TRUE(archive.UserCancelled());
    EXPECT_EQ(archive.CountOfOptimizableFiles(), 1u);
}

// Case is ignored and only the last extension counts. A name without a dot has none, and neither
// does a dot in a folder's name count.
TEST(ZipClass, KnowsArchiveNames)
{
    EXPECT_TRUE(ZipClass::HasZipFileExtension(L"inner.ZIP"));
    EXPECT_TRUE(ZipClass::HasZipFileExtension(L"a.b.zipx"));
    EXPECT_FALSE(ZipClass::HasZipFileExtension(L"zipfile"));
    EXPECT_FALSE(ZipClass::HasZipFileExtension(L"zip.folder/name.txt"));
}

} // namespace
