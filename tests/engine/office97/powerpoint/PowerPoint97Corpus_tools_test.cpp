// Every PowerPoint 97-2003 file of the corpus through the engine entry: an outcome for each
// (never a crash), outputs that keep what they should (checked without the engine's code),
// open in the office suite with the same page count and are skipped by their tag next time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "EngineRun.h"
#include "OfficeRender.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "sldcengine/EngineCodes.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Application.h"

using namespace sldctest;

namespace {

// Runs each corpus presentation through the engine and judges the result from outside. A file
// either fails and leaves no output, or is done and then has to pass the Python checker and be
// refused as already optimised on a second run. The finished pairs are collected first and turned
// into PDF in one office run afterwards, where the page counts of original and output are
// compared. Without the corpus or the outside tools the test is skipped.
const std::string kData = SLDC_TEST_DATA_DIR;

std::string baseName(const std::string& path)
{
    // With no slash, rfind gives npos and adding 1 wraps it to 0, so the whole path is the name.
    // Only the last extension goes: "a/b.c.ppt" gives "b.c".
    std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

} // namespace

TEST(PowerPoint97Corpus, EveryFileEndsWithAnOutcomeAndEveryOutputChecksOut)
{
    std::string folder = corpusDir();
    std::vector<std::string> files =
        folder.empty() ? std::vector<std::string>() : filesWithExtension(folder + "/ppt", {".ppt"});
    if (files.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set or has no ppt folder";
    for (const char* tool : {"/usr/bin/soffice", "/usr/bin/pdfinfo"})
        if (!fileExists(tool))
            GTEST_SKIP() << "needs soffice and pdfinfo";
    if (runCommand("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs python3 with olefile";
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    std::vector<std::string> renders;
    std::vector<std::pair<std::string, std::string>> done;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // The prefixes orig_ and out_ keep the two PDFs of a pair apart, as both end up in one
        // folder under their base names.
        std::string copy = dir.file("orig_" + baseName(file) + ".ppt");
        writeFile(copy, readFile(file));
        std::string output = dir.file("out_" + baseName(file) + ".ppt");
        EngineResult outcome = runEngine(copy, output, settings);
        if (outcome.state != sldcengine::STATE_DONE) {
            EXPECT_EQ(sldcengine::STATE_FAILED, outcome.state);
            EXPECT_FALSE(fileExists(output));
            continue;
        }
        std::string report;
        EXPECT_EQ(0, runCommand("/usr/bin/python3 " + shellQuote(kData + "/check_ppt97.py") + " " + shellQuote(copy) +
                                    " " + shellQuote(output) + " --tagged 2>&1",
                                &report))
            << report;
        EngineResult again = runEngine(output, dir.file("again.ppt"), settings);
        EXPECT_EQ(sldcengine::ERROR_ALREADY_OPTIMIZED, again.error);
        renders.push_back(copy);
        renders.push_back(output);
        done.push_back({copy, output});
    }
    // If every corpus file failed, the loop above would pass without one output having been
    // checked.
    ASSERT_FALSE(done.empty());
    // The home folder and the user profile both lie in the scratch folder, so the run does not
    // touch or depend on the user's own office settings.
    std::string command = "cd " + shellQuote(dir.path()) + " && HOME=" + shellQuote(dir.path()) +
                          " /usr/bin/soffice -env:UserInstallation=file://" + dir.path() +
                          "/profile --headless --norestore --convert-to pdf --outdir " + shellQuote(dir.file("pdf"));
    for (const std::string& file : renders)
        command += " " + shellQuote(file);
    // The exit status is not used. A document that was not converted shows up below through its
    // page count.
    runCommand(command + " >/dev/null 2>&1");
    for (const auto& pair : done) {
        SCOPED_TRACE(pair.first);
        int before = pages(dir.file("pdf/" + baseName(pair.first) + ".pdf"));
        // The office suite cannot open some originals at all; their outputs are not measured.
        if (before < 0)
            continue;
        EXPECT_EQ(before, pages(dir.file("pdf/" + baseName(pair.second) + ".pdf")));
    }
}
