// The Word package optimiser end to end: pictures of the body, headers, footers, text
// boxes, groups and VML come out smaller; crops, renames, fallback removal, the
// compatibility mode, notes and nested packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PresentationFixtures.h"
#include "EngineRun.h"
#include "PictureFixtures.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TraceCapture.h"
#include "WordFixtures.h"
#include "sldcengine/EngineCodes.h"
#include "base/Exception.h"
#include "ooxml/word/DOCX.h"

using namespace sldctest;
namespace w = sldctest::word;

namespace {

// Builds the input package in a scratch directory on construction and writes the output beside it.
// entry() and has() read the output file, so they only mean something after Write has succeeded.
// Tests may change settings between construction and optimize(), as the stream gets a pointer to
// them and not a snapshot taken at construction.
struct DocxRun {
    explicit DocxRun(const std::vector<ZipFixtureEntry>& entries) { buildZip(input(), entries); }
    std::string input() const { return dir.file("in.docx"); }
    std::string output() const { return dir.file("out.docx"); }
    std::string entry(const std::string& name) const { return readZipEntry(output(), name); }
    bool has(const std::string& name) const { return hasEntry(output(), name); }

    template <class Stream = DOCX>
    Stream& optimize()
    {
        // The three document kinds share one settings object, so a PowerPoint package embedded in
        // a Word file can be looked up in the map too and gets the same values as its host. The
        // map has to be filled before the stream is built from it.
        map = {{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
        stream.reset(new Stream(wide(input()), wide(output()), ISettings::Word, map, &progress, false));
        // Read, Optimize and Write run in this order, and an exception from one of them leaves
        // optimize() at once. Tests that expect a failure therefore drive a DOCX of their own, so
        // that they can tell which step threw.
        stream->Read();
        EXPECT_TRUE(stream->Optimize(&settings, &progress));
        stream->Write();
        // The cast is valid because the object was created as a Stream a few lines above. The
        // reference points into the unique_ptr, so it ends with this DocxRun or with the next
        // optimize() call.
        return static_cast<Stream&>(*stream);
    }

    // Members are destroyed in reverse order, so the stream, declared last, goes first, while the
    // settings, progress and map it was given still exist. The directory has to be ready before
    // the constructor body runs, because input() asks it for the path.
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    RecordingProgress progress;
    SettingsMap map;
    std::unique_ptr<DOCX> stream;
};

// The media entry of a stem, whichever picture format it ended in.
std::string mediaOf(const DocxRun& run, const std::string& stem)
{
    // The order decides when several formats of one stem exist: a PNG hides a JPEG of the same
    // name. A test that has both side by side must ask for the exact entry name instead.
    for (const char* extension : {".png", ".jpeg", ".jpg"})
        if (run.has(stem + extension))
            return stem + extension;
    // An empty name means that the picture is not in the output. Callers that expect a picture
    // check for this before passing the name on to entry(), and the fallback tests use it as proof
    // of removal.
    return std::string();
}

// A plain, case-sensitive byte search that knows nothing of XML. Callers add quotes where a longer
// value could match by accident: searching for \"rId4\" with its quotes does not hit rId40.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The target is relative to the folder of the part that owns the relationship, so it reads
// media/image1.png while the entry is word/media/image1.png. Tests bridge the two by cutting the
// first five characters, \"word/\", off an entry name.
std::string imageRel(const std::string& id, const std::string& target)
{
    return w::relationship(id, "image", target);
}

} // namespace

// Every place a picture can stand in a Word document gets it at the size it is shown.
TEST(DOCX, PicturesEverywhereComeOutAtTheirShownSize)
{
    // The VML picture is sized in points and the others in inches: 144 by 108 points at 72 to the
    // inch is 2 by 1.5 inches, which is why image4 is expected at a width of 2 below.
    const std::string body =
        w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25)) + w::paragraph(w::anchoredPicture(2, "rId3", 1, 5, 2, 1.5)) +
        w::paragraph(w::textBoxWithPicture(3, "rId4", 2, 1.5)) + w::paragraph(w::vmlPicture("rId5", 144, 108)) +
        // A group whose child space has no extent maps its children unscaled.
        w::paragraph(w::groupedPictures(10, 2, 1.5, 0, 0, w::picElement(11, "rId6", 0, 0, 2, 1.5)));
    // Each picture has a media entry of its own, so each has just one shown size and the expected
    // widths cannot influence one another.
    const std::string rels = imageRel("rId2", "media/image1.png") + imageRel("rId3", "media/image2.png") +
                             imageRel("rId4", "media/image3.png") + imageRel("rId5", "media/image4.png") +
                             imageRel("rId6", "media/image5.png") + w::relationship("rId7", "header", "header1.xml") +
                             w::relationship("rId8", "footer", "footer1.xml");
    // The header and the footer both use the id rId1 but mean different pictures, image6 and
    // image7. Ids are local to the relationships of one part, so resolving them against those of
    // the document or of the other part would give the wrong picture or none.
    DocxRun run(
        w::package(w::part("document", body), rels,
                   {{"word/header1.xml", w::part("hdr", w::paragraph(w::inlinePicture(20, "rId1", 1, 0.75)))},
                    {"word/_rels/header1.xml.rels", w::relationships(imageRel("rId1", "media/image6.png"))},
                    {"word/footer1.xml", w::part("ftr", w::paragraph(w::anchoredPicture(21, "rId1", 6, 10, 1, 0.75)))},
                    {"word/_rels/footer1.xml.rels", w::relationships(imageRel("rId1", "media/image7.png"))},
                    {"word/media/image1.png", photoPNG(1600, 1200, 1)},
                    {"word/media/image2.png", photoPNG(1600, 1200, 2)},
                    {"word/media/image3.png", photoPNG(1600, 1200, 3)},
                    {"word/media/image4.png", photoPNG(1600, 1200, 4)},
                    {"word/media/image5.png", photoPNG(1600, 1200, 5)},
                    {"word/media/image6.png", photoPNG(1600, 1200, 6)},
                    {"word/media/image7.png", photoPNG(1600, 1200, 7)}}));
    DOCX& stream = run.optimize();
    // Paths come back as package entry names, with the word/ folder added to the relative target
    // of the relationship and without a leading slash.
    EXPECT_EQ(stream.HeaderPaths(), std::vector<sdstring>{L"word/header1.xml"});
    EXPECT_EQ(stream.FooterPaths(), std::vector<sdstring>{L"word/footer1.xml"});
    // Five pictures stand in the body, one in the header and one in the footer.
    EXPECT_EQ(stream.PicInfos().size(), 7u);

