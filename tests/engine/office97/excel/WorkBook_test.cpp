// Excel 97-2003 workbooks built here: read, sized, optimised and written by the workbook
// optimiser constructed directly, and broken or hostile streams ending with an engine failure.
#include <gtest/gtest.h>

#include <functional>

#include "CompoundFileBuilder.h"
#include "PictureFixtures.h"
#include "PresentationBuilder97.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "WorkbookBuilder97.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/OLEStorage.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/ShapeProperties.h"
#include "office97/excel/Excel.h"
#include "office97/excel/SheetGeometry.h"
#include "office97/excel/WorkBook.h"

using namespace sldctest;

namespace {

// Sixteen bytes, the length of the identifier that pngPicture puts in front of the image.
const std::string kUid(16, '\x42');

// Reads four bytes with the lowest first. Each goes through uint8_t because a plain char may be
// negative and would fill the upper bits with ones. The caller must make sure that at + 3 is still
// inside the string.
uint32_t u32At(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}
// The two-byte partner of u32At: the bytes 09 08 give 0x0809, the type of a BOF record. The record
// walks below use it for types and lengths.
uint16_t u16At(const std::string& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// The record's body is the identifier, one byte of 0xFF and then the complete PNG, so the image
// starts 17 bytes into the body.
std::string pngPicture(const std::string& png)
{
    return record97(0xF01E, kUid + std::string(1, '\xFF') + png, 0x6E0);
}

// One sheet with an Index record, default sizes, a column record, a row record and a drawing of
// the given shapes, each followed by its Obj record.
std::function<std::string(uint32_t)> pictureSheet(const std::vector<std::string>& shapes,
                                                  const std::vector<std::string>& objs, uint16_t kind = 0x0010)
{
    // The sheet is only built once its place in the stream is known, because its Index holds a
    // stream position. The lambda therefore keeps copies of the shapes and Obj records, which may
    // be gone when it is called with that position.
    return [shapes, objs, kind](uint32_t start) {
        std::string bof = bofRecord(kind);
        // The Index names the DefColWidth record that follows it.
        uint32_t defColWidth = start + static_cast<uint32_t>(bof.size()) + 4 + 20;
        // Five values of four bytes make the 20 bytes counted above, and the record header the
        // other 4, so the position named is the first byte after this record. It is the fourth
        // value, 12 bytes into the body, where the writing test looks for it again.
        std::string index = biff(0x020B, le32(0) + le32(0) + le32(10) + le32(defColWidth) + le32(0));
        // Default columns are 8 characters wide and default rows 255 twips high. The column record
        // covers columns 10 to 12 and the row record row 20, outside the cells that the pictures
        // here are anchored to, so their sizes come from the defaults.
        std::string body = index + biff(0x0055, le16(8)) + biff(0x0225, le16(0) + le16(255)) +
                           biff(0x007D, le16(10) + le16(12) + le16(2560) + le16(0) + le16(0) + le16(0)) +
                           biff(0x0208, le16(20) + le16(0) + le16(1) + le16(300) + le32(0) + le32(0));
        // The drawing is cut after each shape's client data, where its Obj record goes.
        std::string drawing = sheetDrawing97("");
        std::string all;
        for (const std::string& s : shapes)
            all += s;
        // The shapes are wrapped together first and cut afterwards, so the lengths in the
        // enclosing headers count the whole drawing and not just the piece in one record.
        drawing = sheetDrawing97(all);
        // Start of the part of the drawing that has not been put in a record yet.
        size_t at = 0;
        std::string records;
        for (size_t i = 0; i < shapes.size(); ++i) {
            // The shape is found by its bytes and the first match counts, so the shapes of one
            // sheet must differ from each other. There must also be an Obj record for each shape.
            size_t end = drawing.find(shapes[i]) + shapes[i].size();
            // The first piece also carries the headers in front of the first shape; later pieces
            // start right where the previous shape ended.
            records += biff(0x00EC, drawing.substr(at, end - at)) + objs[i];
            at = end;
        }
        // Bytes left after the last shape get a record of their own, and no empty record is
        // written when there are none.
        if (at < drawing.size())
            records += biff(0x00EC, drawing.substr(at));
        return bof + body + records + eofRecord();
    };
}

// The smallest sheet used here, of three records. It stores no stream position, so the start it is
// given is ignored.
std::function<std::string(uint32_t)> plainSheet()
{
    return [](uint32_t) { return bofRecord(0x0010) + biff(0x0055, le16(8)) + eofRecord(); };
}

// Adds a second stream of 48 equal bytes beside the workbook, by which a test can see that other
// streams reach the output unchanged. The check is an EXPECT because gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::string writeBook(const ScratchDir& dir, const std::string& stream, const std::string& name = "Workbook",
                      const std::string& file = "in.xls")
{
    std::string path = dir.file(file);
    EXPECT_TRUE(writeCompoundFile(path, {{name, stream}, {"\x05SummaryInformation", std::string(48, '\x11')}}));
    return path;
}

// Turns an engine failure into its text. Only Exception and what derives from it is caught; other
// exceptions go on to gtest. When nothing is thrown, the answer is a text that contains none of
// the expected messages, so the caller's search fails.
std::string failureText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return toUTF8(e.description());
    }
    return "no failure";
}

// A workbook with a 1200 x 900 photo shown over three default columns and six rows.
std::string photoBook(const std::string& extraShapes = "")
{
    // The picture is far larger than its place: 1200 x 900 pixels for an area of 2519 x 1529
    // twips, which is about 262 x 159 pixels at 150 dots per inch.
    std::string store = pictureStore97({pngPicture(photoPNG(1200, 900, 3))});
    std::string shape = sheetPictureShape97(1025, 1, sheetAnchor97(1, 0, 1, 0, 3, 1023, 6, 255));
    (void)extraShapes;
    // The picture store comes before both sheets, so a smaller picture moves both of them and the
    // positions stored for them have to change.
    return workbookStream97(biffSplit(0x00EB, store) + biff(0x00FC, le32(0) + le32(0)),
                            {pictureSheet({shape}, {objRecord97(1)}), plainSheet()});
}

// ---------------------------------------------------------------------------------------------
// Sizes of anchored pictures.

struct AnchorCase {
    const char* name;
    // Built from the left column and the offset in it, the top row and its offset, then the same
    // for right and bottom. Column offsets are in 1/1024 of the column, row offsets in 1/256 of
    // the row.
    std::string anchor;
    // Row record bodies without their headers; rows not listed have the default height.
    std::vector<std::string> rowBodies;
    // Expected width and height in twips.
    int64_t width;
    int64_t height;
};

class AnchorSizes : public ::testing::TestWithParam<AnchorCase> { };

