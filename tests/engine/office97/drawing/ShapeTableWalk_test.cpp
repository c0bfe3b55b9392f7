// The walk over a drawing's records: each shape's table with its shape record, the records
// after it and the scale of the groups around it, whichever format reads the drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "CompoundFileBuilder.h"
#include "PresentationBuilder97.h"
#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "office97/OLEStorage.h"
#include "office97/OLEStream.h"
#include "office97/drawing/DrawingContainer.h"
#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeProperties.h"
#include "office97/drawing/ShapeTableWalk.h"

using namespace sldctest;

namespace {

std::string rect32(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return le32(static_cast<uint32_t>(a)) + le32(static_cast<uint32_t>(b)) + le32(static_cast<uint32_t>(c)) +
           le32(static_cast<uint32_t>(d));
}

// A group's own shape container: its coordinate space and its anchor (top, left, right, bottom).
std::string groupShape(uint32_t spid, int32_t spaceWidth, int32_t spaceHeight, int16_t width, int16_t height)
{
    return container97(0xF004, record97(0xF009, rect32(0, 0, spaceWidth, spaceHeight), 0, 1) +
                                   record97(0xF00A, le32(spid) + le32(0x201), 0, 2) +
                                   record97(0xF010, le16(0) + le16(0) + le16(width) + le16(height)));
}

std::string childShape(uint32_t spid)
{
    return container97(0xF004, record97(0xF00A, le32(spid) + le32(0xA02), 75, 2) + fopt97({{0x0104, 1}}) +
                                   record97(0xF00F, rect32(0, 0, 100, 100)));
}

struct Found {
    uint32_t spid;
    double scaleX;
    double scaleY;
    size_t after;
};

struct WalkCase {
    const char* name;
    std::string drawing;
    std::vector<Found> expected;
    size_t groups;
};

std::ostream& operator<<(std::ostream& out, const WalkCase& c)
{
    return out << c.name;
}

class ShapeTableWalkTest : public ::testing::TestWithParam<WalkCase> { };

} // namespace

TEST_P(ShapeTableWalkTest, FindsEveryTableWithTheScaleOfItsGroups)
{
    ScratchDir dir;
    ASSERT_TRUE(writeCompoundFile(dir.file("in.bin"), {{"Drawing", GetParam().drawing}}));
    OLEStorage storage;
    storage.open(toUTF32(dir.file("in.bin")));
    OLEStream stream;
    ASSERT_TRUE(stream.open(storage, L"Drawing"));
    std::vector<std::unique_ptr<Record>> records;
    readDrawingContainer(stream, 0, stream.size(), records);
    std::vector<Record*> list;
    for (const auto& r : records)
        list.push_back(r.get());
    setDrawingContainerLevels(list);

    PowerPointClientAnchorReader reader;
    std::vector<Found> found;
    size_t groups = 0;
    ShapeTableHooks hooks;
    hooks.group = [&](size_t i) {
        EXPECT_EQ(OfficeArtSpgrContainer, list[i]->type());
        ++groups;
    };
    hooks.table = [&](const ShapeTable& t) {
        EXPECT_EQ(list[t.index], t.table);
        ASSERT_NE(nullptr, t.shape);
        unsigned char b[4];
        readAt(stream, t.shape->bitOffset(), b, 4);
        found.push_back({readU32(b), t.scaleX, t.scaleY, t.after.size()});
    };
    walkShapeTables(stream, list, &reader, hooks);

    EXPECT_EQ(GetParam().groups, groups);
    ASSERT_EQ(GetParam().expected.size(), found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetParam().expected[i].spid, found[i].spid);
        EXPECT_NEAR(GetParam().expected[i].scaleX, found[i].scaleX, 1e-9);
        EXPECT_NEAR(GetParam().expected[i].scaleY, found[i].scaleY, 1e-9);
        EXPECT_EQ(GetParam().expected[i].after, found[i].after);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ShapeTableWalkTest,
    ::testing::Values(
        WalkCase{"UngroupedShapesAreNotScaled",
                 container97(0xF002, childShape(1025) + childShape(1026)),
                 {{1025, 1, 1, 1}, {1026, 1, 1, 1}},
                 0},
        // The group maps 1000 x 1000 onto 500 x 250: its child is halved and quartered; the
        // group's own shape stays in its parent's space.
        WalkCase{"AGroupScalesItsChildrenButNotItsOwnShape",
                 container97(0xF002, container97(0xF003, groupShape(1024, 1000, 1000, 500, 250) + childShape(1025))),
                 {{1025, 0.5, 0.25, 1}},
                 1},
        // Groups inside groups multiply; a shape beside the inner group gets the outer one's only.
        WalkCase{"NestedGroupsMultiply",
                 container97(0xF002, container97(0xF003, groupShape(1024, 1000, 1000, 500, 500) +
                                                             container97(0xF003, groupShape(1030, 100, 100, 50, 200) +
                                                                                     childShape(1031)) +
                                                             childShape(1025))),
                 {{1031, 0.25, 1, 1}, {1025, 0.5, 0.5, 1}},
                 2},
        // A property table outside a shape container is not a shape's.
        WalkCase{"ATableOutsideAShapeContainerIsSkipped",
                 container97(0xF002, fopt97({{0x0104, 1}}) + childShape(1025)),
                 {{1025, 1, 1, 1}},
                 0}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });
