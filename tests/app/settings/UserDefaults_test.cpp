/*
 * Checks that UserDefaults keeps typed values in a property list file that a second instance and
 * Python's plistlib both read correctly. The usual course is to set values, call synchronize,
 * whose result says whether the file was written, and then look at the file from outside the
 * instance that wrote it. Other tests cover a damaged file, a path that cannot be written, the
 * permissions of the file and the place of the standard store.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include "AppState.h"
#include "settings/UserDefaults.h"

using namespace sldctest;
using sda::UserDefaults;

TEST(UserDefaults, RoundTripsEveryValueType)
{
    ScratchDir dir;
    // Nothing in the test creates "sub", so synchronize has to make the missing folder itself.
    const std::string path = dir.file("sub/defaults.plist");
    {
        // The writer lives in its own block and is gone before the reading starts, so the values
        // below can come only from the file.
        UserDefaults d(path);
        d.setObject("text", QStringLiteral("Grüße <&> \"x\""));
        d.setObject("int", QVariant::fromValue<qlonglong>(-42));
        // Too large for 32 bits, whose unsigned maximum is 4294967295, so a narrower integer on
        // the way would change it.
        d.setObject("big", QVariant::fromValue<qlonglong>(9000000000LL));
        d.setObject("yes", true);
        d.setObject("no", false);
        d.setObject("real", 0.25);
        // The length is passed because the data starts with a zero byte; without it the array
        // would end there and be empty.
        d.setObject("data", QByteArray("\x00\x01\xff", 3));
        d.setObject("list", QVariantList{QStringLiteral("a"), 1, QVariantMap{{"k", true}}});
        d.setObject("map", QVariantMap{{"inner", QVariantList{}}});
        ASSERT_TRUE(d.synchronize());
    }
    UserDefaults again(path);
    EXPECT_EQ(again.objectForKey("text").toString(), QStringLiteral("Grüße <&> \"x\""));
    EXPECT_EQ(again.objectForKey("int").toLongLong(), -42);
    EXPECT_EQ(again.objectForKey("big").toLongLong(), 9000000000LL);
    // The type is checked as well, since toBool would also accept the integer 1.
    EXPECT_EQ(again.objectForKey("yes").typeId(), QMetaType::Bool);
    EXPECT_TRUE(again.objectForKey("yes").toBool());
    EXPECT_FALSE(again.objectForKey("no").toBool());
    EXPECT_DOUBLE_EQ(again.objectForKey("real").toDouble(), 0.25);
    EXPECT_EQ(again.objectForKey("data").toByteArray(), QByteArray("\x00\x01\xff", 3));
    const QVariantList list = again.objectForKey("list").toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(list[2].toMap().value("k").toBool());
    EXPECT_TRUE(again.objectForKey("map").toMap().contains("inner"));
}

TEST(UserDefaults, FileIsReadByPlistlibWithTypes)
{
    ScratchDir dir;
    const std::string path = dir.file("defaults.plist");
    UserDefaults d(path);
    d.setObject("n", 5);
    d.setObject("b", true);
    d.setObject("s", QStringLiteral("x"));
    d.setObject("d", QByteArray("ab"));
    ASSERT_TRUE(d.synchronize());
    int status = 0;
    // Python counts True and 1 as equal, so comparing the dictionaries would not notice a boolean
    // stored as an integer. The separate type checks do.
    std::string out = python("import plistlib\n"
                             "p = plistlib.load(open(" +
                                 pyString(path) +
                                 ", 'rb'))\n"
                                 "assert p == {'n': 5, 'b': True, 's': 'x', 'd': b'ab'}, p\n"
                                 "assert type(p['b']) is bool and type(p['n']) is int\n"
                                 "print('ok')\n",
                             &status);
    EXPECT_EQ(status, 0) << out;
}

TEST(UserDefaults, WritesAtomicallyAndLeavesNoTemporaryFiles)
{
    ScratchDir dir;
    const std::string path = dir.file("defaults.plist");
    UserDefaults d(path);
    for (int i = 0; i < 20; ++i) {
        d.setObject("i", i);
        ASSERT_TRUE(d.synchronize());
    }
    int entries = 0;
    DIR* folder = ::opendir(dir.path().c_str());
    // Names starting with a dot are not counted, which leaves out "." and "..". After twenty
    // writes only the defaults file may remain.
    while (struct dirent* e = ::readdir(folder))
        if (e->d_name[0] != '.')
            ++entries;
    ::closedir(folder);
    EXPECT_EQ(entries, 1);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserDefaults, DamagedFileReadsAsEmptyAndIsReplacedOnWrite)
{
    ScratchDir dir;
    const std::string path = dir.file("defaults.plist");
    // The samples are a key without a value, text that is not XML, an integer that is not a
    // number, and 10000 opening brackets. Each must read as an empty store and must not block the
    // next write.
    for (const std::string& damaged :
         {std::string("<plist><dict><key>a</key></dict></plist>"), std::string("not xml at all"),
          std::string("<plist version=\"1.0\"><dict><key>a</key><integer>zz</integer></dict></plist>"),
          std::string(10000, '<')}) {
        writeFile(path, damaged);
        UserDefaults d(path);
        EXPECT_FALSE(d.objectForKey("a").isValid());
        d.setObject("a", 1);
        EXPECT_TRUE(d.synchronize());
        EXPECT_EQ(UserDefaults(path).objectForKey("a").toInt(), 1);
    }
}

TEST(UserDefaults, UnwritableFolderReportsFailure)
{
    ScratchDir dir;
    writeFile(dir.file("plainfile"), "x");
    // A plain file stands where the path needs a folder, so the write fails whatever rights the
    // test runs with.
    UserDefaults d(dir.file("plainfile/defaults.plist"));
    d.setObject("a", 1);
    EXPECT_FALSE(d.synchronize());
}

TEST(UserDefaults, StandardStoreLivesInConfigurationFolder)
{
    // The store belongs under configHome, while the profiles are kept under dataHome.
    EXPECT_EQ(UserDefaults::defaultPath(), ScratchHomeEnvironment::configHome() + "/slimdoc-davodid/defaults.plist");
}
