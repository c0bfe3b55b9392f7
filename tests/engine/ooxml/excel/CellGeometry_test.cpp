// Cell references, spans and the normal font size of a workbook's styles.
#include <gtest/gtest.h>

#include <stdexcept>

#include "OOXMLTestSupport.h"
#include "WorkbookFixtures.h"
#include "ooxml/excel/CellAddress.h"
#include "ooxml/excel/XLSXStyles.h"

using namespace sldctest;

namespace {

// Turns cell text into one-based row and column numbers and back, splits ranges into two
// addresses, and finds the font size behind a workbook's normal cell style. The parse cases carry
// their expected outcome, and one parameterised test branches on it to compare either the numbers
// or the exception type with its message. The style cases each build a package with a single
// styles part, load it into a fresh object and compare one number, where -1 means that no size was
// found.
enum class Outcome { Address, Argument, Range };

// The row and column are compared only for Address, and the message only for the two failing
// outcomes, so the other fields hold fillers.
struct ParseCase {
    const char* text;
    Outcome outcome;
    int row, col;
    const char* what;
};

// GoogleTest finds this operator through the argument's namespace and prints the cell text for a
// failed case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ParseCase& c)
{
    return out << '"' << c.text << '"';
}

class CellAddressParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(CellAddressParse, ReadsOrRefuses)
{
    const ParseCase& c = GetParam();
    switch (c.outcome) {
    case Outcome::Address: {
        CellAddress address = CellAddress::parse(wide(c.text));
        EXPECT_EQ(address.row(), c.row);
        EXPECT_EQ(address.col(), c.col);
        break;
    }
    case Outcome::Argument:
        // The two exception classes are siblings under std::logic_error, so a refusal of the wrong
        // kind is not caught here and fails the test.
        try {
            CellAddress::parse(wide(c.text));
            ADD_FAILURE() << "no failure";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
        break;
    case Outcome::Range:
        try {
            CellAddress::parse(wide(c.text));
            ADD_FAILURE() << "no failure";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
        break;
    }
}

// Letters count in base 26 without a zero: AA is 1*26+1 = 27 and XFD is 24*676+6*26+4 = 16384, the
// last column. XFE is one past it and fails as "col". Letters after the digits are ignored (A1B
// reads as A1), while a fourth letter or an eighth digit is refused as "str" before any limit is
// named.
INSTANTIATE_TEST_SUITE_P(
    References, CellAddressParse,
    ::testing::Values(
        ParseCase{"B3", Outcome::Address, 3, 2, ""}, ParseCase{"b3", Outcome::Address, 3, 2, ""},
        ParseCase{"XFD1048576", Outcome::Address, 1048576, 16384, ""}, ParseCase{"A1B", Outcome::Address, 1, 1, ""},
        ParseCase{"AA10", Outcome::Address, 10, 27, ""}, ParseCase{"XFE1", Outcome::Range, 0, 0, "col"},
        ParseCase{"A0", Outcome::Range, 0, 0, "row"}, ParseCase{"A1048577", Outcome::Range, 0, 0, "row"},
        ParseCase{"ABCD1", Outcome::Range, 0, 0, "str"}, ParseCase{"A12345678", Outcome::Range, 0, 0, "str"},
        ParseCase{"12", Outcome::Argument, 0, 0, "str"}, ParseCase{"A", Outcome::Argument, 0, 0, "str"},
        ParseCase{"", Outcome::Argument, 0, 0, "str"}, ParseCase{"$B$3", Outcome::Argument, 0, 0, "str"}));

TEST(CellAddress, WritesColumnLettersInBijectiveBase26)
{
    // The values sit where a letter rolls over: 676 is 25*26+26, hence YZ, and 702 is 26*26+26,
    // hence ZZ, so 703 needs a third letter.
    const std::pair<int, const char*> cases[] = {{1, "A5"},    {26, "Z5"},   {27, "AA5"},   {52, "AZ5"},
                                                 {676, "YZ5"}, {702, "ZZ5"}, {703, "AAA5"}, {16384, "XFD5"}};
    for (const auto& c : cases) {
        CellAddress address(5, c.first);
        EXPECT_EQ(toUTF8(address.toString()), c.second);
        EXPECT_EQ(CellAddress::parse(address.toString()), address) << c.second;
    }
}

TEST(CellAddress, ConstructorAndSettersCheckTheirLimits)
{
    EXPECT_THROW(CellAddress(0, 1), std::out_of_range);
    EXPECT_THROW(CellAddress(1, 16385), std::out_of_range);
    CellAddress address(1, 1);
    EXPECT_THROW(address.row(1048577), std::out_of_range);
    EXPECT_THROW(address.col(0), std::out_of_range);
    address.row(7);
    address.col(3);
    EXPECT_EQ(toUTF8(address.toString()), "C7");
}

TEST(CellSpan, ParsesRangesAndSingleCells)
{
    auto span = CellSpan::parse(L"B2:C3");
    EXPECT_EQ(toUTF8(span.first.toString()), "B2");
    EXPECT_EQ(toUTF8(span.second.toString()), "C3");
    span = CellSpan::parse(L"B2");
    EXPECT_EQ(toUTF8(span.first.toString()), "B2");
    EXPECT_EQ(toUTF8(span.second.toString()), "B2");
    EXPECT_THROW(CellSpan::parse(L"B2:"), std::invalid_argument);
}

struct StylesCase {
    const char* name;
    std::string styles;
    double size;
};

TEST(XLSXStyles, NormalFontPointSize)
{
    const std::string fonts = "<fonts><font><sz val=\"10\"/></font><font><sz val=\"14.5\"/></font></fonts>";
    const std::string xfs = "<cellStyleXfs><xf fontId=\"0\"/><xf fontId=\"1\"/></cellStyleXfs>";
    auto part = [](const std::string& body) {
        return std::string("<styleSheet xmlns=\"") + kSmlNs + "\">" + body + "</styleSheet>";
    };
    // The size is reached from the cellStyle with builtinId 0, through its xfId to a format and
    // through that format's fontId to a font. In "second format", xfId 1 leads to fontId 1 and so
    // to 14.5. A doubled list gives -1 even though its first copy would have led to 10.
    const StylesCase cases[] = {
        {"first style", part(fonts + xfs + "<cellStyles><cellStyle builtinId=\"0\" xfId=\"0\"/></cellStyles>"), 10},
        {"second format", part(fonts + xfs + "<cellStyles><cellStyle builtinId=\"0\" xfId=\"1\"/></cellStyles>"), 14.5},
        {"builtin without format passed over",
         part(fonts + xfs +
              "<cellStyles><cellStyle builtinId=\"0\"/><cellStyle builtinId=\"3\" xfId=\"0\"/>"
              "<cellStyle builtinId=\"0\" xfId=\"1\"/></cellStyles>"),
         14.5},
        {"no normal style", part(fonts + xfs + "<cellStyles><cellStyle builtinId=\"3\" xfId=\"0\"/></cellStyles>"), -1},
        {"two format lists",
         part(fonts + xfs + xfs + "<cellStyles><cellStyle builtinId=\"0\" xfId=\"0\"/></cellStyles>"), -1},
        {"two font lists",
         part(fonts + fonts + xfs + "<cellStyles><cellStyle builtinId=\"0\" xfId=\"0\"/></cellStyles>"), -1},
        {"format beyond the list",
         part(fonts + xfs + "<cellStyles><cellStyle builtinId=\"0\" xfId=\"5\"/></cellStyles>"), -1},
        {"font without size",
         part("<fonts><font/></fonts>" + xfs + "<cellStyles><cellStyle builtinId=\"0\" xfId=\"0\"/></cellStyles>"), -1},
    };
    for (const StylesCase& c : cases) {
        PackageFixture package({{"xl/styles.xml", c.styles}});
        XLSXStyles styles;
        styles.Load(package.archive(), L"xl/styles.xml");
        EXPECT_DOUBLE_EQ(styles.GetNormalFontPointSize(), c.size) << c.name;
    }
}

} // namespace
