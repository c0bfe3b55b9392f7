/*
 * Follows the settings dictionary from UserDefaults into the current settings of a SettingsManager
 * and back to the store. The SettingsManager tests first call resetAppState, because the standard
 * UserDefaults and the shared ProfilesService live on between tests, and they fill the store
 * before building a manager. A living manager is the delegate of the shared service, so replacing
 * or removing a profile there also changes the profile names in the settings and in the store. Two
 * further tests cover turning an old image mode into a profile, and the last one checks the model
 * behind that mode.
 */
#include <gtest/gtest.h>

#include "AppState.h"
#include "settings/ProfilesService.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"

using namespace sda;
using namespace sldctest;

namespace {

void storeDictionary(const QVariantMap& d)
{
    UserDefaults::standard().setObject(kSettingsDictionaryKey, d);
    // An ASSERT works only in a function returning void, and a failure here leaves just this
    // helper; the calling test goes on.
    ASSERT_TRUE(UserDefaults::standard().synchronize());
}

QVariantMap storedDictionary()
{
    UserDefaults::standard().reset();
    // toMap gives an empty map when the entry is absent or is not a dictionary, so callers can use
    // contains and value without checking first.
    return UserDefaults::standard().objectForKey(kSettingsDictionaryKey).toMap();
}

} // namespace

TEST(SettingsManager, WrongTypesAndEmptyTextsFallBackKeyByKey)
{
    resetAppState();
    // Each bad entry must fall back alone while its valid neighbours are kept. The text "3" is
    // refused for saveFilesMode, although QVariant could convert it, so the default 2 applies; the
    // list given as plain text becomes an empty list.
    storeDictionary({{"saveFilesMode", QStringLiteral("3")},
                     {"namingAddTextBackup", QStringLiteral("")},
                     {"namingAddTextOptimized", QStringLiteral(" v2")},
                     {"customTargetPath", QStringLiteral("/not/a/list")},
                     {"isFinderCustomPath", true},
                     {"namingBackupFileAddTextMode", 1},
                     {"currentProfileName", 7}});
    SettingsManager manager;
    const SettingsModel& s = *manager.currentSettings();
    EXPECT_EQ(s.saveFilesMode, 2u);
    EXPECT_EQ(s.namingAddTextBackup, " (Slimdoc Backup)");
    EXPECT_EQ(s.namingAddTextOptimized, " v2");
    EXPECT_TRUE(s.customTargetPaths.isEmpty());
    EXPECT_TRUE(s.isFinderCustomPath);
    EXPECT_EQ(s.namingBackupFileAddTextMode, 1u);
    EXPECT_EQ(s.currentProfileName(), "Balanced Compression");
    // Needs only a dictionary in the store; the wrong entries inside do not matter. The next test
    // gets false because the stored value is a string.
    EXPECT_TRUE(manager.canLoadSettings());
}

TEST(SettingsManager, BrokenOrMissingDictionaryYieldsDefaults)
{
    resetAppState();
    UserDefaults::standard().setObject(kSettingsDictionaryKey, QStringLiteral("not a dictionary"));
    SettingsManager manager;
    EXPECT_FALSE(manager.canLoadSettings());
    EXPECT_EQ(manager.currentSettings()->saveFilesMode, 2u);
    EXPECT_TRUE(manager.currentSettings()->keepOriginalFilenamesWhenSavingToNewFolder);
}

TEST(SettingsManager, SavedFileHoldsExactlyTheKeysForPlistlib)
{
    resetAppState();
    SettingsManager manager;
    manager.currentSettings()->saveFilesMode = 3;
    manager.currentSettings()->customTargetPaths = {"/out"};
    // A null text is replaced by the default during the save, and in the live settings too, not
    // just in the file.
    manager.currentSettings()->namingAddTextBackup = QString();
    ASSERT_TRUE(manager.saveUserDefaults());
    EXPECT_EQ(manager.currentSettings()->namingAddTextBackup, " (Slimdoc Backup)");
    int status = 0;
    // plistlib gives an independent reading of the file. The type is checked with "is int" and "is
    // True" because Python treats True and 1 as equal. When the key sets differ, set(d) ^ want
    // prints the keys found on one side only. The old image mode key is not in the set, so it must
    // not be written when there is no such mode.
    std::string out = python(
        "import plistlib\n"
        "p = plistlib.load(open(" +
            pyString(UserDefaults::defaultPath()) +
            ", 'rb'))\n"
            "d = p['SDASettingsDictionary']\n"
            "want = "
            "{'currentProfileName','finderProfileName','saveFilesMode','isFinderCustomPath','customTargetPath',\n"
            "  'preserveOriginalFileTimestamp','keepOriginalFilenamesWhenSavingToNewFolder',\n"
            "  'isWarnReplacingOriginalFileSuppressed','isSettingsWithFinderUsed','namingBackupFileAddTextMode',\n"
            "  'namingOptimizedFileAddTextMode','namingAddTextBackup','namingAddTextOptimized'}\n"
            "assert set(d) == want, set(d) ^ want\n"
            "assert d['saveFilesMode'] == 3 and type(d['saveFilesMode']) is int\n"
            "assert d['keepOriginalFilenamesWhenSavingToNewFolder'] is True\n"
            "assert d['customTargetPath'] == ['/out']\n"
            "assert d['namingAddTextBackup'] == ' (Slimdoc Backup)'\n"
            "assert d['currentProfileName'] == 'Balanced Compression'\n",
        &status);
    EXPECT_EQ(status, 0) << out;
    SettingsManager again;
    EXPECT_EQ(again.currentSettings()->saveFilesMode, 3u);
    EXPECT_EQ(again.currentSettings()->customTargetPaths, QStringList{"/out"});
}

