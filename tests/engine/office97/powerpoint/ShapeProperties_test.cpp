// Shape tables as the document reads them: anchors turned by a quarter rotation, scaled by
// the groups around them, and crops added to a table.
#include <gtest/gtest.h>

#include "CompoundFileBuilder.h"
#include "PresentationBuilder97.h"
#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "office97/OLEStorage.h"
#include "office97/powerpoint/Document.h"

using namespace sldctest;

namespace {

// Each test assembles the bytes of one or more shapes, has them written as a presentation in a
// scratch directory, and reads that file back through the real parser. The expectations run in a
// callback on the first property table that belongs to picture 1, so every fixture needs a
// property naming that picture. The table and its document live only as long as the callback.
std::string rect32(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return le32(static_cast<uint32_t>(a)) + le32(static_cast<uint32_t>(b)) + le32(static_cast<uint32_t>(c)) +
           le32(static_cast<uint32_t>(d));
}

// Reads the presentation whose slide holds the given shapes; the first table that shows
// picture 1 is handed to the check.
void withPictureTable(const std::string& shapes, const std::function<void(Document&, Properties&)>& check)
{
    ScratchDir dir;
    Presentation97 p;
    p.objects.push_back({1, document97({})});
    p.objects.push_back({2, slide97(drawing97(shapes))});
    p.withPictures = false;
    ASSERT_TRUE(writePresentation97(dir.file("in.ppt"), p));
    OLEStorage storage;
    storage.open(toUTF32(dir.file("in.ppt")));
    // Only the offset outlives this block: the CurrentUser is destroyed before the Document is
    // built on the same storage.
    uint32_t edit;
    {
        CurrentUser user(storage);
        edit = user.offsetToCurrentEdit();
    }
    Document document(storage);
    ASSERT_TRUE(document.read(edit));
    for (Properties* table : document.propertiesPointers())
        if (table->belongs(1)) {
            check(document, *table);
            return;
        }
    // Without this, a fixture that names no matching picture would pass without running any of its
    // expectations.
    FAIL() << "no table shows the picture";
}

struct TurnCase {
    int32_t degrees;
    MSORECT expected;
};

class Rotation : public ::testing::TestWithParam<TurnCase> { };

} // namespace

TEST_P(Rotation, QuarterTurnsSwapTheSides)
{
    // Angles are 16.16 fixed point, so 90 becomes 5898240. The cast keeps the bit pattern of a
    // negative angle, and -90 is stored as 0xFFA60000.
    uint32_t rotation = static_cast<uint32_t>(GetParam().degrees * 65536);
    // The rectangle is given as top, left, right, bottom: 400 wide and 200 high around the centre
    // (300, 300). A quarter turn keeps the centre and swaps the sides, giving left 200, top 100,
    // right 400 and bottom 500.
    withPictureTable(pictureShape97(1025, {{0x0004, rotation}, {0x0104, 1}}, 200, 100, 500, 400),
                     [&](Document&, Properties& table) {
                         MSORECT a = table.anchor();
                         EXPECT_EQ(GetParam().expected.left, a.left);
                         EXPECT_EQ(GetParam().expected.top, a.top);
                         EXPECT_EQ(GetParam().expected.right, a.right);
                         EXPECT_EQ(GetParam().expected.bottom, a.bottom);
                     });
}

INSTANTIATE_TEST_SUITE_P(Angles, Rotation,
                         ::testing::Values(TurnCase{90, {200, 100, 400, 500}}, TurnCase{270, {200, 100, 400, 500}},
                                           TurnCase{-90, {200, 100, 400, 500}}, TurnCase{180, {100, 200, 500, 400}},
                                           TurnCase{0, {100, 200, 500, 400}}));

