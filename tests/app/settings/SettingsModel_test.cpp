/*
 * Tests the settings value itself: its defaults, its list of custom folders, what follows from its
 * save mode and how it finds its profile. Modes 0 and 1 replace the original and keep a backup, 2
 * and 3 write an optimized copy, and 4 only replaces; 1 and 3 use the first custom folder, so the
 * order of that list matters. The profile is stored by name and looked up in the shared
 * ProfilesService, which is why tests that depend on shared state call resetAppState first.
 */
#include <gtest/gtest.h>

#include "AppState.h"
#include "jobs/FileBookmarkManager.h"
#include "settings/ProfilesService.h"
#include "settings/SettingsModel.h"

using namespace sda;
using namespace sldctest;

TEST(SettingsModel, Defaults)
{
    resetAppState();
    SettingsModel m = SettingsModel::defaultSettings();
    EXPECT_EQ(m.saveFilesMode, SaveModeCopyInSameFolder);
    EXPECT_TRUE(m.keepOriginalFilenamesWhenSavingToNewFolder);
    EXPECT_FALSE(m.preserveOriginalFileTimestamp);
    EXPECT_EQ(m.namingAddTextBackup, " (Slimdoc Backup)");
    EXPECT_EQ(m.namingAddTextOptimized, " (Slimdoc Copy)");
    EXPECT_EQ(m.currentProfileName(), "Balanced Compression");
    EXPECT_EQ(m.finderProfileName(), "Balanced Compression");
    EXPECT_TRUE(m.customTargetPaths.isEmpty());
    // A default-constructed model is not the same as defaultSettings: its mode is 0, which
    // replaces originals, and its texts are null.
    SettingsModel plain;
    EXPECT_EQ(plain.saveFilesMode, 0u);
    EXPECT_TRUE(plain.namingAddTextBackup.isNull());
}

TEST(SettingsModel, CustomFoldersKeepFiveAndSwapWithTheFirst)
{
    resetAppState();
    ScratchDir dir;
    SettingsModel m = SettingsModel::defaultSettings();
    QStringList made;
    for (const char* n : {"A", "B", "C", "D"}) {
        runCommand("mkdir -p " + shellQuote(dir.file(n)));
        made << QString::fromStdString(dir.file(n));
    }
    // Each new folder goes to the front, so adding D, C, B, A gives A, B, C, D.
    for (int i = 3; i >= 0; --i)
        m.addCustomTargetPath(made[i]);
    EXPECT_EQ(m.customTargetPaths, (QStringList{made[0], made[1], made[2], made[3]}));
    // A folder already in the list trades places with the first one instead of pushing the rest
    // down: A, B, C, D becomes C, B, A, D.
    m.addCustomTargetPath(made[2]);
    EXPECT_EQ(m.customTargetPaths, (QStringList{made[2], made[1], made[0], made[3]}));
    // E makes five entries: E, C, B, A, D. F then pushes out the last one, D, leaving F, E, C, B,
    // A. Neither folder exists on disk, and both are accepted.
    for (const char* n : {"E", "F"})
        m.addCustomTargetPath(QString::fromStdString(dir.file(n)));
    EXPECT_EQ(m.customTargetPaths.size(), 5);
    EXPECT_EQ(m.customTargetPaths.first(), QString::fromStdString(dir.file("F")));
    EXPECT_FALSE(m.customTargetPaths.contains(made[3]));
    // Each added folder left a bookmark in the shared manager and in the store.
    EXPECT_EQ(FileBookmarkManager::defaultManager().fileBookmarkDictionary().count(made[0].toStdString()), 1u);
}

TEST(SettingsModel, RemovingTheFirstFolderSwitchesCustomModes)
{
    // The mode drops from 3 to 2 or from 1 to 0 only if the first folder is removed and the flag
    // is set. This happens even though a second folder remains. Mode 4 uses no custom folder and
    // stays as it is.
    struct Row {
        uint64_t mode;
        int removed;
        bool flag;
        uint64_t expected;
    } rows[] = {{3, 0, true, 2}, {1, 0, true, 0}, {3, 1, true, 3}, {3, 0, false, 3}, {4, 0, true, 4}};
    for (const Row& r : rows) {
        SettingsModel m;
        m.customTargetPaths = {"/x/first", "/x/second"};
        m.saveFilesMode = r.mode;
        m.removeCustomTargetPath(m.customTargetPaths[r.removed], r.flag);
        EXPECT_EQ(m.saveFilesMode, r.expected) << r.mode << " " << r.removed;
        EXPECT_EQ(m.customTargetPaths.size(), 1);
    }
}

