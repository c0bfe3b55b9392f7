// The process's private temporary folder: its lock, its removal, and the removal of what
// killed runs left beside it without touching what a running process still uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/time.h>

#include "TestSupport.h"
#include "foundation/TemporaryFolder.h"

using sldcfoundation::TemporaryFolder;

namespace {

// Points TMPDIR at a scratch folder for the test's life.
class ScratchTemporaryRoot {
public:
    ScratchTemporaryRoot()
    {
        const char* old = std::getenv("TMPDIR");
        m_hadOld = old != nullptr;
        m_old = old ? old : "";
        // The folder kept from an earlier test is dropped first, so that the next call to path()
        // makes one below the new TMPDIR.
        TemporaryFolder::remove();
        ::setenv("TMPDIR", m_dir.path().c_str(), 1);
    }
    ~ScratchTemporaryRoot()
    {
        // Runs while the scratch folder still exists, since members are destroyed after this body,
        // and before TMPDIR goes back to its old value.
        TemporaryFolder::remove();
        if (m_hadOld)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::string file(const std::string& name) const { return m_dir.file(name); }

private:
    sldctest::ScratchDir m_dir;
    bool m_hadOld = false;
    std::string m_old;
};

// Another process that holds the folder's lock until it is stopped, as a running instance does.
class LockHolder {
public:
    explicit LockHolder(const std::string& folder)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // The child opens the folder itself. A flock lock belongs to the open file
            // description, so one inherited through fork would share the parent's lock and prove
            // nothing.
            int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            // LOCK_NB makes a taken lock an immediate failure, sent to the parent as 0, instead of
            // a wait.
            char byte = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
            (void)::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        // Blocks until the child has tried the lock, so locked() is settled when the constructor
        // returns.
        char byte = 0;
        (void)::read(ready[0], &byte, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        m_locked = byte == 1;
    }
    ~LockHolder()
    {
        // The pid stays -1 when no child was started, and kill with -1 would signal every process
        // the user may signal. Killing the child also frees its lock, and waitpid keeps it from
        // lingering as a zombie.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

bool exists(const std::string& path)
{
    struct stat st;
    // lstat also finds a link whose target is missing.
    return ::lstat(path.c_str(), &st) == 0;
}

void makeFolder(const std::string& path)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    // With a file inside, the folder cannot go by a plain rmdir; its removal has to clear the
    // contents first.
    sldctest::writeFile(path + "/inside", "x");
}

void age(const std::string& path, std::time_t when)
{
    // Sets the access and modification times alike. Folders are aged after they are filled,
    // because adding an entry would renew the modification time.
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

} // namespace

TEST(TemporaryFolder, IsLockedWhileKeptAndGoesWithAllItHolds)
{
    ScratchTemporaryRoot root;
    std::optional<std::string> folder = TemporaryFolder::path();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->rfind(root.file("SlimdocDE-"), 0), 0u) << *folder;
    // Repeated calls give the same folder until remove() is called.
    EXPECT_EQ(TemporaryFolder::path(), folder) << "one folder per process";
    // Another process cannot take the lock while this one keeps the folder.
    LockHolder other(*folder);
    EXPECT_FALSE(other.locked());
    sldctest::writeFile(*folder + "/file", "x");
    ASSERT_EQ(::mkdir((*folder + "/sub").c_str(), 0700), 0);
    sldctest::writeFile(*folder + "/sub/deeper", "x");
    // The link leads out of the folder, so a removal that followed it would delete the file
    // written on the next line.
    ASSERT_EQ(::symlink(root.file("outside").c_str(), (*folder + "/link").c_str()), 0);
    sldctest::writeFile(root.file("outside"), "kept");

