// PowerPoint 97-2003 files made by the office suite from small decks, optimised through the
// engine entry and checked with outside tools: the suite opens them with the same page count,
// every page looks the same, the compound file keeps what it should (checked without the
// engine's code), and a second run is skipped by the tag.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "PresentationFixtures.h"
#include "EngineRun.h"
#include "OfficeRender.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "sldcengine/Application.h"
#include "sldcengine/EngineCodes.h"
#include "sldcengine/TextConversion.h"

using namespace sldctest;

namespace {

// Makes three small decks as pptx packages, has the office suite turn them into ppt files, and
// sends those through the engine. Each output is checked as a compound file, run a second time to
// see it refused, and rendered to PDF next to its original for a page by page likeness score. A
// control deck with a different photograph is rendered too but never optimised; it proves that the
// score can fall below the limit. The deck names tie the steps together, because every file name
// is derived from them.
const std::string kData = SLDC_TEST_DATA_DIR;

bool haveDeckTools()
{
    for (const char* tool : {"/usr/bin/soffice", "/usr/bin/pdftoppm", "/usr/bin/pdfinfo", "/usr/bin/convert"})
        if (!fileExists(tool))
            return false;
    return runCommand("/usr/bin/python3 -c 'import skimage.metrics, olefile' 2>/dev/null") == 0;
}

// "pages=A/B min=M" of the page likeness script: the lowest page similarity, -1 for differing counts.
double lowestPageSimilarity(const ScratchDir& dir, const std::string& a, const std::string& b, std::string* report)
{
    // The counter gives each call its own render folder, so pages left by an earlier comparison
    // cannot mix with those of this one.
    static int renders = 0;
    std::string out;
    if (runCommand("/usr/bin/python3 " + shellQuote(kData + "/page_ssim.py") + " " + shellQuote(a) + " " +
                       shellQuote(b) + " " + shellQuote(dir.file("render" + std::to_string(++renders))),
                   &out) != 0)
        return -2;
    if (report)
        *report = out;
    // The last "min=" is taken and its four characters skipped, so "pages=2/2 min=0.98" gives
    // 0.98. Output without it gives -2, the same as a script that failed, which is below any limit
    // used here.
    size_t at = out.rfind("min=");
    return at == std::string::npos ? -2 : std::atof(out.c_str() + at + 4);
}

// An empty string means success, so a test can compare with "" and have the checker's report
// printed on a mismatch. A checker that fails without output still gives a text, or its failure
// would pass for success.
std::string checkCompoundFile(const std::string& original, const std::string& output, bool tagged)
{
    std::string out;
    int status = runCommand("/usr/bin/python3 " + shellQuote(kData + "/check_ppt97.py") + " " + shellQuote(original) +
                                " " + shellQuote(output) + (tagged ? " --tagged" : "") + " 2>&1",
                            &out);
    return status == 0 ? std::string() : (out.empty() ? "check failed" : out);
}

// A picture placed in inches, turned by the given degrees.
std::string turnedPicture(int id, const std::string& relId, double x, double y, double cx, double cy, int degrees)
{
    std::string shape = picShape(id, relId, x, y, cx, cy);
    size_t at = shape.find("<a:xfrm>");
    // Angles are written in 60000ths of a degree, so 90 becomes 5400000. The 8 is the length of
    // the tag being replaced; if picShape stopped writing the tag in this exact form, replace
    // would throw for a position of npos.
    return shape.replace(at, 8, "<a:xfrm rot=\"" + std::to_string(degrees * 60000) + "\">");
}

struct Deck {
    const char* name;
    std::vector<ZipFixtureEntry> entries;
};

std::vector<Deck> decks(const ScratchDir& dir)
{
    // The group's inner space is 5486400 by 4114800 units, 6 by 4.5 inches at 914400 to the inch,
    // and is mapped onto 3 by 2.25 inches. Its children therefore appear at half their stated
    // size: the 6 inch wide diagram is shown 3 inches wide.
    const std::string group =
        "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
        "<a:xfrm><a:off x=\"4572000\" y=\"914400\"/><a:ext cx=\"2743200\" cy=\"2057400\"/>"
        "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"5486400\" cy=\"4114800\"/></a:xfrm></p:grpSpPr>" +
        picShape(10, "rId5", 0, 0, 6, 4.5) + picShape(11, "rId2", 0, 0, 1, 0.75) + "</p:grpSp>";
    const std::string background =
        "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId4\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>"
        "<a:effectLst/></p:bgPr></p:bg>";
    // Every slide uses this same list of relations, so each deck has to supply all four media
    // files. That is why the later decks carry 40 by 40 pixel pictures that no slide shows.
    const std::string pictures =
        rel("rId2", "image", "../media/image1.png") + rel("rId3", "image", "../media/image2.png") +
        rel("rId4", "image", "../media/image3.png") + rel("rId5", "image", "../media/image4.png");
    writeFile(dir.file("photo.png"), photoPNG(1400, 1000, 7));
    runCommand("/usr/bin/convert " + shellQuote(dir.file("photo.png")) + " -quality 97 " +
               shellQuote(dir.file("photo.jpg")));
    const std::string jpeg = readFile(dir.file("photo.jpg"));
    std::vector<Deck> list;
    // The crop is given in thousandths of a percent: 20% off the left, 10% off the top and 5% off
    // the right leave 750 by 1080 of the 1000 by 1200 pixels. The second slide covers a scaled
    // group and a picture used as background.
    list.push_back({"crops_groups",
                    presentationPackage(
                        {{slidePart(picShape(2, "rId2", 0.5, 0.5, 4, 3) +
                                    picShape(3, "rId3", 5, 1, 3, 4, "<a:srcRect l=\"20000\" t=\"10000\" r=\"5000\"/>")),
                          pictures},
                         {slidePart(group, background), pictures}},
                        {{"ppt/media/image1.png", photoPNG(1600, 1200, 1)},
                         {"ppt/media/image2.png", photoPNG(1000, 1200, 2)},
                         {"ppt/media/image3.png", photoPNG(1400, 1050, 3)},
                         {"ppt/media/image4.png", diagramPNG(1200, 900)}})});
    list.push_back({"rotated", presentationPackage({{slidePart(turnedPicture(2, "rId2", 1, 1, 4, 2, 90) +
                                                               turnedPicture(3, "rId3", 5, 3, 3, 1.5, 270)),
                                                     pictures}},
                                                   {{"ppt/media/image1.png", photoPNG(1600, 800, 4)},
                                                    {"ppt/media/image2.png", photoPNG(1200, 600, 5)},
                                                    {"ppt/media/image3.png", photoPNG(40, 40, 6)},
                                                    {"ppt/media/image4.png", photoPNG(40, 40, 6)}})});
    // This deck has to stay last, because the test builds its control from list.back() and
    // compares that with out_shared_jpeg. One photograph is shown four times on two slides, at
    // most 3 inches wide.
    list.push_back(
        {"shared_jpeg",
         presentationPackage({{slidePart(picShape(2, "rId2", 0.5, 0.5, 2, 1.5) + picShape(3, "rId2", 3, 0.5, 2, 1.5) +
                                         picShape(4, "rId2", 5.5, 3, 3, 2.2)),
                               pictures},
                              {slidePart(picShape(2, "rId2", 1, 1, 3, 2.2)), pictures}},
                             {{"ppt/media/image1.png", jpeg},
                              {"ppt/media/image2.png", photoPNG(40, 40, 6)},
                              {"ppt/media/image3.png", photoPNG(40, 40, 6)},
                              {"ppt/media/image4.png", photoPNG(40, 40, 6)}})});
    return list;
}

// The last deck with other photographs in its pictures: it must not pass for the same.
Deck controlDeck(const ScratchDir& dir, const Deck& like)
{
    // The layout and the picture size stay those of the copied deck and only the photograph's seed
    // differs, so a low score can come only from the picture content.
    Deck control{"control", like.entries};
    writeFile(dir.file("other.png"), photoPNG(1400, 1000, 21));
    runCommand("/usr/bin/convert " + shellQuote(dir.file("other.png")) + " -quality 97 " +
               shellQuote(dir.file("other.jpg")));
    for (ZipFixtureEntry& entry : control.entries)
        if (entry.name == "ppt/media/image1.png")
            entry.bytes = readFile(dir.file("other.jpg"));
    return control;
}

} // namespace

