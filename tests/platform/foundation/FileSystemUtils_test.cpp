// File-system and text helpers: versions, markers, private temporary paths, permission copies.
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "foundation/FileSystemUtils.h"
#include "foundation/ServiceError.h"

using namespace sldcfoundation;

namespace {

struct VersionCase {
    const char* left;
    const char* right;
    int expected;
};

class CompareVersion : public ::testing::TestWithParam<VersionCase> { };

// A missing part counts as 0, so "11.0" equals "11.0.0" and an empty version equals "0". Parts
// compare as numbers, not as text, which puts "11.10" above "11.9". Letters after the digits are
// ignored ("1b" is 1), and a part without digits is 0.
TEST_P(CompareVersion, ComparesPartByPart)
{
    EXPECT_EQ(compareVersion(GetParam().left, GetParam().right), GetParam().expected)
        << GetParam().left << " vs " << GetParam().right;
}

INSTANTIATE_TEST_SUITE_P(Versions, CompareVersion,
                         ::testing::Values(VersionCase{"11.0", "11.0.0", 0}, VersionCase{"11.10", "11.9", 1},
                                           VersionCase{"11.0.1b", "11.0.1", 0}, VersionCase{"10.9", "11", -1},
                                           VersionCase{"", "0", 0}, VersionCase{"2.x", "2.0", 0},
                                           VersionCase{"1.2.3", "1.2.10", -1}));

TEST(RemoveMarkers, CutsTheTextBetweenTheFirstTwoMarkers)
{
    // 99 is a value that neither result can have by chance, so the later checks can tell an output
    // left untouched from one set to 0.
    size_t location = 99, length = 99;
    EXPECT_EQ(removeMarkers("See ##the help## page", "##", &location, &length), "See the help page");
    // "See " takes four bytes, so the kept text starts at 4 once the first marker is gone, and
    // "the help" is eight bytes long.
    EXPECT_EQ(location, 4u);
    EXPECT_EQ(length, 8u);
    location = length = 99;
    EXPECT_EQ(removeMarkers("Only ## once", "##", &location, &length), "Only ## once");
    EXPECT_EQ(location, 99u);
    // Just the first pair is cut; the third marker stays in the text.
    EXPECT_EQ(removeMarkers("a#b#c#d", "#"), "abc#d");
    EXPECT_EQ(appendFromNewLine("Failed", "Disk full"), "Failed\n Disk full");
}

TEST(TemporaryFilePath, IsInAPrivateFolderAndUnique)
{
    sldctest::ScratchDir scratch;
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::optional<std::string> path = temporaryFilePath();
        ASSERT_TRUE(path);
        // insert reports false for a duplicate, so this line is the uniqueness check for all
        // twenty paths.
        EXPECT_TRUE(seen.insert(*path).second);
        EXPECT_EQ(path->rfind(scratch.path() + "/SlimdocDE-", 0), 0u) << *path;
        // What comes back is a name alone: the folder exists, the file does not yet.
        EXPECT_FALSE(sldctest::fileExists(*path));
        struct stat st;
        // lstat looks at the entry itself, so a link that points to a folder would fail the
        // directory check below.
        ASSERT_EQ(::lstat(parentFolder(*path).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A folder that stopped being private is not used again.
    std::string folder = parentFolder(*seen.begin());
    ::chmod(folder.c_str(), 0777);
    // The folder is now open to everyone with mode 0777, so the next call has to give it up and
    // make another instead of returning the one it already has.
    std::optional<std::string> next = temporaryFilePath();
    ASSERT_TRUE(next);
    EXPECT_NE(parentFolder(*next), folder);
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(CreateExclusiveFile, RefusesExistingNamesAndLinks)
{
    sldctest::ScratchDir scratch;
    const std::string target = scratch.file("target");
    sldctest::writeFile(target, "keep");
    const std::string link = scratch.file("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(createExclusiveFile(target), -1);
    // errno is read straight after the failed call, before another library call can overwrite it.
    EXPECT_EQ(errno, EEXIST);
    // The link itself counts as an existing name. Were it followed, the caller would get a
    // descriptor for the target and could overwrite "keep".
    EXPECT_EQ(createExclusiveFile(link), -1);
    EXPECT_EQ(sldctest::readFile(target), "keep");
    int fd = createExclusiveFile(scratch.file("new"));
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct stat st;
    ASSERT_EQ(::stat(scratch.file("new").c_str(), &st), 0);
    // The new file is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CopyACL, CopiesModeBitsWithOrWithoutAnAccessList)
{
    sldctest::ScratchDir scratch;
    const std::string from = scratch.file("from"), to = scratch.file("to");
    sldctest::writeFile(from, "a");
    sldctest::writeFile(to, "b");
    ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
    ASSERT_EQ(::chmod(to.c_str(), 0600), 0);
    // No access list on the source: the mode bits still go across.
    EXPECT_TRUE(copyACL(from, to));
    struct stat st;
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    // The target began as 0600, so 0640 can only have come from the source.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // An access list that names a user must also carry a mask entry, here m::r--, or the system
    // rejects it as invalid.
    acl_t acl = ::acl_from_text("u::rw-,u:nobody:r--,g::r--,m::r--,o::---");
    ASSERT_NE(acl, nullptr);
    // Some file systems store no access lists. The list is freed before the skip, because
    // GTEST_SKIP returns from the test at once.
    if (::acl_set_file(from.c_str(), ACL_TYPE_ACCESS, acl) != 0) {
        ::acl_free(acl);
        GTEST_SKIP() << "this file system keeps no access lists";
    }
    ::acl_free(acl);
    EXPECT_TRUE(copyACL(from, to));
    // acl_extended_file gives 1 when entries beyond the plain mode bits exist, 0 when there are
    // none and -1 on failure, hence the comparison with exactly 1.
    EXPECT_EQ(::acl_extended_file(to.c_str()), 1);
    EXPECT_FALSE(copyACL(scratch.file("missing"), to));
}

// The target does not exist yet, so its free space has to be taken from the folder that will hold
// it. A source that is missing has no size to compare and gives false.
TEST(HasSpaceToPlaceItem, MeasuresTheFolderOfATargetNotYetThere)
{
    sldctest::ScratchDir scratch;
    sldctest::writeFile(scratch.file("small"), "12345");
    EXPECT_TRUE(hasSpaceToPlaceItem(scratch.file("small"), scratch.file("not-yet")));
    EXPECT_FALSE(hasSpaceToPlaceItem(scratch.file("missing"), scratch.file("not-yet")));
}

TEST(EnumerateFiles, VisitsEveryItemBelowTheFolder)
{
    sldctest::ScratchDir scratch;
    ::mkdir(scratch.file("sub").c_str(), 0755);
    sldctest::writeFile(scratch.file("a"), "");
    sldctest::writeFile(scratch.file("sub/b"), "");
    std::set<std::string> seen;
    enumerateFiles(scratch.path(), [&](const std::string& p) { seen.insert(p); });
    // Folders are reported as well as files, but the starting folder is not. Collecting into a set
    // keeps the check free of the order in which the items are visited.
    EXPECT_EQ(seen, (std::set<std::string>{scratch.file("a"), scratch.file("sub"), scratch.file("sub/b")}));
    seen.clear();
    enumerateFiles(scratch.file("missing"), [&](const std::string& p) { seen.insert(p); });
    EXPECT_TRUE(seen.empty());
}

// The answer comes from the errno value, either given as the second argument of make or held as
// the code of an error in the POSIX domain. Without an underlying error, nothing says that access
// was denied.
TEST(ServiceError, AccessDeniedFollowsTheUnderlyingError)
{
    EXPECT_TRUE(ServiceError::make(43, EACCES).isAccessDenied());
    EXPECT_TRUE(ServiceError::make(44, EROFS).isAccessDenied());
    EXPECT_FALSE(ServiceError::make(42).isAccessDenied());
    ServiceError posix;
    posix.domain = kPOSIXErrorDomain;
    posix.code = EPERM;
    EXPECT_TRUE(posix.isAccessDenied());
}

} // namespace
