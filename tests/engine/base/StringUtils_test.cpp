/*
 * Checks the string helpers at the edges of their input: cutting text at a separator and joining
 * it again, writing bytes as ASCII text with escapes, and reading a hexadecimal digit. The split
 * and escape tables are run in both directions, so one row covers a function and its inverse.
 * Decoding of irregular text has a table of its own, since it has no round trip.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/StringUtils.h"

using namespace sdutils;

// There is one piece more than there are separators: L"a//b/" has three slashes and gives four
// pieces, two of them empty.
TEST(StringUtils, SplitKeepsEveryPiece)
{
    struct Case {
        sdstring text;
        std::vector<sdstring> pieces;
    } cases[] = {
        {L"", {L""}},
        {L"a", {L"a"}},
        {L"a//b/", {L"a", L"", L"b", L""}},
        {L"/", {L"", L""}},
        {L"word/document.xml", {L"word", L"document.xml"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdstringutils::split(L'/', c.text), c.pieces);
        EXPECT_EQ(sdstringutils::join(L'/', c.pieces), c.text) << "join undoes split";
    }
    // An empty list and a list of one empty piece both join to empty text; split gives back the
    // second form.
    EXPECT_EQ(sdstringutils::join(L',', {}), sdstring());
    EXPECT_EQ(sdstringutils::join(L',', {L"x", L"y"}), sdstring(L"x,y"));
}

TEST(StringUtils, AsciiEscapeOfBytes)
{
    // The question mark opens an escape, so it has to be escaped itself, or "a?3F" as data could
    // not be told from an escape. The explicit length 5 keeps the leading zero byte, which would
    // otherwise end the string.
    struct Case {
        std::string bytes;
        sdstring text;
    } cases[] = {
        {"?", L"?3F"},     {"\n", L"?0A"},
        {"Az ~", L"Az ~"}, {std::string("\x00\x1F\x7F\x80\xFF", 5), L"?00?1F?7F?80?FF"},
        {"a?b", L"a?3Fb"}, {"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdstringutils::asciiEncodeBytes(c.bytes), c.text);
        EXPECT_EQ(sdstringutils::asciiDecodeBytes(c.text), c.bytes);
    }

    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(sdstringutils::asciiDecodeBytes(sdstringutils::asciiEncodeBytes(all)), all);
}

TEST(StringUtils, AsciiDecodeOfLooseText)
{
    struct Case {
        sdstring text;
        std::string bytes;
    } cases[] = {
        {L"?ff", "\xFF"}, // lower-case digits count
        {L"?zz", std::string(1, '\0')}, // anything else counts as 0
        {L"?4", "\x40"}, // missing digits at the end count as 0
        {L"x?", std::string("x\0", 2)},
        {std::wstring(1, wchar_t(0x141)), "\x41"}, // a character above 255 keeps its low 8 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdstringutils::asciiDecodeBytes(c.text), c.bytes);
}

TEST(StringUtils, HexDigitToInt)
{
    const wchar_t* digits = L"0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(hexDigitToInt(digits[i]), i);
        EXPECT_EQ(hexDigitToInt(static_cast<wchar_t>(towlower(digits[i]))), i);
    }
    // The ASCII neighbours of the digit ranges catch a comparison that is off by one. Their result
    // equals that of L'0', so a caller cannot detect a bad digit from it.
    for (wchar_t other : {L'g', L'G', L' ', L'/', L':', L'@', wchar_t(0xFF10)})
        EXPECT_EQ(hexDigitToInt(other), 0);
}
