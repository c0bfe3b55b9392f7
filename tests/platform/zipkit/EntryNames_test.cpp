/*
 * Checks how stored entry names become UTF-8 and how star patterns select names. Decoding first
 * asks whether the whole name is valid UTF-8 and turns to the given code page only if it is not.
 * Matching is case-sensitive and must cover the name from its first to its last character.
 */
#include <gtest/gtest.h>

#include "zipkit/EntryNameDecoding.h"
#include "zipkit/NamePattern.h"

using zipkit::decodeEntryName;
using zipkit::isValidUTF8;
using zipkit::matchesNamePattern;

TEST(EntryNameDecoding, ValidUtf8IsKeptAndAnythingElseIsArabicWindows)
{
    // One bad sequence sends the whole name through the code page, byte by byte. In the overlong
    // row, C0 becomes U+06C1 and 80 the euro sign, while the ASCII around them stays the same.
    struct Case {
        const char* what;
        std::string stored;
        std::string expected;
    } cases[] = {
        {"ascii", "word/document.xml", "word/document.xml"},
        {"utf-8 without flag", "\xD8\xB3\xD9\x86\xD8\xAF.xml", "\xD8\xB3\xD9\x86\xD8\xAF.xml"},
        {"four-byte utf-8", "\xF0\x9F\x98\x80.png", "\xF0\x9F\x98\x80.png"},
        {"cp1256 letters", "\xD3\xE4\xCF.xml", "\xD8\xB3\xD9\x86\xD8\xAF.xml"},
        {"cp1256 upper range", "\x81\x8D\x90\xFF", "\xD9\xBE\xDA\x86\xDA\xAF\xDB\x92"},
        {"overlong form is not utf-8", "word/\xC0\x80.xml", "word/\xDB\x81\xE2\x82\xAC.xml"},
        {"surrogate is not utf-8", "\xED\xA0\x80", "\xD9\x8A\xC2\xA0\xE2\x82\xAC"},
        {"cut sequence is not utf-8", "a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A"},
        {"beyond U+10FFFF is not utf-8", "\xF4\x90\x80\x80", "\xC3\xB4\xDA\xAF\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeEntryName(c.stored, 1256), c.expected) << c.what;
        EXPECT_TRUE(isValidUTF8(decodeEntryName(c.stored, 1256))) << c.what;
    }
}

TEST(EntryNameDecoding, OtherCodePagesAndUnknownOnes)
{
    // 0x82 is "é" in the DOS code page.
    EXPECT_EQ(decodeEntryName("caf\x82", 437), "caf\xC3\xA9");
    // A code page iconv does not know keeps ASCII and marks the rest.
    EXPECT_EQ(decodeEntryName("a\xFF", 99999), "a\xEF\xBF\xBD");
}

TEST(NamePattern, StarMatchesAnyRunOverTheWholePath)
{
    // A star can match nothing and can cross slashes. For "abcbc" the second star has to take
    // "cb": stopping at the first c would leave "bc" unmatched. "abcb" has no final c, so no
    // choice works.
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"word/document*.xml", "word/document2.xml", true},
        {"word/document*.xml", "word/document.xml", true},
        {"word/document*.xml", "word/document12345.xml", true},
        {"word/document*.xml", "word/document2.xml.rels", false},
        {"word/document*.xml", "xword/document2.xml", false},
        {"word/document*.xml", "Word/document2.xml", false},
        {"*.xml", "word/theme/theme1.xml", true},
        {"word/*", "word/_rels/document.xml.rels", true},
        {"*", "", true},
        {"a*b*c", "abcbc", true},
        {"a*b*c", "abcb", false},
        {"**x", "x", true},
        {"plain", "plain", true},
        {"plain", "plainer", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesNamePattern(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}
