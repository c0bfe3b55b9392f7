// Every Word 97-2003 document of the sample corpus, constructed and optimised
// directly: each ends written or with an engine failure, never a crash, and its
// input is left as it was.
#include <gtest/gtest.h>

#include <cstdio>

#include "TestSettings.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "base/TextConversion.h"
#include "office97/word/WordDocument.h"

using namespace sldctest;

namespace {

std::vector<std::string> corpusDocuments()
{
    std::string corpus = corpusDir();
    return corpus.empty() ? std::vector<std::string>() : filesWithExtension(corpus + "/doc", {".doc"});
}

TEST(WordDocumentCorpus, EveryDocumentEndsWrittenOrWithAnEngineFailure)
{
    std::vector<std::string> files = corpusDocuments();
    if (files.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set or has no doc folder";
    ScratchDir dir;
    TestSettings settings;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string before = readFile(file);
        std::string output = dir.file("out.doc");
        std::remove(output.c_str());
        bool written = false;
        try {
            WordDocument document(toUTF32(file), toUTF32(output), false, true);
            RecordingProgress progress;
            document.blipInfo(&progress);
            if (!document.encryptedFile() && !document.complexFile() && document.wordSaved()) {
                ASSERT_TRUE(document.optimize(&settings, &progress));
                document.write();
                written = true;
            }
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %ls\n", file.c_str(), e.description().c_str());
        }
        if (written)
            EXPECT_TRUE(fileExists(output));
        EXPECT_EQ(before, readFile(file));
    }
}

} // namespace
