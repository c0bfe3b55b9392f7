// Pictures of a workbook cropped to what their shape shows when cropping is allowed, sized to
// the cells they cover, and the shape's crop written back so that it describes the new picture.
#include <gtest/gtest.h>

#include <ostream>

#include "CompoundFileBuilder.h"
#include "MetafileFixtures.h"
#include "PictureFixtures.h"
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
#include "office97/excel/ExcelPicture.h"
#include "office97/excel/WorkBook.h"

using namespace sldctest;

namespace {

const std::string kUid(16, '\x42');
// A quarter of the picture cut away at the top, in the table's 16.16 fractions.
const uint32_t kQuarter = 16384;

enum class Kind { PNG, JPEG, EMF };

// A 640 x 480 photograph as the picture record of its kind.
std::string pictureRecord(Kind kind)
{
    switch (kind) {
    case Kind::PNG:
        return blip97(kBlipPNG, 0x6E0, kUid, photoPNG(640, 480, 3));
    case Kind::JPEG:
        return blip97(kBlipJPEG, 0x46A, kUid, jpegOf(photoPNG(640, 480, 3)));
    case Kind::EMF:
        return photoMetafile(true, 640, 480, kUid);
    }
    return std::string();
}

uint16_t u16At(const std::string& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

uint32_t u32At(const std::string& bytes, size_t at)
{
    return uint32_t(u16At(bytes, at)) | uint32_t(u16At(bytes, at + 2)) << 16;
}

// The body of the first drawing-group record of a "Workbook" stream.
std::string drawingGroupBody(const std::string& stream)
{
    for (size_t p = 0; p + 4 <= stream.size(); p += 4 + u16At(stream, p + 2))
        if (u16At(stream, p) == 0x00EB)
            return stream.substr(p + 4, u16At(stream, p + 2));
    return std::string();
}

struct CropCase {
    const char* name;
    Kind kind;
    bool croppedAtTheTop;
    bool allowCropping;
    // The written picture.
    int width;
    int height;
    // The shape's cropFromTop afterwards; absent when the shape had none.
    uint32_t cropTop;
};

std::ostream& operator<<(std::ostream& out, const CropCase& c)
{
    return out << c.name;
}

class WorkbookPictureCrops : public ::testing::TestWithParam<CropCase> { };

} // namespace

TEST_P(WorkbookPictureCrops, HoldWhatTheShapeShowsAndTheCropFollows)
{
    const CropCase& c = GetParam();
    ScratchDir dir;
    std::vector<std::pair<uint16_t, uint32_t>> properties;
    if (c.croppedAtTheTop)
        properties.push_back({kPropCropFromTop, kQuarter});
    properties.push_back({0x4000 | kPropPib, 1});
    // Columns 0 to 3 of 8 characters and rows 0 to 9 of 255 twips: 3360 x 2550 twips, at
    // 150 dots per inch 350 x 265.6 pixels of what is shown.
    std::string shape = sheetShape97(properties, sheetAnchor97(0, 0, 0, 0, 4, 0, 10, 0));
    std::string stream =
        workbookStream97(biffSplit(0x00EB, pictureStore97({pictureRecord(c.kind)})), {sheetWithShape97(shape)});
    std::string in = dir.file("in.xls"), out = dir.file("out.xls");
    ASSERT_TRUE(writeCompoundFile(in, {{"Workbook", stream}}));
    {
        Excel excel(toUTF32(in), toUTF32(out), false, true);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        settings.values().allowCropping = c.allowCropping;
        settings.values().allowResizing = true;
        ASSERT_TRUE(excel.optimize(&settings, nullptr));
        ASSERT_TRUE(excel.workBook()->entries()[0].picture->optimized());
        excel.write();
    }

    // The written picture is a raster record whose entry names its kind, size and identifier.
    Excel again(toUTF32(out), toUTF32(dir.file("again.xls")), false, true);
    ASSERT_EQ(1u, again.workBook()->entries().size());
    const ExcelPicture* picture = again.workBook()->entries()[0].picture.get();
    ASSERT_NE(nullptr, picture);
    std::vector<unsigned char> record;
    picture->append(record);
    std::string bytes(record.begin(), record.end());
    const uint16_t type = u16At(bytes, 2);
    ASSERT_TRUE(type == kBlipPNG || type == kBlipJPEG) << std::hex << type;
    // Header, one identifier and the tag byte.
    PictureSize size = pictureSize(bytes.substr(25));
    EXPECT_EQ(type == kBlipPNG ? "png" : "jpeg", size.kind);
    EXPECT_EQ(c.width, size.width);
    EXPECT_EQ(c.height, size.height);
    std::string group = drawingGroupBody(readCompoundStream(out, "Workbook"));
    // The group's container, its drawing-group record and the store's container come first.
    const size_t entry = 8 + 32 + 8;
    ASSERT_LT(entry + 8 + 36, group.size());
    const uint32_t kind = type == kBlipPNG ? msoblipPNG : msoblipJPEG;
    EXPECT_EQ(kind, u16At(group, entry) >> 4u);
    EXPECT_EQ(kind, uint8_t(group[entry + 8]));
    EXPECT_EQ(kind, uint8_t(group[entry + 9]));
    EXPECT_EQ(bytes.substr(8, 16), group.substr(entry + 10, 16));
    EXPECT_EQ(bytes.size(), u32At(group, entry + 8 + 20));

    // The shape keeps exactly its entries; its crop is that of the new picture.
    std::vector<Properties*> tables = again.workBook()->shapeProperties();
    ASSERT_EQ(1u, tables.size());
    EXPECT_EQ(properties.size(), tables[0]->getRecord()->instance());
    uint32_t top = 0;
    EXPECT_EQ(c.croppedAtTheTop, tables[0]->value(kPropCropFromTop, top));
    EXPECT_EQ(c.cropTop, top);
    for (uint16_t id : {kPropCropFromLeft, kPropCropFromRight, kPropCropFromBottom})
        EXPECT_FALSE(tables[0]->pid(id)) << id;
}

// The picture keeps its own aspect, the height shown deciding: whole, 265.6 pixels high and
// 4 / 3 of that wide. Cropped away, the quarter leaves 640 x 360 pixels, all of them shown, 265.6
// high and 16 / 9 of that wide; kept, the quarter keeps its share: 265.6 / 0.75 high.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WorkbookPictureCrops,
    ::testing::Values(CropCase{"PngCroppedWithCropping", Kind::PNG, true, true, 472, 265, 0},
                      CropCase{"PngCroppedWithoutCropping", Kind::PNG, true, false, 472, 354, kQuarter},
                      CropCase{"PngWholeWithCropping", Kind::PNG, false, true, 354, 265, 0},
                      CropCase{"PngWholeWithoutCropping", Kind::PNG, false, false, 354, 265, 0},
                      CropCase{"JpegCroppedWithCropping", Kind::JPEG, true, true, 472, 265, 0},
                      CropCase{"JpegCroppedWithoutCropping", Kind::JPEG, true, false, 472, 354, kQuarter},
                      CropCase{"JpegWholeWithCropping", Kind::JPEG, false, true, 354, 265, 0},
                      CropCase{"JpegWholeWithoutCropping", Kind::JPEG, false, false, 354, 265, 0},
                      CropCase{"EmfCroppedWithCropping", Kind::EMF, true, true, 472, 265, 0},
                      CropCase{"EmfCroppedWithoutCropping", Kind::EMF, true, false, 472, 354, kQuarter},
                      CropCase{"EmfWholeWithCropping", Kind::EMF, false, true, 354, 265, 0},
                      CropCase{"EmfWholeWithoutCropping", Kind::EMF, false, false, 354, 265, 0}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });
