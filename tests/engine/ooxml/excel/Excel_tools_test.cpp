// Optimised workbooks checked with outside tools: the archive tests whole, every part is
// well-formed XML, every part has a content type and every relationship a target, the
// workbook loads in python3-openpyxl, and the office suite prints it with the same page
// count and pages that look the same at 96 pixels per inch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "PackageToolChecks.h"
#include "EngineRun.h"
#include "OfficeRender.h"
#include "WorkbookFixtures.h"
#include "sldcengine/Application.h"
#include "ooxml/excel/XLSX.h"
#include "TestProfiles.h"

using namespace sldctest;

namespace {

// Builds workbooks from generated parts or copies them from a corpus, optimises them, and compares
// each result with its input by package checks and by rendered pages. Both tests first collect the
// files to print, convert them to PDF in one batch, and then compare the PDFs in pairs found by
// file name. A page similarity of 0.95 separates same from different, and a control workbook with
// altered crops has to fall below it, which shows that the measure notices a wrong crop. Without
// the tools the first test is skipped, while the corpus test still checks states and bytes.
const double kSameLook = 0.95;

// The cheap checks come first, since && stops at the first one that fails. The library tested last
// is LibreOffice's spreadsheet module, which can be absent although the office suite itself is
// installed.
bool haveExcelTools()
{
    return haveTools() && missingPackageTool().empty() &&
           runCommand("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0 &&
           fileExists("/usr/lib/libreoffice/program/libsclo.so");
}

// The path reaches Python as an argument and not as part of the script, so it needs quoting for
// the shell only. An exception while loading gives a non-zero exit status, which is read as false.
bool loadsInOpenpyxl(const std::string& path)
{
    return runCommand("/usr/bin/python3 -c 'import sys, openpyxl; openpyxl.load_workbook(sys.argv[1])' " +
                      shellQuote(path) + " >/dev/null 2>&1") == 0;
}

// The structure problems of a package, one a line, sorted.
std::string structureProblems(const std::string& path)
{
    std::string out;
    checkStructure(path, &out);
    std::istringstream lines(out);
    std::vector<std::string> sorted;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            sorted.push_back(line);
    // Sorting makes two reports comparable as plain strings, whatever order the problems were
    // found in.
    std::sort(sorted.begin(), sorted.end());
    std::string joined;
    for (const std::string& line : sorted)
        joined += line + "\n";
    return joined;
}

// The package checks of one output against its original: what held for the original
// holds for the output.
void expectSoundPackage(const ScratchDir& dir, const std::string& original, const std::string& output,
                        const std::string& name)
{
    // The archive test and the XML lint are demanded of the output outright, whereas the structure
    // report and the openpyxl result need only match the original's.
    EXPECT_TRUE(zipTests(output)) << name;
    std::string lint;
    // The lint path contains the name, so calls that share a scratch directory should pass
    // different names.
    EXPECT_EQ(lintParts(output, dir.file("lint-" + name), &lint), 0) << name << ": " << lint;
    // Comparing reports instead of asking for an empty one lets an input that already has problems
    // through, as long as the output has exactly the same ones.
    EXPECT_EQ(structureProblems(output), structureProblems(original)) << name;
    // Two failed loads also count as equal: an original that openpyxl cannot read sets no higher
    // demand on the output.
    EXPECT_EQ(loadsInOpenpyxl(output), loadsInOpenpyxl(original)) << name;
}

std::vector<ZipFixtureEntry> pictureWorkbook()
{
    // Crops are in thousandths of a percent: 20% off the left and 5% off the right leave 750 of
    // the 1000 pixel columns of image2, and 10% off the top leaves 1080 of its 1200 rows.
    const std::string cut = "<a:srcRect l=\"20000\" t=\"10000\" r=\"5000\"/>";
    // rId1 is shown at 3 by 2.25 and again at 1.5 by 1.125, so a size that suits only the smaller
    // use would spoil the larger. rId4 sits in two groups: the first maps a 4 by 3 child space
    // onto 2 by 1.5 and so halves its picture, the second has a zero child extent.
    const std::string anchors =
        anchoredPic(2, "rId1", 0.3, 0.4, 3, 2.25) + anchoredPic(3, "rId2", 3.6, 0.4, 2.1, 2.5, cut) +
        anchoredPic(4, "rId1", 6, 0.4, 1.5, 1.125) +
        oneCellAnchor(filledShape(5, "rId3", 0.3, 3, 2.4, 2.4, "<a:srcRect l=\"10000\" r=\"10000\"/>"), 0.3, 3, 2.4,
                      2.4) +
        oneCellAnchor(groupShape(picElement(6, "rId4", 0, 0, 4, 3), 3.2, 3, 2, 1.5, 4, 3), 3.2, 3, 2, 1.5) +
        oneCellAnchor(groupShape(picElement(7, "rId4", 0.1, 0.1, 1.6, 1.2), 5.6, 3, 1.6, 1.2, 0, 0), 5.6, 3, 1.6, 1.2);
    return drawingWorkbook(anchors,
                           imageRel("rId1", "../media/image1.png") + imageRel("rId2", "../media/image2.png") +
                               imageRel("rId3", "../media/image3.png") + imageRel("rId4", "../media/image4.png"),
                           {{"xl/media/image1.png", photoPNG(1600, 1200, 1)},
                            {"xl/media/image2.png", photoPNG(1000, 1200, 2)},
                            {"xl/media/image3.png", diagramPNG(1400, 1400)},
                            {"xl/media/image4.png", photoPNG(1200, 900, 4)}});
}

std::vector<ZipFixtureEntry> objectWorkbook()
{
    // The shape numbers 1025 and 1026 tie each object to the VML shape whose id ends in the same
    // number. The preview pictures hang on the VML part's own relationships, the embedded payloads
    // on those of the sheet.
    const std::string objects = "<oleObjects>" + oleObjectElement("rId1", 1025, "Paint.Picture") +
                                oleObjectElement("rId2", 1026, "Paint.Picture") + "</oleObjects>";
    return workbookPackage(
        {{"Sheet1", sheetPart("<legacyDrawing r:id=\"rIdV\"/>" + objects),
          rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml") +
              rel("rId1", "oleObject", "../embeddings/oleObject1.bin") +
              rel("rId2", "oleObject", "../embeddings/oleObject2.bin")}},
        {{"xl/drawings/vmlDrawing1.vml", vmlDrawingPart(vmlObjectShape("_x0000_s1025", "rIdP1", 36, 36) +
                                                        vmlObjectShape("_x0000_s1026", "rIdP2", 360, 36))},
         {"xl/drawings/_rels/vmlDrawing1.vml.rels",
          relsPart(imageRel("rIdP1", "../media/image1.png") + imageRel("rIdP2", "../media/image2.png"))},
         {"xl/media/image1.png", photoPNG(1600, 1200, 5)},
         {"xl/media/image2.png", diagramPNG(1600, 1200)},
         {"xl/embeddings/oleObject1.bin", std::string(20000, 'x')},
         {"xl/embeddings/oleObject2.bin", std::string(20000, 'y')}});
}

std::vector<ZipFixtureEntry> inCellWorkbook()
{
    // The relationship ids and targets are parallel lists, so rId1 leads to image1.png and rId2 to
    // image2.png; both files must be added below under these names.
    std::vector<ZipFixtureEntry> extra =
        richValueParts({"rId1", "rId2"}, {"../media/image1.png", "../media/image2.png"});
    extra.push_back({"xl/media/image1.png", photoPNG(1600, 1200, 6)});
    extra.push_back({"xl/media/image2.png", photoPNG(900, 1200, 7)});
    // The vm attribute counts from 1 and selects the picture of a cell, while the cell's stored
    // value is only an error text. B2 is merged to B2:C3 below, so its picture has two columns and
    // two rows of height 90 to fill, and E2 has a single cell. The text in H20 stretches the used
    // area beyond the pictures.
    const std::string cells =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>in cells</t></is></c></row>"
        "<row r=\"2\" ht=\"90\" customHeight=\"1\"><c r=\"B2\" vm=\"1\" t=\"e\"><v>#VALUE!</v></c>"
        "<c r=\"E2\" vm=\"2\" t=\"e\"><v>#VALUE!</v></c></row>"
        "<row r=\"3\" ht=\"90\" customHeight=\"1\"/>"
        "<row r=\"20\"><c r=\"H20\" t=\"inlineStr\"><is><t>end</t></is></c></row>";
    return workbookPackage(
        {{"Sheet1", sheetPart("<mergeCells count=\"1\"><mergeCell ref=\"B2:C3\"/></mergeCells>",
                              "<cols><col min=\"1\" max=\"8\" width=\"14\" customWidth=\"1\"/></cols>", cells)}},
        extra, richValueWorkbookRels(),
        "<Override PartName=\"/xl/metadata.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml\"/>");
}

// The inherited constructors keep it interchangeable with XLSX; the single override is what lets
// flatten() reach the flattening code.
class FlatteningXLSX : public XLSX {
public:
    using XLSX::XLSX;
    bool IsFlatteningDisabled() const override { return false; }
};

// The flattening path, which the engine's own stream never takes.
void flatten(const std::string& input, const std::string& output)
{
    TestSettings settings = settingsAt150DpiKeepingObjects();
    settings.values().flattenEmbeddedObjects = true;
    RecordingProgress progress;
    // One settings object is entered under all three document kinds. The map holds its address, so
    // the settings are declared before the stream and outlive it.
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    FlatteningXLSX stream(toUTF32(input), toUTF32(output), ISettings::Excel, map, &progress, false);
    // The three steps run in this order on one stream: Optimize works on what Read collected, and
    // Write puts out the result.
    stream.Read();
    stream.Optimize(&settings, &progress);
    stream.Write();
}

// Byte for byte the same after a run of the stream, which leaves mostly-XML workbooks alone.
bool copiedUnchanged(const std::string& input, const std::string& output)
{
    TestSettings settings = settingsAt150DpiKeepingObjects();
    RecordingProgress progress;
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    XLSX stream(toUTF32(input), toUTF32(output), ISettings::Excel, map, &progress, false);
    stream.Read();
    stream.Optimize(&settings, &progress);
    stream.Write();
    // Equal bytes alone would not tell why nothing changed, so the stream must also report that it
    // took the workbook for mostly XML.
    return stream.IsMostlyXml() && readFile(input) == readFile(output);
}

} // namespace

TEST(ExcelTools, OptimisedWorkbooksLookTheSame)
{
    if (!haveExcelTools())
        GTEST_SKIP() << "needs soffice with the spreadsheet module, pdftoppm, pdfinfo, unzip, xmllint and python3 "
                        "with skimage and openpyxl";
    ScratchDir dir;
    buildZip(dir.file("pictures.xlsx"), pictureWorkbook());
    buildZip(dir.file("objects.xlsx"), objectWorkbook());
    buildZip(dir.file("incell.xlsx"), inCellWorkbook());
    // The office suite's own renditions are inputs too.
    ASSERT_TRUE(convert(dir, {dir.file("pictures.xlsx"), dir.file("objects.xlsx")}, "xlsx", dir.file("lo")));
    // The renditions carry the same file names as their sources. Copying them out under a "lo-"
    // prefix keeps their later PDFs from landing on the names of the others in the one PDF folder.
    writeFile(dir.file("lo-pictures.xlsx"), readFile(dir.file("lo/pictures.xlsx")));
    writeFile(dir.file("lo-objects.xlsx"), readFile(dir.file("lo/objects.xlsx")));
    // A workbook of markup only: a sheet full of text and one small picture.
    std::string cells;
    // 7919 shares no factor with 1000, so the 400 rows get 400 different numbers (row 1 gives 919,
    // row 2 gives 838) and no line of text repeats.
    for (int row = 1; row <= 400; ++row)
        cells += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) +
                 "\" t=\"inlineStr\"><is><t>line " + std::to_string(row * 7919 % 1000) +
                 " of the text</t></is></c></row>";
    buildZip(dir.file("markup.xlsx"),
             drawingWorkbook(anchoredPic(2, "rId1", 2, 0.5, 0.5, 0.5), imageRel("rId1", "../media/image1.png"),
                             {{"xl/media/image1.png", diagramPNG(40, 40)}}));
    // The sheet is replaced after the workbook is built, and the new one has to name the drawing
    // by the same rIdD or the picture would drop out. The result goes to a second file, since the
    // first is still the source, and is then renamed over it.
    rewriteEntry(dir.file("markup.xlsx"), dir.file("markup2.xlsx"), "xl/worksheets/sheet1.xml",
                 [&](std::string) { return sheetPart("<drawing r:id=\"rIdD\"/>", "", cells); });
    std::rename(dir.file("markup2.xlsx").c_str(), dir.file("markup.xlsx").c_str());
    EXPECT_TRUE(copiedUnchanged(dir.file("markup.xlsx"), dir.file("markup-out.xlsx")));

    // The markup workbook is not in this list: its output equals its input and could never pass
    // the size check in the loop.
    const char* names[] = {"pictures", "lo-pictures", "objects", "lo-objects", "incell"};
    std::vector<std::string> toRender;
    for (const char* name : names) {
        TestSettings settings = settingsAt150DpiKeepingObjects();
        settings.values().flattenEmbeddedObjects = true;
        std::string input = dir.file(std::string(name) + ".xlsx"), output = dir.file(std::string(name) + "-out.xlsx");
        EngineResult result = runEngine(input, output, settings);
        // A failed run ends the test here, because the lines below read the output file.
        ASSERT_EQ(result.state, sldcengine::STATE_DONE) << name << " error " << result.error << " " << result.detail;
        // The output has to be smaller than half the input: an input of 1,000,000 bytes needs an
        // output below 500,000.
        EXPECT_LT(readFile(output).size() * 2, readFile(input).size()) << name;
        expectSoundPackage(dir, input, output, name);
        toRender.push_back(input);
        toRender.push_back(output);
    }
    expectSoundPackage(dir, dir.file("markup.xlsx"), dir.file("markup-out.xlsx"), "markup");
    // Flattening starts from the untouched objects workbook, not from the engine's output, so the
    // two paths are judged separately against the same original.
    flatten(dir.file("objects.xlsx"), dir.file("objects-flat.xlsx"));
    expectSoundPackage(dir, dir.file("objects.xlsx"), dir.file("objects-flat.xlsx"), "objects-flat");
    toRender.push_back(dir.file("objects-flat.xlsx"));
    toRender.push_back(dir.file("markup.xlsx"));
    toRender.push_back(dir.file("markup-out.xlsx"));
    // The crops swapped for others: every picture shows another part of itself.
    const std::string control = dir.file("control.xlsx");
    // The control starts from the optimised pictures and changes nothing but the crops, so a drop
    // in similarity can be put down to them.
    rewriteEntry(dir.file("pictures-out.xlsx"), control, "xl/drawings/drawing1.xml", [](std::string drawing) {
        // The erased stretch runs up to and including "/>", hence the 2. The search goes on from
        // the same position because the following text has moved there.
        for (size_t at = drawing.find("<a:srcRect"); at != std::string::npos; at = drawing.find("<a:srcRect", at))
            drawing.erase(at, drawing.find("/>", at) + 2 - at);
        // A crop element has to stand before a:stretch in the fill. The inserted text is 32
        // characters long and pushes the tag just found to at + 32, so going on from at + 60
        // passes it; a shorter step could find the same tag again and never end.
        for (size_t at = drawing.find("<a:stretch"); at != std::string::npos; at = drawing.find("<a:stretch", at + 60))
            drawing.insert(at, "<a:srcRect l=\"50000\" t=\"40000\"/>");
        return drawing;
    });
    toRender.push_back(control);
    // A single conversion handles the whole list. The lambda below relies on each PDF taking the
    // base name of its workbook.
    ASSERT_TRUE(convert(dir, toRender, "pdf", dir.file("pdf")));