    // Shown width in inches at 150 pixels per inch, one pixel of rounding allowed.
    const std::pair<const char*, double> shown[] = {
        {"word/media/image1", 3}, {"word/media/image2", 2}, {"word/media/image3", 2}, {"word/media/image4", 2},
        {"word/media/image5", 2}, {"word/media/image6", 1}, {"word/media/image7", 1}};
    // For image1, 3 inches at 150 pixels per inch is 450, so a width of 449 to 451 passes, down
    // from 1600. The lower bound matters as much as the upper one: a picture reduced too far would
    // lose visible detail.
    for (const auto& picture : shown) {
        std::string media = mediaOf(run, picture.first);
        ASSERT_FALSE(media.empty()) << picture.first;
        PictureSize size = pictureSize(run.entry(media));
        EXPECT_LE(size.width, static_cast<int>(picture.second * 150) + 1) << media;
        EXPECT_GE(size.width, static_cast<int>(picture.second * 150) - 1) << media;
    }
    // Renamed pictures are named so by every relationship.
    std::string documentRels = run.entry("word/_rels/document.xml.rels");
    // Either format may win for a photo, so the new name is only demanded where the JPEG entry
    // exists.
    if (run.has("word/media/image1.jpeg")) {
        EXPECT_TRUE(contains(documentRels, "media/image1.jpeg"));
    }
    // Holds for both outcomes: a relationship may go on naming the PNG only while that entry is
    // still in the package. Otherwise the document would point at a picture that is gone.
    EXPECT_FALSE(contains(documentRels, "media/image1.png") && !run.has("word/media/image1.png"));
    if (run.has("word/media/image6.jpeg")) {
        EXPECT_TRUE(contains(run.entry("word/_rels/header1.xml.rels"), "media/image6.jpeg"));
    }
}

// A cut picture keeps only its visible part, and its crop goes; a VML crop likewise.
TEST(DOCX, CropsAreCutAwayAndRemoved)
{
    // Both crops hide a quarter on the left and a quarter on the right, each in its own unit.
    // DrawingML counts in thousandths of a percent, so 25000 is 25%; VML's f suffix counts in
    // 65536ths, so 16384f is 0.25. Of 1600 pixels the middle 800 remain visible.
    const std::string body =
        w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25, "<a:srcRect l=\"25000\" r=\"25000\"/>")) +
        w::paragraph(w::vmlPicture("rId3", 144, 108, "cropleft=\"16384f\" cropright=\"16384f\""));
    DocxRun run(w::package(
        w::part("document", body), imageRel("rId2", "media/image1.png") + imageRel("rId3", "media/image2.png"),
        {{"word/media/image1.png", photoPNG(1600, 1200, 1)}, {"word/media/image2.png", photoPNG(1600, 1200, 2)}}));
    run.optimize();
    std::string document = run.entry("word/document.xml");
    // The crop attributes must go together with the hidden pixels. If they stayed, Word would crop
    // the already cut picture again and show only half of the visible part.
    EXPECT_FALSE(contains(document, "srcRect")) << document;
    EXPECT_FALSE(contains(document, "cropleft")) << document;
    // Half of each picture is seen; it is no wider than half of it at the shown size.
    for (const char* stem : {"word/media/image1", "word/media/image2"}) {
        PictureSize size = pictureSize(run.entry(mediaOf(run, stem)));
        // The limit is the wider of the two pictures: 3 inches at 150 pixels per inch is 450, plus
        // one for rounding. The VML picture, 2 inches wide, lies well below it.
        EXPECT_LE(size.width, 451) << stem;
        // Compares the shape with 4:3 in whole numbers, with one pixel of height as slack. A
        // result of 450 by 338 gives 1350 against 1356 and passes.
        EXPECT_LE(size.width * 3, size.height * 4 + 4) << stem;
    }
}

// A picture that a footnote (or comments, numbering...) also shows is neither cut nor
// made smaller, and the footnote still finds it.
TEST(DOCX, PictureSharedWithAnUnreadPartKeepsItsPixels)
{
    // Each case puts the same picture into the document and into one further part with its own
    // relationships, so the two uses meet only in the media entry.
    struct Case {
        const char* what;
        std::string part, root, relType;
    } cases[] = {{"footnote", "word/footnotes.xml", "footnotes", "footnotes"},
                 {"comment", "word/comments.xml", "comments", "comments"}};
    for (const Case& c : cases) {
        // Relationships of a part live in a _rels folder beside it: word/footnotes.xml becomes
        // word/_rels/footnotes.xml.rels once the leading word/ is cut off and put back in front of
        // _rels.
        const std::string relsName = "word/_rels/" + c.part.substr(5) + ".rels";
        // The document alone would justify a strong reduction: half of the picture is cropped away
        // and the rest is shown 1 inch wide, which is 150 pixels at the target resolution. Only
        // the use in the other part stands against it.
        DocxRun run(w::package(
            w::part("document", w::paragraph(w::inlinePicture(1, "rId2", 1, 0.75, "<a:srcRect l=\"50000\"/>"))),
            imageRel("rId2", "media/image1.png") + w::relationship("rId3", c.relType, c.part.substr(5)),
            {{c.part, w::part(c.root, w::paragraph(w::inlinePicture(5, "rId1", 1, 0.75)))},
             {relsName, w::relationships(imageRel("rId1", "media/image1.png"))},
             {"word/media/image1.png", photoPNG(800, 600, 1)}}));
        run.optimize();
        std::string media = mediaOf(run, "word/media/image1");
        ASSERT_FALSE(media.empty()) << c.what;
        PictureSize size = pictureSize(run.entry(media));
        // The full 800 by 600 must survive, as the other part shows the picture uncropped. The
        // format may still change, which is why the entry is looked up by its stem.
        EXPECT_EQ(size.width, 800) << c.what;
        EXPECT_EQ(size.height, 600) << c.what;
        // With the pixels uncut, the crop has to stay in the document, or the hidden half would
        // become visible.
        EXPECT_TRUE(contains(run.entry("word/document.xml"), "srcRect")) << c.what;
        // If the entry was renamed, the relationship of the other part has to follow, although the
        // document's own relationships are where the picture was found.
        EXPECT_TRUE(contains(run.entry(relsName), media.substr(5))) << c.what;
    }
}

