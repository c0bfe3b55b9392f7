/*
 * Checks that the WMF and EMF readers accept a metafile as one raster picture when a bitmap fills
 * its frame and nothing else shows, and refuse it otherwise. A test builds a metafile in memory
 * with Wmf or Emf, and readMetafile runs the reader over it and returns the verdict, crop and
 * extracted file as an Outcome. Tables of named rows drive the record sequences, destination sizes
 * and damaged records. Further tests cover end records, truncation, header sizes and the
 * coordinate arithmetic of MetafileContext. No state is shared between tests, so a row can be
 * added or removed on its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Exception.h"
#include "base/Stream.h"
#include "image/EMFReader.h"
#include "image/WMFReader.h"
#include "MetafileBytes.h"
#include "TestSupport.h"

using namespace mftest;

namespace {

// The raster operation that copies source pixels unchanged. A bitmap drawn with another code
// depends on what lies beneath it, so it cannot stand for the picture.
const uint32_t SRCCOPY = 0xCC0020;

struct Outcome {
    bool usable;
    SDRectangle<long> crop;
    // Stays empty when the metafile is unusable or the reader has no temporary file.
    std::string extracted;
};

// The reader does its walk while it is constructed, so a truncated stream throws from here and no
// Outcome is returned. The file is read back before the reader goes out of scope, which leaves the
// Outcome independent of it.
template <class Reader>
Outcome readMetafile(const Bytes& bytes)
{
    MemoryInputStream in(bytes.data(), bytes.size());
    Reader reader(in);
    Outcome o;
    o.usable = reader.rasterImage();
    o.crop = reader.Crop();
    if (o.usable && reader.GetRasterTempFile()) {
        std::wstring name = reader.GetRasterTempFile()->name();
        // Narrows the name one character at a time, which keeps it intact only while each
        // character of the path fits in a char.
        o.extracted = sldctest::readFile(std::string(name.begin(), name.end()));
    }
    return o;
}

std::string asString(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// ---- WMF ----

struct WmfCase {
    const char* name;
    // A plain function pointer, so a row's lambda must not capture; the bitmap is passed in for
    // that reason.
    void (*build)(Wmf&, const Bytes& dib);
    bool usable;
};

// The accepted baseline that other rows disturb: a 4 x 2 window at the origin, filled exactly by a
// 4 x 2 bitmap. The four numbers after the raster operation are the source rectangle, the next
// four the destination.
void plain(Wmf& w, const Bytes& dib)
{
    w.windowOrg(0, 0);
    w.windowExt(4, 2);
    w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib);
}

const WmfCase kWmfCases[] = {
    {"OnlyTheBitmap", plain, true},
    {"PlaceableHeader",
     [](Wmf& w, const Bytes& dib) {
         w.placeable = true;
         plain(w, dib);
     },
     true},
    {"RectangleAfter",
     [](Wmf& w, const Bytes& dib) {
         plain(w, dib);
         // Drawn over the bitmap, so the bitmap alone would no longer show the whole picture.
         w.record(0x041B, {0, 0, 1, 1});
     },
     false},
    {"ClipAfter",
     [](Wmf& w, const Bytes& dib) {
         plain(w, dib);
         w.record(0x0416, {0, 0, 1, 1});
     },
     false},
    {"BrushBlitAfter",
     [](Wmf& w, const Bytes& dib) {
         plain(w, dib);
         w.record(0x0B41, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
     },
     false},
    {"RectangleBeforeWindowExt",
     [](Wmf& w, const Bytes& dib) {
         w.windowOrg(0, 0);
         // The same rectangle is harmless further down, where the extent is already set and the
         // bitmap then covers the window. Here it is drawn before there is an extent to judge it
         // by.
         w.record(0x041B, {0, 0, 1, 1});
         w.windowExt(4, 2);
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib);
     },
     false},
    {"RectangleBeforeBitmap",
     [](Wmf& w, const Bytes& dib) {
         w.windowOrg(0, 0);
         w.windowExt(4, 2);
         w.record(0x041B, {0, 0, 1, 1});
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib);
     },
     true},
    {"NonzeroViewportOrigin",
     [](Wmf& w, const Bytes& dib) {
         // A viewport origin counts by its value: this one is refused, while the row below sets
         // zeros and stays usable.
         w.record(0x020D, {0, 5});
         plain(w, dib);
     },
     false},
    {"ZeroViewportOrigin",
     [](Wmf& w, const Bytes& dib) {
         w.record(0x020D, {0, 0});
         plain(w, dib);
     },
     true},
    {"ViewportExtent",
     [](Wmf& w, const Bytes& dib) {
         plain(w, dib);
         w.record(0x020E, {1, 1});
     },
     false},
    {"NotSourceCopy",
     [](Wmf& w, const Bytes& dib) {
         // An extent without an origin is accepted in other rows, so the raster operation alone
         // causes the refusal.
         w.windowExt(4, 2);
         w.stretchDib(0x8800C6, 0, 0, 4, 2, 0, 0, 4, 2, dib);
     },
     false},
    {"NoWindowExtent", [](Wmf& w, const Bytes& dib) { w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib); }, false},
    {"WindowExtentOnlyInsideSavedContext",
     [](Wmf& w, const Bytes& dib) {
         w.record(0x001E, {});
         w.windowExt(4, 2);
         // The restore drops the extent set since the save, so the bitmap is drawn with no window
         // to fill, as in the row above.
         w.record(0x0127, {-1});
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib);
     },
     false},
    {"MoreRestoresThanSaves",
     [](Wmf& w, const Bytes& dib) {
         w.windowExt(4, 2);
         // Nothing was saved, so both restores must leave the context alone. If one reset it, the
         // extent would be lost and the bitmap refused.
         w.record(0x0127, {-1});
         w.record(0x0127, {-1});
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib);
     },
     true},
    {"ExtentBeforeOrigin",
     [](Wmf& w, const Bytes& dib) {
         w.windowExt(400, 200);
         // Moving the origin must carry the extent along: the window becomes 100..500 by 100..300,
         // which the bitmap fills.
         w.windowOrg(100, 100);
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 100, 100, 400, 200, dib);
     },
     true},
    {"ExtentBeforeOriginBitmapOnlyInPart",
     [](Wmf& w, const Bytes& dib) {
         w.windowExt(400, 200);
         w.windowOrg(100, 100);
         // Ends at (400, 200), where the window would end if moving the origin left the far corner
         // in place. The real window reaches (500, 300), so the bitmap covers only a part.
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 100, 100, 300, 100, dib);
     },
     false},
    {"OffsetWindowOrigin",
     [](Wmf& w, const Bytes& dib) {
         w.windowOrg(0, 0);
         w.windowExt(400, 200);
         // Moves the window to 50..450 by 50..250, with its size unchanged.
         w.record(0x020F, {50, 50});
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 50, 50, 400, 200, dib);
     },
     true},
    {"ScaledWindowExtent",
     [](Wmf& w, const Bytes& dib) {
         w.windowExt(400, 200);
         // Each pair holds the denominator first, so 400 x 200 becomes 200 x 100. The next row
         // swaps them and gets 800 x 400, of which a 400 x 200 bitmap covers half on each axis.
         w.record(0x0410, {2, 1, 2, 1});
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 200, 100, dib);
     },
     true},
    {"BitmapInHalfOfAScaledWindow",
     [](Wmf& w, const Bytes& dib) {
         w.windowExt(400, 200);
         w.record(0x0410, {1, 2, 1, 2});
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 400, 200, dib);
     },
     false},
    {"OffsetViewportOrigin",
     [](Wmf& w, const Bytes& dib) {
         w.record(0x0211, {3, 0});
         plain(w, dib);
     },
     false},
    {"FlippedWindowNormalised",
     [](Wmf& w, const Bytes& dib) {
         w.windowOrg(0, 2);
         // The window runs upwards from y = 2 to 0. Put in order it is 0..2, the same area as the
         // bitmap's destination.
         w.windowExt(4, -2);
         w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib);
     },
     true},
};

class WmfWalk : public ::testing::TestWithParam<WmfCase> { };

// Accepted rows must hand back the bitmap byte for byte, uncropped. Since the same dib goes into
// the metafile and the comparison, a row must not alter it on the way.
TEST_P(WmfWalk, DecidesWhetherTheBitmapIsThePicture)
{
    Wmf w;
    Bytes dib = dib24(4, 2);
    GetParam().build(w, dib);
    Outcome o = readMetafile<WMFReader>(w.bytes());
    EXPECT_EQ(GetParam().usable, o.usable);
    if (o.usable) {
        // The extracted file is a file header in front of the packed bitmap.
        ASSERT_EQ(14 + dib.size(), o.extracted.size());
        EXPECT_EQ("BM", o.extracted.substr(0, 2));
        // Low byte of the offset to the pixels: 14 bytes of file header plus 40 of bitmap header,
        // with no palette at 24 bits per pixel.
        EXPECT_EQ(54, static_cast<unsigned char>(o.extracted[10]));
        EXPECT_EQ(asString(dib), o.extracted.substr(14));
        EXPECT_EQ(0, o.crop.left);
        EXPECT_EQ(0, o.crop.top);
        EXPECT_EQ(4, o.crop.right);
        EXPECT_EQ(2, o.crop.bottom);
    }
}

// The row name becomes part of the test name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Records, WmfWalk, ::testing::ValuesIn(kWmfCases),
                         [](const ::testing::TestParamInfo<WmfCase>& i) { return std::string(i.param.name); });

struct FillCase {
    const char* name;
    int16_t x, y, cx, cy; // destination in a 100 x 50 window at (0, 0)
    bool usable;
    // Not compared when the row is unusable, hence the zeros there.
    long cropRight, cropBottom; // for a 12 x 6 bitmap
};

// A gap of 2 units at an edge is accepted and one of 5 is not. An overhang passes when the bitmap
// starts at the window's origin and runs over on both axes; the crop then keeps the visible share,
// so 120 x 60 units in a 100 x 50 window give 12 * 100 / 120 = 10 and 6 * 50 / 60 = 5 pixels.
const FillCase kFillCases[] = {
    {"Exact", 0, 0, 100, 50, true, 12, 6},
    {"TwoUnitsSmaller", 0, 0, 98, 48, true, 12, 6},
    {"FourUnitsSmallerCentred", 2, 2, 96, 46, true, 12, 6},
    {"FiveUnitsSmaller", 0, 0, 95, 45, false, 0, 0},
    {"ShiftedPastTheFarEdge", 3, 0, 98, 50, false, 0, 0},
    {"ShiftedPastTheBottom", 0, 3, 100, 48, false, 0, 0},
    {"StartsBeforeTheWindow", -1, 0, 100, 50, false, 0, 0},
    {"OneUnitLargerInclusive", 0, 0, 101, 51, true, 12, 6},
    {"TwentyPercentOverhang", 0, 0, 120, 60, true, 10, 5},
    {"OverhangNotCoveringTheStart", 5, 0, 120, 60, false, 0, 0},
    {"WiderOnly", 0, 0, 120, 50, false, 0, 0},
};

class WmfFill : public ::testing::TestWithParam<FillCase> { };

TEST_P(WmfFill, BoundsEveryEdge)
{
    const FillCase& c = GetParam();
    Wmf w;
    w.windowOrg(0, 0);
    w.windowExt(100, 50);
    w.stretchDib(SRCCOPY, 0, 0, 12, 6, c.x, c.y, c.cx, c.cy, dib24(12, 6));
    Outcome o = readMetafile<WMFReader>(w.bytes());
    ASSERT_EQ(c.usable, o.usable);
    if (c.usable) {
        EXPECT_EQ(0, o.crop.left);
        EXPECT_EQ(0, o.crop.top);
        EXPECT_EQ(c.cropRight, o.crop.right);
        EXPECT_EQ(c.cropBottom, o.crop.bottom);
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, WmfFill, ::testing::ValuesIn(kFillCases),
                         [](const ::testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

TEST(WmfSourceRectangle, BottomUpRowsAreCountedFromTheBottom)
{
    struct Case {
        // Positive for rows stored bottom-up, negative for top-down.
        int32_t storedHeight;
        // Crop edges counted from the picture's top. Bottom-up, source rows 0..2 are the lowest
        // two of four, so the crop is 4 - 2 = 2 to 4 - 0 = 4; top-down they are 0 to 2 as given.
        long top, bottom;
    } cases[] = {{4, 2, 4}, {-4, 0, 2}};
    for (const Case& c : cases) {
        Wmf w;
        w.windowExt(4, 2);
        // The two rows at source y 0..2 of a 4 x 4 bitmap.
        w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib24(4, c.storedHeight));
        Outcome o = readMetafile<WMFReader>(w.bytes());
        ASSERT_TRUE(o.usable) << c.storedHeight;
        EXPECT_EQ(c.top, o.crop.top) << c.storedHeight;
        EXPECT_EQ(c.bottom, o.crop.bottom) << c.storedHeight;
        EXPECT_EQ(0, o.crop.left);
        EXPECT_EQ(4, o.crop.right);
    }
}

// Bad record sizes must end in an unusable result without an exception: one thrown by the reader
// would leave readMetafile and fail the test. A stream that ends too soon does throw, as a later
// test checks.
TEST(WmfHostile, BadSizesEndTheWalkWithoutResult)
{
    struct Case {
        const char* name;
        void (*build)(Wmf&);
    } cases[] = {
        {"ZeroSizeRecordAfterBitmap",
         [](Wmf& w) {
             plain(w, dib24(4, 2));
             // A walk that trusted a size of zero would stay at this record for ever. The good
             // bitmap before it does not rescue the result.
             w.rawRecord(0, 0x0001);
         }},
        {"BackwardsSizeBeforeBitmap",
         [](Wmf& w) {
             // Sizes count 16-bit words and a record's own size and function take three, so a size
             // of 1 would put the next record inside this one.
             w.rawRecord(1, 0x0001);
             plain(w, dib24(4, 2));
         }},
        {"WindowRecordTooShort",
         [](Wmf& w) {
             // Three words are the record header alone, with no room for the two extents.
             w.rawRecord(3, 0x020C);
             plain(w, dib24(4, 2));
         }},
        {"StretchDibWithoutItsFixedPart",
         [](Wmf& w) {
             w.windowExt(4, 2);
             Bytes p;
             u32(p, SRCCOPY);
             // Five words hold the header and the raster operation, and end before the source and
             // destination rectangles.
             w.rawRecord(5, 0x0F43, p);
         }},
        {"BitmapLargerThanItsRecord",
         [](Wmf& w) {
             w.windowExt(4, 2);
             // The header promises 400 x 200 pixels but the record holds 4 x 2.
             Bytes dib = dib24(4, 2);
             // Little-endian fields of the bitmap header: 0x0190 at byte 4 is the width 400, and
             // 0xC8 at byte 8 the height 200.
             dib[4] = 0x90;
             dib[5] = 0x01;
             dib[8] = 0xC8;
             w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib);
             w.record(0x0000, {}); // padding record so that the stream goes on
         }},
        {"HugeSizeImage",
         [](Wmf& w) {
             w.windowExt(4, 2);
             // So close to the signed 32-bit limit that adding even the 40-byte bitmap header
             // would overflow a signed sum.
             w.stretchDib(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib24(4, 2, 0x7FFFFFF0));
         }},
    };
    for (const auto& c : cases) {
        Wmf w;
        c.build(w);
        Outcome o = readMetafile<WMFReader>(w.bytes());
        EXPECT_FALSE(o.usable) << c.name;
    }
}

TEST(MetafileEnd, RecordsAfterTheEndRecordAreNotRead)
{
    // The header declares more than the records before the end record hold.
    Wmf w;
    plain(w, dib24(4, 2));
    Bytes wmf = w.bytes();
    Bytes trailer;
    // A rectangle record of size zero. Had the walk gone on, either the drawing or the size would
    // have made the result unusable.
    u32(trailer, 0);
    u16(trailer, 0x041B);
    append(wmf, trailer);
    // The WMF header keeps the file size at byte 6, in words, so the 6-byte trailer adds 3. The
    // top byte is left alone because the file is far too small to reach it.
    uint32_t words = wmf[6] | (wmf[7] << 8) | (wmf[8] << 16);
    words += 3;
    wmf[6] = static_cast<unsigned char>(words);
    wmf[7] = static_cast<unsigned char>(words >> 8);
    wmf[8] = static_cast<unsigned char>(words >> 16);
    EXPECT_TRUE(readMetafile<WMFReader>(wmf).usable);

    Emf e;
    e.bounds[2] = 3;
    e.bounds[3] = 1;
    e.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib24(4, 2));
    Bytes emf = e.bytes();
    Bytes junk;
    u32(junk, 43);
    u32(junk, 0);
    append(emf, junk);
    // The EMF header keeps the size at byte 48, in bytes, so this trailer adds 8.
    uint32_t declared = emf[48] | (emf[49] << 8) | (emf[50] << 16);
    declared += 8;
    emf[48] = static_cast<unsigned char>(declared);
    emf[49] = static_cast<unsigned char>(declared >> 8);
    emf[50] = static_cast<unsigned char>(declared >> 16);
    EXPECT_TRUE(readMetafile<EMFReader>(emf).usable);
}

// The header still declares the full length, and the cut reaches into the bitmap record. The
// exception comes from the constructor, so a caller never gets a reader to ask.
TEST(WmfHostile, TruncatedMetafileFailsToRead)
{
    Wmf w;
    plain(w, dib24(4, 2));
    Bytes bytes = w.bytes();
    bytes.resize(bytes.size() - 30);
    MemoryInputStream in(bytes.data(), bytes.size());
    EXPECT_THROW(WMFReader reader(in), UnexpectedEOFException);
}

// ---- EMF ----

struct EmfCase {
    const char* name;
    void (*build)(Emf&, const Bytes& dib);
    bool usable;
};

// EMF bounds include their last pixel, so a right edge of 3 and a bottom edge of 1 describe a 4 x
// 2 frame.
void emfPlain(Emf& e, const Bytes& dib)
{
    e.bounds[2] = 3;
    e.bounds[3] = 1;
    e.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib);
}

const EmfCase kEmfCases[] = {
    {"OnlyTheBitmap", emfPlain, true},
    {"EmfPlusDual",
     [](Emf& e, const Bytes& dib) {
         // The EMF+ rows differ only in the bit at 1 << 16. Both are refused although an ordinary
         // bitmap record follows; a comment with another identifier changes nothing.
         e.record(70, {12, 0x2B464D45, 16385 | (1 << 16)});
         emfPlain(e, dib);
     },
     false},
    {"EmfPlusOnly",
     [](Emf& e, const Bytes& dib) {
         e.record(70, {12, 0x2B464D45, 16385});
         emfPlain(e, dib);
     },
     false},
    {"OtherCommentFirst",
     [](Emf& e, const Bytes& dib) {
         e.record(70, {4, 0x12345678});
         emfPlain(e, dib);
     },
     true},
    {"MetricMapMode",
     [](Emf& e, const Bytes& dib) {
         e.record(17, {2});
         emfPlain(e, dib);
     },
     false},
    {"AnisotropicScaled",
     [](Emf& e, const Bytes& dib) {
         e.bounds[2] = 99;
         e.bounds[3] = 49;
         e.record(17, {8});
         e.record(9, {400, 200});
         // The 400 x 200 window maps onto a 100 x 50 viewport, so the bitmap lands on 0..99 by
         // 0..49 and fills the bounds. The next row's 50 x 25 viewport shrinks it to half the
         // frame.
         e.record(11, {100, 50});
         e.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 0, 0, 400, 200, dib);
     },
     true},
    {"AnisotropicDrawnAtHalfTheFrame",
     [](Emf& e, const Bytes& dib) {
         e.bounds[2] = 99;
         e.bounds[3] = 49;
         e.record(17, {8});
         e.record(9, {400, 200});
         e.record(11, {50, 25});
         e.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 0, 0, 400, 200, dib);
     },
     false},
    {"ScaledViewportBack",
     [](Emf& e, const Bytes& dib) {
         e.bounds[2] = 99;
         e.bounds[3] = 49;
         e.record(17, {7});
         e.record(9, {400, 200});
         e.record(11, {200, 100});
         // Here the numerator comes first, the reverse of the WMF scale record: 200 x 100 times
         // 1/2 gives the 100 x 50 that the bounds need.
         e.record(31, {1, 2, 1, 2});
         e.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 0, 0, 400, 200, dib);
     },
     true},
    {"TextModeOrigins",
     [](Emf& e, const Bytes& dib) {
         e.bounds[2] = 3;
         e.bounds[3] = 1;
         // The destination starts at the window origin, so (10, 20) maps to (0, 0) and the frame
         // is filled.
         e.record(10, {10, 20});
         e.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 10, 20, 4, 2, dib);
     },
     true},
    {"WorldTransform",
     [](Emf& e, const Bytes& dib) {
         e.record(35, {1, 0, 0, 1, 0, 0});
         emfPlain(e, dib);
     },
     false},
    {"RectangleAfter",
     [](Emf& e, const Bytes& dib) {
         emfPlain(e, dib);
         e.record(43, {0, 0, 1, 1});
     },
     false},
    {"PolylineAfter",
     [](Emf& e, const Bytes& dib) {
         emfPlain(e, dib);
         e.record(4, {0, 0, 1, 1, 0});
     },
     false},
    {"ClipAfter",
     [](Emf& e, const Bytes& dib) {
         emfPlain(e, dib);
         e.record(30, {0, 0, 1, 1});
     },
     false},
    {"BitBltAfter",
     [](Emf& e, const Bytes& dib) {
         emfPlain(e, dib);
         e.record(76, {0, 0, 0, 0});
     },
     false},
    {"ClipBefore",
     [](Emf& e, const Bytes& dib) {
         // A clip set before the bitmap is accepted here, while one set after it is refused above.
         e.record(30, {0, 0, 4, 2});
         emfPlain(e, dib);
     },
     true},
    {"SaveAndRestoreAfter",
     [](Emf& e, const Bytes& dib) {
         emfPlain(e, dib);
         // Saving and restoring draw nothing, so they may follow the bitmap.
         e.record(33, {});
         e.record(34, {-1});
     },
     true},
    {"RecordSizeBelowEight",
     [](Emf& e, const Bytes& dib) {
         emfPlain(e, dib);
         // Less than the 8 bytes that a record's type and size take up themselves.
         e.rawRecord(43, 4);
     },
     false},
    {"RecordSizeZero",
     [](Emf& e, const Bytes& dib) {
         e.rawRecord(12, 0);
         emfPlain(e, dib);
     },
     false},
    {"MapModeRecordTooShort",
     [](Emf& e, const Bytes& dib) {
         // Eight bytes leave no room for the mode.
         e.rawRecord(17, 8);
         emfPlain(e, dib);
     },
     false},
    {"BitmapOffsetPastRecord",
     [](Emf& e, const Bytes& dib) {
         e.bounds[2] = 3;
         e.bounds[3] = 1;
         e.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib, 4000);
     },
     false},
    {"BitsPastRecord",
     [](Emf& e, const Bytes& dib) {
         e.bounds[2] = 3;
         e.bounds[3] = 1;
         // The fixed part of the record takes 80 bytes and the bitmap header 40, so 120 is the
         // right place for the pixels and only their length of 4000 runs too far. In the next row
         // the length of 24 fits, but offset 90 falls inside the bitmap header.
         e.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib, -1, 120, 4000);
     },
     false},
    {"BitsInsideHeader",
     [](Emf& e, const Bytes& dib) {
         e.bounds[2] = 3;
         e.bounds[3] = 1;
         e.stretchDIBits(SRCCOPY, 0, 0, 4, 2, 0, 0, 4, 2, dib, -1, 90, 24);
     },
     false},
};

class EmfWalk : public ::testing::TestWithParam<EmfCase> { };

TEST_P(EmfWalk, DecidesWhetherTheBitmapIsThePicture)
{
    Emf e;
    Bytes dib = dib24(4, 2);
    GetParam().build(e, dib);
    Outcome o = readMetafile<EMFReader>(e.bytes());
    EXPECT_EQ(GetParam().usable, o.usable);
    if (o.usable) {
        ASSERT_EQ(14 + dib.size(), o.extracted.size());
        EXPECT_EQ(asString(dib), o.extracted.substr(14));
        EXPECT_EQ(4, o.crop.right);
        EXPECT_EQ(2, o.crop.bottom);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, EmfWalk, ::testing::ValuesIn(kEmfCases),
                         [](const ::testing::TestParamInfo<EmfCase>& i) { return std::string(i.param.name); });

// A header of 80 bytes is too short to use. A longer one is fine as long as the walk starts where
// the header says it ends, not at a fixed 88 bytes.
TEST(EmfHeader, ShortHeaderIsUnusableAndLongHeaderIsSkipped)
{
    Emf e;
    emfPlain(e, dib24(4, 2));
    EXPECT_FALSE(readMetafile<EMFReader>(e.bytes(80)).usable);

    Bytes longer = e.bytes(96);
    // Eight more header bytes before the first record; the declared size grows with them.
    longer.insert(longer.begin() + 88, 8, 0);
    uint32_t declared = longer[48] | (longer[49] << 8) | (longer[50] << 16) | (uint32_t(longer[51]) << 24);
    declared += 8;
    for (int i = 0; i < 4; ++i)
        longer[48 + i] = static_cast<unsigned char>(declared >> (8 * i));
    EXPECT_TRUE(readMetafile<EMFReader>(longer).usable);
}

// Inclusive bounds make the frame 101 x 51 units. Of a bitmap drawn at 120 x 60, 12 * 101 / 120
// and 6 * 51 / 60 give 10 and 5 whole pixels.
TEST(EmfOverhang, CropKeepsThePartInsideTheFrame)
{
    Emf e;
    e.bounds[2] = 100;
    e.bounds[3] = 50;
    e.stretchDIBits(SRCCOPY, 0, 0, 12, 6, 0, 0, 120, 60, dib24(12, 6));
    Outcome o = readMetafile<EMFReader>(e.bytes());
    ASSERT_TRUE(o.usable);
    EXPECT_EQ(0, o.crop.left);
    EXPECT_EQ(0, o.crop.top);
    EXPECT_EQ(10, o.crop.right);
    EXPECT_EQ(5, o.crop.bottom);
}

// Edges are origin plus extent, so moving the origin moves both, and a negative extent puts the
// far edge before the origin.
TEST(MetafileContext, ScalingAndOrigins)
{
    MetafileContext c;
    EXPECT_EQ(1, c.mapmode());
    EXPECT_FALSE(c.hasWindowExt());
    c.setWindowOrg(10, 20);
    EXPECT_EQ(11, c.window().right); // the extent stays 1 x 1
    EXPECT_EQ(21, c.window().bottom);
    c.setWindowExt(100, -50);
    EXPECT_TRUE(c.hasWindowExt());
    EXPECT_EQ(110, c.window().right);
    EXPECT_EQ(-30, c.window().bottom);
    // Integer arithmetic: 100 * 1 / 3 is 33. The zero denominator on the other axis must not
    // divide; the extent becomes 0 and the bottom falls back on the origin, 20.
    c.scaleWindowExt(1, 3, 2, 0);
    EXPECT_EQ(10 + 33, c.window().right);
    EXPECT_EQ(20, c.window().bottom);
    // From the initial 1 x 1 viewport, -7 / 2 is cut towards zero to -3.
    c.scaleViewportExt(-7, 2, 3, 1);
    EXPECT_EQ(-3, c.viewport().right);
    EXPECT_EQ(3, c.viewport().bottom);
}

} // namespace
