/*
 * Checks how user-made optimization profiles get to disk and back, first with ProfilesStorage
 * alone and then through ProfilesService, which is handed a storage of its own. The storage tests
 * save a list into a scratch folder, disturb the files there and compare what the next load or
 * save makes of them. The service tests run on ServiceFixture, which loads from an empty folder
 * before attaching the delegate, so they begin with the three built-in profiles and no recorded
 * calls. Changes to the service's list reach the files only through saveProfilesSync.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AppState.h"
#include "settings/ProfilesService.h"
#include "settings/ProfilesStorage.h"

using namespace sda;
using namespace sldctest;

namespace {

// Sets just the name and the JPEG quality of the PDF part. Tests that need to tell two versions of
// one profile apart pass a different quality, such as 3 or 2 in place of 5.
OptimizationProfile userProfile(const char* name, uint64_t quality = 5)
{
    OptimizationProfile p;
    p.name = QString::fromUtf8(name);
    p.pdfProfile.jpegQuality = quality;
    return p;
}

QStringList names(const std::vector<OptimizationProfile>& list)
{
    QStringList out;
    for (const auto& p : list)
        out << p.name;
    return out;
}

} // namespace

TEST(ProfilesStorage, FolderIsInTheUserDataFolder)
{
    EXPECT_EQ(Preferences::currentPath(), ScratchHomeEnvironment::dataHome() + "/Slimdoc Davodid 11/Profiles");
}

TEST(ProfilesStorage, SavesEditableProfilesAndLoadsThemAfterTheBuiltIns)
{
    ScratchDir dir;
    ProfilesStorage storage(dir.file("Profiles"));
    // A built-in profile is mixed in to show that saving skips what is not editable: three entries
    // go in, but only the two user profiles get files.
    std::vector<OptimizationProfile> list = {OptimizationProfile::balancedProfile(), userProfile("Mine", 3),
                                             userProfile("Ünïcode name")};
    ASSERT_FALSE(storage.saveProfiles(list).has_value());
    EXPECT_TRUE(fileExists(dir.file("Profiles/Mine.sdprofile")));
    EXPECT_FALSE(fileExists(dir.file("Profiles/Balanced Compression.sdprofile")));
    auto loaded = storage.loadProfiles();
    EXPECT_FALSE(loaded.error.has_value());
    // Three built-ins plus two user profiles make 5. This has to be an ASSERT, because the
    // indexing and the begin() + 3 below would run past the end of a shorter list.
    ASSERT_EQ(loaded.profiles.size(), 5u);
    EXPECT_EQ(loaded.profiles[0].name, OptimizationProfile::balancedProfile().name);
    EXPECT_EQ(loaded.profiles[1].name, OptimizationProfile::strongProfile().name);
    EXPECT_EQ(loaded.profiles[2].name, OptimizationProfile::basicProfile().name);
    // The built-ins have a fixed order, but the test relies on none for the user profiles, so they
    // are sorted before the comparison.
    QStringList user = names({loaded.profiles.begin() + 3, loaded.profiles.end()});
    user.sort();
    EXPECT_EQ(user, (QStringList{"Mine", QString::fromUtf8("Ünïcode name")}));
    for (const auto& p : loaded.profiles)
        if (p.name == u"Mine") {
            EXPECT_EQ(p.pdfProfile.jpegQuality, 3u);
            EXPECT_TRUE(p.isEditable);
        }
}

TEST(ProfilesStorage, RenamedFilesLoadUnderTheirNewNameAndCapitalExtensionsAreIgnored)
{
    ScratchDir dir;
    const std::string folder = dir.file("Profiles");
    ProfilesStorage storage(folder);
    ASSERT_FALSE(storage.saveProfiles({userProfile("Old")}).has_value());
    ASSERT_EQ(::rename((folder + "/Old.sdprofile").c_str(), (folder + "/New.sdprofile").c_str()), 0);
    writeFile(folder + "/Caps.SDPROFILE", readFile(folder + "/New.sdprofile"));
    writeFile(folder + "/broken.sdprofile", "{ not json");
    writeFile(folder + "/array.sdprofile", "[1, 2]");
    ::mkdir((folder + "/sub").c_str(), 0755);
    writeFile(folder + "/sub/New.sdprofile", readFile(folder + "/New.sdprofile"));
    auto loaded = storage.loadProfiles();
    // One "New" comes from the folder itself and one from sub, so loading descends into subfolders
    // and does not merge equal names. Both files hold what was saved as "Old", which shows that
    // the name is taken from the file name.
    EXPECT_EQ(names(loaded.profiles).count("New"), 2);
    EXPECT_FALSE(names(loaded.profiles).contains("Caps"));
    EXPECT_FALSE(names(loaded.profiles).contains("broken"));
    // After a save a single file of that name remains, directly in the folder.
    std::vector<OptimizationProfile> back(loaded.profiles.begin(), loaded.profiles.end());
    ASSERT_FALSE(storage.saveProfiles(back).has_value());
    EXPECT_TRUE(fileExists(folder + "/New.sdprofile"));
    EXPECT_FALSE(fileExists(folder + "/sub/New.sdprofile"));
    // Saving deletes .sdprofile files that match nothing in the list, including this one, which
    // could not be loaded. Caps.SDPROFILE stays because the extension is matched with case, for
    // deleting as well as for loading.
    EXPECT_FALSE(fileExists(folder + "/broken.sdprofile"));
    EXPECT_TRUE(fileExists(folder + "/Caps.SDPROFILE"));
}

TEST(ProfilesStorage, FolderReplacedByAFileGivesBuiltInsAndTheError)
{
    ScratchDir dir;
    writeFile(dir.file("Profiles"), "plain file");
    ProfilesStorage storage(dir.file("Profiles"));
    // Loading also tries to create the folder, which fails here. The error comes back together
    // with the built-ins, so a caller still has three usable profiles.
    auto loaded = storage.loadProfiles();
    ASSERT_TRUE(loaded.error.has_value());
    EXPECT_EQ(loaded.error->domain, "com.orvale.optimizationprofilestorage");
    EXPECT_EQ(loaded.error->code, -1);
    EXPECT_EQ(loaded.error->description, "Can't create directory at path:: " + dir.file("Profiles"));
    EXPECT_EQ(loaded.profiles.size(), 3u);
    EXPECT_TRUE(storage.saveProfiles({userProfile("X")}).has_value());
    EXPECT_EQ(readFile(dir.file("Profiles")), "plain file");
}

TEST(ProfilesStorage, AFailedWriteKeepsEveryEarlierFile)
{
    ScratchDir dir;
    const std::string folder = dir.file("Profiles");
    ProfilesStorage storage(folder);
    ASSERT_FALSE(storage.saveProfiles({userProfile("Keep"), userProfile("Stale")}).has_value());
    const std::string before = readFile(folder + "/Keep.sdprofile");
    // A folder standing where the new file goes makes its rename fail.
    ::mkdir((folder + "/Blocked.sdprofile").c_str(), 0755);
    // With a file inside, the blocking folder cannot be removed by a plain rmdir either.
    writeFile(folder + "/Blocked.sdprofile/inside", "x");
    // Stale is absent from this list, so a successful save would delete its file. Because Blocked
    // fails, that clean-up must not happen, while Keep still gets its new quality of 2.
    auto error = storage.saveProfiles({userProfile("Keep", 2), userProfile("Blocked")});
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->description.find("Blocked"), std::string::npos);
    EXPECT_TRUE(fileExists(folder + "/Stale.sdprofile"));
    EXPECT_TRUE(fileExists(folder + "/Keep.sdprofile"));
    EXPECT_NE(readFile(folder + "/Keep.sdprofile"), before); // the good one was still written
}

TEST(ProfilesStorage, MaxNameLength)
{
    EXPECT_EQ(ProfilesStorage::calculateMaxProfileNameLength("/short"), 245u);
    const std::string deep(900, 'a');
    // The folder path has 901 characters and one more goes to the separator, giving 902; 10
    // matches the length of ".sdprofile". That leaves 112 for the name, below the usual 245. In
    // the next case the path alone exceeds 1024, the subtraction would go negative, and the result
    // is 245 again.
    EXPECT_EQ(ProfilesStorage::calculateMaxProfileNameLength("/" + deep), 1024u - 902u - 10u);
    EXPECT_EQ(ProfilesStorage::calculateMaxProfileNameLength("/" + std::string(1100, 'a')), 245u);
}

TEST(ProfilesStorage, ProfileFilesParseWithPython)
{
    ScratchDir dir;
    ProfilesStorage storage(dir.file("Profiles"));
    ASSERT_FALSE(storage.saveProfiles({userProfile("P")}).has_value());
    int status = 0;
    // The exact key list has no entry for the name, so the file name is the only place that
    // carries it.
    std::string out = python("import json\n"
                             "d = json.load(open(" +
                                 pyString(dir.file("Profiles/P.sdprofile")) +
                                 ", encoding='utf-8'))\n"
                                 "assert sorted(d) == ['Excel','JPEG','PDF','PPT','VerMajor','VerMinor','Word'], d\n",
                             &status);
    EXPECT_EQ(status, 0) << out;
}

namespace {

// Writes each callback down as one string in order of arrival, so a test can compare the whole
// sequence at once.
class RecordingDelegate : public ProfilesServiceDelegate {
public:
    void optimizationProfilesServiceDidReplaceProfile(const OptimizationProfile& o,
                                                      const OptimizationProfile& n) override
    {
        calls << "replace " + o.name + " " + n.name;
    }
    void optimizationProfilesServiceDidRemove(const OptimizationProfile& p) override { calls << "remove " + p.name; }
    QStringList calls;
};

struct ServiceFixture : ::testing::Test {
    // Must stay declared before service, whose initializer calls dir.file. Members are destroyed
    // in reverse order, so the folder object also outlives the service.
    ScratchDir dir;
    ProfilesService service{std::make_unique<ProfilesStorage>(dir.file("Profiles"))};
    RecordingDelegate delegate;
    void SetUp() override
    {
        service.loadProfilesSync();
        service.setDelegate(&delegate);
    }
};

} // namespace

TEST_F(ServiceFixture, AddKeepsNamesUniqueAndTheListSorted)
{
    service.addProfile(userProfile("b"));
    service.addProfile(userProfile("a"));
    service.addProfile(userProfile("Balanced Compression"));
    service.addProfile(userProfile("a", 1));
    QStringList n = names(service.profiles());
    // Four additions leave two new entries, sorted behind the built-ins. The name of a built-in
    // does not displace it, and the second "a" adds no second entry.
    EXPECT_EQ(n.mid(3), (QStringList{"a", "b"}));
    EXPECT_EQ(n.size(), 5);
    EXPECT_TRUE(service.profileWithName("Balanced Compression").has_value());
    EXPECT_FALSE(service.profileWithName("Balanced Compression")->isEditable);
}

TEST_F(ServiceFixture, RemoveAndReplaceTellTheDelegate)
{
    service.addProfile(userProfile("a"));
    service.removeProfile(userProfile("not there"));
    ASSERT_TRUE(service.replaceProfile(userProfile("a"), userProfile("z")));
    EXPECT_FALSE(service.replaceProfile(userProfile("missing"), userProfile("y")));
    service.removeProfile(userProfile("z"));
    // Removing an unknown profile is still reported, whereas replacing an unknown one returns
    // false and reports nothing.
    EXPECT_EQ(delegate.calls, (QStringList{"remove not there", "replace a z", "remove z"}));
    EXPECT_EQ(service.profiles().size(), 3u);
}

TEST_F(ServiceFixture, ValidatesEditedNames)
{
    service.addProfile(userProfile("Mine"));
    OptimizationProfile fresh = userProfile("Balanced Compression");
    auto e = service.validateEditedProfile(fresh, nullptr);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->domain, "");
    EXPECT_EQ(e->code, -1);
    EXPECT_EQ(e->description,
              "This profile name is already used. Please make the name unique before saving the profile.");
    OptimizationProfile mine = userProfile("Mine");
    // The second argument is the profile being edited, which may keep its own name. With nullptr
    // the profile counts as new, and any name in use is refused.
    EXPECT_FALSE(service.validateEditedProfile(mine, &mine).has_value());
    EXPECT_EQ(service.validateEditedProfile(userProfile(""), nullptr)->description, "Illegal profile name");
    EXPECT_FALSE(service.profileWithNameCanBeStored(""));
    EXPECT_FALSE(service.profileWithNameCanBeStored("../escape"));
    EXPECT_FALSE(service.profileWithNameCanBeStored(QString(300, u'x')));
    // 245 is the longest name allowed when the folder path is short, as in the first case of
    // MaxNameLength.
    EXPECT_TRUE(service.profileWithNameCanBeStored(QString(245, u'x')));
}

TEST_F(ServiceFixture, DuplicateNames)
{
    service.addProfile(userProfile("A"));
    EXPECT_EQ(ProfileNameGenerator::duplicateNameFromOriginalName("A", service), "A (Copy)");
    service.addProfile(userProfile("A (Copy)"));
    // The suffix is added to the last name tried, not counted up: "A (Copy)" is taken, so it gets
    // a second " (Copy)".
    EXPECT_EQ(ProfileNameGenerator::duplicateNameFromOriginalName("A", service), "A (Copy) (Copy)");
    const QString longName(240, u'n');
    // The suffix has 7 characters, and 240 + 7 = 247 would exceed the limit of 245, so the name
    // comes back unchanged.
    EXPECT_EQ(ProfileNameGenerator::duplicateNameFromOriginalName(longName, service), longName);
}

TEST_F(ServiceFixture, SaveAndReloadKeepsUserProfiles)
{
    service.addProfile(userProfile("x"));
    ASSERT_FALSE(service.saveProfilesSync().has_value());
    // This removal is not saved, so the file is still there and the reload brings the profile
    // back.
    service.removeProfile(userProfile("x"));
    EXPECT_EQ(service.profiles().size(), 3u);
    service.loadProfilesSync();
    EXPECT_TRUE(service.profileWithName("x").has_value());
}
