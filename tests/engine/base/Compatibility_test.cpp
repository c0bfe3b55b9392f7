/*
 * Tests the Windows-style functions that the engine uses on a POSIX system: number parsing,
 * bounded string copies, code page conversion, file access, temporary files and a few stubs. Wide
 * paths hold one code point per character and reach the file system as UTF-8, so the tests make a
 * call with a wide name and check the effect through narrow POSIX calls. Most file tests work in a
 * ScratchDir of their own. Two environment variables are process-wide state: TMPDIR is read once
 * and cached, which is why its test runs in child processes, and HOME is changed and put back by
 * its test.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "base/Compatibility.h"
#include "sldcengine/TextConversion.h"

namespace {

sdstring wide(const std::string& path)
{
    return toUTF32(path);
}

// Lists a folder without its "." and ".." entries. A folder that cannot be opened gives an empty
// list too, so an empty result alone does not prove that the folder exists. The order is whatever
// readdir delivers.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

struct stat statOf(const std::string& path)
{
    struct stat info;
    // A failed stat is reported by a non-fatal check, since the fatal ASSERT forms need a void
    // function. Zeroing first gives the caller defined values in that case.
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Works out the expected temporary folder independently of the tested code. An unset or empty
// TMPDIR gives "/tmp/", "/x" becomes "/x/" and "/x/" stays as it is. The text is never empty, so
// back() is valid.
std::string tmpdirFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

TEST(Compatibility, WtoiTakesLeadingDigitsAndSaturates)
{
    // Parsing skips leading blanks, takes a sign and stops at the first other character; no digits
    // at all gives 0. Values outside the int range stop at its ends: 2147483648 is one past
    // INT_MAX and gives INT_MAX. The 26-digit texts overflow 64 bits as well, so parsing into a
    // wider type and then clamping is not enough unless that step saturates too.
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"123abc", 123},
        {L"", 0},
        {L"abc", 0},
        {L"  -42", -42},
        {L"+7px", 7},
        {L"2147483647", INT_MAX},
        {L"-2147483648", INT_MIN},
        {L"2147483648", INT_MAX},
        {L"-2147483649", INT_MIN},
        {L"99999999999999999999999999", INT_MAX},
        {L"-99999999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_wtoi(c.text), c.value) << "text \"" << toUTF8(c.text) << "\"";

    EXPECT_EQ(_wtoi64(L"9000000000x"), 9000000000LL);
    // The value does not fit 32 bits, so this holds only while the result type has 64 bits, as
    // long has on 64-bit Linux.
    EXPECT_EQ(_wtol(L"-9000000000"), -9000000000LL);
    EXPECT_DOUBLE_EQ(_wtod(L"2.5e3mm"), 2500.0);
    EXPECT_FLOAT_EQ(static_cast<float>(_wtof(L"0.25")), 0.25f);
}

TEST(Compatibility, StringCopiesAlwaysTerminate)
{
    // The size counts the terminator: size 4 takes "abc" whole, size 3 leaves room for "ab", and
    // size 1 for the terminator alone. The return value is the number of characters copied, not
    // the length of the source.
    struct Case {
        size_t size;
        const char* source;
        const char* copied;
    } cases[] = {
        {8, "abc", "abc"}, {4, "abc", "abc"}, {3, "abc", "ab"}, {4, "abcdefgh", "abc"}, {1, "abc", ""}, {8, "", ""},
    };
    for (const Case& c : cases) {
        char narrow[16];
        // The filler makes a write past the given size visible. The sizes stay below 16, so the
        // element at index size still lies inside the real buffer.
        std::memset(narrow, 'X', sizeof narrow);
        EXPECT_EQ(strcpy_s(narrow, c.size, c.source), std::strlen(c.copied)) << c.source << " into " << c.size;
        EXPECT_STREQ(narrow, c.copied);
        EXPECT_EQ(narrow[c.size], 'X') << "nothing written past the size";

        wchar_t wideBuffer[16];
        std::wmemset(wideBuffer, L'X', 16);
        sdstring source = wide(c.source);
        EXPECT_EQ(wcscpy_s(wideBuffer, c.size, source.c_str()), std::strlen(c.copied));
        EXPECT_EQ(sdstring(wideBuffer), wide(c.copied));
        EXPECT_EQ(wideBuffer[c.size], L'X');
    }
    char untouched[2] = {'X', 'X'};
    EXPECT_EQ(strcpy_s(untouched, 0, "abc"), 0u);
    EXPECT_EQ(untouched[0], 'X') << "a zero size writes nothing";

    wchar_t buffer[8];
    // Here the 3 limits the characters taken from the source, and the terminator comes on top:
    // "abc" needs four of the eight elements.
    EXPECT_EQ(wcsncpy_s(buffer, L"abcdef", 3), 0);
    EXPECT_EQ(sdstring(buffer), L"abc");
    EXPECT_NE(wcsncpy_s(buffer, L"", 3), 0) << "an empty result is reported";
}

TEST(Compatibility, FormattedOutputStaysInItsBuffer)
{
    char narrow[5];
    // The return value is the length of the full text, 7, although just "1234" and the terminator
    // fit into the 5 bytes. A result at or above the buffer size therefore means a cut text.
    EXPECT_EQ(sprintf_s(narrow, sizeof narrow, "%d", 1234567), 7);
    EXPECT_STREQ(narrow, "1234");
    wchar_t four[4];
    swprintf_s(four, 4, L"%d", 42);
    EXPECT_EQ(sdstring(four), L"42");
    // Five digits cannot fit in four elements. The check covers the terminator in the last element
    // and leaves open which digits come before it.
    swprintf_s(four, 4, L"%d", 12345);
    EXPECT_EQ(four[3], L'\0') << "a text that does not fit is still terminated";
    EXPECT_EQ(min(3u, 7u), 3u);
}

TEST(Compatibility, CodePageConversionsOnUTF8)
{
    // Seven bytes for three characters: "a" takes one, the accented e two and the emoji four. As
    // wchar_t holds a whole code point here, the wide text has three elements and no surrogate
    // pair.
    const char* utf8 = "a\xC3\xA9\xF0\x9F\x98\x80";
    const sdstring text = sdstring(L"a\u00e9") + wchar_t(0x1F600);
    wchar_t out[16];
    // A length of -1 means text up to its terminator, and the count returned leaves the terminator
    // out: 3, not 4. Code that sizes a buffer from this result has to add one.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, utf8, -1, out, 16), 3);
    EXPECT_EQ(sdstring(out), text);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, utf8, static_cast<int>(std::strlen(utf8)), out, 16), 3);
    // With room for three elements one is kept for the terminator, so two characters are
    // converted.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, utf8, -1, out, 3), 2) << "cut to the room left";
    EXPECT_EQ(sdstring(out), L"a\u00e9");
    // The explicit number 65001 is turned down with 0, even though CP_ACP is converted as UTF-8;
    // an output size of 0 gives 0 as well.
    EXPECT_EQ(MultiByteToWideChar(65001, MB_PRECOMPOSED, utf8, -1, out, 16), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, utf8, -1, out, 0), 0);

    // The narrow form never cuts a sequence in half.
    struct Case {
        int size;
        std::string bytes;
    } cases[] = {
        {16, utf8}, {8, utf8}, {7, "a\xC3\xA9"}, {4, "a\xC3\xA9"}, {3, "a"}, {2, "a"}, {1, ""},
    };
    for (const Case& c : cases) {
        char narrow[16];
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 1, text.c_str(), -1, narrow, c.size, nullptr, nullptr),
                  static_cast<int>(c.bytes.size()))
            << "size " << c.size;
        EXPECT_EQ(std::string(narrow), c.bytes) << "size " << c.size;
    }
    char narrow[4];
    // The same text and size convert to 3 bytes with flags 1 above; with flags 0 the call returns
    // 0.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow, 4, nullptr, nullptr), 0);
}

TEST(Compatibility, WideFileNamesReachTheFileSystemAsUTF8)
{
    sldctest::ScratchDir dir;
    sdstring path = wide(dir.path()) + L"/r\u00e9sum\u00e9.txt";
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    std::fclose(f);
    EXPECT_EQ(sldctest::readFile(dir.file("r\xC3\xA9sum\xC3\xA9.txt")), "data");
    struct stat info;
    EXPECT_EQ(_tstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4);

    // Cleared first, so that ENOENT below can only come from this call. The wide name is converted
    // before the open, and nothing done after it may overwrite errno.
    errno = 0;
    EXPECT_EQ(_wfopen(wide(dir.file("missing/x")).c_str(), L"rb"), nullptr);
    EXPECT_EQ(errno, ENOENT) << "fopen's error survives";
    // An invalid marker address that is compared and never used as a stream; it shows whether the
    // failing call wrote to its out parameter.
    FILE* kept = reinterpret_cast<FILE*>(0x1);
    EXPECT_EQ(_tfopen_s(&kept, wide(dir.file("missing/x")).c_str(), L"rb"), ENOENT);
    EXPECT_EQ(kept, reinterpret_cast<FILE*>(0x1)) << "a failure leaves the out stream untouched";
    EXPECT_EQ(_tfopen_s(&kept, path.c_str(), L"rb"), 0);
    ASSERT_NE(kept, nullptr);
    std::fclose(kept);
}

TEST(Compatibility, CopyAndMoveFiles)
{
    sldctest::ScratchDir dir;
    std::string source = dir.file("source");
    sldctest::writeFile(source, "content");
    // Mode 0640 differs from the usual mode of a new file, so a copy that did not carry the
    // permissions over would show.
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);

    EXPECT_TRUE(CopyFile(wide(source).c_str(), wide(dir.file("copy")).c_str(), FALSE));
    EXPECT_EQ(sldctest::readFile(dir.file("copy")), "content");
    EXPECT_EQ(statOf(dir.file("copy")).st_mode & 07777, 0640u) << "permissions are copied";
    sldctest::writeFile(dir.file("old"), "a much longer old content");
    // The old content is longer than the new one, so a copy that failed to truncate would leave a
    // tail. The last argument does not protect an existing file: TRUE here and FALSE for the
    // private file below both replace it.
    EXPECT_TRUE(CopyFile(wide(source).c_str(), wide(dir.file("old")).c_str(), TRUE));
    EXPECT_EQ(sldctest::readFile(dir.file("old")), "content") << "an existing destination is replaced";
    // A private destination, such as a temporary file, stays private.
    sldctest::writeFile(dir.file("private"), "old");
    ASSERT_EQ(::chmod(dir.file("private").c_str(), 0600), 0);
    EXPECT_TRUE(CopyFile(wide(source).c_str(), wide(dir.file("private")).c_str(), FALSE));
    EXPECT_EQ(sldctest::readFile(dir.file("private")), "content");
    EXPECT_EQ(statOf(dir.file("private")).st_mode & 07777, 0600u) << "an existing destination keeps its mode";
    EXPECT_FALSE(CopyFile(wide(dir.file("missing")).c_str(), wide(dir.file("x")).c_str(), FALSE));

    // A move leaves only the new file.
    EXPECT_TRUE(MoveFile(wide(source).c_str(), wide(dir.file("moved")).c_str()));
    EXPECT_FALSE(sldctest::fileExists(source));
    EXPECT_EQ(sldctest::readFile(dir.file("moved")), "content");

    // A move that cannot copy keeps its source.
    EXPECT_FALSE(MoveFile(wide(dir.file("moved")).c_str(), wide(dir.file("no/such/folder")).c_str()));
    EXPECT_EQ(sldctest::readFile(dir.file("moved")), "content");
    EXPECT_FALSE(MoveFile(wide(dir.file("missing")).c_str(), wide(dir.file("other")).c_str()));
    EXPECT_FALSE(sldctest::fileExists(dir.file("other")));

    DeleteFile(wide(dir.file("moved")).c_str());
    EXPECT_FALSE(sldctest::fileExists(dir.file("moved")));
    DeleteFile(wide(dir.file("moved")).c_str()); // deleting nothing is silent
}

TEST(Compatibility, TempFileNamesAreNewPrivateEmptyFiles)
{
    // The folder, prefix and number arguments do not shape the name: it lands in the temporary
    // folder and starts with "sldc-", not with "pre".
    EXPECT_EQ(GetTempFileName(L"/ignored", L"pre", 0, nullptr), 0u);

    std::string folder = toUTF8(SDPlatformGetTempPath());
    std::set<sdstring> names;
    for (int i = 0; i < 20; ++i) {
        wchar_t buffer[kTempFileNameBufferSize];
        UINT length = GetTempFileName(L"/ignored", L"pre", 0, buffer);
        sdstring name = buffer;
        std::string path = toUTF8(name);
        EXPECT_EQ(length, path.size()) << "the result is the name's length in bytes";
        // Fatal because the checks below index the path at folder.size(), which would throw for a
        // shorter path.
        ASSERT_EQ(path.compare(0, folder.size(), folder), 0) << path;
        EXPECT_EQ(path.compare(folder.size(), 5, "sldc-"), 0) << path;
        EXPECT_EQ(path.find('/', folder.size()), std::string::npos) << "directly in the folder";
        struct stat info = statOf(path);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << "readable by the user only";
        EXPECT_TRUE(names.insert(name).second) << "names are unique";
    }
    wchar_t zip[kTempFileNameBufferSize];
    // Fatal as well: after a failure the buffer could not be read as a name.
    ASSERT_NE(GetTempZipFileName(zip), 0u);
    std::string zipPath = toUTF8(zip);
    EXPECT_EQ(zipPath.substr(zipPath.size() - 4), ".zip");
    EXPECT_EQ(statOf(zipPath).st_size, 0);
    names.insert(zip);
    for (const sdstring& name : names)
        DeleteFile(name.c_str());
}

TEST(Compatibility, TempFolderComesFromTmpdirAndIsCached)
{
    // The folder is cached for the life of the process, so each TMPDIR value needs a process that
    // starts with it. The parent launches this same test three times, with a plain path, a path
    // ending in a slash, and the variable removed, and does no checks itself; the child runs the
    // part below.
    if (!basetest::inChild()) {
        sldctest::ScratchDir dir;
        basetest::runCurrentTestInChild("TMPDIR=" + sldctest::shellQuote(dir.path()));
        basetest::runCurrentTestInChild("TMPDIR=" + sldctest::shellQuote(dir.path() + "/"));
        basetest::runCurrentTestInChild("-u TMPDIR");
        return;
    }
    const wchar_t* first = SDPlatformGetTempPath();
    // Compares the pointers, not the texts: callers may keep the address because it stays the same
    // between calls.
    EXPECT_EQ(SDPlatformGetTempPath(), first) << "the same text for the whole process";
    std::string folder = tmpdirFolder();
    EXPECT_EQ(toUTF8(first), folder) << "one trailing separator";

    wchar_t buffer[2048];
    GetTempPath(2048, buffer);
    EXPECT_EQ(sdstring(buffer), first);
    wchar_t small[4];
    GetTempPath(4, small);
    EXPECT_EQ(sdstring(small), sdstring(first).substr(0, 3)) << "cut to the buffer and terminated";

    // Left out when TMPDIR is unset, since the shared /tmp may hold files of other programs. The
    // first two children use the same scratch folder one after the other, so the DeleteFile at the
    // end is what lets the second find it empty.
    if (std::getenv("TMPDIR")) {
        // Only the files made here are in the scratch folder.
        EXPECT_TRUE(entriesOf(folder).empty());
        EXPECT_EQ(GetTempFileName(L"", L"", 0, nullptr), 0u);
        EXPECT_TRUE(entriesOf(folder).empty()) << "a null buffer creates nothing";
        wchar_t name[kTempFileNameBufferSize];
        ASSERT_NE(GetTempFileName(L"/elsewhere", L"xyz", 7, name), 0u);
        std::vector<std::string> entries = entriesOf(folder);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].compare(0, 5, "sldc-"), 0) << entries[0];
        EXPECT_EQ(toUTF8(name), folder + entries[0]);
        DeleteFile(name);
    }
}

TEST(Compatibility, PropertyVariantsAndStubs)
{
    PROPVARIANT variant;
    // Any nonzero value will do; it makes the reset by PropVariantInit visible.
    variant.vt = 31;
    PropVariantInit(&variant);
    EXPECT_EQ(variant.vt, 0);
    EXPECT_EQ(PropVariantClear(&variant), 0);
    // Success is reported even for a path that does not exist, so callers cannot learn anything
    // about the file from this result.
    EXPECT_EQ(SetFileAttributes(L"/nonexistent", 0), TRUE);
}

TEST(Compatibility, CopyOntoItselfKeepsTheData)
{
    sldctest::ScratchDir dir;
    std::string path = dir.file("same");
    sldctest::writeFile(path, "precious");
    // All three names lead to the same file data, by equal path, by a second directory entry and
    // by a link. Comparing path texts would catch just the first. Opening the destination for
    // writing would truncate the source before it was read, so the copy has to refuse beforehand.
    ASSERT_EQ(::link(path.c_str(), dir.file("hardlink").c_str()), 0);
    ASSERT_EQ(::symlink(path.c_str(), dir.file("symlink").c_str()), 0);
    for (const char* other : {"same", "hardlink", "symlink"}) {
        EXPECT_FALSE(CopyFile(wide(path).c_str(), wide(dir.file(other)).c_str(), FALSE)) << other;
        EXPECT_EQ(sldctest::readFile(path), "precious") << other;
    }
    // Unlike the copy, this counts as success. A move done as copy and delete would otherwise
    // remove the only file.
    EXPECT_TRUE(MoveFile(wide(path).c_str(), wide(path).c_str())) << "a move onto itself changes nothing";
    EXPECT_EQ(sldctest::readFile(path), "precious");
}

TEST(Compatibility, UserDocumentsFolderFollowsHome)
{
    const char* saved = std::getenv("HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    std::string home = saved ? saved : "";
    ASSERT_EQ(::setenv("HOME", "/home/r\xC3\xA9mi", 1), 0);
    EXPECT_EQ(SDPlatformGetUserDocsPath(), sdstring(L"/home/r\u00e9mi/Documents"));
    ASSERT_EQ(::unsetenv("HOME"), 0);
    EXPECT_EQ(SDPlatformGetUserDocsPath(), sdstring()) << "no home, no documents folder";
    // If HOME was not set at the start, the unsetenv above has already restored that state.
    if (saved)
        ::setenv("HOME", home.c_str(), 1);
}