    auto pdf = [&](const std::string& name) { return dir.file("pdf/" + name + ".pdf"); };
    // Each pair holds the output first and its original second.
    std::vector<std::pair<std::string, std::string>> checks;
    for (const char* name : names)
        checks.emplace_back(std::string(name) + "-out", name);
    checks.emplace_back("markup-out", "markup");
    checks.emplace_back("objects-flat", "objects");
    for (const auto& check : checks) {
        int count = pages(pdf(check.second));
        // Two unreadable PDFs could agree on a count of zero, so the original must have at least
        // one page before the counts are compared.
        ASSERT_GT(count, 0) << check.second;
        EXPECT_EQ(pages(pdf(check.first)), count) << check.first;
        double similarity = lowestPageSimilarity(dir, pdf(check.second), pdf(check.first));
        // The figure is printed for passing workbooks too, which shows how close each one comes to
        // the limit.
        std::printf("%s: %d pages, lowest page similarity %.4f\n", check.first.c_str(), count, similarity);
        EXPECT_GE(similarity, kSameLook) << check.first;
    }
    double control_similarity = lowestPageSimilarity(dir, pdf("pictures"), pdf("control"));
    std::printf("control: lowest page similarity %.4f\n", control_similarity);
    // The inequality is turned round here: if the altered crops still scored 0.95 or more, the
    // passes above would prove nothing about crops.
    EXPECT_LT(control_similarity, kSameLook);
}

