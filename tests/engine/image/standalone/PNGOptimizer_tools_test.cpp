/*
 * Takes the whole PNG path through the installed pngquant: ImageMagick draws a picture,
 * SDNGOptimizer compresses it into a second file, and pngcheck judges the outcome. It skips where
 * one of these programs is missing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "image/standalone/PNGQuantInvocation.h"
#include "image/standalone/SDNGOptimizer.h"

using sldctest::runCommand;
using sldctest::shellQuote;

// The real program, found as production finds it, on names a shell would mangle.
TEST(PNGOptimizerWithTools, RealProgramWritesAValidPng)
{
    for (const char* tool : {"/usr/bin/convert", "/usr/bin/pngcheck"})
        if (::access(tool, X_OK) != 0)
            GTEST_SKIP() << "needs " << tool;
    if (PNGQuantInvocation::pngQuantExecutablePath().empty())
        GTEST_SKIP() << "no pngquant program";

    const char* names[] = {"picture.png", "-a name with spaces $(x) ; 'q'.png", "Bild ü 画.png"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        sldctest::ScratchDir dir;
        const std::string input = dir.file(name), output = dir.file(std::string("out ") + name);
        std::string log;
        // The png24: prefix forces true colour, so turning the picture into a palette image has
        // bytes to save and the size check at the end can hold. The fixed seed asks for the same
        // fractal on each run.
        ASSERT_EQ(runCommand("/usr/bin/convert -size 96x64 -seed 3 plasma:fractal -depth 8 " +
                                 shellQuote("png24:" + input) + " 2>&1",
                             &log),
                  0)
            << log;
        const std::string before = sldctest::readFile(input);

        sdng::OptimizerResult result;
        ASSERT_TRUE(SDNGOptimizer::optimize(sdng::FT_PNG, toUTF32(input), toUTF32(output), nullptr, &result));
        // A wide string does not print as text in a narrow message, so only its length is shown.
        EXPECT_EQ(result.code, sdng::OEC_SUCCESS) << std::wstring(result.message).size();
        EXPECT_STREQ(result.message, L"");
        EXPECT_EQ(sldctest::readFile(input), before);
        ASSERT_TRUE(sldctest::fileExists(output));
        EXPECT_EQ(runCommand("/usr/bin/pngcheck " + shellQuote(output) + " 2>&1", &log), 0) << log;
        EXPECT_LT(sldctest::readFile(output).size(), before.size());
    }
}