// A PNG that becomes JPEG takes the JPEG name, or the next free picture number when
// that name is taken already.
TEST(DOCX, PngThatBecomesJpegIsRenamed)
{
    for (bool clash : {false, true}) {
        std::vector<ZipFixtureEntry> extra{{"word/media/image3.png", photoPNG(1600, 1200, 3)}};
        std::string rels = imageRel("rId2", "media/image3.png");
        std::string body = w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25));
        if (clash) {
            // Four bytes of a JPEG start and 5000 filler bytes: enough to occupy the name, but no
            // picture that can be decoded. The body does not show it, so its size of 5004 later
            // tells whether it was left alone or overwritten.
            extra.push_back({"word/media/image3.jpeg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(5000, 'j')});
            rels += w::relationship("rId9", "image", "media/image3.jpeg");
        }
        DocxRun run(w::package(w::part("document", body), rels, extra));
        run.optimize();
        std::string documentRels = run.entry("word/_rels/document.xml.rels");
        // Without a clash image3.png simply changes its extension. With image3.jpeg taken, the
        // number moves on as well, and 4 is the first one after the existing 3.
        const std::string expected = clash ? "media/image4.jpeg" : "media/image3.jpeg";
        EXPECT_TRUE(run.has("word/" + expected)) << clash;
        EXPECT_TRUE(contains(documentRels, "Target=\"" + expected + "\"")) << documentRels;
        // The old entry must not remain beside the new one, which would leave the picture in the
        // package twice.
        EXPECT_FALSE(run.has("word/media/image3.png")) << clash;
        EXPECT_EQ(pictureSize(run.entry("word/" + expected)).kind, "jpeg");
        if (clash) {
            EXPECT_EQ(run.entry("word/media/image3.jpeg").size(), 5004u);
        }
        // Each part of an Open XML package needs a content type, so an entry with a new extension
        // is only valid if the types part covers it.
        EXPECT_TRUE(contains(run.entry("[Content_Types].xml"), "jpeg"));
    }
}

// Fallback copies of Word 2010 shapes go with the relationships and media only they
// used; media that a numbering bullet also shows stays; the mode is raised to 15.
TEST(DOCX, FallbackRemovalKeepsWhatOtherPartsUse)
{
    // The first id of each shape belongs to its Choice and the second to its Fallback. Both shapes
    // share rId3 in the Choice, while the fallbacks use rId4 and rId5, so removing the fallbacks
    // leaves exactly these two ids without a user.
    const std::string body = w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25)) +
                             w::paragraph(w::shapeWithFallback(2, "rId3", "rId4", 2, 1.5)) +
                             w::paragraph(w::shapeWithFallback(3, "rId3", "rId5", 2, 1.5));
    // A picture bullet refers to its image through the relationships of the numbering part. Here
    // that is image4, the same entry that the second fallback reaches through rId5 of the
    // document.
    const std::string numbering =
        w::part("numbering", "<w:numPicBullet w:numPicBulletId=\"0\"><w:pict><v:shape id=\"_x0000_i1026\" "
                             "style=\"width:9pt;height:9pt\"><v:imagedata r:id=\"rId1\" o:title=\"\"/></v:shape>"
                             "</w:pict></w:numPicBullet>");
    DocxRun run(w::package(w::part("document", body),
                           imageRel("rId2", "media/image1.png") + imageRel("rId3", "media/image2.png") +
                               imageRel("rId4", "media/image3.png") + imageRel("rId5", "media/image4.png") +
                               w::relationship("rId6", "settings", "settings.xml") +
                               w::relationship("rId7", "numbering", "numbering.xml"),
                           {{"word/settings.xml", w::settingsPart("14")},
                            {"word/numbering.xml", numbering},
                            {"word/_rels/numbering.xml.rels", w::relationships(imageRel("rId1", "media/image4.png"))},
                            {"word/media/image1.png", photoPNG(1600, 1200, 1)},
                            {"word/media/image2.png", photoPNG(400, 300, 2)},
                            {"word/media/image3.png", photoPNG(300, 200, 3)},
                            {"word/media/image4.png", photoPNG(300, 200, 4)}}));
    run.optimize();
    std::string document = run.entry("word/document.xml");
    EXPECT_FALSE(contains(document, "mc:Fallback")) << document;
    EXPECT_TRUE(contains(document, "mc:Choice")) << document;
    std::string rels = run.entry("word/_rels/document.xml.rels");
    // A relationship goes with its last reference inside the same part. So rId5 goes from the
    // document although its picture stays, and rId3 stays because both Choice branches use it.
    EXPECT_FALSE(contains(rels, "\"rId4\"")) << rels;
    EXPECT_FALSE(contains(rels, "\"rId5\"")) << rels;
    EXPECT_TRUE(contains(rels, "\"rId3\"")) << rels;
    // image3 was reachable through rId4 alone, so the entry goes with that relationship.
    EXPECT_TRUE(mediaOf(run, "word/media/image3").empty());
    // The bullet's picture stays, under whatever name its relationship gives.
    std::string bullet = mediaOf(run, "word/media/image4");
    ASSERT_FALSE(bullet.empty());
    EXPECT_TRUE(contains(run.entry("word/_rels/numbering.xml.rels"), bullet.substr(5)));
    // The part was written with mode 14, and two fallbacks went, so the value has to be raised.
    EXPECT_TRUE(contains(run.entry("word/settings.xml"), "w:val=\"15\""));
}

