/*
 * Checks the conversions between wide text, UTF-8 and UTF-16, with most attention to where they
 * stop. A zero character ends the text quietly, while a malformed sequence ends it with a report
 * on standard error, and in both cases the part before it is returned. The tables therefore
 * compare the output and, for bad input, the report as well. The last test repeats a set of
 * conversions under different process locales.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "base/Compatibility.h"
#include "sldcengine/TextConversion.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// A character above U+FFFF and its encodings.
const wchar_t kGrinning = 0x1F600;
const std::string kGrinningUTF8 = "\xF0\x9F\x98\x80";

// Runs a conversion and tells whether it reported "iconv error".
template <class Result, class Call>
Result reported(Call call, bool* iconvError)
{
    // Bad input raises no exception and the returned text does not show it, so standard error is
    // the place to look. The call has to run between the start of the capture and its reading.
    testing::internal::CaptureStderr();
    Result result = call();
    *iconvError = testing::internal::GetCapturedStderr().find("iconv error") != std::string::npos;
    return result;
}

// Conversions that must come out the same whatever the process locale is.
void expectLocaleFreeConversions()
{
    // The text mixes characters of one, two, three and four UTF-8 bytes: 9 wide characters become
    // 15 bytes.
    sdstring text = sdstring(L"h\u00e9llo \u20ac ") + kGrinning;
    std::string utf8 = "h\xC3\xA9llo \xE2\x82\xAC " + kGrinningUTF8;
    EXPECT_EQ(toUTF8(text), utf8);
    EXPECT_EQ(toUTF32(utf8), text);
    EXPECT_EQ(fromUTF16(toUTF16(text)), text);

    wchar_t wide[32];
    // A length of -1 means up to the terminating zero. The result is 9 and leaves that zero out,
    // unlike the Windows function of this name, although the zero is written to the buffer, as the
    // next comparison needs it.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, utf8.c_str(), -1, wide, 32), static_cast<int>(text.size()));
    EXPECT_EQ(sdstring(wide), text);
    char narrow[32];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 1, text.c_str(), -1, narrow, 32, nullptr, nullptr),
              static_cast<int>(utf8.size()));
    EXPECT_EQ(std::string(narrow), utf8);
}

} // namespace

TEST(TextConversion, ToUTF8)
{
    // The last row gives its length explicitly, since a plain literal would already end at the
    // embedded zero and test nothing.
    struct Case {
        sdstring text;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"word/_rels/document.xml.rels", "word/_rels/document.xml.rels"},
        {L"ab\u00e9", "ab\xC3\xA9"}, // ASCII, then more
        {sdstring(1, kGrinning), kGrinningUTF8},
        {L"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {sdstring(L"ab\0cd", 5), "ab"}, // up to the first zero character
    };
    for (const Case& c : cases)
        EXPECT_EQ(toUTF8(c.text), c.utf8) << "case " << (&c - cases);

    // A code point that no encoding holds gives what came before it.
    bool error = false;
    // 0xD800 is half of a surrogate pair and no character by itself. The conversion stops there,
    // so the valid "x" behind it is lost too.
    std::string out = reported<std::string>([] { return toUTF8(sdstring(L"ok") + wchar_t(0xD800) + L"x"); }, &error);
    EXPECT_EQ(out, "ok");
    EXPECT_TRUE(error);
}

TEST(TextConversion, ToUTF16EndsWithOneZeroUnit)
{
    // For U+1F600, subtracting 0x10000 leaves 0xF600. Its upper ten bits, 0x3D, give 0xD83D and
    // its lower ten, 0x200, give 0xDE00, stored as 3D D8 00 DE.
    struct Case {
        sdstring text;
        Bytes utf16;
    } cases[] = {
        {L"", {0, 0}},
        {L"A", {0x41, 0, 0, 0}},
        {sdstring(1, kGrinning), {0x3D, 0xD8, 0x00, 0xDE, 0, 0}}, // surrogate pair, low byte first
        {L"\u20ac", {0xAC, 0x20, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUTF16(c.text), c.utf16) << "case " << (&c - cases);
        EXPECT_EQ(toUTF16(c.text.c_str()), c.utf16) << "case " << (&c - cases);
    }
    // A null pointer counts as empty text. The cast selects the pointer overload.
    EXPECT_EQ(toUTF16(static_cast<const wchar_t*>(nullptr)), Bytes({0, 0}));
}

TEST(TextConversion, FromUTF16)
{
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, 0};
    EXPECT_EQ(fromUTF16(pair), sdstring(L"a") + kGrinning);
    EXPECT_EQ(fromUTF16(Bytes({0x61, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0, 0x62, 0})), sdstring(L"a") + kGrinning)
        << "the text ends at the first zero unit";
    EXPECT_EQ(fromUTF16(Bytes()), sdstring());
    EXPECT_EQ(fromUTF16(Bytes({0x41, 0, 0x42})), sdstring(L"A")) << "an odd last byte is no unit";

    // Unpaired surrogates: the characters before them, and a report.
    struct Case {
        std::u16string units;
        sdstring before;
    } cases[] = {
        {{u'a', u'b', char16_t(0xD800), u'c'}, L"ab"},
        {{u'x', char16_t(0xDC00), u'y'}, L"x"},
        {{char16_t(0xD83D)}, L""},
    };
    for (const Case& c : cases) {
        bool error = false;
        sdstring out = reported<sdstring>([&] { return fromUTF16(c.units.c_str()); }, &error);
        EXPECT_EQ(out, c.before) << "case " << (&c - cases);
        EXPECT_TRUE(error) << "case " << (&c - cases);

        Bytes bytes;
        // Each unit is stored low byte first, so 0xD83D becomes 3D D8. No zero unit is added,
        // which makes the vector's size the only end of the text.
        for (char16_t u : c.units) {
            bytes.push_back(static_cast<unsigned char>(u & 0xFF));
            bytes.push_back(static_cast<unsigned char>(u >> 8));
        }
        out = reported<sdstring>([&] { return fromUTF16(bytes); }, &error);
        EXPECT_EQ(out, c.before) << "vector case " << (&c - cases);
        EXPECT_TRUE(error) << "vector case " << (&c - cases);
    }
}

TEST(TextConversion, ToUTF32StopsAtTheFirstBadByte)
{
    // Some literals are split in two because a \x escape takes in every hexadecimal digit after
    // it: "\xFFcd" would be read as one oversized character.
    struct Case {
        std::string utf8;
        sdstring text;
        bool bad;
    } cases[] = {
        {"", L"", false},
        {"word/media/image1.png", L"word/media/image1.png", false},
        {"h\xC3\xA9", L"h\u00e9", false},
        {kGrinningUTF8, sdstring(1, kGrinning), false},
        {std::string("ab\0cd", 5), L"ab", false},
        {"ab\xFF"
         "cd",
         L"ab", true},
        {"ab\xC3", L"ab", true}, // cut inside a sequence
        {"a\xC0\x80"
         "b",
         L"a", true}, // overlong form of zero
        {"\x80"
         "abc",
         L"", true}, // a lone continuation byte
        {"ok\xED\xA0\x80", L"ok", true}, // an encoded surrogate
    };
    for (const Case& c : cases) {
        bool error = false;
        sdstring out = reported<sdstring>([&] { return toUTF32(c.utf8); }, &error);
        EXPECT_EQ(out, c.text) << "case " << (&c - cases);
        EXPECT_EQ(error, c.bad) << "case " << (&c - cases);
    }
}

TEST(TextConversion, DoesNotDependOnTheProcessLocale)
{
    // The name is copied at once, as the next setlocale call may overwrite the storage behind the
    // returned pointer.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    {
        SCOPED_TRACE("C locale");
        expectLocaleFreeConversions();
    }
    // Either locale may be absent on a machine. The second is tried only if the first fails, and
    // with neither the test rests on the C locale alone.
    if (std::setlocale(LC_ALL, "C.UTF-8") || std::setlocale(LC_ALL, "en_US.UTF-8")) {
        SCOPED_TRACE(std::string("locale ") + std::setlocale(LC_ALL, nullptr));
        expectLocaleFreeConversions();
    }
    // The locale belongs to the whole process, so tests that run later would inherit a changed
    // one.
    std::setlocale(LC_ALL, saved.c_str());
}
