#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "base/Compatibility.h"
#include "base/Exception.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"

namespace {

std::string narrow(const sdstring& path)
{
    return toUTF8(path);
}

void writeText(OutputStream& out, const std::string& text)
{
    out.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(TempFile, CreatesNamedEmptyFilesThatGoWithTheObject)
{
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
            TempFile file(c.create, c.zip);
            path = narrow(file.name());
            if (!c.named) {
                EXPECT_TRUE(path.empty());
                EXPECT_THROW(file.size(), FileNotFoundException) << "a file that names nothing has no size";
                continue;
            }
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
    EXPECT_EQ(file.size(), 100u);
    writeText(out, "tail");
    out.write('!');
    EXPECT_EQ(file.size(), 105u);
    EXPECT_EQ(sldctest::readFile(narrow(file.name())), hundred + "tail!");

    TempFileInputStream in(file);
    EXPECT_EQ(in.read(), 'h');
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
        EXPECT_EQ(file.size(), 0u) << "a reopen that works gives a usable stream again";
        writeText(out, "back");
        EXPECT_EQ(file.size(), 4u);
    }
    EXPECT_FALSE(sldctest::fileExists(path));
}

TEST(TempFile, UsesTheFolderOfTmpdirAndReportsCreationFailures)
{
    if (!basetest::inChild()) {
        sldctest::ScratchDir dir;
        basetest::runCurrentTestInChild("TMPDIR=" + sldctest::shellQuote(dir.path()));
        basetest::runCurrentTestInChild("TMPDIR=" + sldctest::shellQuote(dir.file("missing")));
        return;
    }
    std::string folder = std::getenv("TMPDIR");
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) {
        std::string plain, zip;
        {
            TempFile file;
            TempFile zipFile(true, true);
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
        try {
            TempFile file(true, zip);
            ADD_FAILURE() << "created " << narrow(file.name());
        } catch (const TempFileCreationException& e) {
            EXPECT_EQ(e.code(), ENOENT) << "zip " << zip;
            EXPECT_EQ(e.description(), L"Temporary file creation failed [HRESULT(2)]");
        }
    }
}
