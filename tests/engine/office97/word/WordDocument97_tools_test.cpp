// Word 97-2003 documents made by the office suite from small Word packages, and
// those of the sample corpus, optimised by constructing the optimiser directly
// and checked with outside tools: the suite reads the same text from them,
// their pictures are no larger than they are shown, and their pages look the
// same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "OfficeRender.h"
#include "PictureFixtures.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "WordFixtures.h"
#include "ZipBuilder.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/word/WordDocument.h"

using namespace sldctest;

namespace {

const std::string kData = SLDC_TEST_DATA_DIR;

bool haveWordTools()
{
    return haveTools() && runCommand("/usr/bin/python3 -c 'import olefile, PIL' 2>/dev/null") == 0;
}

struct PictureProbe {
    int count = -1;
    int maxWidth = 0;
    int maxHeight = 0;
};

PictureProbe probePictures(const std::string& doc)
{
    PictureProbe probe;
    std::string out;
    if (runCommand("/usr/bin/python3 " + shellQuote(kData + "/doc97_pictures.py") + " " + shellQuote(doc), &out) != 0)
        return probe;
    std::sscanf(out.c_str(), "count=%d maxw=%d maxh=%d", &probe.count, &probe.maxWidth, &probe.maxHeight);
    return probe;
}

// Optimises the document into the output; false when it was not written.
bool optimiseDirectly(const std::string& input, const std::string& output, const TestSettings& settings,
                      std::string* failure = nullptr)
{
    try {
        WordDocument document(toUTF32(input), toUTF32(output), false, true);
        RecordingProgress progress;
        document.blipInfo(&progress);
        if (document.encryptedFile() || document.complexFile() || !document.wordSaved())
            return false;
        if (!document.optimize(&settings, &progress))
            return false;
        document.write();
        return true;
    } catch (const Exception& e) {
        if (failure)
            *failure = toUTF8(e.description());
        return false;
    }
}

std::string textOf(const ScratchDir& dir, const std::string& doc, const std::string& folder)
{
    runCommand("mkdir -p " + shellQuote(dir.file(folder)));
    if (!convert(dir, {doc}, "txt:Text", dir.file(folder)))
        return "<conversion failed>";
    std::string name = doc.substr(doc.rfind('/') + 1);
    std::string txt = dir.file(folder) + "/" + name.substr(0, name.rfind('.')) + ".txt";
    return fileExists(txt) ? readFile(txt) : "<no text>";
}

// A Word package with text, an inline picture of 1200 x 900 pixels shown 5
// by 3.75 inches and a floating one of 900 x 900 shown 2 inches square, saved
// by the suite as Word 97-2003 and marked as revised by Word.
std::string madeBySuite(const ScratchDir& dir, const std::string& name, const std::string& inlinePicture)
{
    using namespace word;
    std::string body =
        paragraph(text("Pictures larger than they are shown, first paragraph.")) +
        paragraph(word::inlinePicture(1, "rId2", 5.0, 3.75)) +
        paragraph(text("Second paragraph, with a floating picture.") + anchoredPicture(2, "rId3", 5.5, 7.0, 2.0, 2.0)) +
        paragraph(text("Last paragraph of the document."));
    std::string rels =
        relationship("rId2", "image", "media/image1.png") + relationship("rId3", "image", "media/image2.png");
    std::string docx = dir.file(name + ".docx");
    buildZip(docx,
             package(part("document", body), rels,
                     {{"word/media/image1.png", inlinePicture}, {"word/media/image2.png", photoPNG(900, 900, 7)}}));
    runCommand("mkdir -p " + shellQuote(dir.file("made")));
    if (!convert(dir, {docx}, "doc", dir.file("made")))
        return std::string();
    std::string doc = dir.file("made/" + name + ".doc");
    // The suite marks its files as its own; the optimiser handles only those Word
    // revised.
    if (!fileExists(doc) ||
        runCommand("/usr/bin/python3 " + shellQuote(kData + "/doc97_mark_word_saved.py") + " " + shellQuote(doc)) != 0)
        return std::string();
    return doc;
}

std::string pdfOf(const ScratchDir& dir, const std::string& doc, const std::string& folder)
{
    runCommand("mkdir -p " + shellQuote(dir.file(folder)));
    if (!convert(dir, {doc}, "pdf", dir.file(folder)))
        return std::string();
    std::string name = doc.substr(doc.rfind('/') + 1);
    return dir.file(folder) + "/" + name.substr(0, name.rfind('.')) + ".pdf";
}

TEST(WordDocument97Tools, SuiteDocumentKeepsItsTextAndLooksWithPicturesAtTheirShownSize)
{
    if (!haveWordTools())
        GTEST_SKIP() << "needs soffice, pdftoppm, pdfinfo and python3 with "
                        "skimage, olefile and PIL";
    ScratchDir dir;
    std::string doc = madeBySuite(dir, "pictures", photoPNG(1200, 900, 3));
    ASSERT_FALSE(doc.empty()) << "the suite did not save the Word 97-2003 fixture";
    PictureProbe before = probePictures(doc);
    ASSERT_GE(before.count, 2);
    // The probe sees the pictures as large as they were put in.
    EXPECT_GE(before.maxWidth, 1200);

    TestSettings settings = settingsAt150DpiKeepingObjects();
    settings.values().dotsPerInch = 150;
    std::string output = dir.file("optimised.doc");
    std::string failure;
    ASSERT_TRUE(optimiseDirectly(doc, output, settings, &failure)) << failure;
    EXPECT_LT(readFile(output).size(), readFile(doc).size());

    PictureProbe after = probePictures(output);
    EXPECT_GE(after.count, 2);
    // 5 by 3.75 inches and 2 inches square at 150 dots per inch.
    EXPECT_LE(after.maxWidth, 751);
    EXPECT_LE(after.maxHeight, 563);

    EXPECT_EQ(textOf(dir, doc, "text-in"), textOf(dir, output, "text-out"));

    std::string pdfIn = pdfOf(dir, doc, "pdf-in"), pdfOut = pdfOf(dir, output, "pdf-out");
    ASSERT_FALSE(pdfIn.empty());
    ASSERT_FALSE(pdfOut.empty());
    EXPECT_EQ(pages(pdfIn), pages(pdfOut));
    EXPECT_GE(lowestPageSimilarity(dir, pdfIn, pdfOut), 0.95);

    // The likeness measure tells another picture apart.
    std::string other = madeBySuite(dir, "other", diagramPNG(1200, 900));
    ASSERT_FALSE(other.empty());
    std::string pdfOther = pdfOf(dir, other, "pdf-other");
    EXPECT_LT(lowestPageSimilarity(dir, pdfIn, pdfOther), 0.95);
}

TEST(WordDocument97Tools, CorpusDocumentsKeepTheirTextAndLookTheSame)
{
    if (!haveWordTools())
        GTEST_SKIP() << "needs soffice, pdftoppm, pdfinfo and python3 with "
                        "skimage, olefile and PIL";
    std::string corpus = corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    std::vector<std::string> files = filesWithExtension(corpus + "/doc", {".doc"});
    if (files.empty())
        GTEST_SKIP() << "the corpus has no doc folder";
    ScratchDir dir;
    TestSettings flattening = settingsAt150DpiKeepingObjects();
    // The suite draws an embedded object from its own data, not from its preview, and lays out
    // the page around the object's own size: pages are compared with the objects kept.
    TestSettings keeping = settingsAt150DpiKeepingObjects();
    keeping.values().flattenEmbeddedObjectsWord = false;
    int written = 0;
    std::vector<std::string> inputs, outputs;
    runCommand("mkdir -p " + shellQuote(dir.file("flattened")) + " " + shellQuote(dir.file("optimised")));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string name = file.substr(file.rfind('/') + 1);
        std::string flattened = dir.file("flattened/" + name), output = dir.file("optimised/" + name);
        if (!optimiseDirectly(file, flattened, flattening))
            continue;
        ++written;
        EXPECT_EQ(textOf(dir, file, "in-" + name), textOf(dir, flattened, "out-" + name));
        ASSERT_TRUE(optimiseDirectly(file, output, keeping));
        inputs.push_back(file);
        outputs.push_back(output);
    }
    // Every page of every written document looks the same.
    runCommand("mkdir -p " + shellQuote(dir.file("pdf-in")) + " " + shellQuote(dir.file("pdf-out")));
    ASSERT_TRUE(convert(dir, inputs, "pdf", dir.file("pdf-in")));
    ASSERT_TRUE(convert(dir, outputs, "pdf", dir.file("pdf-out")));
    for (const std::string& output : outputs) {
        std::string name = output.substr(output.rfind('/') + 1);
        name = name.substr(0, name.rfind('.')) + ".pdf";
        SCOPED_TRACE(name);
        std::string a = dir.file("pdf-in/" + name), b = dir.file("pdf-out/" + name);
        EXPECT_EQ(pages(a), pages(b));
        EXPECT_GE(lowestPageSimilarity(dir, a, b), 0.95);
    }
    EXPECT_GT(written, 0);
}

} // namespace