TEST_P(AnchorSizes, CellsGiveTheShownSize)
{
    const AnchorCase& c = GetParam();
    // No size records are given to this sheet, so the expected values rest on its defaults: 8
    // characters of 105 twips, 840 in all, and rows of 255 twips.
    WorkSheet sheet(1);
    std::vector<BIFFRow> rows;
    std::vector<BIFFColumn> columns;
    for (const std::string& body : c.rowBodies)
        rows.emplace_back(&sheet, reinterpret_cast<const unsigned char*>(body.data()));
    ExcelClientAnchorReader reader(&sheet, rows, columns);
    // Starting at -1 shows whether the reader sets both sizes, also for the reversed anchor, where
    // the right answer is 0.
    int64_t width = -1, height = -1;
    reader.readClientAnchor(reinterpret_cast<const unsigned char*>(c.anchor.data()),
                            static_cast<uint32_t>(c.anchor.size()), width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // The length is the same 18 bytes for all the cases, the reversed anchor included.
    EXPECT_EQ(reader.recordSize(), 18u);
}

// The first eight bytes of a row record's body: row number, two column bounds and the height.
std::string row(uint16_t rw, uint16_t height)
{
    return le16(rw) + le16(0) + le16(1) + le16(height);
}

// Parts of a cell are rounded down: 128/256 of a 255 twip row is 127.5 and counts as 127. In the
// tall case rows 0 to 999 are covered whole and row 1000 to 256/256, so 1001 rows count, 1000 of
// them at 255 twips and one at 300.
INSTANTIATE_TEST_SUITE_P(
    Workbook, AnchorSizes,
    ::testing::Values(
        // Half of column B and half of column C of the default width 8: 420 + 420 twips.
        AnchorCase{"half_columns", sheetAnchor97(1, 512, 0, 0, 2, 512, 0, 128), {}, 840, 127},
        // Within row 4 of height 300, from 64/256 to 192/256: 150 twips.
        AnchorCase{"part_of_a_row", sheetAnchor97(0, 0, 4, 64, 0, 1024, 4, 192), {row(4, 300)}, 840, 150},
        // A left offset past the column's end starts at the next column.
        AnchorCase{"offset_past_column", sheetAnchor97(1, 1100, 0, 0, 2, 512, 0, 256), {}, 420, 255},
        // The row height's top bit is a flag, not height.
        AnchorCase{"flagged_row_height", sheetAnchor97(0, 0, 2, 0, 0, 1024, 2, 256), {row(2, 0x8000 | 400)}, 840, 400},
        // A tall anchor: every row of the default height but row 4 of 300 twips.
        AnchorCase{"many_rows", sheetAnchor97(0, 0, 0, 0, 0, 1024, 1000, 256), {row(4, 300)}, 840, 1000 * 255 + 300},
        // Reversed anchors give no size.
        AnchorCase{"reversed", sheetAnchor97(5, 0, 5, 0, 2, 0, 2, 0), {}, 0, 0}),
    [](const ::testing::TestParamInfo<AnchorCase>& info) { return std::string(info.param.name); });

// The anchor is cut to 16 of its 18 bytes, so its last value is missing. The reader must refuse it
// by the length it is told.
TEST(AnchorReading, ShortAnchorIsAnError)
{
    WorkSheet sheet(1);
    std::vector<BIFFRow> rows;
    std::vector<BIFFColumn> columns;
    ExcelClientAnchorReader reader(&sheet, rows, columns);
    std::string anchor = sheetAnchor97(0, 0, 0, 0, 1, 0, 1, 0).substr(0, 16);
    int64_t w = 0, h = 0;
    EXPECT_THROW(reader.readClientAnchor(reinterpret_cast<const unsigned char*>(anchor.data()), 16, w, h), IOException);
}

TEST(AnchorReading, WideColumnRecordsCount)
{
    WorkSheet sheet(1);
    std::vector<BIFFRow> rows;
    std::vector<BIFFColumn> columns;
    // Columns 0 to 9 are 16 characters wide.
    std::string colInfo = le16(0) + le16(9) + le16(16 * 256);
    // The record gives its first and last column, both included, and the width in 1/256 of a
    // character, hence 16 * 256.
    columns.emplace_back(&sheet, reinterpret_cast<const unsigned char*>(colInfo.data()));
    ExcelClientAnchorReader reader(&sheet, rows, columns);
    // The right edge is at offset 0 of column 11, so the width ends with column 10: 16800 + 840 =
    // 17640 twips. Top and bottom are the same point, which leaves only the width to check.
    std::string anchor = sheetAnchor97(0, 0, 0, 0, 11, 0, 0, 0);
    int64_t w = 0, h = 0;
    reader.readClientAnchor(reinterpret_cast<const unsigned char*>(anchor.data()), 18, w, h);
    // Ten columns of 16 characters and column 10 of the default 8; column 11 adds nothing.
    EXPECT_EQ(w, 10 * 16 * 105 + 8 * 105);
}

// ---------------------------------------------------------------------------------------------
// Reading and its failures.

TEST(WorkBookRead, SheetsAndPicturesAreFound)
{
    ScratchDir dir;
    Excel excel(toUTF32(writeBook(dir, photoBook())), toUTF32(dir.file("out.xls")), false, true);
    ASSERT_NE(excel.workBook(), nullptr);
    const WorkBook& book = *excel.workBook();
    EXPECT_FALSE(excel.passwordProtected());
    EXPECT_EQ(const_cast<WorkBook&>(book).numSheets(), 2);
    ASSERT_EQ(book.entries().size(), 1u);
    ASSERT_NE(book.entries()[0].picture, nullptr);
    const Blip* picture = book.entries()[0].picture->blip();
    ASSERT_NE(picture, nullptr);
    // One shape shows the picture, so one property table is linked to it; the size of the cells is
    // read from that table.
    ASSERT_EQ(picture->propertiesPointers().size(), 1u);
    MSORECT use = picture->propertiesPointers()[0]->anchor();
    // Columns 1 to 3 of 8 characters (the last to 1023/1024), rows 1 to 6 of 255 twips.
    EXPECT_EQ(use.right - use.left, 840 + 840 + 839);
    EXPECT_EQ(use.bottom - use.top, 255 * 5 + 254);
    // The one picture is reported with its stored size. A lower bound is enough, as the exact
    // length depends on how the PNG was compressed.
    RecordingProgress progress;
    excel.blipInfo(&progress);
    ASSERT_EQ(progress.sizes.size(), 1u);
    EXPECT_GT(progress.sizes[0], 100000u);
}

TEST(WorkBookRead, OldVersionAndMissingStreams)
{
    ScratchDir dir;
    std::string book = writeBook(dir, bofRecord(5) + eofRecord(), "Book", "book.xls");
    // A file with only a "Book" stream gets its own exception type, so that a caller can tell an
    // old format from a damaged file. A file with neither stream ends in an IOException.
    EXPECT_THROW(Excel(toUTF32(book), toUTF32(dir.file("o.xls")), false, true), OldVersionException);
    EXPECT_NE(failureText([&] {
                  Excel(toUTF32(book), toUTF32(dir.file("o.xls")), false, true);
              }).find("Old version of Excel"),
              std::string::npos);
    std::string neither = writeBook(dir, "x", "Other", "neither.xls");
    EXPECT_THROW(Excel(toUTF32(neither), toUTF32(dir.file("o.xls")), false, true), IOException);
}

TEST(WorkBookRead, EncryptedWorkbookHasNoPictures)
{
    ScratchDir dir;
    // The record after the BOF marks the workbook as encrypted. The bytes of 0x77 behind it would
    // read as a record of 30583 bytes with only 300 there, so reading has to stop at the mark
    // instead of failing on what follows.
    std::string stream = bofRecord(5) + biff(0x002F, le16(1) + std::string(52, '\x33')) + std::string(300, '\x77');
    std::string in = writeBook(dir, stream);
    Excel excel(toUTF32(in), toUTF32(dir.file("out.xls")), false, true);
    EXPECT_TRUE(excel.passwordProtected());
    EXPECT_TRUE(excel.workBook()->entries().empty());
    TestSettings settings = settingsAt150DpiKeepingObjects();
    // With no pictures read there is nothing to do, and that counts as success. The stream must
    // then come out byte for byte as it went in.
    EXPECT_TRUE(excel.optimize(&settings, nullptr));
    excel.write();
    EXPECT_TRUE(readCompoundStream(dir.file("out.xls"), "Workbook") == stream);
}

TEST(WorkBookRead, ZerosAfterTheLastEndOfFile)
{
    ScratchDir dir;
    // Read as records, these zeros would be 128 headers of type 0 and length 0. They must not be
    // counted, yet the output has to contain them.
    std::string stream = workbookStream97("", {plainSheet()}) + std::string(512, '\0');
    Excel excel(toUTF32(writeBook(dir, stream)), toUTF32(dir.file("out.xls")), false, true);
    // BOF, BoundSheet8, EOF; BOF, DefColWidth, EOF.
    EXPECT_EQ(excel.workBook()->records().size(), 6u);
    TestSettings settings = settingsAt150DpiKeepingObjects();
    EXPECT_TRUE(excel.optimize(&settings, nullptr));
    excel.write();
    EXPECT_TRUE(readCompoundStream(dir.file("out.xls"), "Workbook") == stream);
}

struct BrokenCase {
    const char* name;
    // A function and not a string, so the stream is built when its test runs and not while the
    // cases are being registered.
    std::function<std::string()> stream;
    // A part of the message that the failure must contain.
    const char* text;
};

class BrokenWorkbooks : public ::testing::TestWithParam<BrokenCase> { };

TEST_P(BrokenWorkbooks, EndInAnEngineFailure)
{
    ScratchDir dir;
    std::string in = writeBook(dir, GetParam().stream());
    // Kept to show at the end that a failed run leaves the input file as it was.
    std::string original = readFile(in);
    // Reading, optimising and writing all run inside the action, because the case only fixes the
    // message and not the step at which the failure comes.
    std::string text = failureText([&] {
        Excel excel(toUTF32(in), toUTF32(dir.file("out.xls")), false, true);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        excel.optimize(&settings, nullptr);
        excel.write();
    });
    EXPECT_NE(text.find(GetParam().text), std::string::npos) << text;
    EXPECT_EQ(readFile(in), original);
}

// A shape that shows picture 1, with an anchor body of whatever length is passed. The enclosing
// lengths are built from the real content, so a short anchor is the only thing wrong with it.
std::string shapeWithAnchor(const std::string& anchorBody)
{
    std::string fsp = record97(0xF00A, le32(1025) + le32(0x0A00), 75, 2);
    return container97(0xF004, fsp + fopt97({{0x4104, 1}}) + record97(0xF010, anchorBody) + record97(0xF011, ""));
}

// The first cases break the record stream itself: two BOFs with one EOF, three EOFs for one BOF, a
// record that claims 200 bytes and has 3, and two bytes left where a header needs four. The later
// ones keep the BIFF records whole and break what is inside them.
INSTANTIATE_TEST_SUITE_P(
    Workbook, BrokenWorkbooks,
    ::testing::Values(
        BrokenCase{"unbalanced", [] { return bofRecord(5) + bofRecord(0x10) + eofRecord(); },
                   "Unbalanced BOF/EOF BIFF records"},
        BrokenCase{"too_many_eofs", [] { return bofRecord(5) + eofRecord() + eofRecord() + eofRecord(); },
                   "Too many BIFF EOFs"},
        BrokenCase{"record_past_the_end", [] { return bofRecord(5) + le16(0x0042) + le16(200) + "abc"; }, "Workbook"},
        BrokenCase{"cut_header", [] { return bofRecord(5) + eofRecord().substr(0, 1) + "\x01"; },
                   "Record length error"},
        BrokenCase{"column_width_outside_a_sheet", [] { return bofRecord(5) + biff(0x0055, le16(8)) + eofRecord(); },
                   "outside a sheet"},
        BrokenCase{"short_row",
                   [] {
                       // The row record's body has 2 bytes, too few to hold the height.
                       return workbookStream97(
                           "", {[](uint32_t) { return bofRecord(0x10) + biff(0x0208, le16(1)) + eofRecord(); }});
                   },
                   "Record length error"},
        BrokenCase{"drawing_overruns",
                   [] {
                       // The container is found by its first four header bytes. The search string
                       // is given its length because it contains a zero byte, at which a plain
                       // literal would end. The byte after those four is the lowest of the
                       // container's length.
                       std::string drawing = sheetDrawing97(shapeWithAnchor(sheetAnchor97(0, 0, 0, 0, 1, 0, 1, 0)));
                       // The shape container claims more than its group holds.
                       drawing[drawing.find(std::string("\x0F\x00\x04\xF0", 4)) + 4] = '\x7F';
                       return workbookStream97(
                           "", {[drawing](uint32_t) { return bofRecord(0x10) + biff(0x00EC, drawing) + eofRecord(); }});
                   },
                   "Record length error"},
        BrokenCase{"short_anchor",
                   [] {
                       // The store really has the picture that the shape names, so the shape is in
                       // use and its anchor of 10 bytes instead of 18 gets read.
                       std::string store = pictureStore97({pngPicture(photoPNG(40, 30, 1))});
                       std::string drawing = sheetDrawing97(shapeWithAnchor(std::string(10, '\0')));
                       return workbookStream97(biffSplit(0x00EB, store), {[drawing](uint32_t) {
                                                   return bofRecord(0x10) + biff(0x00EC, drawing) + eofRecord();
                                               }});
                   },
                   "Short read getting ExcelClientAnchor"},
        BrokenCase{"picture_store_overruns",
                   [] {
                       std::string store = pictureStore97({pngPicture(photoPNG(40, 30, 1))});
                       // Bytes 4 and 5 are the low half of the outermost container's length, which
                       // becomes 0x7F7F, or 32639. The change is made before the store is split,
                       // so the BIFF records around it still have correct lengths.
                       store[4] = '\x7F';
                       store[5] = '\x7F';
                       return workbookStream97(biffSplit(0x00EB, store), {plainSheet()});
                   },
                   "Record length error"},
        BrokenCase{"property_table_overruns",
                   [] {
                       // A property takes 6 bytes, so 40 of them need 240 while the body holds 6.
                       std::string fsp = record97(0xF00A, le32(1025) + le32(0x0A00), 75, 2);
                       // 40 properties claimed, one given.
                       std::string fopt = record97(0xF00B, le16(0x4104) + le32(1), 40, 3);
                       std::string drawing = sheetDrawing97(container97(0xF004, fsp + fopt));
                       return workbookStream97(
                           "", {[drawing](uint32_t) { return bofRecord(0x10) + biff(0x00EC, drawing) + eofRecord(); }});
                   },
                   "Record length error"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Optimising and writing.

TEST(WorkBookWrite, PictureShrinksAndStoredPositionsFollow)
{
    ScratchDir dir;
    std::string stream = photoBook();
    std::string in = writeBook(dir, stream);
    std::string out = dir.file("out.xls");
    {
        Excel excel(toUTF32(in), toUTF32(out), false, true);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        RecordingProgress progress;
        excel.blipInfo(&progress);
        ASSERT_TRUE(excel.optimize(&settings, &progress));
        // The workbook has no embedded objects, so nothing is found that could be removed, and
        // after writing nothing has been.
        EXPECT_FALSE(excel.hasHiddenContent());
        excel.write();
        EXPECT_FALSE(excel.hiddenContentRemoved());
    }
    std::string written = readCompoundStream(out, "Workbook");
    // The margin is added to the smaller side, since subtracting the unsigned sizes would wrap
    // round to a huge number if the output had grown.
    ASSERT_LT(written.size() + 10000, stream.size());
    EXPECT_EQ(readCompoundStream(out, "\x05SummaryInformation"), std::string(48, '\x11'));

    // Every BoundSheet8 names a BOF, the Index names the DefColWidth record, and no record is
    // longer than the format allows.
    size_t p = 0, sheets = 0;
    // Steps from header to header: two bytes of type, two of length, then the body. The length is
    // asserted before the body is used, so a wrong one ends the test instead of leading the walk
    // outside the stream.
    while (p + 4 <= written.size()) {
        uint16_t type = u16At(written, p), length = u16At(written, p + 2);
        ASSERT_LE(length, 8224u);
        ASSERT_LE(p + 4 + length, written.size());
        if (type == 0x0085) {
            // The body starts with the position of the sheet's BOF, counted from the start of the
            // stream.
            uint32_t at = u32At(written, p + 4);
            ASSERT_LT(at + 2, written.size());
            EXPECT_EQ(u16At(written, at), 0x0809);
            ++sheets;
        }
        // Only the sheet with the picture has an Index. Its position lies behind the shrunken
        // picture too, so it has to move by the same amount as the sheet.
        if (type == 0x020B) {
            EXPECT_EQ(u16At(written, u32At(written, p + 4 + 12)), 0x0055);
        }
        p += 4 + length;
    }
    // Without this count the walk would also pass if it met no BoundSheet8 at all.
    EXPECT_EQ(sheets, 2u);

    // The output reads again, with a picture no larger than its shown size at 150 dpi.
    Excel again(toUTF32(out), toUTF32(dir.file("again.xls")), false, true);
    ASSERT_EQ(again.workBook()->entries().size(), 1u);
    const ExcelPicture* picture = again.workBook()->entries()[0].picture.get();
    ASSERT_NE(picture, nullptr);
    EXPECT_LT(picture->originalSize(), 200000u);
}

TEST(WorkBookWrite, ChartAndEmbeddedDocumentPicturesStay)
{
    ScratchDir dir;
    // Two different pictures, so each can be tied to one reason for staying: picture 1 is shown by
    // the chart, picture 2 by the embedded document.
    std::string store = pictureStore97({pngPicture(photoPNG(600, 400, 1)), pngPicture(photoPNG(600, 400, 2))});
    std::string anchor = sheetAnchor97(1, 0, 1, 0, 2, 0, 3, 0);
    std::string pdfShape = sheetPictureShape97(1025, 2, anchor);
    std::string chartShape = sheetPictureShape97(1026, 1, anchor);
    std::string stream =
        workbookStream97(biffSplit(0x00EB, store), {[&](uint32_t start) {
                             // Kind 0x0020 gives this substream the BOF of a chart. The last four
                             // bytes of the sheet are its EOF record; it is taken off and put back
                             // after the chart, so that the BOF and EOF pairs nest.
                             std::string chart = pictureSheet({chartShape}, {objRecord97(2)}, 0x0020)(0);
                             std::string sheet =
                                 pictureSheet({pdfShape}, {objRecord97(1, "AcroExch.Document.DC", 7)})(start);
                             // The chart substream sits inside the sheet, before its end.
                             return sheet.substr(0, sheet.size() - 4) + chart + eofRecord();
                         }});
    std::string in = writeBook(dir, stream);
    Excel excel(toUTF32(in), toUTF32(dir.file("out.xls")), false, true);
    const WorkBook& book = *excel.workBook();
    // Both sets hold picture numbers as the shapes name them, counted from 1. With both pictures
    // in a set none is left to change, and the output equals the input.
    EXPECT_EQ(book.chartPictures(), std::set<uint32_t>{1});
    EXPECT_EQ(book.embeddedPDFPictures(), std::set<uint32_t>{2});
    TestSettings settings = settingsAt150DpiKeepingObjects();
    ASSERT_TRUE(excel.optimize(&settings, nullptr));
    excel.write();
    EXPECT_TRUE(readCompoundStream(dir.file("out.xls"), "Workbook") == stream);
}

TEST(WorkBookWrite, CancelledOptimisationAnswersFalse)
{
    ScratchDir dir;
    Excel excel(toUTF32(writeBook(dir, photoBook())), toUTF32(dir.file("out.xls")), false, true);
    TestSettings settings = settingsAt150DpiKeepingObjects();
    RecordingProgress progress;
    // Set before the run starts, so optimize meets the cancellation on its way and answers false.
    // Nothing is written afterwards.
    progress.cancelled = true;
    EXPECT_FALSE(excel.optimize(&settings, &progress));
}

TEST(WorkBookWrite, EmbeddedObjectsAreFound)
{
    ScratchDir dir;
    std::string store = pictureStore97({pngPicture(photoPNG(60, 40, 1))});
    std::string shape = sheetPictureShape97(1025, 1, sheetAnchor97(1, 0, 1, 0, 2, 0, 3, 0));
    std::string stream = workbookStream97(biffSplit(0x00EB, store),
                                          {pictureSheet({shape}, {objRecord97(1, "Word.Document.8", 0x1A2B)})});
    std::string in = dir.file("in.xls");
    // The number 0x1A2B in the Obj record leads to the storage: MBD followed by the number as
    // eight hexadecimal digits. The slash in the name puts the stream inside that storage.
    ASSERT_TRUE(writeCompoundFile(in, {{"Workbook", stream}, {"MBD00001A2B/\x01Ole", std::string(20, '\x01')}}));
    Excel excel(toUTF32(in), toUTF32(dir.file("out.xls")), false, true);
    TestSettings settings = settingsAt150DpiKeepingObjects();
    ASSERT_TRUE(excel.optimize(&settings, nullptr));
    // An object that could be flattened is reported even though these settings keep it.
    EXPECT_TRUE(excel.hasHiddenContent());
    excel.write();
    // The object stays: its storage reaches the output.
    OLEStorage output;
    output.open(toUTF32(dir.file("out.xls")));
    EXPECT_TRUE(output.subStorage(L"MBD00001A2B"));
}

struct FlattenCase {
    const char* name;
    std::string className;
    // 0x0001 for a normal picture of the object; 0x0009 has bit 0x0008 as well, which marks an
    // object shown as an icon.
    uint16_t pictureFlags;
    // Whether the file has the storage that the Obj record's number leads to.
    bool withStorage;
    // Whether the file has a CompObj stream at its top level, outside the object's storage.
    bool withCompObj;
    // Could be flattened; flattened.
    bool hidden;
    bool flattened;
};

class Flattening : public ::testing::TestWithParam<FlattenCase> { };

TEST_P(Flattening, ObjectsBecomeTheirPicturesOnlyWhenThatIsSafe)
{
    const FlattenCase& c = GetParam();
    ScratchDir dir;
    std::string store = pictureStore97({pngPicture(photoPNG(60, 40, 1))});
    std::string shape = sheetPictureShape97(1025, 1, sheetAnchor97(1, 0, 1, 0, 2, 0, 3, 0));
    std::string obj = objRecord97(1, c.className, 0x1A2B, c.pictureFlags);
    std::string stream = workbookStream97(biffSplit(0x00EB, store), {pictureSheet({shape}, {obj}), plainSheet()});
    std::vector<std::pair<std::string, std::string>> streams{{"Workbook", stream}};
    if (c.withStorage)
        streams.push_back({"MBD00001A2B/\x01Ole", std::string(20, '\x01')});
    // The name is written as two literals because C is a hexadecimal digit and would otherwise be
    // read as part of the \x01 escape.
    if (c.withCompObj)
        streams.push_back({"\x01"
                           "CompObj",
                           std::string(30, '\x02')});
    std::string in = dir.file("in.xls"), out = dir.file("out.xls");
    ASSERT_TRUE(writeCompoundFile(in, streams));
    TestSettings settings = settingsAt150DpiKeepingObjects();
    settings.values().flattenEmbeddedObjectsExcel = true;
    {
        Excel excel(toUTF32(in), toUTF32(out), false, true);
        ASSERT_TRUE(excel.optimize(&settings, nullptr));
        // What could be flattened is known after optimize; whether it was flattened is asked only
        // after write.
        EXPECT_EQ(excel.hasHiddenContent(), c.hidden);
        excel.write();
        EXPECT_EQ(excel.hiddenContentRemoved(), c.flattened);
    }
    OLEStorage output;
    output.open(toUTF32(out));
    // The storage must be gone exactly when the object was flattened. Where it never existed, it
    // must not appear either.
    EXPECT_EQ(output.subStorage(L"MBD00001A2B"), c.withStorage && !c.flattened);
    std::string written = readCompoundStream(out, "Workbook");
    // Found by its body: a cut record has another length in its header.
    size_t at = written.find(obj.substr(4, 30));
    ASSERT_NE(at, std::string::npos);
    // Back from the body to the four header bytes. The search has already shown that the body's
    // first 30 bytes are unchanged, in a cut record too.
    at -= 4;
    // A cut record ends after 38 bytes, and its last four, from offset 34, are zero. What named
    // the object and its storage is no longer in it.
    if (c.flattened) {
        EXPECT_EQ(u16At(written, at + 2), 38u);
        EXPECT_EQ(u32At(written, at + 4 + 34), 0u);
    } else {
        // An object that stays keeps its whole record, header included.
        EXPECT_TRUE(written.compare(at, obj.size(), obj) == 0);
    }
    // Sheet positions follow the cut.
    for (size_t p = 0; p + 4 <= written.size(); p += 4 + u16At(written, p + 2))
        if (u16At(written, p) == 0x0085) {
            // The second sheet lies behind the cut record, so its stored position is right only if
            // it was lowered by the bytes removed.
            EXPECT_EQ(u16At(written, u32At(written, p + 4)), 0x0809);
        }
}

// Each case after the first changes one thing about an object that can be flattened: its class,
// its icon flag, its storage or the CompObj stream. Only the last is still reported as hidden
// content, though it is not flattened.
INSTANTIATE_TEST_SUITE_P(
    Workbook, Flattening,
    ::testing::Values(FlattenCase{"document", "Word.Document.8", 0x0001, true, true, true, true},
                      FlattenCase{"package", "Package", 0x0001, true, true, false, false},
                      FlattenCase{"shown_as_icon", "Word.Document.8", 0x0009, true, true, false, false},
                      FlattenCase{"storage_missing", "Word.Document.8", 0x0001, false, true, false, false},
                      FlattenCase{"no_class_stream", "Word.Document.8", 0x0001, true, false, true, false}),
    [](const ::testing::TestParamInfo<FlattenCase>& info) { return std::string(info.param.name); });

} // namespace
