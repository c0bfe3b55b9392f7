#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "charset/CharsetConverter.h"

using charset::CharsetConverter;

namespace {

struct Outcome {
    int stop;
    std::string converted;
    size_t inputLeft;
};

// One call over the whole input into an output of the given room.
Outcome convertOnce(CharsetConverter& converter, std::string input, size_t room)
{
    std::string output(room, '\0');
    char* in = &input[0];
    size_t inLeft = input.size();
    char* out = &output[0];
    size_t outLeft = output.size();
    int stop = converter.convert(in, inLeft, out, outLeft);
    output.resize(room - outLeft);
    return {stop, output, inLeft};
}

} // namespace

TEST(CharsetConverter, ConvertsOrSaysWhereAndWhyItStopped)
{
    struct Case {
        const char* what;
        const char* to;
        const char* from;
        std::string input;
        size_t room;
        Outcome expected;
    } cases[] = {
        {"utf-8 to utf-16le", "UTF-16LE", "UTF-8", "a\xC3\xA9", 16, {0, std::string("a\0\xE9\0", 4), 0}},
        {"windows arabic to utf-8", "UTF-8", "CP1256", "\xD3", 16, {0, "\xD8\xB3", 0}},
        {"invalid sequence",
         "UTF-16LE",
         "UTF-8",
         "a\xFF"
         "b",
         16,
         {EILSEQ, std::string("a\0", 2), 2}},
        {"incomplete at the end", "UTF-16LE", "UTF-8", "a\xE2\x82", 16, {EINVAL, std::string("a\0", 2), 2}},
        {"output full", "UTF-16LE", "UTF-8", "abc", 4, {E2BIG, std::string("a\0b\0", 4), 1}},
    };
    for (const Case& c : cases) {
        CharsetConverter converter(c.to, c.from);
        ASSERT_TRUE(converter.ok()) << c.what;
        Outcome got = convertOnce(converter, c.input, c.room);
        EXPECT_EQ(got.stop, c.expected.stop) << c.what;
        EXPECT_EQ(got.converted, c.expected.converted) << c.what;
        EXPECT_EQ(got.inputLeft, c.expected.inputLeft) << c.what;
    }
}

TEST(CharsetConverter, AnUnknownEncodingIsRefusedWithTheSystemsReason)
{
    CharsetConverter converter("UTF-8", "NO-SUCH-ENCODING");
    EXPECT_FALSE(converter.ok());
    EXPECT_EQ(converter.openError(), EINVAL);
    // A refused converter converts nothing and leaves the buffers where they were.
    Outcome got = convertOnce(converter, "abc", 8);
    EXPECT_NE(got.stop, 0);
    EXPECT_EQ(got.converted, "");
    EXPECT_EQ(got.inputLeft, 3u);
}

TEST(CharsetConverter, ResetDropsTheShiftStateOfAStatefulEncoding)
{
    // ISO-2022-JP shifts into JIS X 0208 for the kanji and stays there until reset.
    CharsetConverter converter("ISO-2022-JP", "UTF-8");
    ASSERT_TRUE(converter.ok());
    Outcome kanji = convertOnce(converter, "\xE6\x97\xA5", 16);
    ASSERT_EQ(kanji.stop, 0);
    EXPECT_EQ(kanji.converted, "\x1B$BF|");
    converter.reset();
    // After the reset the converter is back in ASCII: no shift back is written before "a".
    Outcome ascii = convertOnce(converter, "a", 16);
    EXPECT_EQ(ascii.stop, 0);
    EXPECT_EQ(ascii.converted, "a");
}
