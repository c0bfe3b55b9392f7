// Every real-world sample goes through the driver and ends with a state and an error code:
// no crash, no hang, nothing on standard error in a quiet run, and the input unchanged; and each ends with the state and error code
// that tests/data/corpus-outcomes.tsv expects of it, so that a change which turns working
// samples into failures (or the reverse) shows, and the table is updated on purpose.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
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
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

struct Outcome {
    int state = -1;
    int error = -1;
};

bool operator==(const Outcome& a, const Outcome& b)
{
    return a.state == b.state && a.error == b.error;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "state=" << o.state << " error=" << o.error;
}

// Rows of "folder/name<TAB>state<TAB>error"; lines starting with '#' are notes.
std::map<std::string, Outcome> expectedOutcomes()
{
    std::map<std::string, Outcome> table;
    std::ifstream in(std::string(SLDC_TEST_DATA_DIR) + "/corpus-outcomes.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string path;
        Outcome o;
        if (std::getline(fields, path, '\t') && fields >> o.state >> o.error)
            table[path] = o;
        else
            ADD_FAILURE() << "unreadable row of corpus-outcomes.tsv: " << line;
    }
    return table;
}

// The driver's report line, "state=S error=E".
Outcome reported(const std::string& line)
{
    Outcome o;
    if (std::sscanf(line.c_str(), "state=%d error=%d", &o.state, &o.error) != 2)
        return Outcome();
    return o;
}

const char* const kFolders[] = {"doc", "docx", "jpeg", "pdf", "png", "ppt", "pptx", "tiff", "xls", "xlsx"};

class CorpusFolder : public ::testing::TestWithParam<const char*> { };

} // namespace

// The table and the corpus name the same files: a sample added to the corpus needs its
// row, and a row whose sample is gone is stale.
TEST(CorpusOutcomes, TableHasARowForEverySample)
{
    const std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set: no real-world samples to compare";
    std::map<std::string, Outcome> table = expectedOutcomes();
    ASSERT_FALSE(table.empty()) << "tests/data/corpus-outcomes.tsv is missing or empty";
    std::map<std::string, bool> seen;
    for (const std::string& folder : sldctest::corpusFiles(corpus)) {
        for (const std::string& file : sldctest::corpusFiles(folder)) {
            const std::string key = file.substr(corpus.size() + 1);
            seen[key] = true;
            EXPECT_TRUE(table.count(key)) << "no expected outcome for " << key;
        }
    }
    for (const auto& row : table)
        EXPECT_TRUE(seen.count(row.first)) << "the table names a sample the corpus lacks: " << row.first;
    for (const auto& key : seen) {
        const std::string folder = key.first.substr(0, key.first.find('/'));
        EXPECT_TRUE(std::find(std::begin(kFolders), std::end(kFolders), folder) != std::end(kFolders))
            << "the corpus folder " << folder << " is not run";
    }
}

TEST_P(CorpusFolder, EveryFileEndsWithAStateAndAnErrorCode)
{
    const std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set: no real-world samples to run";
    const std::vector<std::string> files = filesIn(corpus + "/" + GetParam());
    if (files.empty())
        GTEST_SKIP() << "no files in " << GetParam();
    const std::map<std::string, Outcome> table = expectedOutcomes();
    sldctest::ScratchDir dir;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string before;
        ASSERT_EQ(sldctest::runCommand("md5sum < " + sldctest::shellQuote(file), &before), 0);
        const std::string output = dir.file("out");
        const std::string errors = dir.file("stderr.txt");
        std::string text;
        // A hang is a failure: the driver is stopped after two minutes. A quiet run says
        // nothing on standard error, whatever the engine, its libraries or its helper
        // programs meet in the file.
        const int status = sldctest::runCommand("timeout -s KILL 120 " + sldctest::shellQuote(SLDC_TOOL_PATH) +
                                                    " --quiet " + sldctest::shellQuote(file) + " " +
                                                    sldctest::shellQuote(output) + " 2>" + sldctest::shellQuote(errors),
                                                &text);
        EXPECT_TRUE(status == 0 || status == 2 || status == 3) << "exit status " << status << "\n" << text;
        EXPECT_EQ(sldctest::readFile(errors), "") << "a quiet run wrote on standard error";
        const std::string last = lastLine(text);
        EXPECT_EQ(last.rfind("state=", 0), 0u) << text;
        const std::string key = file.substr(corpus.size() + 1);
        auto row = table.find(key);
        if (row == table.end())
            ADD_FAILURE() << "no expected outcome for " << key << " (it ended with " << last << ")";
        else
            EXPECT_EQ(row->second, reported(last)) << key << ": the expected outcome changed\n" << text;
        EXPECT_NE(text.find("type="), std::string::npos);
        EXPECT_EQ(sldctest::fileExists(output), status == 0);
        std::string after;
        sldctest::runCommand("md5sum < " + sldctest::shellQuote(file), &after);
        EXPECT_EQ(before, after) << "the input was changed";
        std::remove(output.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFolder, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