TEST(SettingsModel, FoldersAndSentencesPerSaveMode)
{
    SettingsModel m;
    m.customTargetPaths = {"/custom"};
    // Mode 2 expects an empty custom folder, while modes 0, 4 and the unknown 7 expect a null one.
    struct Row {
        uint64_t mode;
        QStringList keys;
        QString sentence;
        QString customFolder;
    } rows[] = {
        {0, {"originalFolder"}, "Replace original and create backup in same folder as original", QString()},
        {1, {"backupFolder", "originalFolder"}, "Replace original and create backup in \"/custom\"", "/custom"},
        {2, {"optimizeFolder"}, "Create optimized copy in same folder as original", ""},
        {3, {"optimizeFolder"}, "Create optimized copy in \"/custom\"", "/custom"},
        {4, {"originalFolder"}, QString(), QString()},
        {7, {}, QString(), QString()},
    };
    for (const Row& r : rows) {
        m.saveFilesMode = r.mode;
        auto folders = m.currentFoldersPathsWithOriginalFilePath("/docs/a.pptx");
        EXPECT_EQ(folders.keys(), r.keys) << r.mode;
        if (folders.contains("originalFolder")) {
            EXPECT_EQ(folders.value("originalFolder"), "/docs");
        }
        EXPECT_EQ(SaveFilesModeToUIRepresentation::uiRepresentationOfSaveFileModeForSettings(&m), r.sentence);
        EXPECT_EQ(m.currentModeCustomFolder(), r.customFolder) << r.mode;
        // QString treats null and empty as equal, so the comparison above cannot tell them apart
        // and isNull is compared separately.
        EXPECT_EQ(m.currentModeCustomFolder().isNull(), r.customFolder.isNull()) << r.mode;
    }
    EXPECT_TRUE(SaveFilesModeToUIRepresentation::uiRepresentationOfSaveFileModeForSettings(nullptr).isNull());
}

TEST(SettingsModel, ExampleNames)
{
    EXPECT_EQ(SettingsModel::exampleFileNameForAddition(" (Slimdoc Copy)", 0), "File (Slimdoc Copy).ppt");
    EXPECT_EQ(SettingsModel::exampleFileNameForAddition("Old ", 1), "Old File.ppt");
    EXPECT_EQ(SettingsModel::exampleFileNameForAddition("", 0), "File.ppt");
    // 0 puts the text after the name and 1 puts it in front; with other values the text is
    // ignored.
    EXPECT_EQ(SettingsModel::exampleFileNameForAddition("x", 2), "File.ppt");
    SettingsModel m = SettingsModel::defaultSettings();
    EXPECT_EQ(m.sampleNameBackup(), "File (Slimdoc Backup).ppt");
    EXPECT_EQ(m.sampleNameOptimized(), "File (Slimdoc Copy).ppt");
}

TEST(SettingsModel, UnknownProfileNameFallsBackToBalanced)
{
    resetAppState();
    OptimizationProfile mine;
    mine.name = "Mine";
    mine.pdfProfile.jpegQuality = 3;
    ProfilesService::sharedInstance().addProfile(mine);
    SettingsModel m = SettingsModel::defaultSettings();
    m.setCurrentProfileName("Mine");
    EXPECT_EQ(m.currentOptimizationProfile().pdfProfile.jpegQuality, 3u);
    ProfilesService::sharedInstance().removeProfile(mine);
    SettingsModel c = m.copy();
    // The copy keeps the name of the removed profile. Only the lookup falls back to the balanced
    // profile, so the stored name is not overwritten.
    EXPECT_EQ(c.currentProfileName(), "Mine");
    EXPECT_EQ(c.currentOptimizationProfile().name, "Balanced Compression");
    EXPECT_FALSE(c.currentOptimizationProfile().isEditable);
}

TEST(SettingsModel, TildeIsExpanded)
{
    EXPECT_EQ(settingsPath("~/x"), QString::fromStdString(std::getenv("HOME")) + "/x");
    // Only a tilde at the start stands for the home folder; one inside the path is part of a name.
    EXPECT_EQ(settingsPath("/a/~b"), "/a/~b");
}
