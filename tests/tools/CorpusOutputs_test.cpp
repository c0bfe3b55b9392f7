// The driver writes, for every file of the corpus, the same bytes as the recorded build did:
// speed and structure work must not change a single output. The tables in
// tests/data/corpus_outputs/ hold, per corpus folder and settings profile, each file's state,
// error and the SHA-256 of its output.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

const std::string kTableDir = std::string(SLDC_TEST_DATA_DIR) + "/corpus_outputs";

struct RecordedOutput {
    int state = 0;
    int error = 0;
    std::string digest; // "-" when no output was written
};

// The rows of one profile, by file name.
std::map<std::string, RecordedOutput> recorded(const std::string& table, const std::string& profile)
{
    // A table that cannot be opened gives an empty map, which the test reports before it runs the
    // driver.
    std::map<std::string, RecordedOutput> rows;
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string rowProfile, name;
        RecordedOutput row;
        // The fields are split at white space, so a file name can hold none. A row with a field
        // missing or a state that is no number is passed over, and its file then shows up as one
        // without a record. Of two rows with the same name the later one counts.
        if (fields >> rowProfile >> name >> row.state >> row.error >> row.digest && rowProfile == profile)
            rows[name] = row;
    }
    return rows;
}

// The last "state=N error=M" of the driver's report.
bool lastResult(const std::string& text, int& state, int& error)
{
    // The text holds the trace lines as well as the report, so the search runs from the end to
    // take the final result.
    size_t at = text.rfind("state=");
    if (at == std::string::npos)
        return false;
    return std::sscanf(text.c_str() + at, "state=%d error=%d", &state, &error) == 2;
}

std::string sha256(const std::string& path)
{
    std::string text;
    // Reading from standard input keeps the file's name out of what sha256sum prints, so the first
    // 64 characters are the digest in hexadecimal. The empty string returned on failure equals
    // neither a digest nor the "-" of a missing output.
    if (sldctest::runCommand("sha256sum < " + sldctest::shellQuote(path), &text) != 0 || text.size() < 64)
        return std::string();
    return text.substr(0, 64);
}

struct OutputsCase {
    const char* folder;
    const char* profile;
};

class CorpusOutputs : public ::testing::TestWithParam<OutputsCase> { };

// Each name is both a folder of the corpus and, with .txt added, the name of its table.
const char* const kFolders[] = {"doc", "docx", "jpeg", "pdf", "png", "ppt", "pptx", "tiff", "xls", "xlsx"};
// "balanced" runs without a settings file; any other profile needs a .json file of its name beside
// the tables.
const char* const kProfiles[] = {"balanced", "wide", "keep"};

// Pairs every folder with every profile, 10 times 3 or 30 cases, in the order doc_balanced,
// doc_wide, doc_keep, docx_balanced. The cases hold pointers to string literals, so copying them
// is harmless.
std::vector<OutputsCase> allCases()
{
    std::vector<OutputsCase> cases;
    for (const char* folder : kFolders)
        for (const char* profile : kProfiles)
            cases.push_back({folder, profile});
    return cases;
}

} // namespace

TEST_P(CorpusOutputs, MatchTheRecordedDigests)
{
    const std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set: no real-world files to compare";
    const std::string folder = GetParam().folder;
    const std::vector<std::string> files = sldctest::corpusFiles(corpus + "/" + folder);
    if (files.empty())
        GTEST_SKIP() << "no files in the corpus's " << folder << " folder";
    const std::string profile = GetParam().profile;
    const std::string table = kTableDir + "/" + folder + ".txt";
    const std::map<std::string, RecordedOutput> rows = recorded(table, profile);
    ASSERT_FALSE(rows.empty()) << "no rows for " << profile << " in " << table;
    const std::string settings = profile == std::string("balanced")
                                     ? std::string()
                                     : " --settings " + sldctest::shellQuote(kTableDir + "/" + profile + ".json");

    sldctest::ScratchDir dir;
    for (const std::string& file : files) {
        // The tables name files without their folder.
        const std::string name = file.substr(file.rfind('/') + 1);
        SCOPED_TRACE(name);
        auto row = rows.find(name);
        if (row == rows.end()) {
            ADD_FAILURE() << "no recorded output for this file: record one with the build it must match";
            continue;
        }
        const std::string output = dir.file("out");
        // All files share this output path. Were an earlier output left here, a run that writes
        // nothing would be given that file's digest instead of "-".
        std::remove(output.c_str());
        std::string text;
        // A run that hangs is killed after 300 seconds. The exit status is not looked at, because
        // the result is read from the report; without a result line the assertion below ends the
        // whole case, not just this file.
        sldctest::runCommand("timeout -s KILL 300 " + sldctest::shellQuote(SLDC_TOOL_PATH) + settings + " " +
                                 sldctest::shellQuote(file) + " " + sldctest::shellQuote(output) + " 2>&1",
                             &text);
        int state = -1, error = -1;
        ASSERT_TRUE(lastResult(text, state, error)) << text;
        EXPECT_EQ(state, row->second.state);
        EXPECT_EQ(error, row->second.error);
        // The "-" stands for no output, as in the tables, so a recorded failure also checks that
        // nothing was written.
        const std::string digest = sldctest::fileExists(output) ? sha256(output) : std::string("-");
        EXPECT_EQ(digest, row->second.digest) << "the output differs from the recorded one";
        std::remove(output.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusOutputs, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<OutputsCase>& info) {
                             return std::string(info.param.folder) + "_" + info.param.profile;
                         });