// Real-world workbooks: every one ends in its expected state with its input unchanged;
// those that are written pass the package checks and look the same.
TEST(ExcelTools, CorpusWorkbooks)
{
    std::string corpus = corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set; no real-world workbooks";
    using State = sldcengine::EngineState;
    // Strict packages name their workbook in another namespace and are not read; damaged
    // and encrypted packages fail; workbooks without pictures to make smaller end as not
    // reduced.
    struct Expected {
        const char* name;
        int state, error;
    } const expected[] = {
        {"00c6a24e-a99f-42c1-a26b-a086b273f3f4.xlsx", State::STATE_DONE, 0},
        {"2D_Rotation-O12-XL-OartEffects.xlsx", State::STATE_FAILED, 9},
        {"3D_Rotation(Parallel)-O12-XL-OartEffects.xlsx", State::STATE_FAILED, 9},
        {"45540_form_Footer.xlsx", State::STATE_DONE, 0},
        {"49156.xlsx", State::STATE_FAILED, 5},
        {"51470.xlsx", State::STATE_FAILED, 5},
        {"53568.xlsx", State::STATE_DONE, 0},
        {"57171_57163_57165.xlsx", State::STATE_DONE, 0},
        {"58616.xlsx", State::STATE_FAILED, 6},
        {"62629_target.xlsm", State::STATE_FAILED, 5},
        {"ActiveXControls-O12-XL-Controls.xlsx", State::STATE_FAILED, 9},
        {"Axis_Title-O12-XL-ChartProperties.xlsx", State::STATE_FAILED, 9},
        {"Bug539654_529755.xlsm", State::STATE_FAILED, 5},
        {"Complex01.xlsx", State::STATE_DONE, 0},
        {"ConditionalFormattingSamples.xlsx", State::STATE_DONE, 0},
        {"Contrast-O12-XL-PictureProperties.xlsx", State::STATE_FAILED, 9},
        {"ExcelWithAttachments.xlsm", State::STATE_FAILED, 5},
        {"OLE-O12-XL-OLE.xlsx", State::STATE_FAILED, 9},
        {"WithDrawing.xlsx", State::STATE_DONE, 0},
        {"WithEmbeded.xlsx", State::STATE_FAILED, 5},
        {"Youtube.xlsx", State::STATE_FAILED, 5},
        {"bug63189.xlsx", State::STATE_FAILED, 5},
        {"bug64512_embed.xlsx", State::STATE_FAILED, 5},
        {"excel14.xlsx", State::STATE_DONE, 0},
        {"picture.xlsx", State::STATE_DONE, 0},
        {"protected_sha512.xlsx", State::STATE_FAILED, 6},
        {"resize_compare.xlsx", State::STATE_DONE, 0},
        {"simple-monthly-budget.xlsx", State::STATE_FAILED, 5},
    };
    const bool render = haveExcelTools();
    ScratchDir dir;
    std::vector<std::string> toRender, written;
    std::set<std::string> listed;
    for (const Expected& e : expected) {
        // The name is noted before the file is looked for, so a corpus that lacks some of these
        // workbooks still passes.
        listed.insert(e.name);
        std::string source = corpus + "/xlsx/" + e.name;
        if (!fileExists(source))
            continue;
        // Only the last extension is cut off: 62629_target.xlsm becomes 62629_target. The copy is
        // then named .xlsx whatever the source was called.
        std::string stem = std::string(e.name).substr(0, std::string(e.name).rfind('.'));
        std::string input = dir.file(stem + ".xlsx"), output = dir.file(stem + "-out.xlsx");
        // The engine gets a copy, and the bytes kept here are compared with both the corpus file
        // and the copy after the run.
        const std::string bytes = readFile(source);
        writeFile(input, bytes);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        EngineResult result = runEngine(input, output, settings);
        EXPECT_EQ(readFile(source), bytes) << e.name;
        EXPECT_EQ(readFile(input), bytes) << e.name;
        EXPECT_EQ(result.state, e.state) << e.name << " " << result.detail;
        EXPECT_EQ(result.error, e.error) << e.name << " " << result.detail;
        // An output file must exist exactly when the run is done, so a failed run may not leave a
        // partial one behind.
        EXPECT_EQ(fileExists(output), result.state == State::STATE_DONE) << e.name;
        if (result.state != State::STATE_DONE)
            continue;
        // The package checks need the same outside tools as the rendering, so without them only
        // states, errors and bytes are checked.
        if (render) {
            expectSoundPackage(dir, input, output, stem);
            toRender.push_back(input);
            toRender.push_back(output);
        }
        written.push_back(stem);
    }
    // This is the check in the other direction: a workbook added to the corpus folder without a
    // row in the table fails the test instead of going unnoticed.
    for (const std::string& file : filesWithExtension(corpus + "/xlsx", {".xlsx", ".xlsm", ".xltx", ".xltm"}))
        EXPECT_TRUE(listed.count(file.substr(file.rfind('/') + 1))) << file << " has no expected outcome";
    // Unlike the generated workbooks, a run without tools ends here as passed and not as skipped,
    // since the outcomes above were already checked.
    if (!render || toRender.empty())
        return;
    ASSERT_TRUE(convert(dir, toRender, "pdf", dir.file("pdf")));
    for (const std::string& stem : written) {
        std::string original = dir.file("pdf/" + stem + ".pdf"), output = dir.file("pdf/" + stem + "-out.pdf");
        int count = pages(original);
        // As above, a count of zero on both sides must not pass for agreement.
        ASSERT_GT(count, 0) << stem;
        EXPECT_EQ(pages(output), count) << stem;
        double similarity = lowestPageSimilarity(dir, original, output);
        std::printf("%s: %d pages, lowest page similarity %.4f\n", stem.c_str(), count, similarity);
        EXPECT_GE(similarity, kSameLook) << stem;
    }
}