// The mode is raised only when a fallback went, and only from a number other than 0
// that is not above 14; with the old-version setting nothing changes.
TEST(DOCX, CompatibilityModeRaisedOnlyWhereItMust)
{
    // A mode of \"none\" stands for a settings part without any compatibilityMode entry, while an
    // empty mode is an entry whose value is empty. Both have to pass without an error and without
    // a new value.
    struct Case {
        std::string mode;
        bool withFallback;
        bool preserve;
        std::string expected; // the val written, or "" to keep the part as it was
    } cases[] = {
        {"12", true, false, "15"},  {"14", true, false, "15"}, {"-1", true, false, "15"}, {"15", true, false, "15"},
        {"16", true, false, "16"},  {"0", true, false, "0"},   {"", true, false, ""},     {"none", true, false, ""},
        {"12", false, false, "12"}, {"12", true, true, "12"},
    };
    // For \"14\" with a fallback the check looks for w:val=\"15\"; for \"16\" it looks for \"16\",
    // as the mode is never lowered. An empty expectation falls back to the input mode, so that
    // case looks for w:val=\"\".
    for (const Case& c : cases) {
        std::string body = w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25));
        if (c.withFallback)
            body += w::paragraph(w::shapeWithFallback(2, "rId2", "rId4", 2, 1.5));
        // Both ids lead to the same media entry, so the picture remains in use after the fallback
        // goes and the cases differ only in mode, fallback and setting.
        DocxRun run(w::package(
            w::part("document", body),
            imageRel("rId2", "media/image1.png") + imageRel("rId4", "media/image1.png") +
                w::relationship("rId6", "settings", "settings.xml"),
            {{"word/settings.xml", w::settingsPart(c.mode)}, {"word/media/image1.png", photoPNG(800, 600, 1)}}));
        // Has to be set before optimize(), since the decision about the fallbacks is made while
        // the stream runs.
        run.settings.values().preserveWord2007Compatibility = c.preserve;
        run.optimize();
        std::string settings = run.entry("word/settings.xml");
        if (c.mode == "none")
            EXPECT_FALSE(contains(settings, "compatibilityMode")) << settings;
        else
            EXPECT_TRUE(contains(settings, "w:val=\"" + (c.expected.empty() ? c.mode : c.expected) + "\""))
                << c.mode << " " << settings;
        // Only the last case has both a fallback and the preserving setting, so only there may the
        // fallback still be found.
        EXPECT_EQ(contains(run.entry("word/document.xml"), "mc:Fallback"), c.withFallback && c.preserve) << c.mode;
    }
}

// Word parts that cannot hold a fallback are not parsed again for it, yet the write fails
// and passes as counting the references of every Word part made it, and fallbacks in any
// encoding still go.
TEST(DOCX, FallbackRemovalFailsAndRemovesAsCountingEveryPartDid)
{
    const std::string picture = w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25));
    // No picture to rename, so that no later step reads the header's relationships.
    const std::string plain = w::part("document", w::paragraph(w::text("body")));
    const std::string fallback = w::paragraph(w::shapeWithFallback(2, "rId2", "rId4", 2, 1.5));
    const std::string header = w::relationship("rId8", "header", "header1.xml");
    // The r:id is what matters here: it is a reference that has to be looked up, so the
    // relationships of the header must be parsed. A header of plain text gives no such reason, and
    // its broken relationships go unnoticed.
    const std::string hyperlink = "<w:p><w:hyperlink r:id=\"rId1\"/></w:p>";
    // Changes just the encoding name in the XML declaration. The markup used here is ASCII and has
    // the same bytes in both encodings, so no conversion is needed. The text must contain
    // \"UTF-8\", as replace throws when find returns no position.
    auto latin1 = [](std::string text) { return text.replace(text.find("UTF-8"), 5, "ISO-8859-1"); };
    // The pairs are meant to be read together: the header with broken relationships passes or
    // fails depending only on whether its body holds a reference. The cases with a fallback name
    // the one part in which a Choice must remain.
    struct Case {
        const char* what;
        std::string document;
        std::string rels;
        std::vector<ZipFixtureEntry> extra;
        bool fails;
        std::string fallbackIn; // the part whose fallback goes, or ""
    } cases[] = {
        {"notes that do not parse",
         plain,
         w::relationship("rId9", "footnotes", "footnotes.xml"),
         {{"word/footnotes.xml", "<w:footnotes"}},
         true,
         ""},
        {"header relationships that do not parse and are never asked",
         plain,
         header,
         {{"word/header1.xml", w::part("hdr", w::paragraph(w::text("top")))}, {"word/_rels/header1.xml.rels", "<R"}},
         false,
         ""},
        {"header relationships that do not parse and are asked",
         plain,
         header,
         {{"word/header1.xml", w::part("hdr", hyperlink)}, {"word/_rels/header1.xml.rels", "<R"}},
         true,
         ""},
        {"a fallback in a header only",
         w::part("document", picture),
         header,
         {{"word/header1.xml", w::part("hdr", fallback)},
          {"word/_rels/header1.xml.rels",
           w::relationships(imageRel("rId2", "media/image1.png") + imageRel("rId4", "media/image1.png"))}},
         false,
         "word/header1.xml"},
        {"a fallback in UTF-16",
         w::utf16Part(w::part("document", picture + fallback)),
         "",
         {},
         false,
         "word/document.xml"},
        {"a fallback in ISO-8859-1",
         latin1(w::part("document", picture + fallback)),
         "",
         {},
         false,
         "word/document.xml"},
    };
    for (const Case& c : cases) {
        std::vector<ZipFixtureEntry> extra = c.extra;
        // Mode 12 would be raised by the loss of a fallback, so the settings part shows afterwards
        // whether the stream believes that one went.
        extra.push_back({"word/settings.xml", w::settingsPart("12")});
        extra.push_back({"word/media/image1.png", photoPNG(800, 600, 1)});
        // rId2, rId4 and rId6 are taken in each case, so the relationships a case adds need other
        // ids, such as rId8 and rId9.
        DocxRun run(w::package(c.document,
                               imageRel("rId2", "media/image1.png") + imageRel("rId4", "media/image1.png") +
                                   w::relationship("rId6", "settings", "settings.xml") + c.rels,
                               extra));
        run.map = {{ISettings::PowerPoint, &run.settings},
                   {ISettings::Word, &run.settings},
                   {ISettings::Excel, &run.settings}};
        DOCX stream(wide(run.input()), wide(run.output()), ISettings::Word, run.map, &run.progress, false);
        // Read and Optimize stand outside the throw check on purpose of the assertion: an
        // exception from either fails the test, so the error is pinned to Write.
        stream.Read();
        stream.Optimize(&run.settings, &run.progress);
        if (c.fails) {
            EXPECT_THROW(stream.Write(), Exception) << c.what;
            // A failed write must not leave a partial package under the output name.
            EXPECT_FALSE(fileExists(run.output())) << c.what;
            continue;
        }
        ASSERT_NO_THROW(stream.Write()) << c.what;
        for (const char* name : {"word/document.xml", "word/header1.xml"}) {
            if (!run.has(name))
                continue;
            std::string written = run.entry(name);
            // In UTF-16 an ASCII letter is one byte plus a zero byte, so \"mc:\" would never be
            // found as it stands. Dropping the zeros turns both byte orders into searchable text
            // and leaves the single-byte encodings unchanged.
            written.erase(std::remove(written.begin(), written.end(), '\0'), written.end());
            EXPECT_FALSE(contains(written, "mc:Fallback")) << c.what << " " << name;
            // Only the fallback goes and its Choice stays. For the header case the document must
            // hold no Choice and the header must; in the cases without a fallback neither part has
            // one.
            EXPECT_EQ(contains(written, "mc:Choice"), c.fallbackIn == name) << c.what << " " << name;
        }
        EXPECT_EQ(contains(run.entry("word/settings.xml"), "w:val=\"15\""), !c.fallbackIn.empty()) << c.what;
    }
}

