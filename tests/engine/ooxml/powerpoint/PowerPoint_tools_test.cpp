// Optimised presentations checked with outside tools: the archive tests whole, the office
// suite opens it with the same page count, and every page looks the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "EngineRun.h"
#include "OfficeRender.h"
#include "PresentationFixtures.h"
#include "TestProfiles.h"

using namespace sldctest;

namespace {

// Builds three slides in which the size a picture is shown at has to be found in different ways:
// image1 is placed at two sizes, image2 is cropped on one slide and fills a shape on another,
// image3 is a background and image4 sits in a scaled group. The slides share one relationship
// string, so a slide also lists pictures it does not draw.
std::vector<ZipFixtureEntry> pictureDeck()
{
    // The group maps a child space of 5486400 by 4114800 units (6 by 4.5 inches) onto 2743200 by
    // 2057400, so its content is drawn at half scale. The picture states 6 by 4.5 inches but
    // covers 3 by 2.25 on the slide; its own transform alone would give twice the real size.
    const std::string group =
        "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
        "<a:xfrm><a:off x=\"4572000\" y=\"914400\"/><a:ext cx=\"2743200\" cy=\"2057400\"/>"
        "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"5486400\" cy=\"4114800\"/></a:xfrm></p:grpSpPr>" +
        picShape(10, "rId5", 0, 0, 6, 4.5) + "</p:grpSp>";
    // This fill shows the whole of image2, while slide 1 shows the same file with 20, 10 and 5
    // percent cut from the left, top and right. The edges hidden there are visible here, so
    // trimming the shared file to slide 1's crop would change this slide.
    const std::string filledShape =
        "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrmOf(5, 3, 4, 3) +
        "<a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom><a:blipFill><a:blip "
        "r:embed=\"rId3\"/><a:stretch><a:fillRect/>"
        "</a:stretch></a:blipFill></p:spPr></p:sp>";
    const std::string background =
        "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId4\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>"
        "<a:effectLst/></p:bgPr></p:bg>";
    const std::string rels = rel("rId2", "image", "../media/image1.png") + rel("rId3", "image", "../media/image2.png") +
                             rel("rId4", "image", "../media/image3.png") + rel("rId5", "image", "../media/image4.png");
    // The larger use decides how many pixels image1 needs: its 1600 pixels give 320 per inch at 5
    // inches wide on slide 1 and 800 per inch at 2 inches on slide 2.
    return presentationPackage(
        {{slidePart(picShape(2, "rId2", 0.5, 0.5, 5, 3.75) +
                    picShape(3, "rId3", 6, 1, 3, 4, "<a:srcRect l=\"20000\" t=\"10000\" r=\"5000\"/>")),
          rels},
         {slidePart(picShape(2, "rId2", 1, 1, 2, 1.5) + filledShape), rels},
         {slidePart(group, background), rels}},
        {{"ppt/media/image1.png", photoPNG(1600, 1200, 1)},
         {"ppt/media/image2.png", photoPNG(1000, 1200, 2)},
         {"ppt/media/image3.png", photoPNG(1400, 1050, 3)},
         {"ppt/media/image4.png", photoPNG(1200, 900, 4)}});
}

// One new-style embedded object whose preview is a picture inside the object element.
std::vector<ZipFixtureEntry> objectDeck()
{
    // Two relationships meet in the object element: rId3 leads to the object's data and rId4 to
    // its preview. The frame's transform takes the p prefix and the preview's the a prefix, and
    // both state the same place and size, so the preview exactly covers the frame.
    const std::string frame =
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Object 3\"/><p:cNvGraphicFramePr>"
        "<a:graphicFrameLocks noChangeAspect=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>" +
        xfrmOf(1, 1, 6, 4.5, "p") +
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\">"
        "<p:oleObj name=\"Bitmap Image\" r:id=\"rId3\" imgW=\"100\" imgH=\"100\" progId=\"Paint.Picture\"><p:embed/>" +
        picShape(4, "rId4", 1, 1, 6, 4.5) + "</p:oleObj></a:graphicData></a:graphic></p:graphicFrame>";
    // The preview has 1500 pixels over 6 inches, 250 per inch, and the plain picture 1200 over 2
    // inches, 600 per inch, so both can be reduced at 150. The object data is 30000 equal bytes of
    // filler, which leaves the preview to carry the look of the page.
    return presentationPackage(
        {{slidePart(frame + picShape(5, "rId2", 7.5, 5.5, 2, 1.5)),
          rel("rId2", "image", "../media/image1.png") + rel("rId3", "oleObject", "../embeddings/oleObject1.bin") +
              rel("rId4", "image", "../media/image2.png")}},
        {{"ppt/media/image1.png", photoPNG(1200, 900, 5)},
         {"ppt/media/image2.png", diagramPNG(1500, 1125)},
         {"ppt/embeddings/oleObject1.bin", std::string(30000, '\x11')}});
}

// Two legacy objects side by side whose previews sit two folders away from their drawing.
std::vector<ZipFixtureEntry> legacyDeck()
{
    // Each frame and its VML shape must state the same place, one in inches and the other in
    // points at 72 to the inch: 0.5 and 1 become 36 and 72, 5.25 and 3 become 378 and 216. The
    // first object ends at 4.5 inches, so the two do not overlap. The rId1 and rId2 inside the
    // drawing resolve through the drawing's own relationships, not the slide's.
    return presentationPackage(
        {{slidePart(objectFrame(4, "_x0000_s1025", "rId3", "Paint.Picture", "", 0.5, 1) +
                    objectFrame(5, "_x0000_s1026", "rId4", "Paint.Picture", "", 5.25, 3)),
          rel("rId2", "vmlDrawing", "../drawings/vml/vmlDrawing1.vml") +
              rel("rId3", "oleObject", "../embeddings/oleObject1.bin") +
              rel("rId4", "oleObject", "../embeddings/oleObject2.bin")}},
        {{kVmlDrawing,
          vmlDrawing(vmlShape("_x0000_s1025", "rId1", 36, 72) + vmlShape("_x0000_s1026", "rId2", 378, 216))},
         {"ppt/drawings/vml/_rels/vmlDrawing1.vml.rels",
          relsPart(rel("rId1", "image", "../../media/image2.png") + rel("rId2", "image", "../../media/image3.png"))},
         {"ppt/embeddings/oleObject1.bin", std::string(20000, 'x')},
         {"ppt/embeddings/oleObject2.bin", std::string(20000, 'y')},
         {"ppt/media/image2.png", diagramPNG(1600, 1200)},
         {"ppt/media/image3.png", photoPNG(1200, 900, 3)}});
}

} // namespace

