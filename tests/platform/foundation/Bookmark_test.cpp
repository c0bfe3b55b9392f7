// Bookmark resolution: identity checks, the order of the access checks and their codes.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "AsUser.h"
#include "TestSupport.h"
#include "foundation/Bookmark.h"

using namespace sldcfoundation;

namespace {

// On failure the test is marked failed with the path and an empty vector goes on, which the table
// below expects to be refused as unresolvable.
std::vector<uint8_t> bookmarkOf(const std::string& path)
{
    std::optional<Bookmark> bookmark = Bookmark::create(path, false);
    EXPECT_TRUE(bookmark.has_value()) << path;
    return bookmark ? bookmark->encode() : std::vector<uint8_t>{};
}

// Code and underlying errno of a resolution; 0 and 0 when it succeeded.
struct Outcome {
    // A code of 0 stands for success. The errno stays 0 for failures that are not about
    // permissions, such as a missing or stale item.
    int code;
    int posix;
};

// Reduces a resolution to two numbers that can be compared. The error is read only when no path
// came back, and every such error must carry the bookmark domain.
Outcome resolveCode(const std::vector<uint8_t>& data, unsigned mode)
{
    ServiceError error;
    if (resolveBookmark(data, mode, &error))
        return {0, 0};
    EXPECT_EQ(error.domain, kBookmarkedURLErrorDomain);
    return {error.code, error.underlyingPOSIXError};
}

struct Case {
    const char* name;
    // Makes the situation in the folder and answers the bookmark data to resolve.
    std::function<std::vector<uint8_t>(const std::string& dir)> make;
    // Handed to resolveBookmark as it is: 7 asks for all the checks, 4 for the writable one and 0
    // for none.
    unsigned mode;
    // Set where a permission must be refused: root passes read and write checks whatever the mode
    // bits say, so those cases resolve as an ordinary user.
    bool unprivileged;
    int code;
    int posix;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class BookmarkCases : public ::testing::TestWithParam<Case> { };

TEST_P(BookmarkCases, ResolveAnswersTheCode)
{
    const Case& c = GetParam();
    sldctest::ScratchDir scratch;
    // The unprivileged user must be able to pass through the scratch folder, so that a refusal
    // comes from the item the case prepared and not from its parent.
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    std::vector<uint8_t> data = c.make(scratch.path());
    // No case expects -1, so an outcome left unset cannot pass.
    Outcome outcome{-1, -1};
    if (c.unprivileged) {
        // The child reports code and errno in one byte each through two runs.
        int code = sldctest::runUnprivileged([&] { return resolveCode(data, c.mode).code; });
        int posix = sldctest::runUnprivileged([&] { return resolveCode(data, c.mode).posix; });
        outcome = {code, posix};
    } else {
        outcome = resolveCode(data, c.mode);
    }
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.posix, c.posix);
    // Let the scratch folder go even where a case took permissions away.
    sldctest::runCommand("chmod -R u+rwx " + sldctest::shellQuote(scratch.path()));
}

// The mode is applied after the content is written, so a read-only file can still be filled, and
// the umask has no say in the final bits.
std::string put(const std::string& dir, const std::string& name, mode_t mode = 0644)
{
    std::string path = dir + "/" + name;
    sldctest::writeFile(path, "content");
    ::chmod(path.c_str(), mode);
    return path;
}

// The columns are name, make, mode, unprivileged, code and errno. Each make function takes its
// bookmark at the moment it wants remembered and only then disturbs the folder.
const Case kCases[] = {
    {"plain file, all checks", [](const std::string& d) { return bookmarkOf(put(d, "a")); }, 7, false, 0, 0},
    {"mode 0 checks nothing", [](const std::string& d) { return bookmarkOf(put(d, "a")); }, 0, false, 0, 0},
    {"moved file",
     [](const std::string& d) {
         // The bookmark must be taken before the rename. Afterwards nothing is at the old path,
         // and the file is not looked for under its new name: the answer is a missing item.
         auto data = bookmarkOf(put(d, "a"));
         ::rename((d + "/a").c_str(), (d + "/b").c_str());
         return data;
     },
     3, false, BookmarkItemMissing, 0},
    {"deleted file",
     [](const std::string& d) {
         auto data = bookmarkOf(put(d, "a"));
         ::unlink((d + "/a").c_str());
         return data;
     },
     3, false, BookmarkItemMissing, 0},
    {"deleted file, mode 0 resolves the path",
     [](const std::string& d) {
         // The same deletion as above, but with no check asked for the absence is not an error and
         // the path still resolves.
         auto data = bookmarkOf(put(d, "a"));
         ::unlink((d + "/a").c_str());
         return data;
     },
     0, false, 0, 0},
    {"replaced by a new file",
     [](const std::string& d) {
         auto data = bookmarkOf(put(d, "a"));
         // The replacement is created while the first file still exists, so the two cannot share
         // an inode number. Deleting first could let the new file take the freed number and look
         // like the old one.
         put(d, "b");
         ::rename((d + "/b").c_str(), (d + "/a").c_str());
         return data;
     },
     3, false, BookmarkStale, 0},
    {"replaced, stale even with mode 0",
     [](const std::string& d) {
         // Unlike a deleted file, another file at the path is refused even when no check is asked
         // for.
         auto data = bookmarkOf(put(d, "a"));
         put(d, "b");
         ::rename((d + "/b").c_str(), (d + "/a").c_str());
         return data;
     },
     0, false, BookmarkStale, 0},
    {"symlink re-pointed to another file",
     [](const std::string& d) {
         put(d, "one");
         put(d, "two");
         ::symlink((d + "/one").c_str(), (d + "/link").c_str());
         // Taken while the link leads to "one". The link is then removed and made again, because
         // symlink fails when the name already exists.
         auto data = bookmarkOf(d + "/link");
         ::unlink((d + "/link").c_str());
         ::symlink((d + "/two").c_str(), (d + "/link").c_str());
         return data;
     },
     3, false, BookmarkStale, 0},
    {"symlink to the same file",
     [](const std::string& d) {
         put(d, "one");
         ::symlink((d + "/one").c_str(), (d + "/link").c_str());
         return bookmarkOf(d + "/link");
     },
     3, false, 0, 0},
    {"unreadable file", [](const std::string& d) { return bookmarkOf(put(d, "a", 0200)); }, 3, true,
     BookmarkItemUnreadable, EACCES},
    {"unwritable file", [](const std::string& d) { return bookmarkOf(put(d, "a", 0444)); }, 7, true,
     BookmarkItemUnwritable, EACCES},
    {"read-only folder, writable check",
     [](const std::string& d) {
         std::string folder = d + "/ro";
         ::mkdir(folder.c_str(), 0555);
         return bookmarkOf(folder);
     },
     4, true, BookmarkItemUnwritable, EACCES},
    {"file in a folder without search permission",
     [](const std::string& d) {
         std::string folder = d + "/closed";
         ::mkdir(folder.c_str(), 0755);
         // The bookmark is made while the folder can still be entered. Mode 0600 then takes away
         // the search bit, so the file inside cannot be reached, and the answer is unreadable with
         // EACCES rather than missing.
         auto data = bookmarkOf(put(folder, "a"));
         ::chmod(folder.c_str(), 0600);
         return data;
     },
     3, true, BookmarkItemUnreadable, EACCES},
    {"garbage data",
     [](const std::string&) {
         return std::vector<uint8_t>{'n', 'o', 'p', 'e'};
     },
     0, false, BookmarkUnresolvable, 0},
    {"empty data", [](const std::string&) { return std::vector<uint8_t>{}; }, 0, false, BookmarkUnresolvable, 0},
    {"truncated bookmark",
     [](const std::string& d) {
         auto data = bookmarkOf(put(d, "a"));
         // One byte short is enough to be refused, and with mode 0 the refusal can only come from
         // decoding.
         data.pop_back();
         return data;
     },
     0, false, BookmarkUnresolvable, 0},
};

INSTANTIATE_TEST_SUITE_P(Bookmark, BookmarkCases, ::testing::ValuesIn(kCases));

TEST(Bookmark, EncodesPathBytesUnchanged)
{
    sldctest::ScratchDir scratch;
    // A decomposed and a precomposed accent, and a byte that is not UTF-8: all kept as bytes.
    for (std::string name : {std::string("cafe\xcc\x81"), std::string("caf\xc3\xa9"), std::string("raw\xff")}) {
        std::string path = put(scratch.path(), name);
        std::optional<Bookmark> bookmark = Bookmark::create(path, true);
        ASSERT_TRUE(bookmark);
        std::optional<Bookmark> back = Bookmark::decode(bookmark->encode());
        ASSERT_TRUE(back);
        // The two accented names look alike on screen but are 6 and 5 bytes long, so any
        // normalising on the way would show here.
        EXPECT_EQ(back->path, path);
        // Made with true here, where bookmarkOf passes false, so the flag is seen to survive
        // encoding.
        EXPECT_TRUE(back->securityScoped);
        EXPECT_EQ(back->kind, Bookmark::File);
        EXPECT_EQ(resolveBookmark(bookmark->encode(), 3), std::optional<std::string>(path));
    }
}

TEST(Bookmark, CannotBeMadeOfAMissingItem)
{
    int posix = 0;
    // The reason for a refusal comes back through the optional last argument, which starts at 0 so
    // that ENOENT must have been written by the call.
    EXPECT_FALSE(Bookmark::create("/nonexistent/item", false, &posix));
    EXPECT_EQ(posix, ENOENT);
}

} // namespace