// A header's fallback picture goes with the fallback only when no other Word part shows
// it, the main document included, even where that document holds no fallback itself.
TEST(DOCX, FallbackPictureStaysWhileAnotherPartShowsIt)
{
    // In the header, rId2 is the picture of the Choice and rId4 that of the Fallback, so image2
    // hangs on the fallback alone as far as this part is concerned.
    const std::string headerRels =
        w::relationships(imageRel("rId2", "media/image1.png") + imageRel("rId4", "media/image2.png"));
    struct Case {
        const char* what;
        std::string body;
        std::string rels;
        bool pictureStays;
    } cases[] = {
        {"shown only by the fallback", w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25)), "", false},
        {"shown by the document too",
         w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25)) + w::paragraph(w::inlinePicture(3, "rId7", 2, 1.5)),
         imageRel("rId7", "media/image2.png"), true},
    };
    // In the second case the document reaches image2 through its own rId7. The header cannot know
    // this from its own relationships, so references have to be counted across parts before the
    // media entry is dropped.
    for (const Case& c : cases) {
        DocxRun run(w::package(
            w::part("document", c.body),
            imageRel("rId2", "media/image1.png") + w::relationship("rId8", "header", "header1.xml") + c.rels,
            {{"word/header1.xml", w::part("hdr", w::paragraph(w::shapeWithFallback(2, "rId2", "rId4", 2, 1.5)))},
             {"word/_rels/header1.xml.rels", headerRels},
             {"word/media/image1.png", photoPNG(800, 600, 1)},
             {"word/media/image2.png", photoPNG(400, 300, 2)}}));
        run.optimize();
        EXPECT_FALSE(contains(run.entry("word/header1.xml"), "mc:Fallback")) << c.what;
        // The relationship goes in both cases, even where the picture stays, because it belongs to
        // the header and nothing there refers to it any more.
        EXPECT_FALSE(contains(run.entry("word/_rels/header1.xml.rels"), "\"rId4\"")) << c.what;
        EXPECT_EQ(!mediaOf(run, "word/media/image2").empty(), c.pictureStays) << c.what;
    }
}

// A mode that is no number fails the file once a fallback went.
TEST(DOCX, CompatibilityModeThatIsNoNumberFails)
{
    // Choice and Fallback share one picture here, so no media entry is dropped and only the mode
    // can make the write fail. Unlike an empty or absent mode, which is passed over, a word such
    // as \"twelve\" is an error.
    DocxRun run(w::package(
        w::part("document", w::paragraph(w::shapeWithFallback(2, "rId2", "rId2", 2, 1.5))),
        imageRel("rId2", "media/image1.png") + w::relationship("rId6", "settings", "settings.xml"),
        {{"word/settings.xml", w::settingsPart("twelve")}, {"word/media/image1.png", photoPNG(400, 300, 1)}}));
    run.map = {
        {ISettings::PowerPoint, &run.settings}, {ISettings::Word, &run.settings}, {ISettings::Excel, &run.settings}};
    DOCX stream(wide(run.input()), wide(run.output()), ISettings::Word, run.map, &run.progress, false);
    stream.Read();
    stream.Optimize(&run.settings, &run.progress);
    // The mode is only looked at during the write, after the fallback went, so Read and Optimize
    // get through with this value.
    EXPECT_THROW(stream.Write(), Exception);
    EXPECT_FALSE(fileExists(run.output()));
}

// Cancelling before the first picture is written leaves no output.
TEST(DOCX, CancellationWritesNothing)
{
    DocxRun run(w::package(w::part("document", w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25))),
                           imageRel("rId2", "media/image1.png"), {{"word/media/image1.png", photoPNG(800, 600, 1)}}));
    run.map = {
        {ISettings::PowerPoint, &run.settings}, {ISettings::Word, &run.settings}, {ISettings::Excel, &run.settings}};
    DOCX stream(wide(run.input()), wide(run.output()), ISettings::Word, run.map, &run.progress, false);
    stream.Read();
    stream.Optimize(&run.settings, &run.progress);
    // Set after Read and Optimize have finished, so that Write is the step that meets the
    // cancellation.
    run.progress.cancelled = true;
    // Cancelling has a type of its own, and the test asks for exactly that type, so that a user's
    // stop can be told from a damaged file.
    EXPECT_THROW(stream.Write(), CancelSignal);
    EXPECT_FALSE(fileExists(run.output()));
}