    TemporaryFolder::remove();
    EXPECT_FALSE(exists(*folder));
    EXPECT_EQ(sldctest::readFile(root.file("outside")), "kept") << "links are removed, not followed";
    std::optional<std::string> next = TemporaryFolder::path();
    ASSERT_TRUE(next);
    // After a removal the next call makes a new folder under another name instead of reviving the
    // old one.
    EXPECT_NE(*next, *folder);
    EXPECT_TRUE(exists(*next));
}

TEST(TemporaryFolder, LeftoversOfKilledRunsGoAndWhatRunningProcessesUseStays)
{
    ScratchTemporaryRoot root;
    // Ten minutes ago; the rows place their times before it by a second or an hour, or keep the
    // present time.
    const std::time_t cutoff = std::time(nullptr) - 600;
    // Makes this process's own folder before the sweep, so that the sweep meets a lock held by its
    // caller as well as one held by another process.
    const std::string own = *TemporaryFolder::path();
    makeFolder(root.file("SlimdocDE-live"));
    LockHolder live(root.file("SlimdocDE-live"));
    ASSERT_TRUE(live.locked());
    const std::string elsewhere = root.file("elsewhere");
    makeFolder(elsewhere);

    // Each row makes one entry and says whether the sweep takes it. A SlimdocDE- folder goes when
    // nobody holds its lock, whatever its age, while a sldc- entry goes only if it is a plain file
    // older than the cutoff. Links, wrong kinds of entry and other names stay.
    struct Entry {
        const char* name;
        std::function<void(const std::string&)> make;
        bool removed;
    } entries[] = {
        {"SlimdocDE-dead", [](const std::string& p) { makeFolder(p); }, true},
        {"SlimdocDE-dead-and-old",
         [cutoff](const std::string& p) {
             makeFolder(p);
             age(p, cutoff - 3600);
         },
         true},
        {"sldc-old",
         [cutoff](const std::string& p) {
             sldctest::writeFile(p, "x");
             age(p, cutoff - 1);
         },
         true},
        {"sldc-new", [](const std::string& p) { sldctest::writeFile(p, "x"); }, false},
        {"sldc-old-folder",
         [cutoff](const std::string& p) {
             makeFolder(p);
             age(p, cutoff - 1);
         },
         false},
        {"SlimdocDE-plain-file", [](const std::string& p) { sldctest::writeFile(p, "x"); }, false},
        {"SlimdocDE-link", [elsewhere](const std::string& p) { ASSERT_EQ(::symlink(elsewhere.c_str(), p.c_str()), 0); },
         false},
        {"other-old",
         [cutoff](const std::string& p) {
             sldctest::writeFile(p, "x");
             age(p, cutoff - 3600);
         },
         false},
    };
    for (const Entry& e : entries)
        e.make(root.file(e.name));
    bool otherUser = false;
    // Only root can give a folder to another user, so elsewhere this part is left out.
    if (::geteuid() == 0) {
        makeFolder(root.file("SlimdocDE-of-another-user"));
        otherUser = ::chown(root.file("SlimdocDE-of-another-user").c_str(), 65534, 65534) == 0;
    }

    // The three are SlimdocDE-dead, SlimdocDE-dead-and-old and sldc-old. Counting the folder of
    // another user would make it four.
    EXPECT_EQ(TemporaryFolder::removeLeftovers(cutoff), 3u);
    for (const Entry& e : entries)
        EXPECT_EQ(exists(root.file(e.name)), !e.removed) << e.name;
    EXPECT_TRUE(exists(root.file("SlimdocDE-live/inside"))) << "held by a running process";
    EXPECT_TRUE(exists(own)) << "held by this process";
    EXPECT_TRUE(exists(elsewhere + "/inside")) << "a link is never followed";
    if (otherUser) {
        EXPECT_TRUE(exists(root.file("SlimdocDE-of-another-user/inside")));
    }
}

TEST(TemporaryFolder, NoProcessOfTheUserStartedInTheFuture)
{
    // The result must be a real time: 0 would mean that no start was found, and a value later than
    // now would make a cutoff that removes files still in use.
    const std::time_t oldest = TemporaryFolder::oldestProcessStart();
    EXPECT_GT(oldest, 0);
    EXPECT_LE(oldest, std::time(nullptr));
}