// Runs five cases through the engine, renders the outputs and their originals to PDF in one batch,
// compares them page by page, and then reads the written packages directly. A deliberately altered
// copy goes through the same comparison to show that a visible change is noticed.
TEST(PowerPointTools, OptimisedPresentationsLookTheSame)
{
    if (!haveTools())
        GTEST_SKIP() << "needs soffice, pdftoppm, pdfinfo, unzip and python3 with skimage";
    ScratchDir dir;
    buildZip(dir.file("source-pictures.pptx"), pictureDeck());
    // The office suite's own rendition of the deck is the input.
    ASSERT_TRUE(convert(dir, {dir.file("source-pictures.pptx")}, "pptx", dir.file("lo")));
    // The converted file keeps the stem of its source, and the folder keeps it apart from the
    // handmade deck of the same name.
    const std::string input = dir.file("lo/source-pictures.pptx");
    ASSERT_TRUE(fileExists(input));
    buildZip(dir.file("objects.pptx"), objectDeck());
    buildZip(dir.file("legacy.pptx"), legacyDeck());

    TestSettings settings = settingsAt150DpiKeepingObjects();
    struct Case {
        std::string name, source;
        bool flatten;
    } cases[] = {
        {"pictures", input, false},
        {"objects-kept", dir.file("objects.pptx"), false},
        {"objects-flattened", dir.file("objects.pptx"), true},
        {"legacy-kept", dir.file("legacy.pptx"), false},
        {"legacy-flattened", dir.file("legacy.pptx"), true},
    };
    std::vector<std::string> toRender;
    for (const Case& c : cases) {
        // One settings object serves the whole loop, so the flag is set on each turn; otherwise a
        // flattening case would carry over into the next one that keeps its objects.
        settings.values().flattenEmbeddedObjects = c.flatten;
        // The case name becomes the file stem, and later the PDF stem, so it must be unique and
        // differ from the originals "objects" and "legacy" in the same folder.
        std::string out = dir.file(c.name + ".pptx");
        EngineResult result = runEngine(c.source, out, settings);
        ASSERT_EQ(result.state, sldcengine::STATE_DONE) << c.name << " error " << result.error << " " << result.detail;
        EXPECT_TRUE(zipTests(out)) << c.name;
        toRender.push_back(out);
    }
    // The picture that was cut is cut once more, and the full picture gets a crop.
    const std::string control = dir.file("control.pptx");
    // The control is made from an output that has just been written, so it differs from "pictures"
    // in the crops on slide 1 and nothing else that is done here.
    rewriteEntry(dir.file("pictures.pptx"), control, "ppt/slides/slide1.xml", [](std::string slide) {
        // The inserted text is 32 characters long, which moves the found tag to at + 32. Searching
        // again from at + 40 starts inside that tag and so goes on to the next one; starting at at
        // + 1 would find the same tag forever.
        for (size_t at = slide.find("<a:stretch"); at != std::string::npos; at = slide.find("<a:stretch", at + 40))
            slide.insert(at, "<a:srcRect l=\"25000\" t=\"10000\"/>");
        return slide;
    });
    EXPECT_TRUE(zipTests(control));
    toRender.push_back(control);
    // The copy gets a stem of its own, so its PDF cannot overwrite that of "pictures" in the
    // shared output folder.
    std::string inputCopy = dir.file("input-pictures.pptx");
    writeFile(inputCopy, readFile(input));
    toRender.push_back(inputCopy);
    toRender.push_back(dir.file("objects.pptx"));
    toRender.push_back(dir.file("legacy.pptx"));
    ASSERT_TRUE(convert(dir, toRender, "pdf", dir.file("pdf")));

    auto pdf = [&](const std::string& name) { return dir.file("pdf/" + name + ".pdf"); };
    const int picturePages = pages(pdf("input-pictures"));
    const int objectPages = pages(pdf("objects"));
    // Fixed counts are checked as well as equal ones, since an original and an output that both
    // lost pages would still agree with each other.
    EXPECT_EQ(picturePages, 3);
    EXPECT_EQ(objectPages, 1);
    // Pairs an output with the original it is held against, by PDF stem. The legacy rows reuse
    // objectPages because both object decks have a single slide.
    struct Check {
        std::string output, original;
        int pageCount;
        bool same;
    } checks[] = {
        {"pictures", "input-pictures", picturePages, true},  {"objects-kept", "objects", objectPages, true},
        {"objects-flattened", "objects", objectPages, true}, {"legacy-kept", "legacy", objectPages, true},
        {"legacy-flattened", "legacy", objectPages, true},   {"control", "input-pictures", picturePages, false},
    };
    for (const Check& c : checks) {
        // Stops the test on a different page count, because a page-by-page comparison needs a
        // partner for each page.
        ASSERT_EQ(pages(pdf(c.output)), c.pageCount) << c.output;
        double similarity = lowestPageSimilarity(dir, pdf(c.original), pdf(c.output));
        std::printf("%s: lowest page similarity %.4f\n", c.output.c_str(), similarity);
        // The lowest page decides, so one spoiled page cannot hide behind good ones. The control
        // has to fall below the same 0.97 that the others must reach; if it did not, the limit
        // would be too lax to prove anything.
        if (c.same)
            EXPECT_GE(similarity, 0.97) << c.output;
        else
            EXPECT_LT(similarity, 0.97) << c.output;
    }

    // No picture is larger than it is ever shown at 96 pixels per inch (a 10 by 7.5 inch
    // slide on a 1280 by 720 screen): the background is the largest, at the slide's size.
    for (const std::string& name : entryNames(dir.file("pictures.pptx"))) {
        if (name.find("media/") == std::string::npos)
            continue;
        PictureSize size = pictureSize(readZipEntry(dir.file("pictures.pptx"), name));
        // 10 inches at 96 pixels are 960 and 7.5 inches are 720; the limits leave one pixel for
        // rounding up.
        EXPECT_LE(size.width, 961) << name;
        EXPECT_LE(size.height, 721) << name;
    }
    // The output must be less than a quarter of the size of the office suite's file.
    EXPECT_LT(readFile(dir.file("pictures.pptx")).size() * 4, readFile(input).size());
    // The flattened object left its data behind.
    EXPECT_FALSE(hasEntry(dir.file("objects-flattened.pptx"), "ppt/embeddings/oleObject1.bin"));
    // The kept case proves that this entry name is the right one, so its absence from the
    // flattened package means something. The VML drawing below is checked in the same way.
    EXPECT_TRUE(hasEntry(dir.file("objects-kept.pptx"), "ppt/embeddings/oleObject1.bin"));
    EXPECT_FALSE(hasEntry(dir.file("legacy-flattened.pptx"), kVmlDrawing));
    EXPECT_TRUE(hasEntry(dir.file("legacy-kept.pptx"), kVmlDrawing));
}

