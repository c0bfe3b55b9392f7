/*
 * Runs the optimiser on TIFF files made by command-line tools and checks the result with such
 * tools instead of the project's own code. A ConvertCase carries the shell commands that write
 * in.tif, the page count and the exit code to expect. The single test body builds the fixture,
 * optimises it, then takes one of two paths: a refused file must leave no output, while an
 * accepted one must come out as LZW with a predictor and unchanged pixels. Without the tools the
 * cases are skipped.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "image/standalone/SDNGOptimizer.h"

using sldctest::runCommand;
using sldctest::shellQuote;

namespace {

bool haveTools()
{
    for (const char* tool : {"/usr/bin/convert", "/usr/bin/tiffcp", "/usr/bin/tiffcmp", "/usr/bin/tiffinfo"})
        if (::access(tool, X_OK) != 0)
            return false;
    return true;
}

// Counts occurrences, not lines; the two agree as long as the needle appears once per line, as the
// tiffinfo labels searched for here do.
size_t countLines(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Each hit is cut from the needle up to the newline, which drops the indentation before it. On a
// last line without a newline, substr clamps the length to the end of the text.
std::string linesWith(const std::string& text, const std::string& needle)
{
    std::string found;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        found += text.substr(at, text.find('\n', at) - at) + "\n";
    return found;
}

struct ConvertCase {
    const char* name;
    // Shell commands, run in the scratch folder, that write the fixture "in.tif".
    const char* commands;
    size_t pages;
    sdng::OptimizerExitCode code;
};

class TiffWithTools : public ::testing::TestWithParam<ConvertCase> { };

} // namespace

TEST_P(TiffWithTools, PagesStayPixelIdenticalOrFileIsRefused)
{
    if (!haveTools())
        GTEST_SKIP() << "needs /usr/bin/convert, tiffcp, tiffcmp and tiffinfo";
    const ConvertCase& c = GetParam();
    sldctest::ScratchDir dir;
    const std::string input = dir.file("in.tif"), output = dir.file("out.tif");
    // The braces form one group, so stderr of each fixture command reaches the log, and the
    // relative file names land in the scratch folder.
    const std::string make = "cd " + shellQuote(dir.path()) + " && { " + c.commands + "; } 2>&1";
    std::string log;
    ASSERT_EQ(runCommand(make, &log), 0) << log;
    std::string inputInfo;
    ASSERT_EQ(runCommand("/usr/bin/tiffinfo " + shellQuote(input) + " 2>/dev/null", &inputInfo), 0);
    // A fixture with the wrong number of pages stops here, before it could be mistaken for a fault
    // of the optimiser.
    ASSERT_EQ(countLines(inputInfo, "TIFF Directory at offset"), c.pages);
    const std::string before = sldctest::readFile(input);

    sdng::OptimizerResult result;
    // A refusal returns true as well; result.code tells it from success.
    ASSERT_TRUE(SDNGOptimizer::optimize(sdng::FT_TIFF, toUTF32(input), toUTF32(output), nullptr, &result));
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(sldctest::readFile(input), before);
    if (c.code != sdng::OEC_SUCCESS) {
        EXPECT_FALSE(sldctest::fileExists(output));
        return;
    }

    std::string outputInfo;
    ASSERT_EQ(runCommand("/usr/bin/tiffinfo " + shellQuote(output) + " 2>&1", &outputInfo), 0);
    EXPECT_EQ(countLines(outputInfo, "TIFF Directory at offset"), c.pages);
    EXPECT_EQ(countLines(outputInfo, "Compression Scheme: LZW"), c.pages) << outputInfo;
    EXPECT_EQ(countLines(outputInfo, "Predictor: horizontal differencing 2"), c.pages) << outputInfo;
    // An absent tag gives an empty string on both sides, so an orientation added by the optimiser
    // also fails here.
    EXPECT_EQ(linesWith(outputInfo, "Orientation:"), linesWith(inputInfo, "Orientation:"));
    EXPECT_EQ(linesWith(outputInfo, "Photometric Interpretation:"),
              linesWith(inputInfo, "Photometric Interpretation:"));

    // tiffcmp stops at a differing compression, so the output is decompressed first.
    const std::string plain = dir.file("plain.tif");
    ASSERT_EQ(runCommand("/usr/bin/tiffcp -c none " + shellQuote(output) + " " + shellQuote(plain) + " 2>&1", &log), 0)
        << log;
    EXPECT_EQ(runCommand("/usr/bin/tiffcmp " + shellQuote(input) + " " + shellQuote(plain) + " 2>&1", &log), 0) << log;
}

#define CONVERT "/usr/bin/convert "
// The seed is turned into text: PLASMA(4) gives "-size 48x32 -seed 4 plasma:fractal -depth 8 ".
// The trailing space keeps the next option apart.
#define PLASMA(seed) "-size 48x32 -seed " #seed " plasma:fractal -depth 8 "

// In the last two cases only the final page is compressed, behind one or two uncompressed ones, so
// a check of the first page alone would not lead to the expected refusal. The names become test
// names and must stay unique, without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    ConvertMade, TiffWithTools,
    ::testing::Values(
        ConvertCase{"rgb", CONVERT PLASMA(4) "-compress none in.tif", 1, sdng::OEC_SUCCESS},
        ConvertCase{"rgba", CONVERT PLASMA(5) "-alpha set -channel A -fx 'i/w' +channel -compress none in.tif", 1,
                    sdng::OEC_SUCCESS},
        ConvertCase{"grey", CONVERT "-size 48x32 gradient:white-black -type Grayscale -depth 8 -compress none in.tif",
                    1, sdng::OEC_SUCCESS},
        ConvertCase{"minIsWhite",
                    CONVERT "-size 48x32 gradient:white-black -type Grayscale -depth 8 "
                            "-define quantum:polarity=min-is-white -compress none in.tif",
                    1, sdng::OEC_SUCCESS},
        ConvertCase{"rgb16", CONVERT "-size 48x32 -seed 6 plasma:fractal -depth 16 -compress none in.tif", 1,
                    sdng::OEC_SUCCESS},
        ConvertCase{"multiPage",
                    CONVERT PLASMA(7) "\\( -size 30x20 gradient:red-blue \\) "
                                      "\\( -size 20x40 gradient:white-black -type Grayscale \\) -compress none in.tif",
                    3, sdng::OEC_SUCCESS},
        ConvertCase{"orientation6", CONVERT PLASMA(8) "-orient RightTop -compress none in.tif", 1, sdng::OEC_SUCCESS},
        ConvertCase{"alreadyLzw", CONVERT PLASMA(9) "-compress lzw in.tif", 1, sdng::OEC_TIFF_COMPRESSED},
        ConvertCase{"jpeg", CONVERT PLASMA(10) "-compress jpeg in.tif", 1, sdng::OEC_TIFF_COMPRESSED},
        // tiffcp keeps each page's own compression when given none.
        ConvertCase{
            "laterPageLzw",
            CONVERT PLASMA(11) "-compress none p1.tif && " CONVERT PLASMA(12) "-compress lzw p2.tif && "
                                                                              "/usr/bin/tiffcp p1.tif p2.tif in.tif",
            2, sdng::OEC_TIFF_COMPRESSED},
        ConvertCase{"laterPageJpeg",
                    CONVERT PLASMA(13) "-compress none p1.tif && " CONVERT PLASMA(
                        14) "-compress jpeg p2.tif && "
                            "/usr/bin/tiffcp p1.tif p1.tif p2.tif in.tif",
                    3, sdng::OEC_TIFF_COMPRESSED}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });
