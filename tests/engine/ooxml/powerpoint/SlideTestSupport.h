// Fixtures for the presentation part tests: part texts, a stream that keeps what a
// reader registers, and pictures that remember every use and flag they were given.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "OOXMLTestSupport.h"
#include "PartTestSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "base/TempFile.h"
#include "image/IOptimizableImage.h"
#include "ooxml/IOptimizableStream.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/PackagePart.h"
#include "ooxml/XMLUtils.h"
#include "ooxml/powerpoint/PPTXSlide.h"

namespace sldctest {

const char kPml[] = "http://schemas.openxmlformats.org/presentationml/2006/main";
const char kDml[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// EMU per inch; the helpers below take inches and convert through emu, so tests can state
// positions in the unit the readers report.
const long kEmu = 914400;

// Picture bytes: only the first four matter to the format sniffing.
const std::string kPngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
// The length is given explicitly because these are raw signature bytes, not text. Nothing after
// them is a decodable image, so these strings suit tests that recognise a format but do not decode
// it.
const std::string kJpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + "picture";
// Matches neither signature above, for content whose format cannot be recognised.
const std::string kUnknownBytes = "not a picture";

// The cast cuts off any fraction of an EMU and does not round: 1.5 inches give 1371600, while
// 0.00001 inches, 9.144 EMU, give 9.
inline std::string emu(double inches)
{
    return std::to_string(static_cast<long>(inches * kEmu));
}

// A presentation part with the usual prefixes bound on its root.
inline std::string pmlPart(const std::string& root, const std::string& tree, const std::string& background = "")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:") + root + " xmlns:p=\"" + kPml +
           "\" xmlns:a=\"" + kDml + "\" xmlns:r=\"" + kRel + "\"><p:cSld>" + background + "<p:spTree>" + tree +
           "</p:spTree></p:cSld></p:" + root + ">";
}

inline std::string slidePart(const std::string& tree, const std::string& background = "")
{
    return pmlPart("sld", tree, background);
}

// The element name is a parameter because the same content is called a:xfrm in shapes and pictures
// but p:xfrm in a graphic frame.
inline std::string xfrm(const char* name, double x, double y, double cx, double cy)
{
    return std::string("<") + name + "><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(cx) +
           "\" cy=\"" + emu(cy) + "\"/></" + name + ">";
}

// A picture element; blipExtra goes after the blip inside p:blipFill (crops, stretch).
inline std::string picElement(const std::string& relId, const std::string& placement, const std::string& blipExtra = "",
                              const std::string& nvPr = "<p:nvPr/>", const std::string& blipChildren = "")
{
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"Picture\"/><p:cNvPicPr/>" + nvPr +
           "</p:nvPicPr><p:blipFill><a:blip r:embed=\"" + relId + "\">" + blipChildren + "</a:blip>" + blipExtra +
           "</p:blipFill><p:spPr>" + placement + "</p:spPr></p:pic>";
}

// A picture with a position of its own. blipExtra lands after the blip, which is where a:srcRect
// or a:stretch belongs.
inline std::string placedPic(const std::string& relId, double x, double y, double cx, double cy,
                             const std::string& blipExtra = "")
{
    return picElement(relId, xfrm("a:xfrm", x, y, cx, cy), blipExtra);
}

// A shape with a picture fill.
inline std::string filledShape(const std::string& relId, double x, double y, double cx, double cy,
                               const std::string& fillExtra = "")
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Shape\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
           xfrm("a:xfrm", x, y, cx, cy) + "<a:blipFill><a:blip r:embed=\"" + relId + "\"/>" + fillExtra +
           "</a:blipFill></p:spPr></p:sp>";
}

// The first four numbers place the group in its parent, the last four give the coordinate space of
// its children. A group at 1, 1 of size 4 by 2 with child space 0, 0, 8, 4 halves its children, so
// a child at 2, 2 lands at 1 + 2 * 0.5 = 2 in both directions.
inline std::string group(double x, double y, double cx, double cy, double chx, double chy, double chcx, double chcy,
                         const std::string& children)
{
    return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr><a:xfrm><a:off x=\"" +
           emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(cx) + "\" cy=\"" + emu(cy) + "\"/><a:chOff x=\"" +
           emu(chx) + "\" y=\"" + emu(chy) + "\"/><a:chExt cx=\"" + emu(chcx) + "\" cy=\"" + emu(chcy) +
           "\"/></a:xfrm></p:grpSpPr>" + children + "</p:grpSp>";
}

// A graphic frame holding an embedded object; object is the content of a:graphicData.
inline std::string objectFrame(const std::string& id, double x, double y, double cx, double cy,
                               const std::string& object, const std::string& locks = "")
{
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + id + "\" name=\"Object " + id +
           "\"/><p:cNvGraphicFramePr>" + locks + "</p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>" +
           xfrm("p:xfrm", x, y, cx, cy) +
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\">" + object +
           "</a:graphicData></a:graphic></p:graphicFrame>";
}

// An object whose preview is a picture inside it.
inline std::string newStyleObject(const std::string& relId, const std::string& previewRelId,
                                  const std::string& attributes = "progId=\"Word.Document.12\"",
                                  const std::string& crop = "")
{
    return "<p:oleObj spid=\"_x0000_s1025\" name=\"Document\" r:id=\"" + relId + "\" " + attributes + "><p:embed/>" +
           picElement(previewRelId, xfrm("a:xfrm", 1, 1, 2, 1), crop + "<a:stretch><a:fillRect/></a:stretch>") +
           "</p:oleObj>";
}

