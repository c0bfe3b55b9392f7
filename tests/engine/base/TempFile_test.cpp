/*
 * Follows temporary files through their life on the real file system: creation, size while streams
 * are writing, moving to a destination, and deletion with the owning object. Results are compared
 * with what the folder itself holds, not just with what the object reports. Inner blocks matter
 * throughout, because the end of a stream or of a file object is often the event under test. The
 * check of TMPDIR runs itself again in child processes, so the changed environment stays out of
 * this one.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "base/Compatibility.h"
#include "base/Exception.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"

namespace {

// The engine's paths are wide strings, while the POSIX calls and the test helpers take bytes.
std::string narrow(const sdstring& path)
{
    return toUTF8(path);
}

void writeText(OutputStream& out, const std::string& text)
{
    out.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// A folder that cannot be opened also gives an empty list, so a caller has to know that the folder
// exists before it reads "empty" as "no files".
std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The size comparison has to come first: with a shorter text the unsigned subtraction would
    // wrap around. An empty ending matches any text, which lets the table rows without a suffix
    // pass.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(TempFile, CreatesNamedEmptyFilesThatGoWithTheObject)
{
    // With create false the object has no name, and the zip flag changes nothing about that.
    struct Case {
        bool create, zip;
        bool named;
        const char* suffix;
    } cases[] = {
        {true, false, true, ""},
        {true, true, true, ".zip"},
        {false, false, false, ""},
        {false, true, false, ""},
    };
    std::string folder = narrow(TempFile::getTempPath());
    EXPECT_EQ(TempFile::getTempPath(), sdstring(SDPlatformGetTempPath()));
    for (const Case& c : cases) {
        std::string path;
        {
            // The object lives only in this block, so the check after it sees the state left by
            // the destructor. Rows without a name leave by continue, as they have no path to look
            // for.
            TempFile file(c.create, c.zip);
            path = narrow(file.name());
            if (!c.named) {
                EXPECT_TRUE(path.empty());
                EXPECT_THROW(file.size(), FileNotFoundException) << "a file that names nothing has no size";
                continue;
            }
            // The 5 is the length of "sldc-". No slash is added between the two parts, so the temp
            // path has to bring its own separator.
            ASSERT_EQ(path.compare(0, folder.size() + 5, folder + "sldc-"), 0) << path;
            EXPECT_TRUE(endsWith(path, c.suffix)) << path;
            EXPECT_TRUE(sldctest::fileExists(path));
            EXPECT_EQ(file.size(), 0u);
        }
        EXPECT_FALSE(sldctest::fileExists(path)) << "destruction deletes " << path;
    }
}

TEST(TempFile, SizeCountsWhatOpenStreamsWroteAndTheyGoOnAppending)
{
    TempFile file;
    TempFileOutputStream out(file);
    std::string hundred(100, 'h');
    writeText(out, hundred);
    // The test has not flushed the stream, yet all 100 bytes count. The later 105 is 100 plus 4
    // for "tail" and 1 for the single character.
    EXPECT_EQ(file.size(), 100u);
    writeText(out, "tail");
    out.write('!');
    EXPECT_EQ(file.size(), 105u);
    EXPECT_EQ(sldctest::readFile(narrow(file.name())), hundred + "tail!");

    TempFileInputStream in(file);
    EXPECT_EQ(in.read(), 'h');
    // The offset counts from the start of the file: one byte has been read already, and a relative
    // seek would land on byte 101 and miss the "t". The read then asks for 10 bytes and gets the 5
    // that are left.
    in.seek(100, 0);
    unsigned char buffer[10];
    EXPECT_EQ(in.read(buffer, 10), 5u);
    EXPECT_EQ(std::string(buffer, buffer + 5), "tail!");
    in.close(); // closing and opening the stream are no-ops: it stays readable
    in.open();
    in.seek(0, 0);
    EXPECT_EQ(in.tell(), 0);
    EXPECT_EQ(in.read(), 'h');
}

TEST(TempFile, TwoOutputStreamsOnOneFile)
{
    // The sizes run 3, 0, 4, 5. After the second stream empties the file, the first must write at
    // the new end and not at its old offset 3, or a gap would precede "12".
    TempFile file;
    TempFileOutputStream first(file);
    writeText(first, "abc");
    EXPECT_EQ(file.size(), 3u);
    {
        TempFileOutputStream second(file);
        EXPECT_EQ(file.size(), 0u) << "a new stream empties the file";
        // Both now append, flushed in the order they registered.
        writeText(first, "12");
        writeText(second, "xy");
        EXPECT_EQ(file.size(), 4u);
        EXPECT_EQ(sldctest::readFile(narrow(file.name())), "12xy");
    }
    // The second stream unregistered when it went.
    writeText(first, "3");
    EXPECT_EQ(file.size(), 5u);
    EXPECT_EQ(sldctest::readFile(narrow(file.name())), "12xy3");
}

// Asking for the size reopens the stream, which fails while a folder holds the path. From then on
// each use of the stream must throw IOException instead of touching a closed file, until a later
// size call manages to reopen it.
TEST(TempFile, FailedReopenLeavesNoDanglingStream)
{
    std::string path;
    {
        TempFile file;
        path = narrow(file.name());
        TempFileOutputStream out(file);
        writeText(out, "data");
        // A folder in the file's place cannot be opened for writing, not even by root.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);

        EXPECT_THROW(file.size(), FileCreateException);
        EXPECT_THROW(writeText(out, "more"), IOException);
        EXPECT_THROW(out.write('x'), IOException);
        EXPECT_THROW(out.flush(), IOException);
        EXPECT_THROW(file.size(), FileCreateException) << "the next reopen tries again";

        ASSERT_EQ(::rmdir(path.c_str()), 0);
        // The earlier "data" went with the unlinked file, and the writes that threw must not turn
        // up later, so the count starts at 0 and "back" alone makes 4.
        EXPECT_EQ(file.size(), 0u) << "a reopen that works gives a usable stream again";
        writeText(out, "back");
        EXPECT_EQ(file.size(), 4u);
    }
    EXPECT_FALSE(sldctest::fileExists(path));
}

TEST(TempFile, UsesTheFolderOfTmpdirAndReportsCreationFailures)
{
    // The parent only starts this same test twice, with TMPDIR naming an existing folder and then
    // a missing one. Quoting keeps a path with special characters in one piece on the shell's
    // command line.
    if (!basetest::inChild()) {
        sldctest::ScratchDir dir;
        basetest::runCurrentTestInChild("TMPDIR=" + sldctest::shellQuote(dir.path()));
        basetest::runCurrentTestInChild("TMPDIR=" + sldctest::shellQuote(dir.file("missing")));
        return;
    }
    std::string folder = std::getenv("TMPDIR");
    struct stat info;
    // The child learns from the file system which of the two runs it is in.
    if (::stat(folder.c_str(), &info) == 0) {
        std::string plain, zip;
        {
            TempFile file;
            TempFile zipFile(true, true);
            // A size of 0 is given without making the file, so the folder must still be empty on
            // the next line. The calls to name below are what create the two files.
            EXPECT_EQ(file.size(), 0u);
            EXPECT_TRUE(folderEntries(folder).empty()) << "no file is made before its name is asked for";
            plain = narrow(file.name());
            zip = narrow(zipFile.name());
            EXPECT_EQ(plain.compare(0, folder.size() + 6, folder + "/sldc-"), 0) << plain;
            EXPECT_EQ(zip.compare(0, folder.size() + 6, folder + "/sldc-"), 0) << zip;
            EXPECT_TRUE(sldctest::fileExists(plain) && sldctest::fileExists(zip));
        }
        EXPECT_FALSE(sldctest::fileExists(plain) || sldctest::fileExists(zip));
        return;
    }
    for (bool zip : {false, true}) {
        // Construction stands outside the try block because it must not fail even here; the error
        // belongs to the first call of name. ENOENT is 2 on Linux, the number that the description
        // shows.
        TempFile file(true, zip);
        try {
            const std::string name = narrow(file.name());
            ADD_FAILURE() << "created " << name;
        } catch (const TempFileCreationException& e) {
            EXPECT_EQ(e.code(), ENOENT) << "zip " << zip;
            EXPECT_EQ(e.description(), L"Temporary file creation failed [HRESULT(2)]");
        }
    }
}

// A rename puts a different file under the destination's name. A second hard link would keep the
// old content, and a symbolic link would itself be replaced, whereas a copy writes through both.
// For such destinations moveTo returns false and leaves both sides as they were.
TEST(TempFile, MovesOntoADestinationOnlyWhereARenameCanStandForACopy)
{
    sldctest::ScratchDir dir;
    struct Case {
        const char* label;
        // "none", "file" (mode 0640), "linked" (a second hard link), "symlink", "folder"
        const char* destination;
        bool streamOpen;
        bool moved;
    } cases[] = {
        {"a missing destination", "none", false, true},
        {"a regular file of ours", "file", false, true},
        {"a file with a second link", "linked", false, false},
        {"a symbolic link", "symlink", false, false},
        {"a folder", "folder", false, false},
        {"a stream still open on the file", "none", true, false},
    };
    for (const Case& c : cases) {
        // Two rows use "none". The first leaves its moved file behind, so without the "-open"
        // ending the last row would find a regular file instead of a missing destination.
        const std::string destination = dir.file(std::string("out-") + c.destination + (c.streamOpen ? "-open" : ""));
        const std::string kind = c.destination;
        if (kind == "file" || kind == "linked") {
            sldctest::writeFile(destination, "earlier");
            // This mode differs from the 0600 expected at a missing destination, so the final
            // check can tell whether the replaced file's mode was carried over.
            ASSERT_EQ(::chmod(destination.c_str(), 0640), 0);
        }
        if (kind == "linked") {
            ASSERT_EQ(::link(destination.c_str(), (destination + ".other").c_str()), 0);
        }
        if (kind == "symlink") {
            sldctest::writeFile(destination + ".target", "earlier");
            ASSERT_EQ(::symlink((destination + ".target").c_str(), destination.c_str()), 0);
        }
        if (kind == "folder") {
            ASSERT_EQ(::mkdir(destination.c_str(), 0700), 0);
        }

        TempFile file;
        std::string source;
        {
            TempFileOutputStream out(file);
            writeText(out, "fresh");
            out.flush();
            // The name has to be taken before the move, since the object has none afterwards.
            source = narrow(file.name());
            // Only this row tries the move while the stream is alive. The others leave the block
            // first, which ends the stream and makes the file free to move.
            if (c.streamOpen) {
                EXPECT_FALSE(file.moveTo(toUTF32(destination))) << c.label;
                continue;
            }
        }
        const bool moved = file.moveTo(toUTF32(destination));
        EXPECT_EQ(moved, c.moved) << c.label;
        if (!moved) {
            EXPECT_EQ(sldctest::readFile(source), "fresh") << c.label << ": nothing changed";
            if (kind == "linked" || kind == "symlink") {
                EXPECT_EQ(sldctest::readFile(destination), "earlier") << c.label;
            }
            continue;
        }
        EXPECT_TRUE(file.name().empty()) << c.label << ": the object owns no file now";
        EXPECT_FALSE(sldctest::fileExists(source)) << c.label;
        EXPECT_EQ(sldctest::readFile(destination), "fresh") << c.label;
        struct stat info;
        ASSERT_EQ(::stat(destination.c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions.
        EXPECT_EQ(info.st_mode & 07777, kind == "file" ? 0640u : 0600u) << c.label;
    }
    // Its name was never asked for, so there is no file on disk to rename.
    TempFile unmade;
    EXPECT_FALSE(unmade.moveTo(toUTF32(dir.file("unmade")))) << "a file never made is not moved";
    EXPECT_FALSE(sldctest::fileExists(dir.file("unmade")));
}
