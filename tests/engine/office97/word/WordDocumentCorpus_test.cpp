// Every Word 97-2003 document of the sample corpus, constructed and optimised
// directly: each ends written or with an engine failure, never a crash, and its
// input is left as it was.
#include <gtest/gtest.h>

#include <cstdio>

#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/word/WordDocument.h"

using namespace sldctest;

namespace {

// Without a corpus directory the list comes back empty, and both tests turn that into a skip.
std::vector<std::string> corpusDocuments()
{
    std::string corpus = corpusDir();
    return corpus.empty() ? std::vector<std::string>() : filesWithExtension(corpus + "/doc", {".doc"});
}

// The three flags stay false when a document is turned away or the engine throws before the write
// is finished. Two such runs therefore compare equal.
struct Flattening {
    bool written = false;
    bool hidden = false;
    bool removed = false;
};

// One full run over a document with the flattening setting as given. An engine Exception is an
// accepted outcome and leads to the default result; an exception of another type escapes and fails
// the test.
Flattening optimiseWith(const std::string& file, const std::string& output, bool flatten)
{
    Flattening result;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    settings.values().flattenEmbeddedObjectsWord = flatten;
    try {
        WordDocument document(toUTF32(file), toUTF32(output), false, true);
        if (document.encryptedFile() || document.complexFile() || !document.wordSaved())
            return result;
        if (!document.optimize(&settings, nullptr))
            return result;
        document.write();
        result.written = true;
        // Read after write() has returned, so these describe a document that went through the
        // whole run.
        result.hidden = document.hasHiddenContent();
        result.removed = document.hiddenContentRemoved();
    } catch (const Exception&) {
    }
    return result;
}

TEST(WordDocumentCorpus, ObjectsAreFlattenedOnlyWhenAskedAndFoundEitherWay)
{
    std::vector<std::string> files = corpusDocuments();
    if (files.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set or has no doc folder";
    ScratchDir dir;
    int removedSomewhere = 0, hiddenSomewhere = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Flattening kept = optimiseWith(file, dir.file("kept.doc"), false);
        Flattening flattened = optimiseWith(file, dir.file("flat.doc"), true);
        std::fprintf(stderr, "%s: written %d hidden %d/%d removed %d/%d\n", file.c_str(), kept.written, kept.hidden,
                     flattened.hidden, kept.removed, flattened.removed);
        // Flattening must not decide whether a document can be written, nor whether its hidden
        // content is noticed. It may only decide whether that content is removed.
        EXPECT_EQ(kept.written, flattened.written);
        EXPECT_FALSE(kept.removed);
        EXPECT_EQ(kept.hidden, flattened.hidden);
        if (flattened.removed)
            ++removedSomewhere;
        if (flattened.hidden)
            ++hiddenSomewhere;
    }
    // Hidden content need not be removable in each document, so the demand is made on the whole
    // corpus: one removal is enough. With nothing hidden anywhere there is nothing to demand.
    if (hiddenSomewhere > 0) {
        EXPECT_GT(removedSomewhere, 0);
    }
}

TEST(WordDocumentCorpus, EveryDocumentEndsWrittenOrWithAnEngineFailure)
{
    std::vector<std::string> files = corpusDocuments();
    if (files.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set or has no doc folder";
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string before = readFile(file);
        std::string output = dir.file("out.doc");
        // The output name is the same in each round. A file left by the previous document would
        // otherwise satisfy the existence check below.
        std::remove(output.c_str());
        bool written = false;
        try {
            WordDocument document(toUTF32(file), toUTF32(output), false, true);
            RecordingProgress progress;
            document.blipInfo(&progress);
            if (!document.encryptedFile() && !document.complexFile() && document.wordSaved()) {
                // A failed ASSERT returns from the test, so the remaining documents are then not
                // tried.
                ASSERT_TRUE(document.optimize(&settings, &progress));
                document.write();
                written = true;
            }
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %ls\n", file.c_str(), e.description().c_str());
        }
        // The document went out of scope with the try block, so its destructor has already run
        // here.
        if (written) {
            EXPECT_TRUE(fileExists(output));
        }
        EXPECT_EQ(before, readFile(file));
    }
}

} // namespace