// A slide with three picture relationships (the third names no entry) and two pictures.
const char kSlidePath[] = "ppt/slides/slide1.xml";
// The relationships part belonging to kSlidePath, by the package rule of a _rels folder beside the
// part and .rels added to its name.
const char kSlideRels[] = "ppt/slides/_rels/slide1.xml.rels";

// Takes rId1 to rId3, so relationships added to the same part need other ids. Targets are relative
// to ppt/slides, hence the leading ../ to reach ppt/media.
const std::string kMediaRels = rel("rId1", "image", "../media/image1.png") +
                               rel("rId2", "image", "../media/image2.jpeg") +
                               rel("rId3", "image", "../media/missing.png");

// Packs one slide with its relationships and both pictures. moreRels is joined to kMediaRels in a
// single part, and more adds whole entries behind the standard ones. A different path moves the
// relationships part along with the slide, but it should be a folder directly below ppt for the
// ../media targets to resolve.
inline std::vector<ZipFixtureEntry> slidePackage(const std::string& slide, const std::string& moreRels = "",
                                                 const std::vector<ZipFixtureEntry>& more = {},
                                                 const std::string& path = kSlidePath)
{
    std::string relsPath = toUTF8(OOXMLUtils::GetRelsForArchivePath(wide(path)));
    std::vector<ZipFixtureEntry> entries = {
        {path, slide},
        {relsPath, relsPart(kMediaRels + moreRels)},
        {"ppt/media/image1.png", kPngBytes},
        {"ppt/media/image2.jpeg", kJpegBytes},
    };
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

// Ids continue after those of kMediaRels so that both sets can share one relationships part. The
// targets are the entries of objectEntries, which have to be added to the package if the data is
// to be found.
const std::string kObjectRels = rel("rId4", "oleObject", "../embeddings/oleObject1.bin") +
                                rel("rId6", "package", "../embeddings/Microsoft_Excel_Worksheet1.xlsx") +
                                rel("rId7", "package", "../embeddings/Microsoft_Word_Document1.docx");

// The contents are placeholders, not real compound files or packages, so they serve where the data
// is only located or carried along, not opened.
inline std::vector<ZipFixtureEntry> objectEntries()
{
    return {{"ppt/embeddings/oleObject1.bin", "object data"},
            {"ppt/embeddings/Microsoft_Excel_Worksheet1.xlsx", "PK workbook bytes"},
            {"ppt/embeddings/Microsoft_Word_Document1.docx", "PK document bytes"}};
}

const char kVmlPath[] = "ppt/drawings/vmlDrawing1.vml";

// Binds v and o only. A shape that refers to its image through o:relid works here, while an r:
// attribute would be an unbound prefix.
inline std::string vmlDrawing(const std::string& shapes)
{
    return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">" +
           shapes + "</xml>";
}

// Adds the VML drawing and its preview image to the embedded objects, for slides whose objects
// keep their preview outside the slide. Use it together with kLegacyRels, which links the slide to
// the drawing.
inline std::vector<ZipFixtureEntry> legacyEntries(const std::string& shapes)
{
    std::vector<ZipFixtureEntry> entries = objectEntries();
    entries.push_back({kVmlPath, vmlDrawing(shapes)});
    // The drawing has its own relationships, so rId1 means image3.png here and image1.png in the
    // slide. Looking the id up in the wrong part would find a different picture and not fail.
    entries.push_back(
        {"ppt/drawings/_rels/vmlDrawing1.vml.rels", relsPart(rel("rId1", "image", "../media/image3.png"))});
    entries.push_back({"ppt/media/image3.png", kPngBytes});
    return entries;
}

// Built from kObjectRels, which therefore has to stay above it: globals of one source file are
// initialised in the order they are defined.
const std::string kLegacyRels = kObjectRels + rel("rId8", "vmlDrawing", "../drawings/vmlDrawing1.vml");

// The element has no p:pic inside, so spid is its only link to a preview and has to equal the id
// of a shape passed to legacyEntries. The data is always rId4, which is oleObject1.bin in
// kObjectRels.
inline std::string legacyObject(const std::string& spid)
{
    return "<p:oleObj spid=\"" + spid +
           "\" name=\"Document\" r:id=\"rId4\" progId=\"Word.Document.8\"><p:embed/></p:oleObj>";
}

// What the reads of one test registered, and the means to read more parts into it.
struct SlideReading {
    // Declared before settingsMap, which stores its address under all three applications. A copy
    // of this struct would keep pointing at the settings of the one it was copied from.
    TestSettings settings = settingsAt150DpiKeepingObjects();
    SettingsMap settingsMap{
        {ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    RecordingProgress progress;
    RecordingStream stream;
    RecordingFactory factory;
    std::vector<OXMLPicInfo> uses;
    std::vector<std::shared_ptr<NestedInfo>> nested;
    std::vector<OOEmbeddedInfo> objects;
    std::vector<OOEmbeddedInfo> pictureObjects;

    // Every call hands the same containers, stream and factory to a new PPTXSlide, so a test can
    // read a layout or master and then a slide and look at the results together. The slide object
    // is gone on return; what it registered stays in the members. The default size of 10 by 7.5 is
    // a 4:3 slide in inches.
    void read(ZipCompression* zip, const std::string& partPath, double slideWidth = 10, double slideHeight = 7.5)
    {
        PPTXSlide slide(wide(partPath), &settings, settingsMap, &progress, slideWidth, slideHeight);
        slide.Read(&stream, zip, &uses, nested, objects, pictureObjects, &factory);
    }
};

} // namespace sldctest