// Real-world presentations with crops, backgrounds, embedded objects and many pictures.
TEST(PowerPointTools, CorpusPresentationsLookTheSame)
{
    if (!haveTools())
        GTEST_SKIP() << "needs soffice, pdftoppm, pdfinfo, unzip and python3 with skimage";
    std::string corpus = corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set; no real-world presentations to compare";
    const char* env = std::getenv("SLDC_PPTX_LOOK_FILES");
    std::vector<std::string> names;
    // Names are split at white space, so a file name with a space cannot be given. A variable that
    // is set but empty yields no names, and the test then fails at the check that something was
    // compared.
    std::istringstream list(env ? env
                                : "54542_cropped_bitmap.pptx bug64693.pptx alterman_security.pptx stress013.pptx");
    for (std::string name; list >> name;)
        names.push_back(name);

    ScratchDir dir;
    std::vector<std::string> toRender, compared;
    // Flattening is the outer loop, so each presentation comes round twice, and its original is
    // added to the batch by whichever round first succeeds.
    for (bool flatten : {false, true}) {
        for (const std::string& name : names) {
            std::string source = corpus + "/pptx/" + name;
            if (!fileExists(source))
                continue;
            TestSettings settings = settingsAt150DpiKeepingObjects();
            settings.values().flattenEmbeddedObjects = flatten;
            std::string stem = name.substr(0, name.rfind('.'));
            std::string out = dir.file(stem + (flatten ? "-flat" : "-kept") + ".pptx");
            EngineResult result = runEngine(source, out, settings);
            // A presentation the engine does not finish has no output to compare and is passed
            // over; it does not fail the test.
            if (result.state != sldcengine::STATE_DONE)
                continue;
            EXPECT_TRUE(zipTests(out)) << out;
            toRender.push_back(out);
            compared.push_back(stem + (flatten ? "-flat" : "-kept"));
            // The original is copied under its bare stem, which becomes its PDF name. The check
            // keeps it from being queued again in the second round.
            if (!fileExists(dir.file(stem + ".pptx"))) {
                writeFile(dir.file(stem + ".pptx"), readFile(source));
                toRender.push_back(dir.file(stem + ".pptx"));
            }
        }
    }
    ASSERT_FALSE(compared.empty());
    ASSERT_TRUE(convert(dir, toRender, "pdf", dir.file("pdf")));
    for (const std::string& output : compared) {
        // Both suffixes, "-flat" and "-kept", are five characters long, so cutting five gives back
        // the stem: "stress013-kept" becomes "stress013". A suffix of another length would break
        // this.
        std::string original = output.substr(0, output.size() - 5);
        int count = pages(dir.file("pdf/" + original + ".pdf"));
        // An original that did not render would give no pages to compare with, so the test stops
        // here.
        ASSERT_GT(count, 0) << original;
        EXPECT_EQ(pages(dir.file("pdf/" + output + ".pdf")), count) << output;
        double similarity =
            lowestPageSimilarity(dir, dir.file("pdf/" + original + ".pdf"), dir.file("pdf/" + output + ".pdf"));
        std::printf("%s: lowest page similarity %.4f\n", output.c_str(), similarity);
        EXPECT_GE(similarity, 0.97) << output;
    }
}

// Every written real-world presentation tests whole, with objects kept and flattened.
TEST(PowerPointTools, CorpusOutputsTestWhole)
{
    if (!fileExists("/usr/bin/unzip"))
        GTEST_SKIP() << "needs unzip";
    std::string corpus = corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set; no real-world presentations to write";
    int written = 0;
    for (bool flatten : {false, true}) {
        for (const std::string& file : filesWithExtension(corpus + "/pptx", {".pptx", ".pptm", ".potx", ".ppsx"})) {
            ScratchDir dir;
            TestSettings settings = settingsAt150DpiKeepingObjects();
            settings.values().flattenEmbeddedObjects = flatten;
            // The output keeps the extension of its source, so a .potx or .pptm is written under
            // its own kind of name.
            std::string out = dir.file("out" + file.substr(file.rfind('.')));
            if (runEngine(file, out, settings).state != sldcengine::STATE_DONE)
                continue;
            ++written;
            EXPECT_TRUE(zipTests(out)) << file << " flatten " << flatten;
        }
    }
    // Unfinished files are skipped above, so without this check a run in which nothing was written
    // would pass.
    EXPECT_GT(written, 0);
}