TEST(SettingsManager, SavingWithoutCurrentSettingsChangesNothing)
{
    resetAppState();
    storeDictionary({{"saveFilesMode", 4}});
    SettingsManager manager;
    // Without current settings a save counts as successful but writes nothing: the dictionary
    // keeps its single key instead of growing to the full 13.
    manager.setCurrentSettings(std::nullopt);
    EXPECT_TRUE(manager.saveUserDefaults());
    EXPECT_EQ(storedDictionary(), (QVariantMap{{"saveFilesMode", 4}}));
}

TEST(SettingsManager, FinderVariants)
{
    resetAppState();
    storeDictionary({{"saveFilesMode", 3}, {"finderProfileName", QString::fromUtf8(kStrongSettingsModelProfileName)}});
    SettingsManager manager;
    for (bool custom : {false, true}) {
        manager.currentSettings()->isFinderCustomPath = custom;
        // The flag chooses between the variant beside the original and the one in a custom folder:
        // 0 or 1 for backups, 2 or 3 for copies. Replacing has no folder to choose, so it is 4
        // both times. The stored mode 3 has no influence.
        EXPECT_EQ(manager.createBackupFinderSettingsModel().saveFilesMode, custom ? 1u : 0u);
        EXPECT_EQ(manager.createOptimizedCopiesFinderSettingsModel().saveFilesMode, custom ? 3u : 2u);
        EXPECT_EQ(manager.createReplaceFinderSettingsModel().saveFilesMode, 4u);
    }
    SettingsModel finder = manager.createFinderSettingsModel();
    // The Finder model takes finderProfileName as its current profile. The check two lines down
    // shows that the manager's own settings are left alone.
    EXPECT_EQ(finder.currentProfileName(), QString::fromUtf8(kStrongSettingsModelProfileName));
    EXPECT_EQ(finder.currentOptimizationProfile().jpegProfile.jpegQuality, 6u);
    EXPECT_EQ(manager.currentSettings()->currentProfileName(), "Balanced Compression");
}

TEST(SettingsManager, ProfileNamesFollowReplaceAndRemove)
{
    resetAppState();
    auto& service = ProfilesService::sharedInstance();
    OptimizationProfile a;
    a.name = "A";
    // The profile has to be in the service, because replacing an unknown one returns false and
    // tells the delegate nothing.
    service.addProfile(a);
    storeDictionary({{"currentProfileName", "Balanced Compression"}, {"finderProfileName", "A"}});
    SettingsManager manager;
    OptimizationProfile b;
    b.name = "B";
    // The manager hears of this as the delegate. Only the name equal to "A" changes, and the store
    // is updated without a call to saveUserDefaults.
    service.replaceProfile(a, b);
    EXPECT_EQ(manager.currentSettings()->finderProfileName(), "B");
    EXPECT_EQ(manager.currentSettings()->currentProfileName(), "Balanced Compression");
    EXPECT_EQ(storedDictionary().value("finderProfileName").toString(), "B");
    // Now both names point to "B", so the removal has to reset both to the balanced profile.
    manager.currentSettings()->setCurrentProfileName("B");
    service.removeProfile(b);
    EXPECT_EQ(manager.currentSettings()->finderProfileName(), "Balanced Compression");
    EXPECT_EQ(manager.currentSettings()->currentProfileName(), "Balanced Compression");
    EXPECT_EQ(storedDictionary().value("currentProfileName").toString(), "Balanced Compression");
}

TEST(SettingsManager, DestroyingAManagerClearsTheDelegate)
{
    resetAppState();
    {
        SettingsManager manager;
        EXPECT_EQ(ProfilesService::sharedInstance().delegate(), &manager);
    }
    // The shared service outlives the manager and holds a plain pointer to it, which would dangle
    // if the destructor left it set.
    EXPECT_EQ(ProfilesService::sharedInstance().delegate(), nullptr);
}

