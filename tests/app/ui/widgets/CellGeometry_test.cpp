/*
 * Pins down the arithmetic that places text, images and links inside table cells and sets the
 * width of toolbar items. The functions under test take plain rectangles and sizes, and the link
 * tests pass in their own text measurer, so results do not depend on installed fonts and no
 * application object is created. Expected values are written out as numbers, which means that a
 * changed inset or rounding rule shows up here as a failed case.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "widgets/CellGeometry.h"
#include "widgets/ToolbarItems.h"

using namespace sda;

namespace {

struct StringCase {
    const char* name;
    QRectF bounds;
    QSizeF measured;
    CellAlignment alignment;
    QRectF expected;
};
void PrintTo(const StringCase& c, std::ostream* os)
{
    *os << c.name;
}

class CellStringRect : public ::testing::TestWithParam<StringCase> { };

TEST_P(CellStringRect, CentresVerticallyBetweenTheBorders)
{
    const StringCase& c = GetParam();
    EXPECT_EQ(cellStringRect(c.bounds, c.measured, c.alignment), c.expected);
}

// The cell loses 10 points at each side and 5 at top and bottom, leaving 80 by 30. For a text of
// 30 by 16, centring gives x = 10 + (80 - 30) / 2 = 35, right alignment gives 100 - 10 - 30 = 60,
// and y is 5 + (30 - 16) / 2 = 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellStringRect,
    ::testing::Values(StringCase{"Left", {0, 0, 100, 40}, {30, 16}, CellAlignment::Left, {10, 12, 30, 16}},
                      StringCase{"Centred", {0, 0, 100, 40}, {30, 16}, CellAlignment::Center, {35, 12, 30, 16}},
                      StringCase{"Right", {0, 0, 100, 40}, {30, 16}, CellAlignment::Right, {60, 12, 30, 16}},
                      // Too wide and too tall: clipped to the inset width and the free height.
                      StringCase{"Clipped", {0, 0, 100, 40}, {300, 60}, CellAlignment::Center, {10, 5, 80, 30}},
                      // An odd spare height is halved toward zero.
                      StringCase{"OddSpare", {0, 0, 100, 40}, {30, 15}, CellAlignment::Left, {10, 12, 30, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

// Shared by the bordered and the borderless image tests. An empty expected rectangle means that
// there is nothing to draw.
struct ImageCase {
    const char* name;
    QRectF bounds;
    QSizeF image;
    QRectF expected;
};
void PrintTo(const ImageCase& c, std::ostream* os)
{
    *os << c.name;
}

class CellImageRect : public ::testing::TestWithParam<ImageCase> { };

TEST_P(CellImageRect, ScalesDownKeepingTheAspectAndNeverEnlarges)
{
    const ImageCase& c = GetParam();
    EXPECT_EQ(cellImageRect(c.bounds, c.image), c.expected);
}

// The free area is again 80 by 30. The 64 by 64 image is limited by height and becomes 30 by 30,
// while the 160 by 20 one is limited by width and is halved to 80 by 10. An image with one side of
// 0 counts as no image.
INSTANTIATE_TEST_SUITE_P(Cases, CellImageRect,
                         ::testing::Values(ImageCase{"TallerThanFree", {0, 0, 100, 40}, {64, 64}, {35, 5, 30, 30}},
                                           ImageCase{"Smaller", {0, 0, 100, 40}, {16, 16}, {42, 12, 16, 16}},
                                           ImageCase{"Wider", {0, 0, 100, 40}, {160, 20}, {10, 15, 80, 10}},
                                           ImageCase{"NoImage", {0, 0, 100, 40}, {0, 10}, {}},
                                           ImageCase{"EmptyBounds", {0, 0, 0, 0}, {10, 10}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// An image cell fills its whole area: no text borders.
class FittedImageRect : public ::testing::TestWithParam<ImageCase> { };

TEST_P(FittedImageRect, ScalesDownToTheWholeAreaAndCentres)
{
    const ImageCase& c = GetParam();
    EXPECT_EQ(fittedImageRect(c.bounds, c.image), c.expected);
}

// The 200 by 100 preview is scaled by 32 / 200 to 32 by 16 and then centred in the height of 22,
// so y = 5 + (22 - 16) / 2 = 8.
INSTANTIATE_TEST_SUITE_P(Cases, FittedImageRect,
                         ::testing::Values(ImageCase{"IconOfAnInputRow", {5, 5, 32, 22}, {22, 22}, {10, 5, 22, 22}},
                                           ImageCase{"LargerIcon", {5, 5, 32, 22}, {64, 64}, {10, 5, 22, 22}},
                                           ImageCase{"WidePreview", {5, 5, 32, 22}, {200, 100}, {5, 8, 32, 16}},
                                           ImageCase{"Smaller", {5, 5, 32, 34}, {16, 16}, {13, 14, 16, 16}},
                                           ImageCase{"NoImage", {5, 5, 32, 22}, {0, 0}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The inset takes 10 points. The result is capped at 32, so 44 does not give 34, and it stops at 0
// where 8 - 10 would be negative.
TEST(ImageCellSide, IsTheImageStripLessItsInset)
{
    EXPECT_EQ(imageCellSide(32), 22);
    EXPECT_EQ(imageCellSide(44), 32);
    EXPECT_EQ(imageCellSide(8), 0);
}

// Every character is 6 points wide and a line 16 points high.
QSizeF fixedMeasure(const QString& text, const QSizeF&)
{
    return QSizeF(6.0 * text.size(), 16);
}

TEST(CellLinkRect, StartsAfterTheTextBeforeTheLink)
{
    const QString line = "Not reduced View details";
    // The two numbers are the start and length of the link. The 12 characters before it, including
    // the space, measure 72 points, so the link starts at 10 + 72 = 82.
    const QRectF r = cellLinkRect({0, 0, 400, 40}, line, 12, 12, fixedMeasure, CellAlignment::Left);
    EXPECT_EQ(r, QRectF(10 + 72, 12, 72, 16));
}

TEST(CellLinkRect, ALinkAtTheStartBeginsAtTheInsetEdge)
{
    const QRectF r = cellLinkRect({0, 0, 400, 40}, "Internal error", 0, 14, fixedMeasure, CellAlignment::Left);
    EXPECT_EQ(r, QRectF(10, 12, 84, 16));
}

TEST(CellLinkRect, AnEmptyRangeIsNotClickable)
{
    EXPECT_TRUE(cellLinkRect({0, 0, 400, 40}, "text", 0, 0, fixedMeasure, CellAlignment::Left).isEmpty());
    // A range outside the string is refused too.
    EXPECT_TRUE(cellLinkRect({0, 0, 400, 40}, "text", 2, 9, fixedMeasure, CellAlignment::Left).isEmpty());
}

TEST(ImageAndTextLayout, TextOnlyTakesTheWholeFrame)
{
    // The 100 is the width of the subtext column; it takes no space here because the subtext flag
    // is off.
    const auto l = imageAndTextLayout({0, 0, 300, 40}, false, false, 100, false);
    EXPECT_EQ(l.text, QRectF(0, 0, 300, 40));
    EXPECT_TRUE(l.image.isEmpty());
}

// The image strip is 42 wide, 32 plus 5 at both sides, and the subtext takes 100 from the right,
// which leaves 300 - 42 - 100 = 158 for the text.
TEST(ImageAndTextLayout, IconSubtextAndBottomTextAreCutInOrder)
{
    const auto l = imageAndTextLayout({0, 0, 300, 41}, true, true, 100, true);
    EXPECT_EQ(l.image, QRectF(5, 5, 32, 31));
    EXPECT_EQ(l.subText, QRectF(200, 0, 100, 41));
    // An odd height gives the bottom strip the smaller half.
    EXPECT_EQ(l.bottomText, QRectF(42, 21, 158, 20));
    // The drawn strip starts one point above the bottom strip, so it overlaps the last point of
    // the main text, which ends at 21.
    EXPECT_EQ(l.bottomTextDrawn, QRectF(42, 20, 158, 21));
    EXPECT_EQ(l.text, QRectF(42, 0, 158, 21));
}

// The image is scaled to a height of 28 and its width follows: 40 by 20 would give 56 and is cut
// to 35, while 19 by 22 gives about 24.18.
TEST(ToolbarItemWidth, IsAtMost35)
{
    EXPECT_DOUBLE_EQ(toolbarItemWidth({20, 20}), 28.0);
    EXPECT_DOUBLE_EQ(toolbarItemWidth({40, 20}), 35.0);
    EXPECT_NEAR(toolbarItemWidth({19, 22}), 28.0 * 19 / 22, 1e-5);
}

} // namespace
