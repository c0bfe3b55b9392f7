// Word packages for tests: a main document from paragraphs, pictures placed inline,
// floating, grouped, in text boxes and in VML, headers, footers and notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZipBuilder.h"

namespace sldctest {

namespace word {

// These are bound to their prefixes by namespaces(). kPic, kWps and kWpg also serve as the
// graphicData uri, which tells a reader what kind of graphic follows.
const char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char kWp[] = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
const char kA[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char kPic[] = "http://schemas.openxmlformats.org/drawingml/2006/picture";
const char kR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kV[] = "urn:schemas-microsoft-com:vml";
const char kO[] = "urn:schemas-microsoft-com:office:office";
const char kW10[] = "urn:schemas-microsoft-com:office:word";
const char kMc[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const char kWps[] = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
const char kWpg[] = "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup";
// Ends with a slash because relationship() appends the short type name, such as "image", directly
// to it.
const char kRelTypes[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// English Metric Units per inch; one point is 12700 of them.
const int64_t kEmu = 914400;

inline std::string emu(double inches)
{
    // The cast drops any fraction of a unit instead of rounding. 1.5 inches gives 1371600.
    return std::to_string(static_cast<int64_t>(inches * kEmu));
}

inline std::string namespaces()
{
    // The text starts with a space so that part() can put it straight after the element name. The
    // fragments built here carry no declarations of their own, so they are well formed only inside
    // a root that has these.
    return std::string(" xmlns:w=\"") + kW + "\" xmlns:wp=\"" + kWp + "\" xmlns:a=\"" + kA + "\" xmlns:pic=\"" + kPic +
           "\" xmlns:r=\"" + kR + "\" xmlns:v=\"" + kV + "\" xmlns:o=\"" + kO + "\" xmlns:w10=\"" + kW10 +
           "\" xmlns:mc=\"" + kMc + "\" xmlns:wps=\"" + kWps + "\" xmlns:wpg=\"" + kWpg + "\"";
}

// A Word part: root w:document (with w:body), w:hdr, w:ftr, w:footnotes, w:numbering...
inline std::string part(const std::string& root, const std::string& content)
{
    // Only "document" gets a w:body, closed by an empty w:sectPr because the section properties
    // must be the body's last child. Other roots take the content directly. Nothing is escaped, so
    // content has to be valid markup already.
    const std::string inner = root == "document" ? "<w:body>" + content + "<w:sectPr/></w:body>" : content;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:" + root + namespaces() + ">" + inner +
           "</w:" + root + ">";
}

// The part's ASCII text as UTF-16LE after a byte order mark, its UTF-8 declaration
// saying UTF-16 instead.
inline std::string utf16Part(std::string text)
{
    // In text made by part() the first match is the XML declaration, and only that one is
    // replaced. Text without a match is widened as it is.
    const size_t at = text.find("UTF-8");
    if (at != std::string::npos)
        text.replace(at, 5, "UTF-16");
    std::string wide = "\xFF\xFE";
    // Each byte becomes one unit with a zero high byte, so "A" turns into 41 00. This holds for
    // ASCII only: a multi-byte UTF-8 character would be split into several unrelated units.
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

inline std::string paragraph(const std::string& runs)
{
    return "<w:p>" + runs + "</w:p>";
}
inline std::string text(const std::string& words)
{
    // The words go in as markup, so an ampersand or a less-than sign must arrive escaped. There is
    // no xml:space attribute, so spaces at either end are not kept by Word.
    return "<w:r><w:t>" + words + "</w:t></w:r>";
}

// The pic:pic of a DrawingML picture: crop goes inside pic:blipFill after the blip.
inline std::string picElement(int id, const std::string& relId, double x, double y, double cx, double cy,
                              const std::string& crop = "")
{
    // The schema fixes the order blip, crop, stretch inside the fill, which is why crop is spliced
    // in at this point. All four measures are in inches. The offset matters for a child of
    // groupedPictures(); the inline and anchored pictures pass 0, 0 and are placed by their
    // wrapper.
    return "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
           "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + relId + "\"/>" + crop +
           "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"" + emu(x) + "\" y=\"" +
           emu(y) + "\"/><a:ext cx=\"" + emu(cx) + "\" cy=\"" + emu(cy) +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>";
}

inline std::string graphic(const std::string& uri, const std::string& data)
{
    // The uri has to agree with the root element of data: kPic for pic:pic, kWps for wps:wsp, kWpg
    // for wpg:wgp.
    return "<a:graphic><a:graphicData uri=\"" + uri + "\">" + data + "</a:graphicData></a:graphic>";
}

// A run holding an inline picture of cx by cy inches.
inline std::string inlinePicture(int id, const std::string& relId, double cx, double cy, const std::string& crop = "")
{
    // The wrapper's extent and the picture's own size are written from the same cx and cy, so the
    // two agree. The id is used for both wp:docPr and pic:cNvPr.
    return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + emu(cx) +
           "\" cy=\"" + emu(cy) + "\"/><wp:docPr id=\"" + std::to_string(id) + "\" name=\"Picture " +
           std::to_string(id) + "\"/>" + graphic(kPic, picElement(id, relId, 0, 0, cx, cy, crop)) +
           "</wp:inline></w:drawing></w:r>";
}

// A floating picture placed at (x, y) inches from the page.
inline std::string anchoredPicture(int id, const std::string& relId, double x, double y, double cx, double cy,
                                   const std::string& crop = "")
{
    // The attribute simplePos="0" makes a reader take the position from positionH and positionV.
    // The wp:simplePos element is then ignored but still required by the schema, and it must come
    // first. The page-relative offsets alone carry x and y.
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
           "relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"page\"><wp:posOffset>" +
           emu(x) + "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>" + emu(y) +
           "</wp:posOffset></wp:positionV><wp:extent cx=\"" + emu(cx) + "\" cy=\"" + emu(cy) +
           "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/><wp:docPr id=\"" + std::to_string(id) +
           "\" name=\"Picture " + std::to_string(id) + "\"/>" +
           graphic(kPic, picElement(id, relId, 0, 0, cx, cy, crop)) + "</wp:anchor></w:drawing></w:r>";
}

// An inline group of cx by cy inches whose child space is childCx by childCy inches;
// children are pic:pic elements placed in child units.
inline std::string groupedPictures(int id, double cx, double cy, double childCx, double childCy,
                                   const std::string& children)
{
    // Children are scaled by cx / childCx and cy / childCy. In a group 2 inches wide with a child
    // space of 4, a picture given as 1 wide at x = 2 appears half an inch wide, 1 inch from the
    // group's left edge. Child units go through emu() as well, so they are written as if they were
    // inches.
    return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + emu(cx) +
           "\" cy=\"" + emu(cy) + "\"/><wp:docPr id=\"" + std::to_string(id) + "\" name=\"Group " + std::to_string(id) +
           "\"/>" +
           graphic(kWpg, "<wpg:wgp><wpg:cNvGrpSpPr/><wpg:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
                             emu(cx) + "\" cy=\"" + emu(cy) + "\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" +
                             emu(childCx) + "\" cy=\"" + emu(childCy) + "\"/></a:xfrm></wpg:grpSpPr>" + children +
                             "</wpg:wgp>") +
           "</wp:inline></w:drawing></w:r>";
}

// A VML picture of width by height points; crop holds v:imagedata attributes.
inline std::string vmlPicture(const std::string& relId, int widthPt, int heightPt, const std::string& crop = "")
{
    // The separating space before crop is added here, so crop comes without one. Crop values may
    // be fractions of 65536: cropleft="16384f" cuts off the left quarter.
    return "<w:r><w:pict><v:shape id=\"_x0000_i1025\" type=\"#_x0000_t75\" style=\"width:" + std::to_string(widthPt) +
           "pt;height:" + std::to_string(heightPt) + "pt\"><v:imagedata r:id=\"" + relId + "\" o:title=\"\"" +
           (crop.empty() ? "" : " " + crop) + "/></v:shape></w:pict></w:r>";
}

// A Word 2010 shape with a picture fill, with a VML copy for older readers whose
// picture goes through its own relationship.
inline std::string shapeWithFallback(int id, const std::string& relId, const std::string& fallbackRelId, double cx,
                                     double cy, const std::string& requires = "wps")
{
    // Requires names a namespace prefix, which must be declared on the root; a reader that does
    // not understand that namespace takes the Fallback branch. Another declared prefix in this
    // argument therefore steers readers between the two pictures, and the separate relationship
    // ids show which one was taken. The fallback size is in whole points with the fraction
    // dropped: 1.3 inches is 93.6 and becomes 93.
    return "<w:r><mc:AlternateContent><mc:Choice Requires=\"" + requires +
           "\"><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + emu(cx) +
           "\" cy=\"" + emu(cy) + "\"/><wp:docPr id=\"" + std::to_string(id) + "\" name=\"Shape " + std::to_string(id) +
           "\"/>" +
           graphic(kWps, "<wps:wsp><wps:cNvSpPr/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + emu(cx) +
                             "\" cy=\"" + emu(cy) +
                             "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:blipFill><a:blip "
                             "r:embed=\"" +
                             relId +
                             "\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill></wps:spPr><wps:bodyPr/>"
                             "</wps:wsp>") +
           "</wp:inline></w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect style=\"width:" +
           std::to_string(static_cast<int>(cx * 72)) + "pt;height:" + std::to_string(static_cast<int>(cy * 72)) +
           "pt\"><v:fill r:id=\"" + fallbackRelId +
           "\" type=\"frame\"/></v:rect></w:pict></mc:Fallback>"
           "</mc:AlternateContent></w:r>";
}

// A text box shape holding one paragraph with an inline picture.
inline std::string textBoxWithPicture(int id, const std::string& relId, double cx, double cy)
{
    // The box is half an inch larger than the picture each way, so a 2 by 1 picture sits in a 2.5
    // by 1.5 box. The inner picture takes id + 1, so the caller must leave that number free. The
    // box lies at offset 0 from its column and paragraph, and the picture is inline within the
    // box's own paragraph.
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
           "relativeHeight=\"2\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset>"
           "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
           "<wp:extent cx=\"" +
           emu(cx + 0.5) + "\" cy=\"" + emu(cy + 0.5) +
           "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/><wp:docPr id=\"" + std::to_string(id) +
           "\" name=\"Text Box " + std::to_string(id) + "\"/>" +
           graphic(kWps, "<wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
                             emu(cx + 0.5) + "\" cy=\"" + emu(cy + 0.5) +
                             "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></wps:spPr><wps:txbx>"
                             "<w:txbxContent>" +
                             paragraph(inlinePicture(id + 1, relId, cx, cy)) +
                             "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp>") +
           "</wp:anchor></w:drawing></w:r>";
}

inline std::string relationship(const std::string& id, const std::string& type, const std::string& target)
{
    // No TargetMode is written, so the target is a part inside the package, resolved against the
    // folder of the part that owns the relationships. From word/document.xml, "media/image1.png"
    // means word/media/image1.png.
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelTypes + type + "\" Target=\"" + target + "\"/>";
}

inline std::string relationships(const std::string& elements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           elements + "</Relationships>";
}

inline std::string settingsPart(const std::string& compatibilityMode)
{
    // "none" leaves the settings element empty, which is a document that states no compatibility
    // mode. Other values, "15" for example, are written as given.
    std::string setting = compatibilityMode == "none" ? std::string()
                                                      : "<w:compat><w:compatSetting w:name=\"compatibilityMode\" "
                                                        "w:uri=\"http://schemas.microsoft.com/office/word\" "
                                                        "w:val=\"" +
                                                            compatibilityMode + "\"/></w:compat>";
    return part("settings", setting);
}

// The content type a Word part of that name has.
inline std::string contentTypeOf(const std::string& name)
{
    const std::string base = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    // A prefix test, so numbered parts match: "word/header1.xml" is a header. A relationships part
    // such as "word/_rels/header1.xml.rels" does not match, because the stem must follow "word/"
    // directly.
    auto is = [&](const std::string& stem) { return name.find("word/" + stem) == 0; };
    if (name == "word/document.xml")
        return base + "document.main+xml";
    if (is("header"))
        return base + "header+xml";
    if (is("footer"))
        return base + "footer+xml";
    if (is("footnotes"))
        return base + "footnotes+xml";
    if (is("endnotes"))
        return base + "endnotes+xml";
    if (is("settings"))
        return base + "settings+xml";
    if (is("numbering"))
        return base + "numbering+xml";
    if (is("comments"))
        return base + "comments+xml";
    if (is("styles"))
        return base + "styles+xml";
    // An empty result tells package() to write no Override, which leaves the entry to the default
    // for its extension.
    return std::string();
}

// A whole Word package: the main document, its relationships and further entries
// (headers, footers, media, their relationships). Content types cover every part.
inline std::vector<ZipFixtureEntry> package(const std::string& document, const std::string& documentRels,
                                            const std::vector<ZipFixtureEntry>& extra = {})
{
    std::vector<ZipFixtureEntry> entries;
    std::string overrides;
    // The main document joins the extra entries first so that one loop assigns content types to
    // all of them.
    std::vector<ZipFixtureEntry> parts{{"word/document.xml", document}};
    parts.insert(parts.end(), extra.begin(), extra.end());
    for (const ZipFixtureEntry& entry : parts) {
        std::string type = contentTypeOf(entry.name);
        if (!type.empty())
            overrides += "<Override PartName=\"/" + entry.name + "\" ContentType=\"" + type + "\"/>";
    }
    // Built after the loop because it needs the finished overrides, yet stored as the first entry.
    // Media rely on the extension defaults, which include "jpeg" but not "jpg". The docx and pptx
    // defaults serve embedded packages.
    entries.push_back(
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/><Default "
         "Extension=\"jpeg\" ContentType=\"image/jpeg\"/><Default Extension=\"docx\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document\"/><Default "
         "Extension=\"pptx\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation\"/>" +
             overrides + "</Types>"});
    entries.push_back({"_rels/.rels", relationships(relationship("rId1", "officeDocument", "word/document.xml"))});
    // This entry and the two before it are written on every call, so extra must not hold entries
    // of the same names.
    entries.push_back({"word/_rels/document.xml.rels", relationships(documentRels)});
    entries.insert(entries.end(), parts.begin(), parts.end());
    return entries;
}

} // namespace word

} // namespace sldctest
