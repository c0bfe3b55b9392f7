/*
 * Covers the parsing and comparison of AppVersion and the migration that depends on it.
 * MigrationService compares the version stored in UserDefaults with the running one, performs its
 * stages if the old version qualifies, and then stores the running version. One stage converts the
 * settings dictionary and the other copies profile files from the folders of older versions. The
 * tests work on a ScratchDir, so real preferences are not touched.
 */
#include <gtest/gtest.h>

#include "AppState.h"
#include "settings/AppVersion.h"
#include "settings/Migration.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"

using namespace sda;
using namespace sldctest;

TEST(AppVersion, ParsesShortVersionStrings)
{
    // The parts are read in the order version, major, minor, so "11.2" gives 11, 2 and a missing
    // third part of 0, which versionString leaves out again.
    AppVersion a("11.2", "345");
    EXPECT_EQ(a.version(), 11);
    EXPECT_EQ(a.major(), 2);
    EXPECT_EQ(a.minor(), 0);
    EXPECT_EQ(a.buildNumber(), 345);
    EXPECT_EQ(a.versionString(), "11.2");
    // Text after the digits of a part is ignored, and the build number is 0 because the short
    // string carries none.
    AppVersion beta = AppVersion::appVersionFromShortVersionString("11.0.3 (beta)");
    EXPECT_EQ(beta.minor(), 3);
    EXPECT_EQ(beta.buildNumber(), 0);
    AppVersion made(11, 0, 3, 7);
    EXPECT_EQ(made.versionString(), "11.0.3");
    EXPECT_EQ(made.description(), "11.0.3(7)");
    // The build number takes part in equality, although versionString does not show it.
    EXPECT_FALSE(AppVersion(11, 0, 3, 7) == AppVersion(11, 0, 3, 8));
    EXPECT_TRUE(AppVersion(11, 0, 3, 7) == AppVersion("11.0.3", "7"));
    EXPECT_EQ(AppVersion::appVersionFromShortVersionString("x.7b.").major(), 7);
    EXPECT_EQ(AppVersion::appVersionFromShortVersionString("").version(), 0);
}

namespace {

struct MigrationRow {
    const char* label;
    const char* stored; // null: no stored version
    bool runs;
};

void PrintTo(const MigrationRow& row, std::ostream* os)
{
    *os << row.label;
}

class MigrationRuns : public ::testing::TestWithParam<MigrationRow> { };

} // namespace

TEST_P(MigrationRuns, ByThePreviousVersion)
{
    ScratchDir dir;
    UserDefaults defaults(dir.file("d.plist"));
    if (GetParam().stored)
        defaults.setObject(kLastRunAppVersionKey, QString::fromLatin1(GetParam().stored));
    // The settings stage turns saveFilesMode 4 into 2, so the value left behind tells whether it
    // ran.
    defaults.setObject(kSettingsDictionaryKey, QVariantMap{{"saveFilesMode", 4}});
    MigrationService service(defaults, AppVersion(11, 0, 0, 1));
    service.addStage(std::make_unique<PreferencesMigrationStage>(dir.file("cur"), dir.file("support")));
    service.addStage(std::make_unique<SettingsMigrationStage>(defaults));
    auto ran = service.migrate();
    EXPECT_EQ(ran.size(), GetParam().runs ? 2u : 0u);
    EXPECT_EQ(defaults.objectForKey(kSettingsDictionaryKey).toMap().value("saveFilesMode").toInt(),
              GetParam().runs ? 2 : 4);
    // A second UserDefaults on the same file shows that the version reached the disk. It is
    // written even when no stage ran.
    EXPECT_EQ(UserDefaults(dir.file("d.plist")).objectForKey(kLastRunAppVersionKey).toString(), "11.0.0");
}

// Only a stored version 10 or no stored version starts the stages; 9.5 is too old and 11.0.3 is
// already the current generation.
INSTANTIATE_TEST_SUITE_P(Migration, MigrationRuns,
                         ::testing::Values(MigrationRow{"From10", "10.2.1", true},
                                           MigrationRow{"Same", "11.0.3", false}, MigrationRow{"From9", "9.5", false},
                                           MigrationRow{"None", nullptr, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// With no stored version the stage does run, as in the "None" row, but it must not create a
// settings dictionary.
TEST(Migration, WithoutStoredSettingsNothingIsWritten)
{
    ScratchDir dir;
    UserDefaults defaults(dir.file("d.plist"));
    MigrationService service(defaults, AppVersion(11, 0, 0, 1));
    service.addStage(std::make_unique<SettingsMigrationStage>(defaults));
    service.migrate();
    EXPECT_FALSE(defaults.objectForKey(kSettingsDictionaryKey).isValid());
}

TEST(Migration, SameStageTwiceIsKeptOnce)
{
    ScratchDir dir;
    UserDefaults defaults(dir.file("d.plist"));
    MigrationService service(defaults, AppVersion(11, 0, 0, 1));
    EXPECT_TRUE(service.addStage(std::make_unique<SettingsMigrationStage>(defaults)));
    // A separate object of the same stage type is refused, so migrate runs it once.
    EXPECT_FALSE(service.addStage(std::make_unique<SettingsMigrationStage>(defaults)));
    EXPECT_EQ(service.migrate().size(), 1u);
}

// A exists in both old folders and comes from 10. B is already in the current folder and stays. C
// shows that subfolders are carried over, and notes.txt that other file endings are skipped.
TEST(Migration, ProfilesOfVersion10WinOverVersion9AndNothingIsOverwritten)
{
    ScratchDir dir;
    const std::string v10 = dir.file("support/Slimdoc Davodid 10/Profiles");
    const std::string v9 = dir.file("support/Slimdoc Davodid 9/Profiles");
    runCommand("mkdir -p " + shellQuote(v10) + " " + shellQuote(v9 + "/sub") + " " + shellQuote(dir.file("cur")));
    writeFile(v10 + "/A.sdprofile", "from 10");
    writeFile(v9 + "/A.sdprofile", "from 9");
    writeFile(v9 + "/B.sdprofile", "B from 9");
    writeFile(v9 + "/sub/C.sdprofile", "C");
    writeFile(v9 + "/notes.txt", "skip");
    writeFile(dir.file("cur/B.sdprofile"), "current B");
    PreferencesMigrationStage stage(dir.file("cur"), dir.file("support"));
    // Called directly, so the version check of MigrationService plays no part here.
    stage.perform();
    EXPECT_EQ(readFile(dir.file("cur/A.sdprofile")), "from 10");
    EXPECT_EQ(readFile(dir.file("cur/B.sdprofile")), "current B");
    EXPECT_EQ(readFile(dir.file("cur/sub/C.sdprofile")), "C");
    EXPECT_FALSE(fileExists(dir.file("cur/notes.txt")));
}
