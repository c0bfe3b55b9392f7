// The in-place patch of the document summary stream read back by an outside compound-file
// reader: the new value at its places and every other stream unchanged, in files built here
// and in the corpus's 97-2003 documents.
#include <gtest/gtest.h>

#include "CompoundFileBuilder.h"
#include "TestSupport.h"
#include "office97/CompoundSearch.h"

using namespace sldctest;

namespace {

const std::string kData = SLDC_TEST_DATA_DIR;
// Split so that the D is not read as part of the hex escape.
const std::string kSummary = "\x05"
                             "DocumentSummaryInformation";

// The import's exit status decides, so a missing interpreter and a missing module both give false.
bool haveOlefile()
{
    return runCommand("/usr/bin/python3 -c 'import olefile' 2>/dev/null") == 0;
}

// Returns the script's exit status, 0 when the patched file is as expected. Error output is merged
// into the report, so a Python traceback shows in the failure message. The value goes into the
// command unquoted and must be a plain number.
int check(const std::string& original, const std::string& patched, uint32_t offset, const std::string& value,
          std::string* report)
{
    return runCommand("/usr/bin/python3 " + shellQuote(kData + "/check_summary_patch.py") + " " + shellQuote(original) +
                          " " + shellQuote(patched) + " " + std::to_string(offset) + " " + value + " 2>&1",
                      report);
}

TEST(CompoundSearchTools, BuiltFilesReadBackWithTheNewValue)
{
    if (!haveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    // One size on each side of the 4096-byte cutoff, so both the mini stream and the regular
    // sectors are patched. The patch at 200 ends at 259 and fits in 300.
    for (size_t size : {size_t(300), size_t(6000)}) {
        SCOPED_TRACE(size);
        ScratchDir dir;
        std::string original = dir.file("original.cfb"), patched = dir.file("patched.cfb");
        std::string summary(size, '\0');
        for (size_t i = 0; i < size; ++i)
            summary[i] = static_cast<char>(i * 13);
        ASSERT_TRUE(writeCompoundFile(original, {{kSummary, summary},
                                                 {"Workbook", std::string(7000, '\x21')},
                                                 {"\x05SummaryInformation", std::string(200, '\x22')}}));
        // The patch works in place, so it gets a copy and the original stays for comparison.
        writeFile(patched, readFile(original));
        CompoundSearch search(patched);
        ASSERT_TRUE(search.ReplaceFilesizeProperty(200, 0x00000000DEADBEEFull));
        // The checker is another process and reads the file from disk, so the search is closed
        // first.
        search.Close();
        std::string report;
        EXPECT_EQ(check(original, patched, 200, "0xDEADBEEF", &report), 0) << report;
        // The report shows the eight bytes low byte first: EF BE AD DE, then four zeros.
        EXPECT_NE(report.find("EFBEADDE00000000"), std::string::npos) << report;
        // The checker tells a wrong value from the right one.
        EXPECT_NE(check(original, patched, 200, "0xDEADBEEE", &report), 0);
    }
}

TEST(CompoundSearchTools, CorpusDocumentsReadBackWithTheNewValue)
{
    if (!haveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    if (corpusDir().empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    int patchedFiles = 0;
    for (const char* folder : {"xls", "doc", "ppt"}) {
        for (const std::string& file : filesWithExtension(corpusDir() + "/" + folder, {".xls", ".doc", ".ppt"})) {
            SCOPED_TRACE(file);
            ScratchDir dir;
            std::string copy = dir.file("copy");
            // Corpus files are never patched themselves, only their copies in the scratch
            // directory.
            writeFile(copy, readFile(file));
            CompoundSearch search(copy);
            // A refusal is allowed here, since a corpus file need not have the stream or room for
            // the patch.
            bool patched = search.ReplaceFilesizeProperty(0, 123456789);
            search.Close();
            if (!patched) {
                // Refused or without the stream: not a byte changed.
                EXPECT_TRUE(readFile(copy) == readFile(file));
                continue;
            }
            ++patchedFiles;
            std::string report;
            EXPECT_EQ(check(file, copy, 0, "123456789", &report), 0) << report;
        }
    }
    // If every file were refused, the loop would pass without checking a single patch.
    EXPECT_GT(patchedFiles, 0);
}

} // namespace
