/*
 * Checks which folders the service reports: mounted volumes read from a mount table, plus cloud
 * folders found under the home folder. The fixture points HOME and SLDC_MOUNT_TABLE into a scratch
 * folder, so its tests shape both by writing files and making folders before updateMountPoints().
 * One test also starts the service and waits for its callback after the table changes; the last
 * reads a table directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "ExtensionFixture.h"
#include "MountPointsObservingService.h"

namespace {

using sdfinder::MountPointsObservingService;

class MountPointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string, because the setenv() below may invalidate what getenv() returned.
        m_home = std::getenv("HOME");
        ::setenv("HOME", m_dir.path().c_str(), 1);
        ::setenv("SLDC_MOUNT_TABLE", m_dir.file("mounts").c_str(), 1);
        // Of these five mounts only / and the USB stick count as volumes. The table writes a space
        // as the octal escape \040, which must come back as a space in the reported path.
        sldctest::writeFile(m_dir.file("mounts"),
                            "proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\n"
                            "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/user/USB\\040STICK vfat rw 0 0\n"
                            "tmpfs /run/user/1000 tmpfs rw 0 0\n");
    }
    void TearDown() override
    {
        ::setenv("HOME", m_home.c_str(), 1);
        ::unsetenv("SLDC_MOUNT_TABLE");
    }
    void makeFolder(const std::string& relative) { QDir().mkpath(QString::fromStdString(m_dir.file(relative))); }
    QString home(const std::string& relative) const { return QString::fromStdString(m_dir.file(relative)); }

    sldctest::ScratchDir m_dir;
    std::string m_home;
};

TEST_F(MountPointsTest, WithoutCloudFoldersTheSetIsTheMountedVolumes)
{
    MountPointsObservingService service;
    service.updateMountPoints();
    EXPECT_EQ(service.mountPointsURLS(), (std::set<QString>{"/", "/media/user/USB STICK"}));
}

TEST_F(MountPointsTest, OnlyTheOneDriveFoldersOfCloudStorageAreAdded)
{
    makeFolder("Library/CloudStorage/OneDrive-Personal");
    makeFolder("Library/CloudStorage/OneDrive-Company");
    makeFolder("Library/CloudStorage/Dropbox");
    makeFolder("Library/Mobile Documents/com~apple~CloudDocs");
    makeFolder("OneDrive");
    MountPointsObservingService service;
    service.updateMountPoints();
    const std::set<QString> folders = service.mountPointsURLS();
    EXPECT_EQ(folders.count(home("Library/CloudStorage/OneDrive-Personal")), 1u);
    EXPECT_EQ(folders.count(home("Library/CloudStorage/OneDrive-Company")), 1u);
    EXPECT_EQ(folders.count(home("Library/CloudStorage/Dropbox")), 0u);
    EXPECT_EQ(folders.count(home("Library/Mobile Documents/com~apple~CloudDocs")), 1u);
    EXPECT_EQ(folders.count(home("OneDrive")), 1u);
    // Two volumes from the table, two OneDrive folders in CloudStorage, CloudDocs and the OneDrive
    // folder in the home make six.
    EXPECT_EQ(folders.size(), 6u);
}

TEST_F(MountPointsTest, AOneDriveThatIsAPlainFileAddsNothing)
{
    sldctest::writeFile(m_dir.file("OneDrive"), "not a folder");
    MountPointsObservingService service;
    service.updateMountPoints();
    // Just the two volumes of the fixture's table.
    EXPECT_EQ(service.mountPointsURLS().size(), 2u);
}

TEST_F(MountPointsTest, AMountedVolumeIsHandedOverAgain)
{
    MountPointsObservingService service;
    std::mutex lock;
    std::condition_variable changed;
    std::set<QString> latest;
    // The block runs while the test thread waits, so latest is written and read under the lock.
    service.setOnMountPointsChangeBlock([&](const std::set<QString>& folders) {
        std::lock_guard<std::mutex> guard(lock);
        latest = folders;
        changed.notify_all();
    });
    service.updateMountPoints();
    service.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sldctest::writeFile(m_dir.file("mounts"), "/dev/sda1 / ext4 rw 0 0\n/dev/sdc1 /media/user/CARD exfat rw 0 0\n");
    std::unique_lock<std::mutex> waiting(lock);
    // The predicate is tested before waiting, so a change reported before this point is not
    // missed. A failed EXPECT still lets the test go on to stop().
    EXPECT_TRUE(changed.wait_for(waiting, std::chrono::seconds(10),
                                 [&] { return latest.count(QStringLiteral("/media/user/CARD")) == 1; }));
    // Released before stop(), since the block takes the same lock and one in progress could not
    // finish otherwise.
    waiting.unlock();
    service.stop();
}

TEST_F(MountPointsTest, ItemsAreServedOnlyInsideTheFolders)
{
    sldctest::writeFile(m_dir.file("mounts"), "/dev/sdb1 /media/user/USB vfat rw 0 0\n");
    MountPointsObservingService service;
    service.updateMountPoints();
    EXPECT_TRUE(service.isMonitored("/media/user/USB/deck.pptx"));
    EXPECT_TRUE(service.isMonitored("/media/user/USB"));
    // Matching goes by whole path components: USB2 merely begins with the same letters, and the
    // path with .. leads to /media/user/other.
    EXPECT_FALSE(service.isMonitored("/media/user/USB2/deck.pptx"));
    EXPECT_FALSE(service.isMonitored("/media/user/USB/../other/deck.pptx"));
}

TEST(MountTable, TheKernelsOwnFileSystemsAreNoVolumes)
{
    sldctest::ScratchDir dir;
    sldctest::writeFile(dir.file("mounts"), "devtmpfs /dev devtmpfs rw 0 0\ncgroup /sys/fs/cgroup/cpu cgroup rw 0 0\n"
                                            "tmpfs /run tmpfs rw 0 0\n/dev/sdb1 /run/media/user/DISK ext4 rw 0 0\n"
                                            "server:/share /net/share nfs4 rw 0 0\n");
    // The disk below /run counts although /run itself does not, and the network share counts
    // although its source is no /dev device.
    EXPECT_EQ(MountPointsObservingService::mountedVolumes(dir.file("mounts")),
              QStringList({"/run/media/user/DISK", "/net/share"}));
}

} // namespace
