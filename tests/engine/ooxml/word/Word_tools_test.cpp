// Optimised Word documents checked with outside tools: the archive tests whole, every
// XML part is well formed, content types and relationship targets are complete, the
// document loads in python-docx, the office suite converts it with the same page count,
// and every page looks the same as the original's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "PackageToolChecks.h"
#include "EngineRun.h"
#include "OfficeRender.h"
#include "PictureFixtures.h"
#include "WordFixtures.h"
#include "sldcengine/EngineCodes.h"
#include "PresentationFixtures.h"
#include "TestProfiles.h"

using namespace sldctest;
namespace w = sldctest::word;

namespace {

// Lowest page similarity that still counts as the same look. It works in both directions: a
// sample's worst page must reach it, and a deliberately altered control must stay below it, which
// shows that the comparison can tell pages apart.
const double kSameLook = 0.95;

// The path reaches Python as an argument and not as part of the script, so quotes or spaces in it
// can't break the code. An exception while loading gives a non-zero exit status, and "2>&1" puts
// its traceback into output for the failure message. On success output holds the two counts.
bool loadsInPythonDocx(const std::string& path, std::string* output)
{
    return runCommand("/usr/bin/python3 -c 'import sys, docx; d = docx.Document(sys.argv[1]); "
                      "print(len(d.paragraphs), len(d.inline_shapes))' " +
                          shellQuote(path) + " 2>&1",
                      output) == 0;
}

// Importing the module is the whole test: the exit status is non-zero both when python3 is missing
// and when docx can't be imported.
bool havePythonDocx()
{
    return runCommand("/usr/bin/python3 -c 'import docx' 2>/dev/null") == 0;
}

std::string imageRel(const std::string& id, const std::string& target)
{
    return w::relationship(id, "image", target);
}

// Pictures inline, floating, cropped, grouped, in a text box, in VML, in the header, the
// footer and a footnote (shared with the body), and a Word 2010 shape with its fallback.
std::vector<ZipFixtureEntry> picturesDocument()
{
    // Each picture has its own relationship id, rId2 to rId9, which the list below must resolve.
    // DrawingML crops count in thousandths of a percent: l=20000, t=10000, r=5000 leave 75% of the
    // width and 90% of the height, so 750 by 720 pixels of the 1000 by 800 picture. The VML crop
    // counts in 65536ths, and 6554f is about 10%.
    const std::string body =
        w::paragraph(w::text("Pictures of every kind.")) + w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25)) +
        w::paragraph(w::inlinePicture(2, "rId3", 2.5, 2, "<a:srcRect l=\"20000\" t=\"10000\" r=\"5000\"/>")) +
        w::paragraph(w::anchoredPicture(3, "rId4", 5, 1.2, 2, 1.5)) +
        w::paragraph(w::groupedPictures(4, 3, 1.5, 6, 3,
                                        w::picElement(5, "rId5", 0, 0, 3, 3) + w::picElement(6, "rId6", 3, 0, 3, 3))) +
        w::paragraph(w::vmlPicture("rId7", 144, 108, "cropleft=\"6554f\"")) +
        w::paragraph(w::textBoxWithPicture(7, "rId8", 2, 1.5)) +
        w::paragraph(w::text("Note") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>") +
        w::paragraph(w::shapeWithFallback(9, "rId9", "rId9", 1.5, 1));
    // Relationship ids are local to the part that owns them. These belong to the document; header,
    // footer and footnotes each have an rId1 of their own. The footnotes' rId1 leads to
    // image1.png, as the document's rId2 does, and that makes the picture shared.
    const std::string rels =
        imageRel("rId2", "media/image1.png") + imageRel("rId3", "media/image2.png") +
        imageRel("rId4", "media/image3.png") + imageRel("rId5", "media/image4.png") +
        imageRel("rId6", "media/image5.png") + imageRel("rId7", "media/image6.png") +
        imageRel("rId8", "media/image7.png") + imageRel("rId9", "media/image8.png") +
        w::relationship("rId10", "header", "header1.xml") + w::relationship("rId11", "footer", "footer1.xml") +
        w::relationship("rId12", "footnotes", "footnotes.xml") + w::relationship("rId13", "settings", "settings.xml");
    // The part must contain an empty "<w:sectPr/>", whose 11 characters are exchanged for the full
    // section. If it were absent, find would return npos and replace would throw
    // std::out_of_range.
    std::string document = w::part("document", body);
    // The section names its header and footer.
    document.replace(document.find("<w:sectPr/>"), 11,
                     "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId10\"/><w:footerReference "
                     "w:type=\"default\" r:id=\"rId11\"/></w:sectPr>");
    // The footnote's id 1 is the one that the body's footnoteReference names; the two must stay
    // equal for the note to show.
    const std::string footnotes = w::part(
        "footnotes", "<w:footnote w:id=\"1\">" +
                         w::paragraph(w::text("Shared ") + w::inlinePicture(30, "rId1", 1, 0.75)) + "</w:footnote>");
    // The settings start at mode 14, so the value 15 that the test finds later can come only from
    // the engine.
    return w::package(
        document, rels,
        {{"word/header1.xml", w::part("hdr", w::paragraph(w::text("Header ") + w::inlinePicture(20, "rId1", 1, 0.5)))},
         {"word/_rels/header1.xml.rels", w::relationships(imageRel("rId1", "media/image9.png"))},
         {"word/footer1.xml", w::part("ftr", w::paragraph(w::text("Footer ") + w::inlinePicture(21, "rId1", 1, 0.5)))},
         {"word/_rels/footer1.xml.rels", w::relationships(imageRel("rId1", "media/image10.png"))},
         {"word/footnotes.xml", footnotes},
         {"word/_rels/footnotes.xml.rels", w::relationships(imageRel("rId1", "media/image1.png"))},
         {"word/settings.xml", w::settingsPart("14")},
         {"word/media/image1.png", photoPNG(1600, 1200, 1)},
         {"word/media/image2.png", photoPNG(1000, 800, 2)},
         {"word/media/image3.png", photoPNG(1400, 1050, 3)},
         {"word/media/image4.png", photoPNG(1200, 1200, 4)},
         {"word/media/image5.png", diagramPNG(1200, 1200)},
         {"word/media/image6.png", photoPNG(1200, 900, 5)},
         {"word/media/image7.png", photoPNG(1200, 900, 6)},
         {"word/media/image8.png", photoPNG(900, 600, 7)},
         {"word/media/image9.png", photoPNG(1000, 500, 8)},
         {"word/media/image10.png", photoPNG(1000, 500, 9)}});
}

