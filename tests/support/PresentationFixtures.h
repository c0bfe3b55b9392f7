// Presentation packages for the PowerPoint tests: parts from a few shapes, pictures
// made here, and probes of what a written package holds.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "OOXMLTestSupport.h"
#include "PictureFixtures.h"

namespace sldctest {

const char kPmlNs[] = "http://schemas.openxmlformats.org/presentationml/2006/main";
const char kDmlNs[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char kRNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// English Metric Units per inch, the length unit of DrawingML.
const int64_t kEmu = 914400;

// The root name comes without its prefix. Declaring all three namespaces here lets the fragments
// built below use p:, a: and r: without declaring them. The body is inserted as it is, so text in
// it must already be escaped.
inline std::string pmlPart(const std::string& root, const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><p:") + root + " xmlns:p=\"" +
           kPmlNs + "\" xmlns:a=\"" + kDmlNs + "\" xmlns:r=\"" + kRNs + "\">" + body + "</p:" + root + ">";
}

inline std::string xfrmOf(double x, double y, double cx, double cy, const std::string& prefix = "a")
{
    // The fraction of a unit is cut off, not rounded; 1.5 inches gives 1371600.
    auto emu = [](double inches) { return std::to_string(static_cast<int64_t>(inches * kEmu)); };
    // Only the outer element takes the prefix. The offset and extent inside belong to DrawingML
    // even where the frame element is p:xfrm.
    return "<" + prefix + ":xfrm><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(cx) +
           "\" cy=\"" + emu(cy) + "\"/></" + prefix + ":xfrm>";
}

// A picture placed in inches; srcRect holds the a:srcRect element or nothing.
inline std::string picShape(int id, const std::string& relId, double x, double y, double cx, double cy,
                            const std::string& srcRect = "")
{
    // The relationship id is resolved in the slide's own relationships, so the caller has to pass
    // a matching entry with the slide. The crop goes between the blip and the stretch, the order
    // the schema asks for.
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
           "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip "
           "r:embed=\"" +
           relId + "\"/>" + srcRect + "<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" +
           xfrmOf(x, y, cx, cy) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

inline std::string shapeTree(const std::string& shapes)
{
    // The tree is itself a group and takes shape id 1, so shapes passed in should count from 2.
    return "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
           shapes + "</p:spTree>";
}

inline std::string slidePart(const std::string& shapes, const std::string& background = "")
{
    // A background has to stand before the shape tree in p:cSld.
    return pmlPart("sld", "<p:cSld>" + background + shapeTree(shapes) + "</p:cSld>");
}

// Default content types for the parts these packages hold.
inline std::string contentTypes()
{
    // Parts are typed by extension, and only the main presentation part has an override. An added
    // entry with an extension not listed here gets no content type from this part.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Default Extension=\"png\" ContentType=\"image/png\"/>"
           "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
           "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
           "<Override PartName=\"/ppt/presentation.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
           "</Types>";
}

// A package of the given slides (each part text with its relationships) over one master
// with one empty layout; `extra` entries are added as they are.
inline std::vector<ZipFixtureEntry> presentationPackage(
    const std::vector<std::pair<std::string, std::string>>& slides, const std::vector<ZipFixtureEntry>& extra,
    const std::string& slideSize = "<p:sldSz cx=\"9144000\" cy=\"6858000\"/>", const std::string& layout = "")
{
    std::vector<ZipFixtureEntry> entries;
    entries.push_back({"[Content_Types].xml", contentTypes()});
    entries.push_back({"_rels/.rels", relsPart(rel("rId1", "officeDocument", "ppt/presentation.xml"))});
    // The presentation's rId1 is the master, so the slides take their relationship ids from 10
    // upwards.
    std::string ids, rels = rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml");
    for (size_t i = 0; i < slides.size(); ++i) {
        std::string n = std::to_string(i + 1);
        // The first slide gets id 256, the lowest the format allows, with rId10 and the file
        // slide1.xml; the second gets 257, rId11 and slide2.xml.
        ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + std::to_string(i + 10) + "\"/>";
        rels += rel("rId" + std::to_string(i + 10), "slide", "slides/slide" + n + ".xml");
        entries.push_back({"ppt/slides/slide" + n + ".xml", slides[i].first});
        // The layout uses the id rIdL so that it can't clash with the numbered ids in the caller's
        // relationships. Those are bare relationship elements, not a whole part, because they are
        // joined to the layout's before wrapping.
        entries.push_back(
            {"ppt/slides/_rels/slide" + n + ".xml.rels",
             relsPart(rel("rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml") + slides[i].second)});
    }
    // The schema fixes the order of these children: masters, slides, slide size, notes size. A
    // replacement slideSize must therefore be a complete element.
    entries.push_back({"ppt/presentation.xml",
                       pmlPart("presentation",
                               "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                               "<p:sldIdLst>" +
                                   ids + "</p:sldIdLst>" + slideSize + "<p:notesSz cx=\"6858000\" cy=\"9144000\"/>")});
    entries.push_back({"ppt/_rels/presentation.xml.rels", relsPart(rels)});
    // Master and layout ids share one number range starting at 2147483648, so the layout takes the
    // next number after the master's.
    entries.push_back(
        {"ppt/slideMasters/slideMaster1.xml",
         pmlPart("sldMaster", "<p:cSld>" + shapeTree("") +
                                  "</p:cSld><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
                                  "</p:sldLayoutIdLst>")});
    entries.push_back({"ppt/slideMasters/_rels/slideMaster1.xml.rels",
                       relsPart(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"))});
    // A given layout replaces the whole part, XML declaration included; it isn't a fragment to be
    // placed in the default one.
    entries.push_back({"ppt/slideLayouts/slideLayout1.xml",
                       layout.empty() ? pmlPart("sldLayout", "<p:cSld>" + shapeTree("") + "</p:cSld>") : layout});
    entries.push_back({"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                       relsPart(rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"))});
    // Extra entries are only appended. One that repeats a name used above becomes a second entry
    // and doesn't replace the first.
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

const char kVmlDrawing[] = "ppt/drawings/vml/vmlDrawing1.vml";

// A legacy embedded object placed at (x, y) inches, 4 by 3 inches large.
inline std::string objectFrame(int id, const std::string& spid, const std::string& relId, const std::string& progId,
                               const std::string& extra = "", double x = 1, double y = 1)
{
    // Two links leave this frame: spid names the VML shape that carries the preview, and relId the
    // embedded data in the slide's relationships. The extra text lands inside the start tag of
    // p:oleObj, so attributes in it need a leading space.
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Object " +
           std::to_string(id) +
           "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></p:cNvGraphicFramePr>"
           "<p:nvPr/></p:nvGraphicFramePr>" +
           xfrmOf(x, y, 4, 3, "p") +
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\"><p:oleObj "
           "spid=\"" +
           spid + "\" name=\"o\" r:id=\"" + relId + "\" imgW=\"100\" imgH=\"100\" progId=\"" + progId + "\"" + extra +
           "><p:embed/></p:oleObj></a:graphicData></a:graphic></p:graphicFrame>";
}

inline std::string vmlDrawing(const std::string& shapes)
{
    return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">" +
           shapes + "</xml>";
}

inline std::string vmlShape(const std::string& spid, const std::string& relId, int left = 72, int top = 72)
{
    // The default 72 pt is 1 inch and 288 by 216 pt is 4 by 3 inches, so the shape covers the same
    // area as a frame from objectFrame with its defaults. Here relId is looked up in the drawing's
    // relationships, not in the slide's.
    return "<v:shape id=\"" + spid + "\" type=\"#_x0000_t75\" style=\"position:absolute;left:" + std::to_string(left) +
           "pt;top:" + std::to_string(top) +
           "pt;width:288pt;height:216pt\">"
           "<v:imagedata o:relid=\"" +
           relId + "\" o:title=\"\"/></v:shape>";
}

// A slide with two legacy objects whose previews sit two folders away from their drawing.
inline std::vector<ZipFixtureEntry> legacyObjects(const std::string& secondProgId)
{
    // Each preview is reached in steps: the frame's spid matches a shape in the drawing, whose
    // o:relid leads through the drawing's own relationships to the image. For _x0000_s1025 that is
    // rId1 and image2.png, although the slide uses rId3 for the same object's data. The targets
    // climb two folders, from ppt/drawings/vml to ppt. The embedded objects are plain filler
    // bytes, and different seeds keep the two previews distinguishable.
    return presentationPackage(
        {{slidePart(objectFrame(4, "_x0000_s1025", "rId3", "Paint.Picture") +
                    objectFrame(5, "_x0000_s1026", "rId4", secondProgId)),
          rel("rId2", "vmlDrawing", "../drawings/vml/vmlDrawing1.vml") +
              rel("rId3", "oleObject", "../embeddings/oleObject1.bin") +
              rel("rId4", "oleObject", "../embeddings/oleObject2.bin")}},
        {{kVmlDrawing, vmlDrawing(vmlShape("_x0000_s1025", "rId1") + vmlShape("_x0000_s1026", "rId2"))},
         {"ppt/drawings/vml/_rels/vmlDrawing1.vml.rels",
          relsPart(rel("rId1", "image", "../../media/image2.png") + rel("rId2", "image", "../../media/image3.png"))},
         {"ppt/embeddings/oleObject1.bin", std::string(4000, 'x')},
         {"ppt/embeddings/oleObject2.bin", std::string(4000, 'y')},
         {"ppt/media/image2.png", photoPNG(480, 360, 2)},
         {"ppt/media/image3.png", photoPNG(480, 360, 3)}});
}

inline bool containsText(const std::string& text, const std::string& part)
{
    // The match is exact and case-sensitive, and an empty part is found in every text.
    return text.find(part) != std::string::npos;
}

} // namespace sldctest