TEST(SettingsManager, LegacyImageModeBecomesAProfileOnce)
{
    resetAppState();
    storeDictionary(
        {{"customImageOptimizationModeKey", QVariantMap{{"imageOptimizationMode", "custom"}}}, {"saveFilesMode", 0}});
    {
        SettingsManager manager;
        // Building the manager already did the conversion: the old mode is gone from the settings,
        // and the profile "Custom" is in the service and on disk. The sizes not given in the
        // dictionary come from defaults, 1600 x 1200 for JPEG and 1024 x 768 for the others.
        EXPECT_FALSE(manager.currentSettings()->customImageOptimizationMode.has_value());
        auto custom = ProfilesService::sharedInstance().profileWithName("Custom");
        ASSERT_TRUE(custom.has_value());
        EXPECT_EQ(custom->pptProfile.screenResolution, (Resolution{1024, 768, false}));
        EXPECT_EQ(custom->wordProfile.screenResolution, (Resolution{1024, 768, false}));
        EXPECT_EQ(custom->excelProfile.screenResolution, (Resolution{1024, 768, false}));
        EXPECT_EQ(custom->pdfProfile.screenResolution, (Resolution{1024, 768, false}));
        EXPECT_EQ(custom->jpegProfile.screenResolution, (Resolution{1600, 1200, false}));
        EXPECT_FALSE(custom->jpegProfile.allowResizing);
        EXPECT_TRUE(custom->pdfProfile.subsetEmbeddedFonts);
        EXPECT_TRUE(fileExists(ScratchHomeEnvironment::dataHome() + "/Slimdoc Davodid 11/Profiles/Custom.sdprofile"));
        // The store keeps the old key until the settings are saved, so the profile file exists
        // before the old data goes away.
        EXPECT_TRUE(storedDictionary().contains("customImageOptimizationModeKey"));
        ASSERT_TRUE(manager.saveUserDefaults());
    }
    EXPECT_FALSE(storedDictionary().contains("customImageOptimizationModeKey"));
    // A stored 0 is a valid mode and must not be mistaken for a missing value, which would give 2.
    EXPECT_EQ(storedDictionary().value("saveFilesMode").toInt(), 0);
}

TEST(SettingsManager, LegacyModeStaysWhenTheProfileCannotBeSaved)
{
    resetAppState();
    // A plain file where the profiles folder goes makes the save fail.
    runCommand("rm -rf " + shellQuote(ScratchHomeEnvironment::dataHome() + "/Slimdoc Davodid 11/Profiles"));
    // The file is unlinked at the end of the test so that the profiles folder can be created
    // again.
    writeFile(ScratchHomeEnvironment::dataHome() + "/Slimdoc Davodid 11/Profiles", "x");
    storeDictionary({{"customImageOptimizationModeKey", QVariantMap{{"displaySizeModePDF", 99}}}});
    SettingsManager manager;
    // The old mode stays in the settings when its profile could not be written, and the save below
    // puts it back in the store. Dropping it here would lose the user's values.
    EXPECT_TRUE(manager.currentSettings()->customImageOptimizationMode.has_value());
    ASSERT_TRUE(manager.saveUserDefaults());
    EXPECT_TRUE(storedDictionary().contains("customImageOptimizationModeKey"));
    ::unlink((ScratchHomeEnvironment::dataHome() + "/Slimdoc Davodid 11/Profiles").c_str());
}

TEST(ImageOptimizationModeModel, DictionaryDefaultsAndUnknownSizes)
{
    ImageOptimizationModeModel m(QVariantMap{{"jpegQualityPDF", 3}, {"displaySizeModeJPEG", QStringLiteral("x")}});
    EXPECT_EQ(m.jpegQualityPDF, 3u);
    // A text that is not a number gives the default, 9.
    EXPECT_EQ(m.displaySizeModeJPEG, 9);
    EXPECT_TRUE(m.mode.isNull());
    QVariantMap d = m.dictionary();
    EXPECT_EQ(d.size(), 13);
    // A null mode is left out of the dictionary, while the 13 other entries are written even when
    // they hold defaults.
    EXPECT_FALSE(d.contains("imageOptimizationMode"));
    EXPECT_EQ(ImageOptimizationModeModel::sizeForResolution(0), (Resolution{7680, 4320, false}));
    // A number without a known size gives 0 x 0 instead of failing.
    EXPECT_EQ(ImageOptimizationModeModel::sizeForResolution(23), (Resolution{0, 0, false}));
    ImageOptimizationModeModel a, b;
    EXPECT_FALSE(a == b); // without a mode two models differ
    a.mode = b.mode = "x";
    EXPECT_TRUE(a == b);
}
