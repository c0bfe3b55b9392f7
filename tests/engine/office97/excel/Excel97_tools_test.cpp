// Excel 97-2003 workbooks made by the office suite and from the sample corpus, optimised by
// the workbook optimiser constructed directly and checked with outside tools: the suite reads
// the same cell values, the other streams are unchanged, and pictures shrink to their shown size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>

#include "CompoundFileBuilder.h"
#include "MetafileFixtures.h"
#include "OfficeRender.h"
#include "PictureFixtures.h"
#include "PresentationBuilder97.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "WorkbookBuilder97.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/excel/Excel.h"
#include "office97/excel/WorkBook.h"

using namespace sldctest;

namespace {

const std::string kData = SLDC_TEST_DATA_DIR;

bool haveWorkbookTools()
{
    if (!fileExists("/usr/bin/soffice"))
        return false;
    return runCommand("/usr/bin/python3 -c 'import olefile, openpyxl, PIL' 2>/dev/null") == 0;
}

// The cell values of every sheet as the suite exports them, sheet after sheet.
std::string cellValues(const ScratchDir& dir, const std::string& xls, const std::string& name)
{
    std::string outDir = dir.file("csv-" + name);
    runCommand("mkdir -p " + shellQuote(outDir));
    std::string copy = outDir + "/" + name + ".xls";
    runCommand("cp " + shellQuote(xls) + " " + shellQuote(copy));
    // Sheet number -1: one file per sheet.
    if (!convert(dir, {copy}, "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'",
                 outDir))
        return std::string();
    std::string listing;
    runCommand("cd " + shellQuote(outDir) + " && ls *.csv 2>/dev/null | sort", &listing);
    std::istringstream files(listing);
    std::string file, all;
    while (std::getline(files, file)) {
        // The files are named after the copy; the sheet names follow.
        all += "== " + file.substr(name.size()) + "\n" + readFile(outDir + "/" + file);
    }
    // Formulas of the current time differ from one export to the next.
    return std::regex_replace(all, std::regex("\\d{1,2}:\\d\\d:\\d\\d"), "hh:mm:ss");
}

struct Check {
    int status;
    std::string report;
};

Check checkWorkbook(const std::string& original, const std::string& output)
{
    Check c;
    c.status = runCommand("/usr/bin/python3 " + shellQuote(kData + "/check_xls97.py") + " " + shellQuote(original) +
                              " " + shellQuote(output) + " 2>&1",
                          &c.report);
    return c;
}

// The pixel sizes "WxH -> WxH" of each picture in the report.
std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> pictureSizes(const std::string& report)
{
    std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> sizes;
    std::regex line("picture \\d+ (\\d+)x(\\d+) -> (\\d+)x(\\d+)");
    for (std::sregex_iterator i(report.begin(), report.end(), line), end; i != end; ++i)
        sizes.push_back({{std::stoi((*i)[1]), std::stoi((*i)[2])}, {std::stoi((*i)[3]), std::stoi((*i)[4])}});
    return sizes;
}

// flattened: set when embedded objects became their preview pictures.
void optimise(const std::string& input, const std::string& output, const ISettings& settings, bool* flattened = nullptr)
{
    Excel excel(toUTF32(input), toUTF32(output), false, true);
    RecordingProgress progress;
    excel.blipInfo(&progress);
    ASSERT_TRUE(excel.optimize(&settings, &progress));
    excel.write();
    if (flattened)
        *flattened = excel.hiddenContentRemoved();
}

TEST(Excel97Tools, SuiteWorkbookKeepsItsCellsAndItsPictureShrinksToItsShownSize)
{
    if (!haveWorkbookTools())
        GTEST_SKIP() << "LibreOffice or python3-olefile/openpyxl/PIL missing";
    ScratchDir dir;
    ASSERT_EQ(runCommand("/usr/bin/python3 " + shellQuote(kData + "/excel97_fixture.py") + " " +
                         shellQuote(dir.file("book.xlsx")) + " " + shellQuote(dir.file("picture.png"))),
              0);
    ASSERT_TRUE(convert(dir, {dir.file("book.xlsx")}, "xls", dir.path()));
    const std::string input = dir.file("book.xls"), output = dir.file("out.xls");
    ASSERT_TRUE(fileExists(input));

    TestSettings settings = settingsAt150DpiKeepingObjects();
    optimise(input, output, settings);
    ASSERT_TRUE(fileExists(output));
    EXPECT_LT(readFile(output).size(), readFile(input).size());

    Check check = checkWorkbook(input, output);
    EXPECT_EQ(check.status, 0) << check.report;
    auto sizes = pictureSizes(check.report);
    ASSERT_EQ(sizes.size(), 1u) << check.report;
    EXPECT_EQ(sizes[0].first, std::make_pair(1200, 900));
    // Shown at 2.5 x 1.875 inches, at 150 dots per inch: 375 x 281 pixels, give or take the
    // cell rounding of the anchor.
    EXPECT_LE(sizes[0].second.first, 380) << check.report;
    EXPECT_LE(sizes[0].second.second, 285) << check.report;
    EXPECT_GE(sizes[0].second.first, 300) << check.report;

    std::string before = cellValues(dir, input, "before"), after = cellValues(dir, output, "after");
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before.find("text 20"), std::string::npos);
    EXPECT_NE(before.find("second sheet"), std::string::npos);
    EXPECT_EQ(before, after);
}

