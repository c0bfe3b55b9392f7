// Every real-world Word document ends in the state and error code it is expected to,
// with its input left as it was; a written output is a whole package.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "EngineRun.h"
#include "PictureFixtures.h"
#include "sldcengine/EngineCodes.h"
#include "TestProfiles.h"

using namespace sldctest;

namespace {

const int kDone = sldcengine::STATE_DONE, kFailed = sldcengine::STATE_FAILED;
const int kNone = sldcengine::ERROR_NONE, kNotSmaller = sldcengine::ERROR_NOT_REDUCED,
          kEncrypted = sldcengine::ERROR_ENCRYPTED;

struct Expected {
    int state;
    int error;
};

// Files not listed here are expected to end as not smaller: they hold no picture that
// can shrink by enough.
const std::map<std::string, Expected>& expectedResults()
{
    static const std::map<std::string, Expected> table = {
        {"May_12_04.docx", {kDone, kNone}},
        {"Outreach_Toolkit_2007_After_the_Flood_Fact_Sheet[1].docx", {kDone, kNone}},
        {"VariousPictures.docx", {kDone, kNone}},
        {"complex1_NOR.docx", {kDone, kNone}},
        {"issue_51265_3.docx", {kDone, kNone}},
        {"pic-1.docx", {kDone, kNone}},
        {"pic-4.docx", {kDone, kNone}},
        {"picture_watermark_with_auto_scale_and_washout.docx", {kDone, kNone}},
        {"stress004.docx", {kDone, kNone}},
        {"stress009.docx", {kDone, kNone}},
        {"stress011.docx", {kDone, kNone}},
        {"stress018.docx", {kDone, kNone}},
        {"stress023.docx", {kDone, kNone}},
        // A password-protected document is a compound file that holds the package.
        {"bug53475-password-is-pass.docx", {kFailed, kEncrypted}},
    };
    return table;
}

} // namespace

TEST(DOCXCorpus, EveryDocumentEndsInItsExpectedResult)
{
    std::string corpus = corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set; no real-world Word documents to read";
    std::vector<std::string> files = filesWithExtension(corpus + "/docx", {".docx", ".docm", ".dotx", ".dotm"});
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        ScratchDir dir;
        std::string before = readFile(file);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        std::string out = dir.file("out" + file.substr(file.rfind('.')));
        EngineResult result = runEngine(file, out, settings);
        std::string name = file.substr(file.rfind('/') + 1);
        std::printf("corpus %s: state %d error %d %s\n", name.c_str(), result.state, result.error,
                    result.detail.c_str());
        EXPECT_EQ(readFile(file), before) << name;
        auto expected = expectedResults().find(name);
        Expected want = expected == expectedResults().end() ? Expected{kFailed, kNotSmaller} : expected->second;
        EXPECT_EQ(result.state, want.state) << name << " " << result.detail;
        EXPECT_EQ(result.error, want.error) << name << " " << result.detail;
        EXPECT_EQ(fileExists(out), result.state == kDone) << name;
        if (result.state != kDone)
            continue;
        EXPECT_NO_THROW(readZipDirectory(out)) << name;
        EXPECT_LE(readFile(out).size() + 10240, before.size()) << name;
    }
}