// Embedded Word and PowerPoint packages shown through their previews, and a picture
// whose JPEG name is taken already.
std::vector<ZipFixtureEntry> objectsDocument(const ScratchDir& dir)
{
    // The inner packages are zipped to disk first, because their finished bytes become plain
    // entries of the outer package below.
    buildZip(dir.file("inner.docx"),
             w::package(w::part("document", w::paragraph(w::inlinePicture(1, "rId2", 2, 1.5))),
                        imageRel("rId2", "media/image1.png"), {{"word/media/image1.png", photoPNG(1600, 1200, 12)}}));
    buildZip(dir.file("inner.pptx"), presentationPackage({{slidePart(picShape(2, "rId2", 1, 1, 4, 3)),
                                                           rel("rId2", "image", "../media/image1.png")}},
                                                         {{"ppt/media/image1.png", photoPNG(1600, 1200, 13)}}));
    // The number n ties the pieces together: "3" gives the shape id _x0000_i103, the same ShapeID
    // in the OLE element, and rId3 for the embedded package. The preview has a separate image
    // relationship. 216pt by 162pt is 3 by 2.25 inches.
    auto object = [](const std::string& n, const std::string& progId, const std::string& preview) {
        return "<w:r><w:object><v:shape id=\"_x0000_i10" + n +
               "\" style=\"width:216pt;height:162pt\"><v:imagedata r:id=\"" + preview +
               "\" o:title=\"\"/></v:shape><o:OLEObject Type=\"Embed\" ProgID=\"" + progId + "\" ShapeID=\"_x0000_i10" +
               n + "\" DrawAspect=\"Content\" r:id=\"rId" + n + "\"/></w:object></w:r>";
    };
    const std::string body = w::paragraph(w::text("Objects and a renamed picture.")) +
                             w::paragraph(object("3", "Word.Document.12", "rId5")) +
                             w::paragraph(object("4", "PowerPoint.Show.12", "rId6")) +
                             w::paragraph(w::inlinePicture(7, "rId7", 3, 2.25));
    // No element of the body uses rId8. Its target, image3.jpeg, occupies the name that image3.png
    // would take on becoming a JPEG. The entry is 4 + 3000 = 3004 bytes long, a size the test
    // looks for again in the output.
    return w::package(w::part("document", body),
                      w::relationship("rId3", "package", "embeddings/Document1.docx") +
                          w::relationship("rId4", "package", "embeddings/Presentation1.pptx") +
                          imageRel("rId5", "media/image1.png") + imageRel("rId6", "media/image2.png") +
                          imageRel("rId7", "media/image3.png") + imageRel("rId8", "media/image3.jpeg"),
                      {{"word/embeddings/Document1.docx", readFile(dir.file("inner.docx"))},
                       {"word/embeddings/Presentation1.pptx", readFile(dir.file("inner.pptx"))},
                       {"word/media/image1.png", photoPNG(1500, 1125, 14)},
                       {"word/media/image2.png", diagramPNG(1500, 1125)},
                       {"word/media/image3.png", photoPNG(1600, 1200, 15)},
                       {"word/media/image3.jpeg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'j')}});
}

// A document that python-docx writes: pictures in the body and the header.
bool writeWithPythonDocx(const ScratchDir& dir, const std::string& out)
{
    // The script gets the photo, the diagram and the output path as its three arguments, in that
    // order. It sets widths alone, so python-docx derives the heights from the proportions: the
    // 1800 by 1350 photo at 4 inches wide becomes 3 inches high.
    writeFile(dir.file("photo.png"), photoPNG(1800, 1350, 11));
    writeFile(dir.file("diagram.png"), diagramPNG(1500, 1000));
    writeFile(dir.file("make.py"), "import sys\n"
                                   "import docx\n"
                                   "from docx.shared import Inches\n"
                                   "d = docx.Document()\n"
                                   "d.add_heading('Made by python-docx', 1)\n"
                                   "d.add_paragraph('A photo and a diagram.')\n"
                                   "d.add_picture(sys.argv[1], width=Inches(4))\n"
                                   "d.add_picture(sys.argv[2], width=Inches(3))\n"
                                   "h = d.sections[0].header.paragraphs[0]\n"
                                   "h.add_run('Header ').add_picture(sys.argv[1], width=Inches(1))\n"
                                   "d.save(sys.argv[3])\n");
    // Python's own messages are discarded, so a failure shows just as a false result.
    return runCommand("/usr/bin/python3 " + shellQuote(dir.file("make.py")) + " " + shellQuote(dir.file("photo.png")) +
                      " " + shellQuote(dir.file("diagram.png")) + " " + shellQuote(out) + " >/dev/null 2>&1") == 0;
}

// One document before and after the engine.
struct Sample {
    // Used in file names under the scratch directory and as the key of the result map, so it must
    // be unique within a run and hold no slash.
    std::string name;
    // Path of the engine's input; checkAll reads it and does not write to it.
    std::string original;
    std::string optimised;
};

// Every output against its original: the package checks, python-docx, the page count
// and the look of every page. Answers the lowest likeness per sample.
std::map<std::string, double> checkAll(const ScratchDir& dir, const std::vector<Sample>& samples,
                                       const std::vector<std::pair<std::string, std::string>>& controls)
{
    // The work goes in two passes: the packages are checked and copied first, then all copies are
    // converted together and compared page by page. The checks are EXPECTs, as gtest's ASSERTs
    // can't be used in a function that returns a value; a bad sample therefore doesn't stop the
    // others.
    std::vector<std::string> toRender;
    runCommand("mkdir -p " + shellQuote(dir.file("render")));
    for (const Sample& s : samples) {
        std::string out;
        EXPECT_EQ(unzipTest(s.optimised, &out), 0) << s.name << ": " << out;
        EXPECT_EQ(lintParts(s.optimised, dir.file("lint-" + s.name), &out), 0) << s.name << ": " << out;
        // A package that has faults of its own may keep them; the engine adds none.
        std::string before;
        if (checkStructure(s.original, &before) == 0) {
            EXPECT_EQ(checkStructure(s.optimised, &out), 0) << s.name << ": " << out;
        }
        // As with the structure check, the original sets the standard: a document that python-docx
        // can't load to begin with is not held against the output.
        std::string loaded;
        if (loadsInPythonDocx(s.original, &loaded)) {
            EXPECT_TRUE(loadsInPythonDocx(s.optimised, &out)) << s.name << ": " << out;
        }
        // Each file once under its own name, so that the renders do not collide.
        std::string a = dir.file("render/" + s.name + "-original.docx");
        // The copies end in .docx even for a .docm or .dotx source, and the PDF is looked up later
        // by this same base name.
        std::string b = dir.file("render/" + s.name + "-optimised.docx");
        writeFile(a, readFile(s.original));
        writeFile(b, readFile(s.optimised));
        toRender.push_back(a);
        toRender.push_back(b);
    }
    // A control's first member must be the name of a sample, since its render is compared with
    // that sample's "-original" PDF; the second is the path of the altered document.
    for (const auto& control : controls) {
        std::string c = dir.file("render/" + control.first + "-control.docx");
        writeFile(c, readFile(control.second));
        toRender.push_back(c);
    }
    std::map<std::string, double> lowest;
    EXPECT_TRUE(convert(dir, toRender, "pdf", dir.file("pdf")));
    auto pdf = [&](const std::string& name) { return dir.file("pdf/" + name + ".pdf"); };
    for (const Sample& s : samples) {
        // The count must be above zero, or two renders without pages would agree with each other
        // and pass the next check.
        int count = pages(pdf(s.name + "-original"));
        EXPECT_GT(count, 0) << s.name;
        EXPECT_EQ(pages(pdf(s.name + "-optimised")), count) << s.name;
        double similarity = lowestPageSimilarity(dir, pdf(s.name + "-original"), pdf(s.name + "-optimised"));
        std::printf("%s: %d pages, lowest page similarity %.4f\n", s.name.c_str(), count, similarity);
        EXPECT_GE(similarity, kSameLook) << s.name;
        lowest[s.name] = similarity;
    }
    for (const auto& control : controls) {
        double similarity =
            lowestPageSimilarity(dir, pdf(control.first + "-original"), pdf(control.first + "-control"));
        std::printf("%s control: lowest page similarity %.4f\n", control.first.c_str(), similarity);
        // Here success means a visible difference. A control that reached the threshold would show
        // that the similarity measure misses changed pictures.
        EXPECT_LT(similarity, kSameLook) << control.first << " control";
    }
    return lowest;
}

bool haveAllTools()
{
    // An empty answer from missingPackageTool stands for nothing missing.
    return haveTools() && missingPackageTool().empty() && havePythonDocx();
}

} // namespace

// Four sources go through the engine: the built document, its rendition by the office suite, one
// from python-docx, and one with embedded packages. Details of the built and the objects output
// are checked next, and the comparison of all pages comes last. pictures.docx must exist before
// the conversion that derives the second source from it.
TEST(WordTools, OptimisedDocumentsLookTheSame)
{
    if (!haveAllTools())
        GTEST_SKIP() << "needs soffice, pdftoppm, pdfinfo, unzip, xmllint and python3 with skimage and docx";
    ScratchDir dir;
    buildZip(dir.file("pictures.docx"), picturesDocument());
    // The office suite's own rendition of the document, and python-docx's document.
    ASSERT_TRUE(convert(dir, {dir.file("pictures.docx")}, "docx", dir.file("lo")));
    // The rendition keeps the base name pictures.docx, so it goes to a directory of its own and
    // does not overwrite its source.
    ASSERT_TRUE(fileExists(dir.file("lo/pictures.docx")));
    ASSERT_TRUE(writeWithPythonDocx(dir, dir.file("python.docx")));
    buildZip(dir.file("objects.docx"), objectsDocument(dir));

    struct Case {
        std::string name, source;
    } cases[] = {{"built", dir.file("pictures.docx")},
                 {"office", dir.file("lo/pictures.docx")},
                 {"python", dir.file("python.docx")},
                 {"objects", dir.file("objects.docx")}};
    std::vector<Sample> samples;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    for (const Case& c : cases) {
        std::string out = dir.file(c.name + "-out.docx");
        EngineResult result = runEngine(c.source, out, settings);
        // This one is fatal because the lines below and checkAll read the output file.
        ASSERT_EQ(result.state, sldcengine::STATE_DONE) << c.name << " error " << result.error << " " << result.detail;
        // The output must be smaller than a third of its source: 9 MB in requires less than 3 MB
        // out.
        EXPECT_LT(readFile(out).size() * 3, readFile(c.source).size()) << c.name;
        samples.push_back({c.name, c.source, out});
    }
    // The fallback went and the mode was raised; the footnote's picture kept its pixels.
    const std::string built = dir.file("built-out.docx");
    std::string document = readZipEntry(built, "word/document.xml");
    EXPECT_EQ(document.find("mc:Fallback"), std::string::npos);
    EXPECT_NE(readZipEntry(built, "word/settings.xml").find("w:val=\"15\""), std::string::npos);
    // The dot at the end of the prefix matters: it admits image1 with whatever extension the
    // engine gave it, but not image10. The expected 1600 is the width that picturesDocument gave
    // this picture.
    for (const std::string& name : entryNames(built))
        if (name.find("word/media/image1.") == 0) {
            EXPECT_EQ(pictureSize(readZipEntry(built, name)).width, 1600) << name;
        }

    // The embedded packages were optimised; the renamed picture took a free number.
    const std::string objects = dir.file("objects-out.docx");
    // Each embedded package must shrink to less than half of its former size.
    for (const char* name : {"word/embeddings/Document1.docx", "word/embeddings/Presentation1.pptx"})
        EXPECT_LT(readZipEntry(objects, name).size() * 2, readZipEntry(dir.file("objects.docx"), name).size()) << name;
    // The numbers 1 to 3 are in use and image3.jpeg is taken, so the converted image3.png becomes
    // image4.jpeg.
    EXPECT_TRUE(hasEntry(objects, "word/media/image4.jpeg"));
    // The file that held the name keeps its 3004 bytes.
    EXPECT_EQ(readZipEntry(objects, "word/media/image3.jpeg").size(), 3004u);

    // The cut picture cut once more and every other one given a crop must look different.
    const std::string control = dir.file("control.docx");
    rewriteEntry(built, control, "word/document.xml", [](std::string part) {
        // The crop goes in front of the stretch element, where the schema expects it. The inserted
        // text is 32 characters long, so the found "<a:stretch" moves to at + 32. Searching on
        // from at + 40 starts inside that tag and finds the next one; a step of 32 or less would
        // find the same tag again and never end.
        for (size_t at = part.find("<a:stretch"); at != std::string::npos; at = part.find("<a:stretch", at + 40))
            part.insert(at, "<a:srcRect l=\"30000\" t=\"20000\"/>");
        return part;
    });
    // Only the built document has a control, made from its optimised output.
    checkAll(dir, samples, {{"built", control}});
}

// Every real-world Word document that the engine writes passes the same checks; those
// it does not write keep their input unchanged.
TEST(WordTools, CorpusDocumentsLookTheSame)
{
    if (!haveAllTools())
        GTEST_SKIP() << "needs soffice, pdftoppm, pdfinfo, unzip, xmllint and python3 with skimage and docx";
    std::string corpus = corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set; no real-world Word documents to compare";
    ScratchDir dir;
    std::vector<Sample> samples;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    for (const std::string& file : filesWithExtension(corpus + "/docx", {".docx", ".docm", ".dotx", ".dotm"})) {
        // The input's bytes are kept to prove after the run that the engine left the file alone,
        // whatever state it ended in.
        std::string before = readFile(file);
        std::string stem = file.substr(file.rfind('/') + 1);
        stem = stem.substr(0, stem.rfind('.'));
        // The stem becomes a sample name, so each byte that is not a letter or digit turns into an
        // underscore: "My report (1)" gives "My_report__1_". The cast is needed because isalnum is
        // undefined for negative char values.
        for (char& c : stem)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        // The output keeps the extension of its source, so a .docm stays a .docm for the engine.
        std::string out = dir.file(stem + "-out" + file.substr(file.rfind('.')));
        EngineResult result = runEngine(file, out, settings);
        EXPECT_EQ(readFile(file), before) << file;
        EXPECT_NE(result.state, sldcengine::STATE_NONE) << file;
        // A document that the engine didn't finish must leave no output behind, and it has nothing
        // to compare, so it doesn't become a sample.
        if (result.state != sldcengine::STATE_DONE) {
            EXPECT_FALSE(fileExists(out)) << file;
            continue;
        }
        samples.push_back({stem, file, out});
    }
    // Without this, a corpus from which nothing was written would pass with no page compared.
    ASSERT_FALSE(samples.empty());
    checkAll(dir, samples, {});
}