// A package without headers, footers or a main document this reader knows.
TEST(DOCX, PackagesWithLittleToRead)
{
    // With no picture at all the steps must still succeed and a package must still be written;
    // missing headers and endnotes show up as an empty list and an empty path.
    DocxRun plain(w::package(w::part("document", w::paragraph(w::text("words"))), ""));
    DOCX& stream = plain.optimize();
    EXPECT_TRUE(stream.HeaderPaths().empty());
    EXPECT_TRUE(stream.EndnotesPath().empty());
    EXPECT_EQ(stream.MainDocumentPath(), L"word/document.xml");
    EXPECT_TRUE(fileExists(plain.output()));

    std::vector<ZipFixtureEntry> entries = w::package(w::part("document", ""), "");
    // Index 1 is the package's own relationships, so this relies on the order in which the fixture
    // lists its entries. The relationship type comes from the strict variant of the standard,
    // whose namespace differs from the usual one, so the main document is not recognised.
    entries[1].bytes = w::relationships(
        "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/>");
    DocxRun strict(entries);
    EXPECT_TRUE(strict.optimize().MainDocumentPath().empty());
    // An unknown main document is no error: the three steps succeed and the package comes out at
    // the same size as it went in.
    EXPECT_EQ(readFile(strict.output()).size(), readFile(strict.input()).size());
}

// Word and PowerPoint packages embedded in a Word document are optimised by their own
// streams and put back.
TEST(DOCX, NestedPackagesAreOptimised)
{
    const std::vector<ZipFixtureEntry> innerDocument =
        w::package(w::part("document", w::paragraph(w::inlinePicture(1, "rId2", 2, 1.5))),
                   imageRel("rId2", "media/image1.png"), {{"word/media/image1.png", photoPNG(1600, 1200, 8)}});
    // The slide shows its picture 2 by 1.5 inches, as the inner document does, so each has far
    // more pixels than the 300 in width that 150 per inch ask for.
    const std::vector<ZipFixtureEntry> innerDeck = presentationPackage(
        {{slidePart(picShape(2, "rId2", 1, 1, 2, 1.5)), rel("rId2", "image", "../media/image1.png")}},
        {{"ppt/media/image1.png", photoPNG(1600, 1200, 9)}});
    ScratchDir scratch;
    // The inner packages are built as files first, since the fixture writes to disk; their bytes
    // then become entries of the outer package.
    buildZip(scratch.file("inner.docx"), innerDocument);
    buildZip(scratch.file("inner.pptx"), innerDeck);
    // Cuts \"rId\" off the relationship id to give each shape its own id: rId3 yields _x0000_i103
    // and rId4 yields _x0000_i104. ShapeID must repeat the id of the shape, as that is how an OLE
    // object names its preview.
    auto object = [](const std::string& relId, const std::string& progId) {
        return "<w:r><w:object><v:shape id=\"_x0000_i10" + relId.substr(3) +
               "\" style=\"width:144pt;height:108pt\"><v:imagedata r:id=\"rId9\" o:title=\"\"/></v:shape>"
               "<o:OLEObject Type=\"Embed\" ProgID=\"" +
               progId + "\" ShapeID=\"_x0000_i10" + relId.substr(3) + "\" DrawAspect=\"Content\" r:id=\"" + relId +
               "\"/></w:object></w:r>";
    };
    DocxRun run(w::package(w::part("document", w::paragraph(object("rId3", "Word.Document.12")) +
                                                   w::paragraph(object("rId4", "PowerPoint.Show.12"))),
                           w::relationship("rId3", "package", "embeddings/Document1.docx") +
                               w::relationship("rId4", "package", "embeddings/Presentation1.pptx") +
                               imageRel("rId9", "media/image9.png"),
                           {{"word/embeddings/Document1.docx", readFile(scratch.file("inner.docx"))},
                            {"word/embeddings/Presentation1.pptx", readFile(scratch.file("inner.pptx"))},
                            {"word/media/image9.png", photoPNG(600, 450, 10)}}));
    DOCX& stream = run.optimize();
    EXPECT_EQ(stream.NestedInfos().size(), 2u);
    EXPECT_EQ(stream.NestedStreamCount(), 2u);
    // Both previews show the same entry: one picture, the second object's use is its second.
    ASSERT_EQ(stream.EmbeddedObjects().size(), 2u);
    EXPECT_TRUE(stream.EmbeddedObjects()[0].m_cannotFlatten);
    // Uses are counted from 0, so 1 is the second use of the shared preview entry.
    EXPECT_EQ(stream.EmbeddedObjects()[1].m_picInfo.m_useIndex, 1);
    for (const char* name : {"word/embeddings/Document1.docx", "word/embeddings/Presentation1.pptx"}) {
        std::string nested = run.entry(name);
        // Each inner package must shrink to less than half of the file it was built from, which is
        // only possible if its own picture was reduced.
        EXPECT_LT(nested.size() * 2,
                  readFile(scratch.file(std::string("inner") + (contains(name, "docx") ? ".docx" : ".pptx"))).size())
            << name;
    }
    std::string document = run.entry("word/document.xml");
    EXPECT_TRUE(contains(document, "Word.Document.12") && contains(document, "PowerPoint.Show.12"));
}

