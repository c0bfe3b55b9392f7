/*
 * Builds small TIFF files in a scratch folder, recompresses them and reads the output back to
 * compare pixels and tags. One table lists pages that must be copied, another pages that must be
 * refused; page() supplies a default page that a case changes through a callback, and damage()
 * alters the bytes of a finished file. Refused files go through TIFFOpt for its numeric result and
 * then through TIFFOptimizer for the result code and message that callers see. Inputs are read
 * before and after these runs to show that they did not change.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cwchar>

#include "TestSupport.h"
#include "TiffFixtures.h"
#include "sldcengine/TextConversion.h"
#include "image/standalone/TIFFOpt.h"
#include "image/standalone/TIFFOptimizer.h"

using sldctest::TiffPage;

namespace {

// Returns a new page by value, so cases share no state. Without a callback it is the default page,
// which the rgb8 case copies as it is.
TiffPage page(std::function<void(TiffPage&)> change = nullptr)
{
    TiffPage p;
    // Calling an empty std::function would throw, so the default argument has to be tested first.
    if (change)
        change(p);
    return p;
}

// Keeps every announced total in order, so a test can compare the whole list and notice a second
// announcement. It never cancels.
struct RecordingProgress : sdng::IProgress {
    int fills = 0;
    std::vector<uint64_t> sizes;
    void fillBar() override { ++fills; }
    void size(uint64_t total, bool isZip) override
    {
        EXPECT_FALSE(isZip);
        sizes.push_back(total);
    }
    void update(uint64_t, bool) override { }
    bool isCancelled() override { return false; }
};

// The name becomes part of the test name, so it has to be unique and made of letters, digits and
// underscores.
struct CopyCase {
    const char* name;
    std::vector<TiffPage> pages;
};

// Plain tests below use the same suite name. They do not clash, because the instantiation puts its
// prefix in front and Pages/TiffRecompression is a suite of its own.
class TiffRecompression : public ::testing::TestWithParam<CopyCase> { };

} // namespace

// Every page comes out LZW with the predictor, pixel for pixel, with its orientation and
// its tags as they were.
TEST_P(TiffRecompression, CopiesEveryPageLosslessly)
{
    sldctest::ScratchDir dir;
    const std::string input = dir.file("in.tif"), output = dir.file("out.tif");
    ASSERT_TRUE(sldctest::writeTiff(input, GetParam().pages));
    const std::string before = sldctest::readFile(input);

    TIFFOpt recompressor(input, output, nullptr, nullptr);
    ASSERT_EQ(recompressor.optimize(), TIFFOpt::kSuccess) << recompressor.getStatusString();
    // A position of 0 means that the status line begins with the input path and the two Success
    // fields; what follows them is left open.
    EXPECT_EQ(recompressor.getStatusString().find(input + ",Success,Success,"), 0u);

    EXPECT_EQ(sldctest::readFile(input), before);
    std::vector<std::string> in = sldctest::decodedPages(input), out = sldctest::decodedPages(output);
    // The count is checked against the case and then against the input. Comparing the two files
    // alone would also pass if both were decoded only in part, and the loop below relies on equal
    // lengths for its indexes.
    ASSERT_EQ(out.size(), GetParam().pages.size());
    ASSERT_EQ(in.size(), out.size());
    std::vector<sldctest::TiffPageInfo> inInfo = sldctest::pageInfo(input), outInfo = sldctest::pageInfo(output);
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        // Two failed decodes would be equal too, so an empty page must not count as a match.
        EXPECT_FALSE(out[i].empty());
        // Compared as a bool to keep raw pixels out of a failure message.
        EXPECT_TRUE(in[i] == out[i]);
        EXPECT_EQ(outInfo[i].compression, COMPRESSION_LZW);
        EXPECT_EQ(outInfo[i].predictor, PREDICTOR_HORIZONTAL);
        EXPECT_EQ(outInfo[i].orientation, inInfo[i].orientation);
        EXPECT_EQ(outInfo[i].photometric, inInfo[i].photometric);
        EXPECT_EQ(outInfo[i].description, inInfo[i].description);
        // The first page decides the strip height of every page.
        EXPECT_EQ(outInfo[i].rowsPerStrip, std::min(inInfo[0].rowsPerStrip, 16u));
    }
}

// Each case changes one property of the page layout, or changes it from one page to the next,
// since the writer has to set up every directory anew. All of them must end as LZW with the
// horizontal predictor, whatever the sample size or plane layout.
INSTANTIATE_TEST_SUITE_P(
    Pages, TiffRecompression,
    ::testing::Values(CopyCase{"rgb8", {page()}}, CopyCase{"rgba8", {page([](TiffPage& p) {
                                                               p.samplesPerPixel = 4;
                                                               p.alpha = true;
                                                           })}},
                      CopyCase{"grey8", {page([](TiffPage& p) {
                                   p.samplesPerPixel = 1;
                                   p.photometric = 1;
                               })}},
                      CopyCase{"minIsWhite", {page([](TiffPage& p) {
                                   p.samplesPerPixel = 1;
                                   // In TIFF, 0 means that the lowest value is white and 1 that it
                                   // is black. The value has to be copied along with the samples;
                                   // changing one without the other would invert the picture.
                                   p.photometric = 0;
                               })}},
                      CopyCase{"rgb16", {page([](TiffPage& p) { p.bitsPerSample = 16; })}},
                      CopyCase{"float32", {page([](TiffPage& p) {
                                   p.samplesPerPixel = 1;
                                   p.photometric = 1;
                                   p.bitsPerSample = 32;
                                   // Without this tag a reader takes 32-bit samples for unsigned
                                   // integers. The test still expects the horizontal predictor
                                   // here and not the floating-point one; it takes differences of
                                   // the samples as 32-bit integers, so every bit pattern comes
                                   // back.
                                   p.tags = [](TIFF* t) { TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP); };
                               })}},
                      CopyCase{"palette", {page([](TiffPage& p) {
                                   p.samplesPerPixel = 1;
                                   p.photometric = PHOTOMETRIC_PALETTE;
                                   p.tags = [](TIFF* t) {
                                       static uint16_t map[3][256];
                                       for (int i = 0; i < 256; ++i) {
                                           // Colour maps hold 16-bit values. Multiplying by 257
                                           // spreads 0 to 255 over the full range: 0 stays 0, 128
                                           // becomes 32896 and 255 becomes 65535.
                                           map[0][i] = static_cast<uint16_t>(i * 257);
                                           map[1][i] = static_cast<uint16_t>((255 - i) * 257);
                                           map[2][i] = 0x8000;
                                       }
                                       TIFFSetField(t, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
                                   };
                               })}},
                      CopyCase{"separatePlanes", {page([](TiffPage& p) { p.planar = PLANARCONFIG_SEPARATE; })}},
                      CopyCase{"orientation6", {page([](TiffPage& p) { p.orientation = 6; })}},
                      CopyCase{"orientations",
                               {page([](TiffPage& p) { p.orientation = 3; }), page([](TiffPage& p) {
                                    // Every page has another orientation than the one before it,
                                    // so a value carried over from the previous page would show.
                                    p.orientation = 2;
                                    p.seed = 2;
                                }),
                                page([](TiffPage& p) {
                                    // Orientations 5 to 8 swap rows and columns for display. The
                                    // stored pixels must stay as they are and the tag alone be
                                    // copied; turning them and keeping the tag would turn the
                                    // picture twice.
                                    p.orientation = 7;
                                    p.seed = 3;
                                }),
                                page([](TiffPage& p) {
                                    p.orientation = 8;
                                    p.seed = 4;
                                })}},
                      CopyCase{"describedAndResolved", {page([](TiffPage& p) {
                                   p.tags = [](TIFF* t) {
                                       TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "scan of page one");
                                       TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
                                       TIFFSetField(t, TIFFTAG_YRESOLUTION, 150.5);
                                       TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
                                       TIFFSetField(t, TIFFTAG_SOFTWARE, "fixture");
                                       // This tag takes two values, the page index counted from
                                       // zero and the number of pages.
                                       TIFFSetField(t, TIFFTAG_PAGENUMBER, 0, 1);
                                   };
                               })}},
                      CopyCase{"multiPageStripHeights",
                               {page([](TiffPage& p) {
                                    p.height = 32;
                                    p.rowsPerStrip = 16;
                                }),
                                page([](TiffPage& p) {
                                    p.height = 32;
                                    p.rowsPerStrip = 8;
                                    p.seed = 5;
                                }),
                                page([](TiffPage& p) {
                                    // With the strip height of the first page, these 20 rows
                                    // become one strip of 16 and a last one of 4. The page also
                                    // has one sample per pixel after pages with the default
                                    // layout, so a row buffer sized for the first page would not
                                    // match it.
                                    p.height = 20;
                                    p.rowsPerStrip = 8;
                                    p.seed = 9;
                                    p.samplesPerPixel = 1;
                                    p.photometric = 1;
                                })}},
                      CopyCase{"planesChangeBetweenPages", {page(), page([](TiffPage& p) {
                                                                // Separate planes are stored one after the other and
                                                                // not pixel by pixel. Coming second, this page shows
                                                                // whether the layout is read for each page or taken
                                                                // from the first.
                                                                p.planar = PLANARCONFIG_SEPARATE;
                                                                p.seed = 3;
                                                            })}}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// BigTIFF directories are read in their own layout; the output is a classic file.
TEST(TiffRecompression, BigTiffInputGivesClassicOutput)
{
    sldctest::ScratchDir dir;
    const std::string input = dir.file("in.tif"), output = dir.file("out.tif");
    ASSERT_TRUE(sldctest::writeTiff(input, {page(), page([](TiffPage& p) { p.seed = 6; })}, true));
    // Byte 3 is the version: '+' is 43 for BigTIFF, '*' is 42 for a classic file, and II marks
    // little-endian order. The length 4 is needed in both comparisons, as a string built from the
    // literal alone would stop before the zero byte.
    ASSERT_EQ(sldctest::readFile(input).substr(0, 4), std::string("II+\0", 4));
    TIFFOpt recompressor(input, output, nullptr, nullptr);
    ASSERT_EQ(recompressor.optimize(), TIFFOpt::kSuccess) << recompressor.getStatusString();
    EXPECT_EQ(sldctest::readFile(output).substr(0, 4), std::string("II*\0", 4));
    std::vector<std::string> in = sldctest::decodedPages(input);
    // Checked on its own, since two empty lists would be equal as well.
    EXPECT_EQ(in.size(), 2u);
    EXPECT_TRUE(in == sldctest::decodedPages(output));
}

// Every page's EXIF directory is written before the page and its values carried over.
TEST(TiffRecompression, ExifDirectoryIsCarriedOver)
{
    sldctest::ScratchDir dir;
    const std::string input = dir.file("in.tif"), output = dir.file("out.tif");
    // The inner callback runs when the file is written, after this lambda has returned, so it
    // captures by value. For taken only the pointer is copied, which is enough because the
    // arguments are string literals.
    auto withExif = [](uint16_t iso, const char* taken) {
        return page([iso, taken](TiffPage& p) {
            p.seed = iso;
            p.exifTags = [iso, taken](TIFF* t) {
                // One eighth is exact both as a fraction and in binary, so the value read back can
                // be compared without a tolerance for rounding.
                TIFFSetField(t, EXIFTAG_EXPOSURETIME, 0.125);
                TIFFSetField(t, EXIFTAG_DATETIMEORIGINAL, taken);
                // This tag holds a list, so it is set with a count and an array even for a single
                // value.
                uint16_t isoValues[] = {iso};
                TIFFSetField(t, EXIFTAG_ISOSPEEDRATINGS, 1, isoValues);
                TIFFSetField(t, EXIFTAG_FLASH, 1);
            };
        });
    };
    // The middle page has no EXIF data. It shows that a directory is neither made up for it nor
    // taken over from the page before.
    ASSERT_TRUE(sldctest::writeTiff(
        input, {withExif(200, "2024:01:02 03:04:05"), page(), withExif(400, "2025:06:07 08:09:10")}));
    TIFFOpt recompressor(input, output, nullptr, nullptr);
    ASSERT_EQ(recompressor.optimize(), TIFFOpt::kSuccess) << recompressor.getStatusString();
    EXPECT_TRUE(sldctest::decodedPages(input) == sldctest::decodedPages(output));

    // Offsets are taken from the output, where the directories lie in other places than in the
    // input. An exif offset of 0 means that the page has none.
    std::vector<sldctest::TiffDirectoryOffsets> offsets = sldctest::directoryOffsets(output);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[1].exif, 0u);
    const struct {
        size_t page;
        uint16_t iso;
        const char* taken;
    } expected[] = {{0, 200, "2024:01:02 03:04:05"}, {2, 400, "2025:06:07 08:09:10"}};
    TIFF* tiff = TIFFOpen(output.c_str(), "r");
    ASSERT_TRUE(tiff);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.page);
        ASSERT_NE(offsets[e.page].exif, 0u);
        // Makes the EXIF directory the current one of the handle, so the reads below look there
        // and not in the page. The offset is absolute, so there is no need to select the page
        // first.
        ASSERT_TRUE(TIFFReadEXIFDirectory(tiff, offsets[e.page].exif));
        // Filled with a pointer into memory that the library owns, as iso is below. Neither is
        // freed here, and both are done with before the next directory is read.
        char* taken = nullptr;
        uint16_t isoCount = 0, flash = 0;
        uint16_t* iso = nullptr;
        // Delivered in the storage size the library declares for the field.
        if (TIFFFieldSetGetSize(TIFFFindField(tiff, EXIFTAG_EXPOSURETIME, TIFF_ANY)) == 4) {
            // TIFFGetField writes through an untyped pointer, so a variable of the wrong width
            // would be filled in part or written past its end.
            float exposure = 0;
            EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposure));
            EXPECT_FLOAT_EQ(exposure, 0.125f);
        } else {
            double exposure = 0;
            EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposure));
            EXPECT_DOUBLE_EQ(exposure, 0.125);
        }
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_DATETIMEORIGINAL, &taken));
        EXPECT_STREQ(taken, e.taken);
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso));
        ASSERT_EQ(isoCount, 1);
        EXPECT_EQ(iso[0], e.iso);
        EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_FLASH, &flash));
        EXPECT_EQ(flash, 1);
    }
    TIFFClose(tiff);
}

namespace {

// Everything but kNoDamage is applied to the finished file by damage(), since a normal writer
// would not produce such links and sizes.
enum Damage { kNoDamage, kLoopChain, kExifChain, kHugeLength };

// One input with two expectations: result is what TIFFOpt returns, while code and message are what
// TIFFOptimizer makes of the same file.
struct RefusedCase {
    const char* name;
    std::vector<TiffPage> pages;
    Damage damage;
    int result;
    sdng::OptimizerExitCode code;
    const wchar_t* message;
};

class TiffRefusal : public ::testing::TestWithParam<RefusedCase> { };

// Changes the file in place after it has been written. The ASSERT macros need a void function; a
// failing one marks the test as failed and leaves this helper, but the calling test goes on.
void damage(const std::string& path, Damage kind)
{
    // Has to come before the patches, because a looped chain has no end at which a walk through it
    // could stop.
    std::vector<sldctest::TiffDirectoryOffsets> offsets = sldctest::directoryOffsets(path);
    ASSERT_FALSE(offsets.empty());
    // The last directory points back to the first: with two pages the chain runs 1, 2, 1, 2 and so
    // on. Classic files store 32-bit offsets, so the cast loses nothing.
    if (kind == kLoopChain) {
        ASSERT_TRUE(sldctest::patchNextOffset(path, offsets.back().directory,
                                              static_cast<uint32_t>(offsets.front().directory)));
    }
    if (kind == kHugeLength) {
        // One strip of one billion rows that the file does not hold.
        ASSERT_TRUE(sldctest::patchLongTag(path, offsets.back().directory, TIFFTAG_IMAGELENGTH, 1000000000u));
        // Rows per strip has to grow along with the length. With the 16 rows of the case, the new
        // length would call for 1000000000 / 16 = 62500000 strips, and the directory would
        // contradict itself instead of just promising too much data.
        ASSERT_TRUE(sldctest::patchLongTag(path, offsets.back().directory, TIFFTAG_ROWSPERSTRIP, 1000000000u));
    }
    // The EXIF directory gets the first page as its successor. Its chain then has more than one
    // entry, which is what kExifCountNotOne reports.
    if (kind == kExifChain) {
        ASSERT_TRUE(
            sldctest::patchNextOffset(path, offsets.front().exif, static_cast<uint32_t>(offsets.front().directory)));
    }
}

// Adds a small EXIF directory to the page. The flash tag alone can be copied; the maker note is
// what makes the page one to refuse.
void withExif(TiffPage& p, bool makerNote)
{
    p.exifTags = [makerNote](TIFF* t) {
        TIFFSetField(t, EXIFTAG_FLASH, 1);
        if (makerNote) {
            static const char note[] = "vendor bytes";
            // The count goes through a variable argument list as an int, so the size_t is cast. It
            // includes the closing zero byte: 12 characters and 1 make 13.
            TIFFSetField(t, EXIFTAG_MAKERNOTE, static_cast<int>(sizeof note), note);
        }
    };
}

} // namespace

// A file that cannot be copied without loss is refused with its own result, and leaves
// no output behind and its input untouched.
TEST_P(TiffRefusal, RefusesAndLeavesNoOutput)
{
    const RefusedCase& c = GetParam();
    sldctest::ScratchDir dir;
    const std::string input = dir.file("in.tif"), output = dir.file("out.tif");
    ASSERT_TRUE(sldctest::writeTiff(input, c.pages));
    damage(input, c.damage);
    // Read after the damage, so that the damaged bytes are what has to survive both runs.
    const std::string before = sldctest::readFile(input);

    {
        // The block ends the life of the recompressor, so its destructor has finished before the
        // output is looked for and before the second run uses the same paths.
        TIFFOpt recompressor(input, output, nullptr, nullptr);
        EXPECT_EQ(recompressor.optimize(), c.result) << recompressor.getStatusString();
    }
    EXPECT_FALSE(sldctest::fileExists(output));

    RecordingProgress progress;
    sdng::TIFFOptimizer optimizer;
    sdng::OptimizerResult result = optimizer.optimize(toUTF32(input), toUTF32(output), &progress);
    EXPECT_EQ(result.code, c.code);
    EXPECT_STREQ(result.message, c.message);
    // The braces make a list with the single entry 100, not 100 zeros. A refused file thus
    // announces its total once, just as it fills the bar once.
    EXPECT_EQ(progress.sizes, std::vector<uint64_t>{100});
    EXPECT_EQ(progress.fills, 1);
    EXPECT_FALSE(sldctest::fileExists(output));
    EXPECT_EQ(sldctest::readFile(input), before);
}

// The reasons fall into groups. Compressed pages, whether LZW or JPEG, share one result; tiles and
// EXIF maker notes count as unsupported tags together with private ones. Pages that cannot be
// rewritten with the predictor or read in full are copy failures, and broken directory chains end
// as a plain OEC_FAILURE with their own message.
INSTANTIATE_TEST_SUITE_P(
    Files, TiffRefusal,
    ::testing::Values(RefusedCase{"lzwFirstPage",
                                  {page([](TiffPage& p) { p.compression = COMPRESSION_LZW; })},
                                  kNoDamage,
                                  TIFFOpt::kCompressedImage,
                                  sdng::OEC_TIFF_COMPRESSED,
                                  L"SDTIFF_ERROR_COMPRESSED_IMAGE_FOUND"},
                      RefusedCase{"jpegFirstPage",
                                  {page([](TiffPage& p) {
                                      p.compression = COMPRESSION_JPEG;
                                      // JPEG works in blocks of 8 rows, or 16 with subsampled
                                      // colour, so a strip height of 16 suits both.
                                      p.rowsPerStrip = 16;
                                  })},
                                  kNoDamage,
                                  TIFFOpt::kCompressedImage,
                                  sdng::OEC_TIFF_COMPRESSED,
                                  L"SDTIFF_ERROR_COMPRESSED_IMAGE_FOUND"},
                      RefusedCase{"lzwLaterPage",
                                  {page(), page([](TiffPage& p) { p.compression = COMPRESSION_LZW; })},
                                  kNoDamage,
                                  TIFFOpt::kCompressedImage,
                                  sdng::OEC_TIFF_COMPRESSED,
                                  L"SDTIFF_ERROR_COMPRESSED_IMAGE_FOUND"},
                      RefusedCase{"jpegLaterPage",
                                  {page(), page(), page([](TiffPage& p) {
                                       // Two good pages come first. The refusal must not depend on
                                       // the first page alone, and those two must not be left
                                       // behind as a partial output.
                                       p.compression = COMPRESSION_JPEG;
                                       p.rowsPerStrip = 16;
                                   })},
                                  kNoDamage,
                                  TIFFOpt::kCompressedImage,
                                  sdng::OEC_TIFF_COMPRESSED,
                                  L"SDTIFF_ERROR_COMPRESSED_IMAGE_FOUND"},
                      RefusedCase{"privateTagFirstPage",
                                  {page([](TiffPage& p) { p.tags = [](TIFF* t) { sldctest::setPrivateTag(t, 7); }; })},
                                  kNoDamage,
                                  TIFFOpt::kUnsupportedTags,
                                  sdng::OEC_TIFF_UNSUPPORTED_TAGS,
                                  L"SDTIFF_ERROR_UNSUPPORTED_TAGS_FOUND"},
                      RefusedCase{
                          "privateTagLaterPage",
                          {page(), page([](TiffPage& p) { p.tags = [](TIFF* t) { sldctest::setPrivateTag(t, 7); }; })},
                          kNoDamage,
                          TIFFOpt::kUnsupportedTags,
                          sdng::OEC_TIFF_UNSUPPORTED_TAGS,
                          L"SDTIFF_ERROR_UNSUPPORTED_TAGS_FOUND"},
                      RefusedCase{"tiledFirstPage",
                                  {page([](TiffPage& p) { p.tiled = true; })},
                                  kNoDamage,
                                  TIFFOpt::kUnsupportedTags,
                                  sdng::OEC_TIFF_UNSUPPORTED_TAGS,
                                  L"SDTIFF_ERROR_UNSUPPORTED_TAGS_FOUND"},
                      RefusedCase{"tiledLaterPage",
                                  {page(), page([](TiffPage& p) { p.tiled = true; })},
                                  kNoDamage,
                                  TIFFOpt::kUnsupportedTags,
                                  sdng::OEC_TIFF_UNSUPPORTED_TAGS,
                                  L"SDTIFF_ERROR_UNSUPPORTED_TAGS_FOUND"},
                      RefusedCase{"exifMakerNote",
                                  {page([](TiffPage& p) { withExif(p, true); })},
                                  kNoDamage,
                                  TIFFOpt::kUnsupportedTags,
                                  sdng::OEC_TIFF_UNSUPPORTED_TAGS,
                                  L"SDTIFF_ERROR_UNSUPPORTED_TAGS_FOUND"},
                      RefusedCase{"bilevel",
                                  {page([](TiffPage& p) {
                                      p.samplesPerPixel = 1;
                                      // The horizontal predictor of libtiff works on whole samples
                                      // of 8 bits or more, so a page with 1 bit per sample cannot
                                      // be written in the form that every copied page gets.
                                      p.bitsPerSample = 1;
                                      p.photometric = 0;
                                  })},
                                  kNoDamage,
                                  TIFFOpt::kCopyFailed,
                                  sdng::OEC_TIFF_COPY_FAILED,
                                  L"SDTIFF_ERROR_COPYIFDTAGS"},
                      RefusedCase{"ycbcrSubsampledLaterPage",
                                  {page(), page([](TiffPage& p) {
                                       p.photometric = PHOTOMETRIC_YCBCR;
                                       // Subsampled colour is stored in units that cover several
                                       // pixels and rows, so the data does not consist of plain
                                       // rows of pixels that could be copied one by one.
                                       p.subsampling = 2;
                                       p.rowsPerStrip = 16;
                                   })},
                                  kNoDamage,
                                  TIFFOpt::kCopyFailed,
                                  sdng::OEC_TIFF_COPY_FAILED,
                                  L"SDTIFF_ERROR_COPYIFDTAGS"},
                      RefusedCase{"pixelsMissingFromFile",
                                  {page(), page([](TiffPage& p) { p.rowsPerStrip = 16; })},
                                  kHugeLength,
                                  TIFFOpt::kCopyFailed,
                                  sdng::OEC_TIFF_COPY_FAILED,
                                  L"SDTIFF_ERROR_COPYIFDTAGS"},
                      RefusedCase{"loopingChain",
                                  {page(), page()},
                                  kLoopChain,
                                  TIFFOpt::kReadTagsFailed,
                                  sdng::OEC_FAILURE,
                                  L"SDTIFF_ERROR_READTAGS"},
                      RefusedCase{"exifChainNotOne",
                                  {page([](TiffPage& p) { withExif(p, false); })},
                                  kExifChain,
                                  TIFFOpt::kExifCountNotOne,
                                  sdng::OEC_FAILURE,
                                  L"SDTIFF_ERROR_EXIFIFD_COUNT"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(TiffRecompression, PathsThatCannotBeUsed)
{
    sldctest::ScratchDir dir;
    const std::string good = dir.file("good.tif");
    ASSERT_TRUE(sldctest::writeTiff(good, {page()}));
    sldctest::writeFile(dir.file("text.tif"), "plain text, no picture");
    const std::string before = sldctest::readFile(good);

    // The first two inputs fail for different reasons, no file and no TIFF header, but give the
    // same result. An output in a folder that does not exist cannot be created.
    struct Case {
        std::string input, output;
        int result;
    } cases[] = {
        {dir.file("missing.tif"), dir.file("out1.tif"), TIFFOpt::kInputOpenFailed},
        {dir.file("text.tif"), dir.file("out2.tif"), TIFFOpt::kInputOpenFailed},
        {good, dir.file("no/such/folder/out.tif"), TIFFOpt::kOutputOpenFailed},
        // Given twice, the input must not be truncated by creating the output.
        {good, good, TIFFOpt::kOutputOpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        TIFFOpt recompressor(c.input, c.output, nullptr, nullptr);
        EXPECT_EQ(recompressor.optimize(), c.result);
        EXPECT_NE(recompressor.getStatusString().find(",Error,TIFFOpen failed opening"), std::string::npos);
        // In the last case the output is the input itself, which has to be there still.
        if (c.output != good) {
            EXPECT_FALSE(sldctest::fileExists(c.output));
        }
        sdng::TIFFOptimizer optimizer;
        // A file that cannot be opened gives an empty message, unlike the refused files, which
        // carry an SDTIFF text. The null progress has to be accepted as well.
        sdng::OptimizerResult result = optimizer.optimize(toUTF32(c.input), toUTF32(c.output), nullptr);
        EXPECT_EQ(result.code, sdng::OEC_FAILURE);
        EXPECT_STREQ(result.message, L"");
    }
    // Compared after the loop, so it also covers the case where the same path was given twice.
    EXPECT_EQ(sldctest::readFile(good), before);
}

TEST(TiffRecompression, OptimizerReportsSuccessWithEmptyMessage)
{
    sldctest::ScratchDir dir;
    // The names hold blanks and letters outside ASCII, so both paths have to survive the way from
    // UTF-8 to UTF-32 and back to the file system.
    const std::string input = dir.file("in ünï.tif"), output = dir.file("out ünï.tif");
    ASSERT_TRUE(sldctest::writeTiff(input, {page(), page([](TiffPage& p) { p.seed = 4; })}));
    RecordingProgress progress;
    sdng::TIFFOptimizer optimizer;
    // The refusals above run without the desktop setting; here it is on, and a good file must
    // still end in success and fill the bar once.
    optimizer.setIsDesktop();
    sdng::OptimizerResult result = optimizer.optimize(toUTF32(input), toUTF32(output), &progress);
    EXPECT_EQ(result.code, sdng::OEC_SUCCESS);
    EXPECT_STREQ(result.message, L"");
    EXPECT_EQ(progress.fills, 1);
    EXPECT_TRUE(sldctest::decodedPages(input) == sldctest::decodedPages(output));
}
