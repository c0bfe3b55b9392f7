// Every real-world presentation package ends in a state and an error code; a written
// output is a whole package, and the input is left as it was.
#include <gtest/gtest.h>

#include "EngineRun.h"
#include "PresentationFixtures.h"
#include "TestProfiles.h"

using namespace sldctest;

// Runs each package twice, once per flattening setting. Three end states are accepted, so a file
// the engine cannot reduce is no failure; what must hold is that state, output file and input
// agree.
TEST(PPTXCorpus, EveryPresentationEndsInAResult)
{
    std::string corpus = corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set; no real-world presentations to read";
    std::vector<std::string> files = filesWithExtension(corpus + "/pptx", {".pptx", ".pptm", ".potx", ".ppsx"});
    // A corpus folder that is set but holds no such file fails here, instead of passing without
    // having read anything.
    ASSERT_FALSE(files.empty());
    for (bool flatten : {false, true}) {
        for (const std::string& file : files) {
            ScratchDir dir;
            // Taken before the run, so that a write to the input shows up below; its length is
            // also what the output is measured against.
            std::string before = readFile(file);
            TestSettings settings = settingsAt150DpiKeepingObjects();
            settings.values().flattenEmbeddedObjects = flatten;
            EngineResult result = runEngine(file, dir.file("out.pptx"), settings);
            EXPECT_EQ(readFile(file), before) << file;
            EXPECT_TRUE(result.state == sldcengine::STATE_DONE || result.state == sldcengine::STATE_FAILED ||
                        result.state == sldcengine::STATE_NOT_HANDLED)
                << file;
            EXPECT_EQ(fileExists(dir.file("out.pptx")), result.state == sldcengine::STATE_DONE) << file;
            std::printf("corpus %s flatten %d: state %d error %d%s %s\n", file.c_str(), flatten, result.state,
                        result.error, result.hiddenContentRemoved ? " objects flattened" : "", result.detail.c_str());
            if (!flatten) {
                EXPECT_FALSE(result.hiddenContentRemoved) << file;
            }
            if (result.state != sldcengine::STATE_DONE)
                continue;
            EXPECT_NO_THROW(readZipDirectory(dir.file("out.pptx"))) << file;
            // The 10,240 is added to the output's side because the sizes are unsigned: subtracted
            // from a smaller input it would wrap to a huge number.
            EXPECT_LE(readFile(dir.file("out.pptx")).size() + 10240, before.size()) << file;
        }
    }
}