// Through the dispatch a Word file is optimised, smaller and tagged; embedded objects
// stay objects even when flattening is asked for.
TEST(DOCX, DispatchOptimisesWordFiles)
{
    ScratchDir dir;
    const std::string body =
        w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25)) +
        w::paragraph("<w:r><w:object><v:shape id=\"_x0000_i1030\" style=\"width:144pt;height:108pt\"><v:imagedata "
                     "r:id=\"rId3\" o:title=\"\"/></v:shape><o:OLEObject Type=\"Embed\" ProgID=\"Paint.Picture\" "
                     "ShapeID=\"_x0000_i1030\" DrawAspect=\"Content\" r:id=\"rId4\"/></w:object></w:r>");
    // The object data is one repeated byte and compresses to almost nothing, so the size
    // comparison below is decided by the two photos.
    buildZip(dir.file("in.docx"),
             w::package(w::part("document", body),
                        imageRel("rId2", "media/image1.png") + imageRel("rId3", "media/image2.png") +
                            w::relationship("rId4", "oleObject", "embeddings/oleObject1.bin"),
                        {{"word/media/image1.png", photoPNG(1600, 1200, 1)},
                         {"word/media/image2.png", photoPNG(1200, 900, 2)},
                         {"word/embeddings/oleObject1.bin", std::string(20000, '\x11')}}));
    TestSettings settings = settingsAt150DpiKeepingObjects();
    settings.values().flattenEmbeddedObjects = true;
    // Every trace of the Word readers goes through the engine's one sink, none around it.
    // Started as a host starts it (and left up, as stopping would end libgsf for this process).
    sldcengine::Initialize();
    // The capture has to exist before the run to receive its lines. Capturing stderr at the same
    // time catches output that bypasses the sink, so the two checks together cover both
    // directions.
    TraceCapture traces;
    testing::internal::CaptureStderr();
    EngineResult result = runEngine(dir.file("in.docx"), dir.file("out.docx"), settings);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string traced = traces.text();
    // The 3 matches the relationships given to the document above: rId2, rId3 and rId4.
    for (const char* line : {"OfficeOpenXML: Parsed 1 elements.\n", "OfficeOpenXML: Searched 1 elements.\n",
                             "OfficeOpenXML: Relationships count: 3\n"})
        EXPECT_NE(traced.find(line), std::string::npos) << line << "\n" << traced;
    ASSERT_EQ(result.state, sldcengine::STATE_DONE) << result.error << " " << result.detail;
    // Flattening would drop the object's data, which counts as removed content; the flag stays
    // false because the request is not followed for Word files.
    EXPECT_FALSE(result.hiddenContentRemoved);
    EXPECT_LT(readFile(dir.file("out.docx")).size() * 4, readFile(dir.file("in.docx")).size());
    std::string document = readZipEntry(dir.file("out.docx"), "word/document.xml");
    EXPECT_TRUE(contains(document, "w:object") && contains(document, "OLEObject"));
    EXPECT_TRUE(hasEntry(dir.file("out.docx"), "word/embeddings/oleObject1.bin"));

    // Optimised once, the file is skipped the second time by its tag, with flattening asked
    // for or not (the tag records it as off, since Word files are never flattened).
    for (bool flatten : {true, false}) {
        SCOPED_TRACE(flatten ? "flattening asked" : "flattening off");
        // The first run asked for flattening, yet the second must be recognised with either value.
        // A tag that stored the value asked for would not match in the round with flattening off,
        // and the file would be processed again.
        settings.values().flattenEmbeddedObjects = flatten;
        EngineResult again = runEngine(dir.file("out.docx"), dir.file("again.docx"), settings);
        EXPECT_EQ(again.state, sldcengine::STATE_FAILED);
        EXPECT_EQ(again.error, sldcengine::ERROR_ALREADY_OPTIMIZED);
        EXPECT_FALSE(fileExists(dir.file("again.docx")));
    }
}

namespace {

// The Word stream with flattening allowed, which the engine never constructs.
class FlatteningDOCX : public DOCX {
public:
    using DOCX::DOCX;
    // Lifts only the block on flattening. The setting flattenEmbeddedObjects still has to be
    // switched on for objects to be replaced.
    bool IsFlatteningDisabled() const override { return false; }
};

} // namespace

// With flattening allowed, an object drawn as content becomes a picture of its preview,
// its data and relationship go; an icon stays an object.
TEST(DOCX, FlatteningReplacesObjectsByTheirPreview)
{
    // The same id goes into the shape and into ShapeID, so one search for it in the output shows
    // whether the object as a whole is still there. The aspect, Content or Icon, is what decides
    // its fate.
    auto object = [](const std::string& id, const std::string& relId, const std::string& previewRel,
                     const std::string& aspect) {
        return "<w:r><w:object><v:shape id=\"" + id + "\" style=\"width:144pt;height:108pt\"><v:imagedata r:id=\"" +
               previewRel +
               "\" o:title=\"\"/></v:shape><o:OLEObject Type=\"Embed\" ProgID=\"Paint.Picture\" ShapeID=\"" + id +
               "\" DrawAspect=\"" + aspect + "\" r:id=\"" + relId + "\"/></w:object></w:r>";
    };
    // A floating object: absolute position, offsets from the page and a negative z-index, which in
    // VML places it behind the text. It tests the way to an anchored picture, where the w:object
    // form leads to an inline one.
    const std::string pict =
        "<w:r><w:pict><v:shape id=\"_x0000_s1040\" style=\"position:absolute;margin-left:72pt;margin-top:36pt;"
        "width:144pt;height:108pt;z-index:-251658240;mso-position-horizontal-relative:page;"
        "mso-position-vertical-relative:page\"><v:imagedata r:id=\"rId7\" o:title=\"\"/><w10:wrap type=\"none\"/>"
        "</v:shape><o:OLEObject Type=\"Embed\" ProgID=\"Paint.Picture\" ShapeID=\"_x0000_s1040\" "
        "DrawAspect=\"Content\" r:id=\"rId8\"/></w:pict></w:r>";
    // rId3, rId5 and rId7 are the previews, and rId4, rId6 and rId8 the data of the three objects.
    // Each object has its own preview and data entry, so what happens to one can be told from the
    // others.
    DocxRun run(w::package(
        w::part("document", w::paragraph(w::inlinePicture(3, "rId2", 1, 0.75)) +
                                w::paragraph(object("_x0000_i1030", "rId4", "rId3", "Content")) +
                                w::paragraph(object("_x0000_i1031", "rId6", "rId5", "Icon")) + w::paragraph(pict)),
        imageRel("rId2", "media/image1.png") + imageRel("rId3", "media/image2.png") +
            w::relationship("rId4", "oleObject", "embeddings/oleObject1.bin") + imageRel("rId5", "media/image3.png") +
            w::relationship("rId6", "oleObject", "embeddings/oleObject2.bin") + imageRel("rId7", "media/image4.png") +
            w::relationship("rId8", "oleObject", "embeddings/oleObject3.bin"),
        {{"word/media/image1.png", photoPNG(600, 450, 1)},
         {"word/media/image2.png", photoPNG(900, 675, 2)},
         {"word/media/image3.png", photoPNG(300, 300, 3)},
         {"word/media/image4.png", photoPNG(900, 675, 4)},
         {"word/embeddings/oleObject1.bin", std::string(3000, '\x11')},
         {"word/embeddings/oleObject2.bin", std::string(3000, '\x12')},
         {"word/embeddings/oleObject3.bin", std::string(3000, '\x13')}}));
    run.settings.values().flattenEmbeddedObjects = true;
    FlatteningDOCX& stream = run.optimize<FlatteningDOCX>();
    // Two objects lose their data in this run, and the stream has to report that.
    EXPECT_TRUE(stream.HiddenContentRemoved());
    std::string document = run.entry("word/document.xml");
    EXPECT_EQ(document.find("_x0000_i1030"), std::string::npos) << document;
    EXPECT_NE(document.find("_x0000_i1031"), std::string::npos) << document;
    EXPECT_EQ(document.find("_x0000_s1040"), std::string::npos) << document;
    EXPECT_TRUE(contains(document, "wp:inline") && contains(document, "wp:anchor")) << document;
    // The negative z-index of the shape has to survive the change of format: behindDoc=\"1\" keeps
    // the new picture behind the text, where the object was.
    EXPECT_TRUE(contains(document, "relativeHeight=\"1024\"") && contains(document, "behindDoc=\"1\"")) << document;
    EXPECT_FALSE(run.has("word/embeddings/oleObject1.bin"));
    // The icon keeps its data entry and, below, its relationship rId6. Without either the
    // remaining object could not be opened.
    EXPECT_TRUE(run.has("word/embeddings/oleObject2.bin"));
    EXPECT_FALSE(run.has("word/embeddings/oleObject3.bin"));
    std::string rels = run.entry("word/_rels/document.xml.rels");
    EXPECT_FALSE(contains(rels, "\"rId4\"")) << rels;
    EXPECT_TRUE(contains(rels, "\"rId6\"")) << rels;
}

