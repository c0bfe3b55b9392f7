// Every real-world sample goes through the driver and ends with a state and an error code:
// no crash, no hang, and the input unchanged.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                files.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string lastLine(const std::string& text)
{
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return std::string();
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

class CorpusFolder : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(CorpusFolder, EveryFileEndsWithAStateAndAnErrorCode)
{
    const std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set: no real-world samples to run";
    const std::vector<std::string> files = filesIn(corpus + "/" + GetParam());
    if (files.empty())
        GTEST_SKIP() << "no files in " << GetParam();
    sldctest::ScratchDir dir;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string before;
        ASSERT_EQ(sldctest::runCommand("md5sum < " + sldctest::shellQuote(file), &before), 0);
        const std::string output = dir.file("out");
        std::string text;
        // A hang is a failure: the driver is stopped after two minutes.
        const int status = sldctest::runCommand("timeout -s KILL 120 " + sldctest::shellQuote(SLDC_TOOL_PATH) + " " +
                                                    sldctest::shellQuote(file) + " " + sldctest::shellQuote(output) +
                                                    " 2>&1",
                                                &text);
        EXPECT_TRUE(status == 0 || status == 2 || status == 3) << "exit status " << status << "\n" << text;
        const std::string last = lastLine(text);
        EXPECT_EQ(last.rfind("state=", 0), 0u) << text;
        EXPECT_NE(text.find("type="), std::string::npos);
        EXPECT_EQ(sldctest::fileExists(output), status == 0);
        std::string after;
        sldctest::runCommand("md5sum < " + sldctest::shellQuote(file), &after);
        EXPECT_EQ(before, after) << "the input was changed";
        std::remove(output.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFolder,
                         ::testing::Values("docx", "jpeg", "pdf", "png", "ppt", "pptx", "tiff", "xlsx"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
