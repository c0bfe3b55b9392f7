// Shape tables as the document reads them: anchors turned by a quarter rotation, scaled by
// the groups around them, and crops added to a table.
#include <gtest/gtest.h>

#include <functional>

#include "CompoundFileBuilder.h"
#include "PresentationBuilder97.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/OLEStorage.h"
#include "office97/powerpoint/Document.h"

using namespace sldctest;

namespace {

// Sixteen bytes, four little-endian values. The casts keep the bit pattern of negative
// coordinates.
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
    uint32_t edit;
    {
        CurrentUser user(storage);
        edit = user.offsetToCurrentEdit();
    }
    Document document(storage);
    ASSERT_TRUE(document.read(edit));
    // Tables are tried in the document's order and only the first match is checked, so a shape
    // placed earlier in the drawing wins if it also belongs to picture 1.
    for (Properties* table : document.propertiesPointers())
        if (table->belongs(1)) {
            // The document and storage live on this function's stack, so a check must not keep the
            // references it is given.
            check(document, *table);
            return;
        }
    // FAIL and the ASSERT macros return from this helper only. The calling test goes on, marked as
    // failed, without its check having run.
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
    // The angle is stored as 16.16 fixed point: 90 becomes 0x005A0000 and -90 becomes 0xFFA60000,
    // the two's complement form.
    uint32_t rotation = static_cast<uint32_t>(GetParam().degrees * 65536);
    // The four anchor numbers are top, left, right and bottom, so the box is 400 wide and 200 high
    // around the centre (300, 300). A quarter turn keeps the centre and swaps the sides: 200 wide
    // and 400 high gives left 200, top 100, right 400, bottom 500.
    withPictureTable(pictureShape97(1025, {{0x0004, rotation}, {0x0104, 1}}, 200, 100, 500, 400),
                     [&](Document&, Properties& table) {
                         MSORECT a = table.anchor();
                         EXPECT_EQ(GetParam().expected.left, a.left);
                         EXPECT_EQ(GetParam().expected.top, a.top);
                         EXPECT_EQ(GetParam().expected.right, a.right);
                         EXPECT_EQ(GetParam().expected.bottom, a.bottom);
                     });
}

// 270 and -90 are the same turn stored as different numbers, and both must swap the sides. 180
// leaves the box where it was.
INSTANTIATE_TEST_SUITE_P(Angles, Rotation,
                         ::testing::Values(TurnCase{90, {200, 100, 400, 500}}, TurnCase{270, {200, 100, 400, 500}},
                                           TurnCase{-90, {200, 100, 400, 500}}, TurnCase{180, {100, 200, 500, 400}},
                                           TurnCase{0, {100, 200, 500, 400}}));

TEST(ShapeProperties, AGroupScalesTheShapesInsideIt)
{
    // The group's own space is 1000 x 1000 and its anchor, in the order top, left, right, bottom,
    // is 500 wide and 250 high. That gives scales of 0.5 across and 0.25 down.
    std::string groupShape = container97(0xF004, record97(0xF009, rect32(0, 0, 1000, 1000), 0, 1) +
                                                     record97(0xF00A, le32(1030) + le32(0x201), 0, 2) +
                                                     record97(0xF010, le16(0) + le16(0) + le16(500) + le16(250)));
    // The child fills the whole group space, so its right edge is 1000 x 0.5 = 500 and its bottom
    // 1000 x 0.25 = 250. Only the child has a property table, so the helper cannot pick the
    // group's shape.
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
        // The record's instance holds the number of entries in the table, so it is read before the
        // crop to show the growth by one.
        uint16_t entries = table.getRecord()->instance();
        // A zero crop on a side that has no entry adds nothing and leaves the table unmodified.
        table.crop(0x0100, 0);
        EXPECT_FALSE(table.modified());
        // Fractions are stored as 16.16 fixed point: 0.25 x 65536 = 16384.
        table.crop(0x0100, 0.25);
        EXPECT_TRUE(table.modified());
        EXPECT_EQ(entries + 1, table.getRecord()->instance());
        uint32_t value = 0;
        ASSERT_TRUE(table.value(0x0100, value));
        EXPECT_EQ(16384u, value);
        // Adding the crop raises the entry count at once, but the record lengths follow only in
        // updateProperties. One entry takes 6 bytes, a 2-byte id and a 4-byte value, and the
        // enclosing container must grow by the same amount.
        uint32_t before = table.getRecord()->length();
        uint32_t parent = table.getRecord()->parent()->length();
        document.updateProperties();
        EXPECT_EQ(before + 6, table.getRecord()->length());
        EXPECT_EQ(parent + 6, table.getRecord()->parent()->length());
    });
}

