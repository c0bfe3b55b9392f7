/*
 * Tests the folder helpers against real files in a scratch folder: existence checks, removal with
 * and without retries, recursive copy, clearing a folder except for matching names, and setting a
 * file's modification time. Each test builds a small tree with POSIX calls, runs one helper with
 * wide paths and inspects what is left on disk. The helpers report failure through their return
 * value, so the tests check both the result and the files, including that a refused call left the
 * data alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <string>

#include "TestSupport.h"
#include "base/DirectoryUtils.h"
#include "sldcengine/TextConversion.h"

using sdutils::DirectoryUtils;

namespace {
sdstring wide(const std::string& path)
{
    return toUTF32(path);
}
// The fatal check ends this helper only; the calling test goes on. The mode passes through the
// process umask, so the folder may get fewer permissions than asked for.
void makeDir(const std::string& path, mode_t mode = 0755)
{
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
}
// Gives just the permission bits, and 0 when the path cannot be read, which matches none of the
// modes expected here.
mode_t modeOf(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}
} // namespace

TEST(DirectoryUtils, WorkingDirectoryIsEmpty)
{
    EXPECT_EQ(DirectoryUtils::workingDirectoryPath(), sdstring());
    EXPECT_EQ(DirectoryUtils::workingDirectoryPathA(), std::string());
}

TEST(DirectoryUtils, PathExists)
{
    sldctest::ScratchDir dir;
    sldctest::writeFile(dir.file("file"), "x");
    makeDir(dir.file("folder"));
    makeDir(dir.file("d\xC3\xA9j\xC3\xA0"));
    // For "file/below" the system reports that a parent is not a folder, which is a different
    // error from a missing name. Both have to come out as false, as does the empty path.
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {dir.file("file"), true},
        {dir.file("folder"), true},
        {dir.file("d\xC3\xA9j\xC3\xA0"), true}, // non-ASCII names reach the file system as UTF-8
        {dir.file("missing"), false},
        {dir.file("file/below"), false}, // an error, not "not found"
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectoryUtils::pathExists(wide(c.path)), c.exists) << c.path;
}

TEST(DirectoryUtils, RemovePathTakesFilesAndEmptyFoldersOnly)
{
    sldctest::ScratchDir dir;
    sldctest::writeFile(dir.file("file"), "x");
    makeDir(dir.file("empty"));
    makeDir(dir.file("full"));
    sldctest::writeFile(dir.file("full/inside"), "y");
    // Two separate columns, because a false result does not tell whether something is still there:
    // a full folder remains, while a missing path fails with nothing left behind.
    struct Case {
        std::string path;
        bool removed;
        bool remains;
    } cases[] = {
        {dir.file("file"), true, false},
        {dir.file("empty"), true, false},
        {dir.file("full"), false, true},
        {dir.file("missing"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryUtils::removePath(wide(c.path)), c.removed) << c.path;
        EXPECT_EQ(sldctest::fileExists(c.path), c.remains) << c.path;
    }
    EXPECT_TRUE(sldctest::fileExists(dir.file("full/inside")));
}

TEST(DirectoryUtils, RemovePathRetryGivesTheLastAttempt)
{
    sldctest::ScratchDir dir;
    sldctest::writeFile(dir.file("file"), "x");
    makeDir(dir.file("full"));
    sldctest::writeFile(dir.file("full/inside"), "y");
    EXPECT_TRUE(DirectoryUtils::removePathRetry(wide(dir.file("file")), 10, 3));
    EXPECT_FALSE(sldctest::fileExists(dir.file("file")));
    // A folder with contents fails on each attempt, so this goes through the retries and ends with
    // the failure of the last one.
    EXPECT_FALSE(DirectoryUtils::removePathRetry(wide(dir.file("full")), 10, 3));
    EXPECT_FALSE(DirectoryUtils::removePathRetry(wide(dir.file("missing")), 0, 1));
    EXPECT_FALSE(DirectoryUtils::removePathRetry(wide(dir.file("missing")), 5, 0)) << "a zero step must not divide";
}

TEST(DirectoryUtils, CopyDirectorySkipsNamedFoldersAtEveryLevel)
{
    sldctest::ScratchDir dir;
    std::string src = dir.file("src"), dst = dir.file("dst");
    makeDir(src);
    // 0750 differs from the 0755 of the other folders, so the mode check below tells a copied mode
    // from a default one.
    makeDir(src + "/sub", 0750);
    makeDir(src + "/sub/deep");
    makeDir(src + "/skip");
    // The same name appears at the top and one level down, which shows that the skip list is
    // applied to folder names during the recursion and not just to the children of the source.
    makeDir(src + "/sub/skip");
    sldctest::writeFile(src + "/a.txt", "alpha");
    sldctest::writeFile(src + "/sub/b.txt", "beta");
    sldctest::writeFile(src + "/sub/deep/c.txt", "gamma");
    sldctest::writeFile(src + "/skip/d.txt", "delta");
    sldctest::writeFile(src + "/sub/skip/e.txt", "epsilon");
    makeDir(dst);

    ASSERT_TRUE(DirectoryUtils::copyDirectory(wide(src), wide(dst), {L"skip"}));
    EXPECT_EQ(sldctest::readFile(dst + "/a.txt"), "alpha");
    EXPECT_EQ(sldctest::readFile(dst + "/sub/b.txt"), "beta");
    EXPECT_EQ(sldctest::readFile(dst + "/sub/deep/c.txt"), "gamma");
    EXPECT_FALSE(sldctest::fileExists(dst + "/skip"));
    EXPECT_FALSE(sldctest::fileExists(dst + "/sub/skip"));
    EXPECT_EQ(modeOf(dst + "/sub"), 0750u) << "sub-folders take the attributes of the folder they copy";

    // Files are never overwritten.
    EXPECT_FALSE(DirectoryUtils::copyDirectory(wide(src), wide(dst), {L"skip"}));
    // With no source folder the call fails instead of counting as an empty copy.
    EXPECT_FALSE(DirectoryUtils::copyDirectory(wide(dir.file("missing")), wide(dst), {}));
}

TEST(DirectoryUtils, RemoveDirectoryContentsKeepsWholeNameMatches)
{
    sldctest::ScratchDir dir;
    std::string root = dir.file("root");
    makeDir(root);
    sldctest::writeFile(root + "/keep.txt", "1");
    sldctest::writeFile(root + "/xkeep.txt", "2");
    sldctest::writeFile(root + "/other", "3");
    makeDir(root + "/keepdir");
    // This file is named "other" like the one in the root that gets deleted. It survives because a
    // matching folder is kept whole, without testing the names inside it.
    sldctest::writeFile(root + "/keepdir/other", "4");
    makeDir(root + "/gone");
    makeDir(root + "/gone/deeper");
    sldctest::writeFile(root + "/gone/deeper/file", "5");

    // The unclosed bracket makes the expression invalid. The pattern has to be compiled before the
    // first deletion, or part of the folder would be lost on a mistyped pattern.
    EXPECT_FALSE(DirectoryUtils::removeDirectoryContents(wide(root), L"(")) << "an invalid pattern fails";
    EXPECT_TRUE(sldctest::fileExists(root + "/other")) << "and removes nothing";

    // A search anywhere in the name would also find "keep.txt" inside "xkeep.txt" and spare that
    // file; matching the whole name removes it. The folder "gone" matches nothing and goes with
    // its nested contents.
    ASSERT_TRUE(DirectoryUtils::removeDirectoryContents(wide(root), L"keep.*"));
    EXPECT_TRUE(sldctest::fileExists(root + "/keep.txt"));
    EXPECT_TRUE(sldctest::fileExists(root + "/keepdir/other")) << "kept folders keep their contents";
    EXPECT_FALSE(sldctest::fileExists(root + "/xkeep.txt")) << "the pattern must match the whole name";
    EXPECT_FALSE(sldctest::fileExists(root + "/other"));
    EXPECT_FALSE(sldctest::fileExists(root + "/gone"));
    EXPECT_FALSE(DirectoryUtils::removeDirectoryContents(wide(dir.file("missing")), L".*"));
}

TEST(SetLastModifiedTime, SetsModificationAndKeepsAccessTime)
{
    sldctest::ScratchDir dir;
    std::string path = dir.file("f");
    sldctest::writeFile(path, "x");
    // The first field of utimbuf is the access time and the second the modification time. Setting
    // one through utime sets both, so the access time must be passed back unchanged; two different
    // start values make a swap visible.
    struct utimbuf start = {1234567, 7654321};
    ASSERT_EQ(::utime(path.c_str(), &start), 0);

    EXPECT_EQ(sdutils::SetLastModifiedTime(wide(path), 1000000000), 0);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1000000000);
    EXPECT_EQ(info.st_atime, 1234567);

    EXPECT_EQ(sdutils::SetLastModifiedTime(wide(dir.file("missing")), 1000000000), -1) << "failures are reported";
}