TEST(ShapeProperties, AGroupScalesTheShapesInsideIt)
{
    // The group's inner coordinates run from 0 to 1000 both ways, while its anchor on the slide is
    // 500 wide and 250 high. A child's x is therefore halved and its y quartered: 1000 becomes 500
    // across and 250 down.
    std::string groupShape = container97(0xF004, record97(0xF009, rect32(0, 0, 1000, 1000), 0, 1) +
                                                     record97(0xF00A, le32(1030) + le32(0x201), 0, 2) +
                                                     record97(0xF010, le16(0) + le16(0) + le16(500) + le16(250)));
    std::string child = container97(0xF004, record97(0xF00A, le32(1031) + le32(0xA02), 75, 2) + fopt97({{0x0104, 1}}) +
                                                record97(0xF00F, rect32(0, 0, 1000, 1000)));
    withPictureTable(container97(0xF003, groupShape + child), [](Document&, Properties& table) {
        MSORECT a = table.anchor();
        EXPECT_EQ(0, a.left);
        EXPECT_EQ(0, a.top);
        EXPECT_EQ(500, a.right);
        EXPECT_EQ(250, a.bottom);
    });
}

TEST(ShapeProperties, AShapeWithoutAnchorCoversTheSlideAndCropsAreAdded)
{
    std::string shape =
        container97(0xF004, record97(0xF00A, le32(1025) + le32(0xA00), 75, 2) + fopt97({{0x0104, 1}, {0x0180, 3}}));
    withPictureTable(shape, [](Document& document, Properties& table) {
        MSORECT a = table.anchor();
        EXPECT_EQ(5760, a.right);
        EXPECT_EQ(4320, a.bottom);
        uint16_t entries = table.getRecord()->instance();
        // A crop of zero must neither add an entry nor mark the table as modified.
        table.crop(0x0100, 0);
        EXPECT_FALSE(table.modified());
        table.crop(0x0100, 0.25);
        EXPECT_TRUE(table.modified());
        // The record's instance holds the number of properties, so a newly added one raises it by
        // one.
        EXPECT_EQ(entries + 1, table.getRecord()->instance());
        uint32_t value = 0;
        ASSERT_TRUE(table.value(0x0100, value));
        // Crops are stored as 16.16 fractions: 0.25 * 65536 = 16384.
        EXPECT_EQ(16384u, value);
        uint32_t before = table.getRecord()->length();
        uint32_t parent = table.getRecord()->parent()->length();
        // The crop alone leaves the record lengths as they were; this call brings them up to date.
        // An entry takes 6 bytes, a 2-byte id and a 4-byte value, and the enclosing container must
        // grow by the same amount.
        document.updateProperties();
        EXPECT_EQ(before + 6, table.getRecord()->length());
        EXPECT_EQ(parent + 6, table.getRecord()->parent()->length());
    });
}

TEST(ShapeProperties, TextureFillsDoNotShowTheirPicture)
{
    // Both shapes name picture 1 as their fill and differ in the fill type, 2 against 3. The
    // texture comes first, so getting shape 1026 shows that it was passed over.
    std::string texture =
        container97(0xF004, record97(0xF00A, le32(1025) + le32(0xA00), 75, 2) + fopt97({{0x0180, 2}, {0x0186, 1}}));
    std::string picture = container97(0xF004, record97(0xF00A, le32(1026) + le32(0xA00), 75, 2) +
                                                  fopt97({{0x0180, 3}, {0x0186, 1}, {0x0195, 8}}));
    withPictureTable(texture + picture, [](Document&, Properties& table) {
        EXPECT_EQ(1026u, table.spid());
        EXPECT_TRUE(table.preserveAspect());
        EXPECT_EQ(1u, table.getBlipID());
    });
}

TEST(ShapeProperties, SixteenByteClientAnchorsAreReadAsFourWideValues)
{
    // The order is top, left, right, bottom, as in the 8-byte form. 70000 does not fit in 16 bits
    // and would come back as 4464 if it were cut short.
    std::string anchor = le32(200) + le32(100) + le32(70000) + le32(400);
    std::string shape = container97(0xF004, record97(0xF00A, le32(1025) + le32(0xA00), 75, 2) + fopt97({{0x0104, 1}}) +
                                                record97(0xF010, anchor));
    withPictureTable(shape, [](Document&, Properties& table) {
        MSORECT a = table.anchor();
        EXPECT_EQ(100, a.left);
        EXPECT_EQ(200, a.top);
        EXPECT_EQ(70000, a.right);
        EXPECT_EQ(400, a.bottom);
    });
}