TEST(ShapeProperties, TextureFillsDoNotShowTheirPicture)
{
    // Both shapes name picture 1 through 0x0186 and differ in the fill type in 0x0180. The texture
    // comes first in the drawing, so finding shape 1026 shows that the texture's table was passed
    // over rather than merely found later.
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
    // The order is top, left, right, bottom, as in the 8-byte form. 70000 does not fit in 16 bits,
    // so reading the anchor as narrow values could not give the expected right edge.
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

namespace {

// Lists the ids present from one bound to the other, both included, in ascending order whatever
// their order in the table. The upper bound must stay below 0xFFFF, since the 16-bit counter would
// wrap.
std::vector<uint16_t> idsOf(Properties& table, uint16_t from, uint16_t to)
{
    std::vector<uint16_t> ids;
    for (uint16_t id = from; id <= to; ++id)
        if (table.pid(id))
            ids.push_back(id);
    return ids;
}

// A table read with the given entries, noted as the workbook writer notes them, then changed
// as the optimiser would change it.
struct AddedCase {
    // Also becomes the test's name, so it must be unique and hold only characters that googletest
    // accepts there.
    const char* name;
    std::vector<std::pair<uint16_t, uint32_t>> original;
    std::function<void(Properties&)> change;
    // Entries from 0x0100 to 0x0107 left afterwards.
    std::vector<uint16_t> expected;
    // When set, the removal must throw and leave the table as it was, and the expected list is not
    // looked at.
    bool raises;
};

// Lets googletest print the case by name in its messages.
std::ostream& operator<<(std::ostream& out, const AddedCase& c)
{
    return out << c.name;
}

class AddedCrops : public ::testing::TestWithParam<AddedCase> { };

} // namespace

TEST_P(AddedCrops, OnlyTheOriginalEntriesAreWrittenBack)
{
    const AddedCase& c = GetParam();
    withPictureTable(pictureShape97(1025, c.original, 0, 0, 100, 100), [&](Document&, Properties& table) {
        // Has to run before the change: what the table holds at this moment counts as original,
        // and what comes later counts as added.
        table.setPropertiesForXLS();
        c.change(table);
        uint16_t entries = table.getRecord()->instance();
        std::vector<uint16_t> before = idsOf(table, 0x0100, 0x0107);
        if (c.raises) {
            EXPECT_THROW(table.removeCroppingPropertiesAddedDuringOptimization(), Exception);
            // A refused removal is all or nothing: even the added crops, which could have gone,
            // are still there and the entry count is unchanged.
            EXPECT_EQ(before, idsOf(table, 0x0100, 0x0107));
            EXPECT_EQ(entries, table.getRecord()->instance());
            return;
        }
        table.removeCroppingPropertiesAddedDuringOptimization();
        EXPECT_EQ(c.expected, idsOf(table, 0x0100, 0x0107));
        // Checks the stored count as well as the ids, so an entry outside the listed range cannot
        // be left behind unnoticed.
        EXPECT_EQ(c.original.size(), table.getRecord()->instance());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Tables, AddedCrops,
    ::testing::Values(
        AddedCase{"AnUnchangedTableStays", {{0x0104, 1}, {0x0101, 100}}, [](Properties&) {}, {0x0101, 0x0104}, false},
        AddedCase{
            "EveryAddedCropGoes", {{0x0104, 1}}, [](Properties& t) { t.crop(0.1, 0.2, 0.3, 0.4); }, {0x0104}, false},
        // A crop the file had keeps the value the optimiser gave it; the sides it added go.
        AddedCase{"AnOriginalCropKeepsItsEntry",
                  {{0x0100, 0}, {0x0104, 1}},
                  [](Properties& t) { t.crop(0.1, 0.25, 0.3, 0.4); },
                  {0x0100, 0x0104},
                  false},
        AddedCase{"AnyOtherAddedEntryRaises",
                  {{0x0104, 1}},
                  [](Properties& t) {
                      // The crop alone could be removed again. The added transparency entry is not
                      // a crop, and it makes the whole call throw.
                      t.crop(kPropCropFromLeft, 0.5);
                      FOPTE e;
                      e.opid = kPropPictureTransparent;
                      e.op = 1;
                      t.add(e);
                  },
                  {},
                  true}),
    [](const ::testing::TestParamInfo<AddedCase>& info) { return std::string(info.param.name); });

TEST(ShapeProperties, AnOriginalCropKeepsTheOptimisersValue)
{
    withPictureTable(pictureShape97(1025, {{0x0100, 0}, {0x0104, 1}}, 0, 0, 100, 100),
                     [](Document&, Properties& table) {
                         table.setPropertiesForXLS();
                         // The entry exists with value 0, so the crop overwrites it instead of
                         // adding one. The removal then keeps both the entry and its new value,
                         // 0.25 x 65536 = 16384, and the table still counts as modified.
                         table.crop(kPropCropFromTop, 0.25);
                         table.removeCroppingPropertiesAddedDuringOptimization();
                         uint32_t value = 0;
                         ASSERT_TRUE(table.value(kPropCropFromTop, value));
                         EXPECT_EQ(16384u, value);
                         EXPECT_TRUE(table.modified());
                     });
}