// The smallest z-index wins, compared as numbers and not as text. Together with 10, the word
// \"auto\" gives 0 and not 10, and an empty list gives 0 as well, so callers get a usable number
// without checking first.
TEST(DOCX, LowestZOrder)
{
    // Fills in only the z-index of each object and leaves the other fields at their defaults,
    // since the order is worked out from that field alone.
    auto objects = [](std::vector<std::string> indexes) {
        std::vector<OOEmbeddedInfo> list(indexes.size());
        for (size_t i = 0; i < indexes.size(); ++i)
            list[i].m_zIndex = wide(indexes[i]);
        return list;
    };
    EXPECT_EQ(DOCX::MinZOrder(objects({"10", "-5", "-20"})), -20);
    EXPECT_EQ(DOCX::MinZOrder(objects({"10", "auto"})), 0);
    EXPECT_EQ(DOCX::MinZOrder({}), 0);
}

// Damaged Word packages end as failed through the dispatch, without output and with
// the input as it was.
TEST(DOCX, DamagedDocumentsFailCleanly)
{
    const std::string picture = w::paragraph(w::inlinePicture(1, "rId2", 3, 2.25));
    const std::string rels = imageRel("rId2", "media/image1.png");
    // The damage sits at different depths: three cases are broken XML in different parts, while
    // the last is well-formed XML whose object holds two OLE objects, so that no single one can be
    // taken as its data.
    struct Case {
        const char* what;
        std::vector<ZipFixtureEntry> entries;
    } cases[] = {
        {"main document is no XML",
         w::package("<w:document><w:body>", rels, {{"word/media/image1.png", photoPNG(800, 600, 1)}})},
        {"header is no XML",
         w::package(w::part("document", picture), rels + w::relationship("rId3", "header", "header1.xml"),
                    {{"word/header1.xml", "not xml at all"}, {"word/media/image1.png", photoPNG(800, 600, 1)}})},
        {"relationships are no XML",
         [&] {
             std::vector<ZipFixtureEntry> entries =
                 w::package(w::part("document", picture), rels, {{"word/media/image1.png", photoPNG(800, 600, 1)}});
             // Index 2 is the relationships of the main document in the order the fixture lists
             // its entries; the text ends inside the start tag, so it cannot be parsed.
             entries[2].bytes = "<Relationships";
             return entries;
         }()},
        {"object with two OLE objects",
         w::package(w::part("document", "<w:p><w:r><w:object><v:shape style=\"width:10pt;height:10pt\"><v:imagedata "
                                        "r:id=\"rId2\"/></v:shape><o:OLEObject r:id=\"rId4\"/><o:OLEObject "
                                        "r:id=\"rId4\"/></w:object></w:r></w:p>" +
                                            picture),
                    rels + w::relationship("rId4", "oleObject", "embeddings/o.bin"),
                    {{"word/media/image1.png", photoPNG(800, 600, 1)}, {"word/embeddings/o.bin", "data"}})},
    };
    // A new directory for each case ensures that a file found at the output path was written by
    // this case and not by an earlier one.
    for (const Case& c : cases) {
        ScratchDir dir;
        buildZip(dir.file("in.docx"), c.entries);
        std::string before = readFile(dir.file("in.docx"));
        TestSettings settings = settingsAt150DpiKeepingObjects();
        EngineResult result = runEngine(dir.file("in.docx"), dir.file("out.docx"), settings);
        EXPECT_EQ(result.state, sldcengine::STATE_FAILED) << c.what;
        // Which code is reported is left open; the rule is that a failed state never comes with
        // the code for no error.
        EXPECT_NE(result.error, sldcengine::ERROR_NONE) << c.what;
        EXPECT_FALSE(fileExists(dir.file("out.docx"))) << c.what;
        EXPECT_EQ(readFile(dir.file("in.docx")), before) << c.what;
    }
}

// A header that two relationships name is read once, and its picture written once.
TEST(DOCX, HeaderNamedTwiceIsReadOnce)
{
    // rId7 and rId8 name the same header. The crop makes a second pass visible: the picture is cut
    // by 10% on the left, and this must happen once.
    DocxRun run(
        w::package(w::part("document", w::paragraph(w::text("body"))),
                   w::relationship("rId7", "header", "header1.xml") + w::relationship("rId8", "header", "header1.xml"),
                   {{"word/header1.xml",
                     w::part("hdr", w::paragraph(w::inlinePicture(20, "rId1", 2, 1.5, "<a:srcRect l=\"10000\"/>")))},
                    {"word/_rels/header1.xml.rels", w::relationships(imageRel("rId1", "media/image1.png"))},
                    {"word/media/image1.png", photoPNG(1600, 1200, 1)}}));
    DOCX& stream = run.optimize();
    // The list keeps one path for each relationship, so the same path stands in it twice. Skipping
    // the repeat is left to the reading step, which is why just one picture is recorded.
    EXPECT_EQ(stream.HeaderPaths().size(), 2u);
    EXPECT_EQ(stream.PicInfos().size(), 1u);
    EXPECT_FALSE(contains(run.entry("word/header1.xml"), "srcRect"));
}