TEST(PowerPoint97Tools, OptimisedPresentationsLookTheSameAndAreSkippedAgain)
{
    if (!haveDeckTools())
        GTEST_SKIP() << "needs soffice, pdftoppm, pdfinfo, convert and python3 with skimage and olefile";
    ScratchDir dir;
    std::vector<Deck> list = decks(dir);
    Deck control = controlDeck(dir, list.back());
    buildZip(dir.file("control.pptx"), control.entries);
    std::vector<std::string> packages{dir.file("control.pptx")};
    for (const Deck& deck : list) {
        buildZip(dir.file(std::string(deck.name) + ".pptx"), deck.entries);
        packages.push_back(dir.file(std::string(deck.name) + ".pptx"));
    }
    ASSERT_TRUE(convert(dir, packages, "ppt", dir.path()));

    TestSettings settings = settingsAt150DpiKeepingObjects();
    // The control goes straight to rendering and skips the engine loop, which walks only the real
    // decks.
    std::vector<std::string> renders{dir.file("control.ppt")};
    for (const Deck& deck : list) {
        SCOPED_TRACE(deck.name);
        std::string original = dir.file(std::string(deck.name) + ".ppt");
        std::string output = dir.file(std::string("out_") + deck.name + ".ppt");
        ASSERT_TRUE(fileExists(original));
        EngineResult outcome = runEngine(original, output, settings);
        // The later steps need this output file, so a deck that fails ends the whole test.
        ASSERT_EQ(sldcengine::STATE_DONE, outcome.state) << "error " << outcome.error;
        EXPECT_EQ("", checkCompoundFile(original, output, true));
        EngineResult again = runEngine(output, dir.file(std::string("again_") + deck.name + ".ppt"), settings);
        EXPECT_EQ(sldcengine::STATE_FAILED, again.state);
        EXPECT_EQ(sldcengine::ERROR_ALREADY_OPTIMIZED, again.error);
        renders.push_back(original);
        renders.push_back(output);
    }
    ASSERT_TRUE(convert(dir, renders, "pdf", dir.file("pdf")));
    for (const Deck& deck : list) {
        SCOPED_TRACE(deck.name);
        std::string report;
        double low = lowestPageSimilarity(dir, dir.file(std::string("pdf/") + deck.name + ".pdf"),
                                          dir.file(std::string("pdf/out_") + deck.name + ".pdf"), &report);
        EXPECT_GE(low, 0.95) << report;
        // The scores are printed for passing decks as well, which shows how close they are to the
        // limit.
        std::fprintf(stderr, "%s page likeness:\n%s", deck.name, report.c_str());
    }
    // The measure tells different pictures apart.
    double other = lowestPageSimilarity(dir, dir.file("pdf/control.pdf"), dir.file("pdf/out_shared_jpeg.pdf"), nullptr);
    // A result of -2 would mean the comparison did not run, and it would satisfy the upper limit
    // below without proving anything.
    EXPECT_GE(other, -1.0);
    EXPECT_LT(other, 0.95);
}
