/*
 * Checks how destination names are chosen when outputs would land on existing files or on each
 * other. A job of two equally named inputs is built on disk, an inspector counts the collisions, a
 * solution is applied, and the approved destinations are read back from the list. The inspector
 * writes its decisions into the list it was given, so the list must outlive it and is where the
 * results are found.
 */
#include <gtest/gtest.h>

#include "AppState.h"
#include "jobs/DestinationCollisions.h"

using namespace sda;
using namespace sldctest;

namespace {

// Owns the scratch folder, settings and list of one case, so that the files exist as long as the
// inspector looks at them.
struct Job {
    ScratchDir dir;
    SettingsModel settings;
    InputFilesList list;

    // Two inputs of the same name from different folders, copied into one custom folder.
    explicit Job(const std::string& name, bool existing, uint64_t mode = SaveModeCopyInCustomFolder)
    {
        runCommand("mkdir -p " + shellQuote(dir.file("one")) + " " + shellQuote(dir.file("two")) + " " +
                   shellQuote(dir.file("out")));
        writeFile(dir.file("one/" + name), "1");
        writeFile(dir.file("two/" + name), "2");
        // One existing file is in the way of both inputs, so the tests expect a collision count of
        // 1 and not 2.
        if (existing)
            writeFile(dir.file("out/" + name), "old");
        settings = SettingsModel();
        settings.saveFilesMode = mode;
        settings.customTargetPaths = {QString::fromStdString(dir.file("out"))};
        // Keeping the original names is what makes both inputs aim at the same path in "out"; an
        // added text would move them away from the existing file.
        settings.keepOriginalFilenamesWhenSavingToNewFolder = true;
        settings.namingAddTextOptimized = " (Slimdoc Copy)";
        list = InputFilesList(
            {QString::fromStdString(dir.file("one/" + name)), QString::fromStdString(dir.file("two/" + name))});
    }
    std::vector<std::string> destinations()
    {
        std::vector<std::string> out;
        list.enumerateFiles([&](InputFile& f, size_t, bool&) {
            const std::string p = f.approvedDestinationPath.toStdString();
            // Only the last path component is compared, as the scratch folder's name varies. A
            // path without a slash stays whole, because npos + 1 wraps to 0.
            out.push_back(f.skip ? "skip" : p.substr(p.find_last_of('/') + 1));
        });
        return out;
    }
};

struct Row {
    const char* label;
    const char* name;
    bool existing;
    int solution; // 0: not asked
    // The first number counts existing files in the way, the second counts clashes between the
    // job's own outputs.
    uint64_t collisions, internal;
    std::vector<std::string> expected;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of Row;
// a failure then shows the label instead of raw bytes.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.label;
}

class Collisions : public ::testing::TestWithParam<Row> { };

} // namespace

TEST_P(Collisions, NamesAndNumbering)
{
    resetAppState();
    const Row& r = GetParam();
    Job job(r.name, r.existing);
    DestinationFilesInspector inspector(job.list, job.settings);
    EXPECT_EQ(inspector.collisionsCount(), r.collisions);
    EXPECT_EQ(inspector.internalCollisionsCount(), r.internal);
    // Without a solution the names are those the inspector gave by itself. InternalOnly relies on
    // this: a clash inside the job is numbered without asking anyone.
    if (r.solution)
        inspector.resolveCollisionsWithSolutionType(r.solution);
    EXPECT_EQ(job.destinations(), r.expected);
}

// With "a.pdf" already in the folder, KeepBoth must pass over it and number from 1, giving
// a(1).pdf and a(2).pdf. Replace gives the existing name to the first input only, and the second
// becomes a(1).pdf so that it does not overwrite the first result. Cancel leaves both on the plain
// name. The number goes before the last dot, or at the end if there is none. The labels become
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Inspector, Collisions,
    ::testing::Values(
        Row{"InternalOnly", "a.pdf", false, 0, 0, 1, {"a.pdf", "a(1).pdf"}},
        Row{"KeepBoth", "a.pdf", true, CollisionKeepBoth, 1, 1, {"a(1).pdf", "a(2).pdf"}},
        Row{"Replace", "a.pdf", true, CollisionReplace, 1, 1, {"a.pdf", "a(1).pdf"}},
        Row{"Skip", "a.pdf", true, CollisionSkip, 1, 1, {"skip", "skip"}},
        Row{"Cancel", "a.pdf", true, CollisionCancel, 1, 1, {"a.pdf", "a.pdf"}},
        Row{"Dots", "v1.2.final.pptx", true, CollisionKeepBoth, 1, 1, {"v1.2.final(1).pptx", "v1.2.final(2).pptx"}},
        Row{"NoExtension", "README", true, CollisionKeepBoth, 1, 1, {"README(1)", "README(2)"}},
        Row{"Unicode",
            "Präsentation 日本.pptx",
            true,
            CollisionKeepBoth,
            1,
            1,
            {"Präsentation 日本(1).pptx", "Präsentation 日本(2).pptx"}}),
    [](const auto& info) { return std::string(info.param.label); });

