// Metafile pictures of a workbook made smaller by the shared picture record, sized by the
// cells they cover, and the shape tables written back with the crops the new picture needs.
#include <gtest/gtest.h>

#include <functional>

#include "CompoundFileBuilder.h"
#include "MetafileBytes.h"
#include "MetafileFixtures.h"
#include "PresentationBuilder97.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "WorkbookBuilder97.h"
#include "sldcengine/TextConversion.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeProperties.h"
#include "office97/excel/Excel.h"
#include "office97/excel/WorkBook.h"

using namespace sldctest;

namespace {

const std::string kUid(16, '\x42');

uint16_t u16At(const std::string& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

struct MetafileCase {
    const char* name;
    bool emf;
    // The shape table's entries.
    std::vector<std::pair<uint16_t, uint32_t>> properties;
    // Whether the picture is expected to be replaced.
    bool smaller;
};

std::ostream& operator<<(std::ostream& out, const MetafileCase& c)
{
    return out << c.name;
}

class WorkBookMetafiles : public ::testing::TestWithParam<MetafileCase> { };

} // namespace

TEST_P(WorkBookMetafiles, BecomeSmallerPicturesOrStay)
{
    const MetafileCase& c = GetParam();
    ScratchDir dir;
    std::string picture = photoMetafile(c.emf, 600, 450, kUid);
    // Four default columns by ten default rows: 3360 x 2550 twips.
    std::string shape = sheetShape97(c.properties, sheetAnchor97(0, 0, 0, 0, 3, 1023, 9, 255));
    std::string stream = workbookStream97(biffSplit(0x00EB, pictureStore97({picture})), {sheetWithShape97(shape)});
    std::string in = dir.file("in.xls"), out = dir.file("out.xls");
    ASSERT_TRUE(writeCompoundFile(in, {{"Workbook", stream}}));
    std::vector<uint16_t> ids;
    {
        Excel excel(toUTF32(in), toUTF32(out), false, true);
        ASSERT_EQ(1u, excel.workBook()->entries().size());
        ASSERT_NE(nullptr, excel.workBook()->entries()[0].picture->blip());
        ASSERT_EQ(1u, excel.workBook()->shapeProperties().size());
        TestSettings settings = settingsAt150DpiKeepingObjects();
        RecordingProgress progress;
        excel.blipInfo(&progress);
        ASSERT_TRUE(excel.optimize(&settings, &progress));
        excel.write();
    }
    std::string written = readCompoundStream(out, "Workbook");
    Excel again(toUTF32(out), toUTF32(dir.file("again.xls")), false, true);
    ASSERT_EQ(1u, again.workBook()->entries().size());
    const ExcelPicture* result = again.workBook()->entries()[0].picture.get();
    ASSERT_NE(nullptr, result);
    // The shape keeps exactly the entries it had.
    std::vector<Properties*> tables = again.workBook()->shapeProperties();
    ASSERT_EQ(1u, tables.size());
    for (const auto& p : c.properties)
        EXPECT_TRUE(tables[0]->pid(p.first & 0x3FFF)) << p.first;
    EXPECT_EQ(c.properties.size(), tables[0]->getRecord()->instance());
    if (!c.smaller) {
        EXPECT_EQ(stream, written);
        return;
    }
    EXPECT_LT(written.size() + 20000, stream.size());
    ASSERT_NE(nullptr, result->blip());
    EXPECT_NE(0u, result->blip()->entryType()) << "the picture is no longer a metafile";
    // Every record stays within the format's length.
    for (size_t p = 0; p + 4 <= written.size(); p += 4 + u16At(written, p + 2))
        ASSERT_LE(u16At(written, p + 2), 8224u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorkBookMetafiles,
                         ::testing::Values(MetafileCase{"AnEnhancedMetafile", true, {{0x4104, 1}}, true},
                                           MetafileCase{"AWindowsMetafile", false, {{0x4104, 1}}, true},
                                           // Drawn at its own pixel size as a texture: left alone.
                                           MetafileCase{"ATextureFill", true, {{0x0180, 2}, {0x4186, 1}}, false}),
                         [](const ::testing::TestParamInfo<MetafileCase>& info) {
                             return std::string(info.param.name);
                         });

// A cropped metafile: the new picture holds only what is shown, so the table's crop goes to
// nothing without adding entries of its own.
TEST(WorkBookMetafiles, ACroppedPictureKeepsItsTableAndShowsWhatItShowed)
{
    ScratchDir dir;
    std::string picture = photoMetafile(true, 600, 450, kUid);
    std::string shape = sheetShape97({{0x0100, 16384}, {0x4104, 1}}, sheetAnchor97(0, 0, 0, 0, 3, 1023, 9, 255));
    std::string stream = workbookStream97(biffSplit(0x00EB, pictureStore97({picture})), {sheetWithShape97(shape)});
    std::string in = dir.file("in.xls"), out = dir.file("out.xls");
    ASSERT_TRUE(writeCompoundFile(in, {{"Workbook", stream}}));
    {
        Excel excel(toUTF32(in), toUTF32(out), false, true);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        ASSERT_TRUE(excel.optimize(&settings, nullptr));
        excel.write();
    }
    std::string written = readCompoundStream(out, "Workbook");
    EXPECT_LT(written.size() + 20000, stream.size());
    Excel again(toUTF32(out), toUTF32(dir.file("again.xls")), false, true);
    std::vector<Properties*> tables = again.workBook()->shapeProperties();
    ASSERT_EQ(1u, tables.size());
    EXPECT_EQ(2u, tables[0]->getRecord()->instance());
    uint32_t top = 0xFFFFFFFFu;
    ASSERT_TRUE(tables[0]->value(kPropCropFromTop, top));
    EXPECT_LT(top, 16384u);
    for (uint16_t id : {kPropCropFromLeft, kPropCropFromRight, kPropCropFromBottom})
        EXPECT_FALSE(tables[0]->pid(id)) << id;
}

// The tables read for the pictures are sized by the cells their anchors cover, in twips.
TEST(WorkBookMetafiles, ShapeTablesTakeTheSizeOfTheirCells)
{
    ScratchDir dir;
    // Columns 0 to 2 whole and 1023/1024 of column 3 at 8 characters of 105 twips; rows 0 to 8
    // whole and 255/256 of row 9 at 255 twips.
    std::string shape = sheetShape97({{0x4104, 1}}, sheetAnchor97(0, 0, 0, 0, 3, 1023, 9, 255));
    std::string stream = workbookStream97(biffSplit(0x00EB, pictureStore97({photoMetafile(true, 60, 45, kUid)})),
                                          {sheetWithShape97(shape)});
    std::string in = dir.file("in.xls");
    ASSERT_TRUE(writeCompoundFile(in, {{"Workbook", stream}}));
    Excel excel(toUTF32(in), toUTF32(dir.file("out.xls")), false, true);
    std::vector<Properties*> tables = excel.workBook()->shapeProperties();
    ASSERT_EQ(1u, tables.size());
    MSORECT a = tables[0]->anchor();
    EXPECT_EQ(0, a.left);
    EXPECT_EQ(0, a.top);
    EXPECT_EQ(3 * 840 + 839, a.right);
    EXPECT_EQ(9 * 255 + 254, a.bottom);
    EXPECT_EQ(1u, tables[0]->getBlipID());
}