TEST(Excel97Tools, CheckerNoticesAChangedStream)
{
    if (!haveWorkbookTools())
        GTEST_SKIP() << "LibreOffice or python3-olefile/openpyxl/PIL missing";
    ScratchDir dir;
    ASSERT_EQ(runCommand("/usr/bin/python3 " + shellQuote(kData + "/excel97_fixture.py") + " " +
                         shellQuote(dir.file("book.xlsx")) + " " + shellQuote(dir.file("picture.png"))),
              0);
    ASSERT_TRUE(convert(dir, {dir.file("book.xlsx")}, "xls", dir.path()));
    // A copy with one byte of a cell record changed must fail the comparison.
    std::string bytes = readFile(dir.file("book.xls"));
    size_t at = bytes.find("text 7");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 5] = '9';
    writeFile(dir.file("changed.xls"), bytes);
    EXPECT_NE(checkWorkbook(dir.file("book.xls"), dir.file("changed.xls")).status, 0);
}

// Pictures, cropped or not, become smaller pictures that the suite draws as it drew the
// originals: a crop cut away from the picture is cut away from the shape's crop too.
struct PictureRender {
    const char* name;
    std::function<std::string()> picture;
    std::vector<std::pair<uint16_t, uint32_t>> properties;
};

std::ostream& operator<<(std::ostream& out, const PictureRender& c)
{
    return out << c.name;
}

class PictureWorkbooks : public ::testing::TestWithParam<PictureRender> { };

TEST_P(PictureWorkbooks, RenderAsBefore)
{
    if (!haveTools())
        GTEST_SKIP() << "LibreOffice, poppler-utils or python3-skimage missing";
    const PictureRender& c = GetParam();
    ScratchDir dir;
    std::string shape = sheetShape97(c.properties, sheetAnchor97(1, 0, 1, 0, 4, 1023, 12, 255));
    std::string stream = workbookStream97(biffSplit(0x00EB, pictureStore97({c.picture()})), {sheetWithShape97(shape)});
    const std::string input = dir.file("before.xls"), output = dir.file("after.xls");
    ASSERT_TRUE(writeCompoundFile(input, {{"Workbook", stream}}));
    TestSettings settings = settingsAt150DpiKeepingObjects();
    optimise(input, output, settings);
    EXPECT_LT(readFile(output).size() + 20000, readFile(input).size());
    const std::string pdfDir = dir.file("pdf");
    runCommand("mkdir -p " + shellQuote(pdfDir));
    ASSERT_TRUE(convert(dir, {input, output}, "pdf", pdfDir));
    EXPECT_EQ(1, pages(pdfDir + "/after.pdf"));
    // The suite draws the picture itself, so the pages compared are not both empty.
    std::string images;
    runCommand("/usr/bin/pdfimages -list " + shellQuote(pdfDir + "/before.pdf") + " | tail -n +3", &images);
    EXPECT_FALSE(images.empty()) << "the original's picture is not drawn";
    EXPECT_GE(lowestPageSimilarity(dir, pdfDir + "/before.pdf", pdfDir + "/after.pdf"), 0.95);
}