// An existing "out/a.pdf" and a custom folder are both set up, so a count of 0 can only come from
// the save mode.
TEST(DestinationFilesInspector, ReplaceWithoutBackupNeverCountsExistingFiles)
{
    resetAppState();
    Job job("a.pdf", true, SaveModeReplaceWithoutBackup);
    DestinationFilesInspector inspector(job.list, job.settings);
    EXPECT_EQ(inspector.collisionsCount(), 0u);
}

TEST(DestinationFilesInspector, TheInputIsNeverItsOwnDestination)
{
    resetAppState();
    // Two modes by three solutions give six runs, each in a fresh folder so that no run sees
    // another's files.
    for (uint64_t mode : {uint64_t(SaveModeReplaceWithBackupInCustomFolder), uint64_t(SaveModeCopyInCustomFolder)}) {
        for (int solution : {0, int(CollisionReplace), int(CollisionSkip)}) {
            ScratchDir dir;
            writeFile(dir.file("a.pdf"), "x");
            SettingsModel s;
            s.saveFilesMode = mode;
            // The target is the input's own folder, so with the original name kept the output
            // would fall on the input itself.
            s.customTargetPaths = {QString::fromStdString(dir.path())};
            s.keepOriginalFilenamesWhenSavingToNewFolder = true;
            InputFilesList list({QString::fromStdString(dir.file("a.pdf"))});
            DestinationFilesInspector inspector(list, s);
            EXPECT_EQ(inspector.collisionsCount(), 0u);
            if (solution)
                inspector.resolveCollisionsWithSolutionType(solution);
            auto f = list.inputFileAtIndex(0);
            // The result is the same for all solutions: even Replace must not choose the input,
            // and Skip has no collision to skip. The output therefore moves on to a(1).pdf.
            EXPECT_FALSE(f->skip);
            EXPECT_EQ(f->approvedDestinationPath.toStdString(), dir.file("a(1).pdf")) << mode << " " << solution;
        }
    }
}

TEST(DestinationFilesInspector, CollisionsAreCountedByIdentity)
{
    resetAppState();
    ScratchDir dir;
    runCommand("mkdir -p " + shellQuote(dir.file("in")) + " " + shellQuote(dir.file("out")));
    writeFile(dir.file("in/a.pdf"), "1");
    writeFile(dir.file("in/b.pdf"), "2");
    writeFile(dir.file("out/a.pdf"), "old");
    // The hard link gives one file two names. Comparing paths would find two existing files and no
    // clash inside the job; comparing file identity finds one of each.
    ASSERT_EQ(::link(dir.file("out/a.pdf").c_str(), dir.file("out/b.pdf").c_str()), 0);
    SettingsModel s;
    s.saveFilesMode = SaveModeCopyInCustomFolder;
    s.customTargetPaths = {QString::fromStdString(dir.file("out"))};
    s.keepOriginalFilenamesWhenSavingToNewFolder = true;
    InputFilesList list({QString::fromStdString(dir.file("in/a.pdf")), QString::fromStdString(dir.file("in/b.pdf"))});
    DestinationFilesInspector inspector(list, s);
    // Two names of one file: one collision with an existing file and one inside the job.
    EXPECT_EQ(inspector.collisionsCount(), 1u);
    EXPECT_EQ(inspector.internalCollisionsCount(), 1u);
}

TEST(DestinationFilesInspector, NamingTextsAndFolders)
{
    SettingsModel s = SettingsModel::defaultSettings();
    QString folder, component;
    s.saveFilesMode = SaveModeReplaceWithBackupInSameFolder;
    // The return value tells the kind of text that applies: 1 for a backup here, 0 for an
    // optimised copy further down.
    EXPECT_EQ(DestinationFilesInspector::componentTypeForSettings(s, &folder, &component), 1);
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_EQ(component, " (Slimdoc Backup)");
    s.saveFilesMode = SaveModeCopyInCustomFolder;
    s.customTargetPaths = {"/out"};
    DestinationFilesInspector::componentTypeForSettings(s, &folder, &component);
    EXPECT_EQ(folder, "/out");
    // The variable still held the backup text from the call before, so an empty value shows that
    // the call clears it when the original name is kept.
    EXPECT_TRUE(component.isEmpty());
    s.keepOriginalFilenamesWhenSavingToNewFolder = false;
    // An added text takes effect only once the original names are no longer kept, which is why
    // both settings change together.
    s.namingOptimizedFileAddTextMode = 1;
    EXPECT_EQ(DestinationFilesInspector::componentTypeForSettings(s, &folder, &component), 0);
    EXPECT_EQ(component, " (Slimdoc Copy)");
    EXPECT_EQ(CollisionPresenter::titleText(1), "The destination has one file with the same name.");
    EXPECT_EQ(CollisionPresenter::titleText(3), "The destination has 3 files with the same name.");
    EXPECT_EQ(CollisionPresenter::infoText(1), "Optimizing one file.");
    EXPECT_EQ(CollisionPresenter::infoText(4), "Optimizing 4 files.");
}
