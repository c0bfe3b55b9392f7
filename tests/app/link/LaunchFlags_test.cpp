/*
 * Covers two launch flags kept in one property list file. The fixture points the service at a file
 * in a scratch folder; the tests then write through the service or plant content by hand, and read
 * back through the service or by decoding the file directly. Content that cannot be read as a flag
 * has to come out as unset, and writing one flag must not disturb other keys in a readable
 * dictionary.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "AppState.h"
#include "link/LaunchFlags.h"
#include "settings/UserDefaults.h"

namespace {

using sda::FastOptimizationEnablingFileService;
using sda::FastOptimizationEnablingService;

class LaunchFlagsTest : public ::testing::Test {
protected:
    // The path override is static and outlives the fixture, so TearDown has to clear it;
    // LaunchFlagsPath expects the default location.
    void SetUp() override { FastOptimizationEnablingFileService::setPathForTesting(m_dir.file("SDALaunchArgs.plist")); }
    void TearDown() override { FastOptimizationEnablingFileService::setPathForTesting(std::nullopt); }
    // Decodes the file without going through the service, so an error shared by its reader and
    // writer cannot hide. A file that will not open gives an empty map.
    QVariantMap stored() const
    {
        QFile file(QString::fromStdString(m_dir.file("SDALaunchArgs.plist")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return sda::PropertyList::decode(file.readAll()).toMap();
    }
    sldctest::ScratchDir m_dir;
};

TEST_F(LaunchFlagsTest, NoFileReadsBothFlagsAsUnset)
{
    EXPECT_FALSE(FastOptimizationEnablingService::isFastOptimizationEnabled());
    EXPECT_FALSE(FastOptimizationEnablingService::isExtensionLaunchSuppressMainWindow());
}

TEST_F(LaunchFlagsTest, WritingOneFlagCreatesTheFileWithThatKeyOnly)
{
    FastOptimizationEnablingService::enableFastOptimization(true);
    const QVariantMap values = stored();
    // One entry means that the other flag is absent from the file, not stored as false.
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values.value("FastOptimizationEnabled"), QVariant(true));
    EXPECT_TRUE(FastOptimizationEnablingService::isFastOptimizationEnabled());
    EXPECT_FALSE(FastOptimizationEnablingService::isExtensionLaunchSuppressMainWindow());
}

TEST_F(LaunchFlagsTest, WritingOneFlagKeepsTheOtherAndForeignKeys)
{
    QVariantMap before;
    before.insert("FastOptimizationEnabled", true);
    before.insert("SomethingElse", QStringLiteral("kept"));
    ASSERT_TRUE(sda::writeFileAtomically(m_dir.file("SDALaunchArgs.plist"), sda::PropertyList::encode(before)));
    FastOptimizationEnablingService::setExtensionLaunchSuppressMainWindow(true);
    const QVariantMap values = stored();
    EXPECT_EQ(values.value("FastOptimizationEnabled"), QVariant(true));
    EXPECT_EQ(values.value("ExtensionSuppressMainWindow"), QVariant(true));
    EXPECT_EQ(values.value("SomethingElse"), QVariant(QStringLiteral("kept")));
}

TEST_F(LaunchFlagsTest, ClearingAFlagReadsUnset)
{
    FastOptimizationEnablingService::setExtensionLaunchSuppressMainWindow(true);
    FastOptimizationEnablingService::setExtensionLaunchSuppressMainWindow(false);
    EXPECT_FALSE(FastOptimizationEnablingService::isExtensionLaunchSuppressMainWindow());
}

struct UnreadableCase {
    const char* name;
    const char* content;
};

class LaunchFlagsUnreadableTest : public LaunchFlagsTest, public ::testing::WithParamInterface<UnreadableCase> { };

TEST_P(LaunchFlagsUnreadableTest, ReadsUnsetAndAWriteRecreatesTheDictionary)
{
    sldctest::writeFile(m_dir.file("SDALaunchArgs.plist"), GetParam().content);
    EXPECT_FALSE(FastOptimizationEnablingService::isFastOptimizationEnabled());
    FastOptimizationEnablingService::setExtensionLaunchSuppressMainWindow(true);
    const QVariantMap values = stored();
    // One key is left: the unreadable content is dropped whole and a new dictionary takes its
    // place.
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values.value("ExtensionSuppressMainWindow"), QVariant(true));
}

// The last argument turns the case name into the test name suffix, so a name may hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, LaunchFlagsUnreadableTest,
    ::testing::Values(UnreadableCase{"garbage", "not a property list"},
                      UnreadableCase{"array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchFlagsTest, AFlagOfAnotherKindReadsUnset)
{
    sldctest::writeFile(m_dir.file("SDALaunchArgs.plist"),
                        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>FastOptimizationEnabled</key>"
                        "<string>1</string></dict></plist>");
    // A string is not converted, even one such as 1 that QVariant itself would turn into true.
    EXPECT_FALSE(FastOptimizationEnablingService::isFastOptimizationEnabled());
}

TEST(LaunchFlagsPath, LivesInTheSharedDataFolder)
{
    const std::optional<std::string> path = FastOptimizationEnablingFileService::path();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, sldctest::ScratchHomeEnvironment::dataHome() + "/slimdoc-davodid/SDALaunchArgs.plist");
}

} // namespace
