/*
 * Pins down how a byte string behaves at its edges: hex text in both directions, cutting out
 * ranges, appending, exclusive or, and ordering. Tables of cases serve where one rule has many
 * inputs, and a small helper builds the byte strings from lists of numbers. Each test makes its
 * own strings, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "base/ByteString.h"

namespace {
ByteString bytes(std::initializer_list<unsigned char> list)
{
    return ByteString(list.begin(), list.end());
}
} // namespace

TEST(ByteString, HexEncodingAndDecoding)
{
    EXPECT_EQ(encodeHex(bytes({0x0A, 0xFF})), sdstring(L"0AFF"));
    EXPECT_EQ(encodeHex(ByteString()), sdstring());

    struct Case {
        const wchar_t* text;
        ByteString expected;
    } cases[] = {
        {L"0aFg1", bytes({0x0A})}, // stops at the first character that is not a digit
        {L"0AFF", bytes({0x0A, 0xFF})},
        {L"abc", bytes({0xAB})}, // a final unpaired digit is dropped
        {L"", ByteString()},
        {L"g0", ByteString()},
        {L"1 23", ByteString()}, // "1 " is not a pair of digits
        {L"00ff7F", bytes({0x00, 0xFF, 0x7F})}, // a zero byte is a byte like any other
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeHex(c.text), c.expected) << "case " << (&c - cases);

    // All 256 byte values go to hex and back, so no digit pair or zero byte is lost on the way.
    ByteString all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<unsigned char>(b));
    EXPECT_EQ(decodeHex(encodeHex(all)), all);
}

TEST(ByteString, SubstrFailuresAndRanges)
{
    ByteString four = bytes({1, 2, 3, 4});
    EXPECT_EQ(four.substr(1, 2), bytes({2, 3}));
    EXPECT_EQ(four.substr(0, 4), four);
    // Start 3 is still inside the string, so a length of zero gives an empty result. Start 4, just
    // past the end, fails even for that length.
    EXPECT_EQ(four.substr(3, 0), ByteString());

    // The start is checked before the length. In the last row start + length wraps round to 0, so
    // a check on the plain sum would let it through.
    struct Case {
        size_t start, length;
        bool outOfRange;
        const char* message;
    } cases[] = {
        {4, 0, true, "start is out of range"},
        {9, 1, true, "start is out of range"},
        {3, 2, false, "range overruns end of ByteString"},
        {1, static_cast<size_t>(-1), false, "range overruns end of ByteString"},
    };
    for (const Case& c : cases) {
        // The two exception types are siblings, so neither handler can catch the other's and the
        // flag shows which one came.
        try {
            four.substr(c.start, c.length);
            ADD_FAILURE() << "substr(" << c.start << ", " << c.length << ") did not fail";
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.outOfRange) << c.start;
            EXPECT_STREQ(e.what(), c.message);
        } catch (const std::length_error& e) {
            EXPECT_FALSE(c.outOfRange) << c.start;
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // In an empty string even start 0 is not below the length.
    EXPECT_THROW(ByteString().substr(0, 0), std::out_of_range);
}

TEST(ByteString, AppendIndexAndClear)
{
    ByteString s;
    s.append(0x41);
    const unsigned char more[] = {0x42, 0x43};
    s.append(more, 2);
    s.append(bytes({0x44}));
    // Source and target are the same object here, so the four bytes must survive any growth of the
    // buffer while they are copied.
    s.append(s);
    EXPECT_EQ(s, bytes({0x41, 0x42, 0x43, 0x44, 0x41, 0x42, 0x43, 0x44}));
    s[0] = 0x5A;
    EXPECT_EQ(s[0], 0x5A);
    EXPECT_EQ(s.length(), 8u);
    s.clear();
    EXPECT_EQ(s.length(), 0u);
    const unsigned char raw[] = {9, 8, 7};
    EXPECT_EQ(ByteString(raw, 3), bytes({9, 8, 7}));
}

TEST(ByteString, ExclusiveOrCoversTheShorterLength)
{
    ByteString a = bytes({0xF0, 0x0F, 0xAA});
    ByteString b = bytes({0xFF, 0xFF});
    // The result has the length of the left operand, and bytes past the end of the right one stay
    // as they are: 0xAA is kept. Swapping the operands gives two bytes.
    EXPECT_EQ(a ^ b, bytes({0x0F, 0xF0, 0xAA}));
    EXPECT_EQ(b ^ a, bytes({0x0F, 0xF0}));
    EXPECT_EQ(a, bytes({0xF0, 0x0F, 0xAA})) << "the operator leaves its operands alone";
    a ^= b;
    EXPECT_EQ(a, bytes({0x0F, 0xF0, 0xAA}));
    // A single byte is applied to the whole string: 0xAA becomes 0x55.
    a ^= static_cast<unsigned char>(0xFF);
    EXPECT_EQ(a, bytes({0xF0, 0x0F, 0x55}));
}

TEST(ByteString, OrdersBytewiseUnsignedWithPrefixFirst)
{
    struct Case {
        ByteString smaller, larger;
    } cases[] = {
        {ByteString(), bytes({0})},
        {bytes({1, 2}), bytes({1, 2, 0})},
        {bytes({0x7F}), bytes({0x80})}, // bytes compare unsigned
        {bytes({1, 0xFF}), bytes({2})},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.smaller < c.larger);
        EXPECT_FALSE(c.larger < c.smaller);
        EXPECT_TRUE(c.smaller != c.larger);
    }
    std::map<ByteString, int> keyed;
    keyed[bytes({1, 2})] = 1;
    keyed[bytes({1, 2})] = 2;
    keyed[bytes({1})] = 3;
    // The second assignment finds the first key again and replaces its value, leaving two entries.
    // The one-byte key is a prefix of the other and so comes first, with value 3.
    EXPECT_EQ(keyed.size(), 2u);
    EXPECT_EQ(keyed.begin()->second, 3);
}