const std::string kPictureUid(16, '\x42');
const std::vector<std::pair<uint16_t, uint32_t>> kShown = {{0x4104, 1}};
const std::vector<std::pair<uint16_t, uint32_t>> kCroppedAtTheTopAndLeft = {
    {0x0100, 16384}, {0x0102, 8192}, {0x4104, 1}};

INSTANTIATE_TEST_SUITE_P(
    Metafiles, PictureWorkbooks,
    ::testing::Values(PictureRender{"Enhanced", [] { return photoMetafile(true, 600, 450, kPictureUid); }, kShown},
                      PictureRender{"Windows", [] { return photoMetafile(false, 600, 450, kPictureUid); }, kShown},
                      PictureRender{"CroppedAtTheTopAndLeft", [] { return photoMetafile(true, 600, 450, kPictureUid); },
                                    kCroppedAtTheTopAndLeft}),
    [](const ::testing::TestParamInfo<PictureRender>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Rasters, PictureWorkbooks,
    ::testing::Values(PictureRender{"PngCroppedAtTheTopAndLeft",
                                    [] { return blip97(0xF01E, 0x6E0, kPictureUid, photoPNG(1200, 900, 5)); },
                                    kCroppedAtTheTopAndLeft},
                      PictureRender{"JpegCroppedAtTheTopAndLeft",
                                    [] { return blip97(0xF01D, 0x46A, kPictureUid, jpegOf(photoPNG(1200, 900, 6))); },
                                    kCroppedAtTheTopAndLeft}),
    [](const ::testing::TestParamInfo<PictureRender>& info) { return std::string(info.param.name); });

// Every corpus workbook either ends in an engine failure or is written so that the suite reads
// the same cells, the other streams are unchanged and no picture gained pixels.
TEST(Excel97Tools, CorpusWorkbooks)
{
    if (!haveWorkbookTools())
        GTEST_SKIP() << "LibreOffice or python3-olefile/openpyxl/PIL missing";
    if (corpusDir().empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    std::vector<std::string> files = filesWithExtension(corpusDir() + "/xls", {".xls"});
    if (files.empty())
        GTEST_SKIP() << "no xls files in the corpus";
    TestSettings settings = settingsAt150DpiKeepingObjects();
    int written = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ScratchDir dir;
        const std::string output = dir.file("out.xls");
        std::string original = readFile(file);
        bool flattened = false;
        try {
            optimise(file, output, settings, &flattened);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: engine failure %s\n", file.c_str(), toUTF8(e.description()).c_str());
            EXPECT_EQ(readFile(file), original);
            continue;
        }
        EXPECT_EQ(readFile(file), original);
        ++written;
        Check check = checkWorkbook(file, output);
        EXPECT_EQ(check.status, 0) << check.report;
        std::fprintf(stderr, "%s: %zu -> %zu bytes\n%s", file.c_str(), original.size(), readFile(output).size(),
                     check.report.c_str());
        for (const auto& size : pictureSizes(check.report)) {
            EXPECT_LE(size.second.first, size.first.first) << check.report;
            EXPECT_LE(size.second.second, size.first.second) << check.report;
        }
        std::string before = cellValues(dir, file, "before");
        if (!before.empty()) {
            EXPECT_EQ(before, cellValues(dir, output, "after"));
        }
        // The suite draws the sheets as it drew them, pictures made smaller included. Where
        // objects became their previews, the suite draws the stored preview instead of the
        // object itself, so only the pages are counted.
        if (haveTools()) {
            const std::string pdfDir = dir.file("pdf");
            runCommand("mkdir -p " + shellQuote(pdfDir));
            runCommand("cp " + shellQuote(file) + " " + shellQuote(dir.file("before.xls")));
            ASSERT_TRUE(convert(dir, {dir.file("before.xls"), output}, "pdf", pdfDir));
            const std::string a = pdfDir + "/before.pdf", b = pdfDir + "/out.pdf";
            EXPECT_EQ(pages(a), pages(b));
            double likeness = lowestPageSimilarity(dir, a, b);
            std::fprintf(stderr, "%s: lowest page likeness %.4f%s\n", file.c_str(), likeness,
                         flattened ? " (objects flattened)" : "");
            if (!flattened) {
                EXPECT_GE(likeness, 0.95);
            }
        }
    }
    EXPECT_GT(written, 0);
}

} // namespace
