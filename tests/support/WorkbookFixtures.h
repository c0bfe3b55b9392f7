// Spreadsheet packages for the Excel tests: worksheets, drawings, VML object previews and
// in-cell pictures from a few lines of markup.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "OOXMLTestSupport.h"
#include "PictureFixtures.h"

namespace sldctest {

// The default namespace of the worksheet, workbook, styles and metadata parts, whose elements
// therefore have no prefix.
const char kSmlNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kXdrNs[] = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const char kDrawingMlNs[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const int64_t kEmuPerInch = 914400;

inline std::string emu(double inches)
{
    // Adding a half before the cast rounds non-negative lengths to the nearest unit, whereas the
    // function of the same name in namespace word drops the fraction.
    return std::to_string(static_cast<int64_t>(inches * kEmuPerInch + 0.5));
}

// A worksheet with a few values so that the printed area covers the pictures.
inline std::string
sheetPart(const std::string& body, const std::string& beforeData = "",
          const std::string& cells = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>top</t></is></c></row>"
                                     "<row r=\"40\"><c r=\"L40\" t=\"inlineStr\"><is><t>end</t></is></c></row>")
{
    // The schema fixes the order of a worksheet's children. Column definitions fit beforeData,
    // between the format properties and the cells; drawings and embedded objects belong in body,
    // after the cells. The default cells fill A1 and L40, and with 15-point rows the used range
    // reaches 40 * 15 = 600 points down. The mc prefix is declared so that body may contain
    // alternate content.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet xmlns=\"") + kSmlNs +
           "\" xmlns:r=\"" + kRelNs +
           "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
           "<sheetFormatPr defaultRowHeight=\"15\"/>" +
           beforeData + "<sheetData>" + cells + "</sheetData>" + body + "</worksheet>";
}

inline std::string drawingPart(const std::string& anchors)
{
    // Declares the xdr, a and r prefixes that the anchors and elements below rely on.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><xdr:wsDr xmlns:xdr=\"") + kXdrNs +
           "\" xmlns:a=\"" + kDrawingMlNs + "\" xmlns:r=\"" + kRelNs + "\">" + anchors + "</xdr:wsDr>";
}

inline std::string xfrm(double x, double y, double cx, double cy)
{
    // Position and size in inches, shared by pictures and filled shapes so that both are placed by
    // the same rule.
    return "<a:xfrm><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(cx) + "\" cy=\"" + emu(cy) +
           "\"/></a:xfrm>";
}

// A picture element placed at (x, y) inches; the extra markup goes into its blip fill
// before the stretch (a crop), the tail after the shape properties (an image formula).
inline std::string picElement(int id, const std::string& relId, double x, double y, double cx, double cy,
                              const std::string& crop = "", const std::string& tail = "")
{
    // The order blip, crop, stretch is fixed by the schema, and so is the tail's place as the last
    // child of the picture. The id also forms the name, so pictures can be told apart by either.
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
           "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip "
           "r:embed=\"" +
           relId + "\"/>" + crop + "<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>" +
           xfrm(x, y, cx, cy) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr>" + tail + "</xdr:pic>";
}

// A shape filled with a picture.
inline std::string filledShape(int id, const std::string& relId, double x, double y, double cx, double cy,
                               const std::string& crop = "")
{
    // The fill sits in the shape properties after the geometry, unlike in a picture, where it is
    // an element of its own ahead of them. The outline is an ellipse, so the corners of the image
    // lie outside the visible shape.
    return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " + std::to_string(id) +
           "\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>" + xfrm(x, y, cx, cy) +
           "<a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom><a:blipFill><a:blip r:embed=\"" + relId + "\"/>" +
           crop + "<a:stretch><a:fillRect/></a:stretch></a:blipFill></xdr:spPr></xdr:sp>";
}

// Anchored at a cell by its top left corner with the element's own size.
inline std::string oneCellAnchor(const std::string& element, double x, double y, double cx, double cy)
{
    // The anchor starts from column 0, row 0, and the whole distance goes into the offsets, so x
    // and y are measured from the sheet's top left corner whatever the column widths are. The
    // anchor states its own size, which does not depend on an end cell. The clientData element is
    // required, even empty.
    return "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>" + emu(x) +
           "</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>" + emu(y) + "</xdr:rowOff></xdr:from><xdr:ext cx=\"" +
           emu(cx) + "\" cy=\"" + emu(cy) + "\"/>" + element + "<xdr:clientData/></xdr:oneCellAnchor>";
}

inline std::string anchoredPic(int id, const std::string& relId, double x, double y, double cx, double cy,
                               const std::string& crop = "", const std::string& tail = "")
{
    // The same four numbers go to the anchor and to the picture's own transform, so the two agree.
    // Call oneCellAnchor() directly when they should differ.
    return oneCellAnchor(picElement(id, relId, x, y, cx, cy, crop, tail), x, y, cx, cy);
}

inline std::string imageFormula(const std::string& formula)
{
    // Meant as the tail of picElement() or anchoredPic(). The formula lands inside a quoted
    // attribute, so quotation marks in it must come in as entities.
    return "<xdr:extLst><a:ext uri=\"{ABCDEF01}\"><xif:imageFormula "
           "xmlns:xif=\"http://schemas.microsoft.com/office/drawing/2022/imageformula\" formula=\"" +
           formula + "\"/></a:ext></xdr:extLst>";
}

// A group at (x, y) of the given size whose child space is the given extent.
inline std::string groupShape(const std::string& children, double x, double y, double cx, double cy, double chcx,
                              double chcy)
{
    // Children are scaled by cx / chcx and cy / chcy. In a group 3 inches wide with a child extent
    // of 6, a child 2 wide at x = 4 appears 1 inch wide, 2 inches from the group's left edge. The
    // group itself has the fixed id 20, so children need other ids. The result still has to be
    // wrapped in an anchor.
    return "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"20\" "
           "name=\"Group\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr><xdr:grpSpPr>"
           "<a:xfrm><a:off x=\"" +
           emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(cx) + "\" cy=\"" + emu(cy) +
           "\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" + emu(chcx) + "\" cy=\"" + emu(chcy) +
           "\"/></a:xfrm></xdr:grpSpPr>" + children + "</xdr:grpSp>";
}

// One sheet as workbookPackage() takes it. Its file name comes from its place in the list, not
// from the name here.
struct SheetFixture {
    std::string name;
    // The complete worksheet XML, as made by sheetPart().
    std::string part;
    // Bare relationship elements; workbookPackage() wraps them into a part.
    std::string rels{}; // the sheet's relationships; empty: it has no relationships part
};

inline std::string workbookContentTypes(size_t sheets, const std::string& extra)
{
    // The defaults settle media, embedded objects and VML by file extension. Parts ending in .xml
    // would be plain application/xml by default, so those that need a specific type get an
    // Override.
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"
        "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
        "<Default Extension=\"xlsx\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    // Counts from 1 to match the sheetN.xml names that workbookPackage() gives out.
    for (size_t i = 1; i <= sheets; ++i)
        types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    return types + extra + "</Types>";
}

inline std::string drawingContentType(const std::string& part)
{
    // Part names in the content types start with a slash while ZIP entry names do not, so part is
    // passed without one. Each drawing needs this line in the extra content types.
    return "<Override PartName=\"/" + part +
           "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
}

inline std::string stylesPart(double fontSize = 11)
{
    char size[32];
    // The %g format writes 11 as "11" and 10.5 as "10.5", where std::to_string would add six
    // decimals.
    std::snprintf(size, sizeof size, "%g", fontSize);
    // This font is the one of the Normal style, and Excel measures column widths in its digits. A
    // different size therefore changes the physical width of the columns, and with it where
    // cell-based anchors end.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><styleSheet xmlns=\"") + kSmlNs +
           "\"><fonts count=\"1\"><font><sz val=\"" + size +
           "\"/><name val=\"Calibri\"/></font></fonts><fills count=\"1\"><fill><patternFill "
           "patternType=\"none\"/></fill>"
           "</fills><borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
           "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
           "fillId=\"0\" "
           "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
           "builtinId=\"0\"/></cellStyles></styleSheet>";
}

// A workbook of the given sheets (sheetN.xml in order); extra entries, extra workbook
// relationships and extra content types go in as given.
inline std::vector<ZipFixtureEntry> workbookPackage(const std::vector<SheetFixture>& sheets,
                                                    const std::vector<ZipFixtureEntry>& extra = {},
                                                    const std::string& workbookRels = "",
                                                    const std::string& contentTypes = "")
{
    std::string sheetList, rels;
    for (size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        sheetList += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rIdS" + n + "\"/>";
        // The same rIdS number must appear in the sheet list and here, since r:id is what links a
        // sheet's name to its part. Targets are relative to xl/.
        rels += rel("rIdS" + n, "worksheet", "worksheets/sheet" + n + ".xml");
    }
    // Relationships from the caller follow the built-in ones and must not reuse rIdStyles or rIdS
    // with a sheet's number.
    rels += rel("rIdStyles", "styles", "styles.xml") + workbookRels;
    // The sheet list and relationships are complete by now, so the fixed parts can be written in
    // one go, with the content types first.
    std::vector<ZipFixtureEntry> entries = {
        {"[Content_Types].xml", workbookContentTypes(sheets.size(), contentTypes)},
        {"_rels/.rels", relsPart(rel("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"") + kSmlNs +
             "\" xmlns:r=\"" + kRelNs + "\"><sheets>" + sheetList + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", relsPart(rels)},
        {"xl/styles.xml", stylesPart()},
    };
    for (size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        entries.push_back({"xl/worksheets/sheet" + n + ".xml", sheets[i].part});
        // A sheet without relationships gets no .rels entry at all, rather than an empty one.
        if (!sheets[i].rels.empty())
            entries.push_back({"xl/worksheets/_rels/sheet" + n + ".xml.rels", relsPart(sheets[i].rels)});
    }
    // Appended without a check for duplicates, so extra must not repeat a name used above, such as
    // xl/styles.xml.
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// One sheet whose drawing holds the anchors; the drawing's relationships as given.
inline std::vector<ZipFixtureEntry> drawingWorkbook(const std::string& anchors, const std::string& drawingRels,
                                                    const std::vector<ZipFixtureEntry>& media)
{
    // The links run from the sheet through rIdD to the drawing, and from the drawing through
    // drawingRels to the media. The id in the sheet's drawing element and the one in the sheet's
    // relationships have to stay equal. Targets in drawingRels are relative to xl/drawings, so an
    // image in xl/media is "../media/image1.png".
    std::vector<ZipFixtureEntry> extra = {{"xl/drawings/drawing1.xml", drawingPart(anchors)},
                                          {"xl/drawings/_rels/drawing1.xml.rels", relsPart(drawingRels)}};
    extra.insert(extra.end(), media.begin(), media.end());
    return workbookPackage(
        {{"Sheet1", sheetPart("<drawing r:id=\"rIdD\"/>"), rel("rIdD", "drawing", "../drawings/drawing1.xml")}}, extra,
        "", drawingContentType("xl/drawings/drawing1.xml"));
}

inline std::string imageRel(const std::string& id, const std::string& target)
{
    // The target is relative to the part that owns the relationship: a drawing, a sheet or the
    // rich-value relations part.
    return rel(id, "image", target);
}

// The rich-value parts that make the cells' value metadata 1..n show the pictures of the
// relationship ids, in that order.
inline std::vector<ZipFixtureEntry> richValueParts(const std::vector<std::string>& relIds,
                                                   const std::vector<std::string>& targets)
{
    std::string blocks, values, rels, relTargets;
    // Both lists are read by the same index, so targets needs at least as many elements as relIds.
    for (size_t i = 0; i < relIds.size(); ++i) {
        // Everything is linked by position. Block i names rich value i, that value's first field
        // is i again, and it selects entry i of the relationship list, whose id leads to the
        // picture. For the second picture every index is 1, although its value metadata number is
        // 2, as those count from 1.
        blocks += "<bk><extLst><ext uri=\"{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}\"><xlrd:rvb i=\"" + std::to_string(i) +
                  "\"/></ext></extLst></bk>";
        // The two values follow the order of the keys in the structure part: the image identifier
        // first, then CalcOrigin. s="0" selects the only structure defined there.
        values += "<rv s=\"0\"><v>" + std::to_string(i) + "</v><v>5</v></rv>";
        rels += "<rel r:id=\"" + relIds[i] + "\"/>";
        relTargets += imageRel(relIds[i], targets[i]);
    }
    std::string count = std::to_string(relIds.size());
    // The caller adds these as extra entries and passes richValueWorkbookRels() along, or nothing
    // in the workbook leads to them. Image targets are relative to xl/richData.
    return {
        {"xl/metadata.xml",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><metadata xmlns=\"") + kSmlNs +
             "\" xmlns:xlrd=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\"><metadataTypes "
             "count=\"1\">"
             "<metadataType name=\"XLRICHVALUE\" minSupportedVersion=\"120000\"/></metadataTypes><futureMetadata "
             "name=\"XLRICHVALUE\" count=\"" +
             count + "\">" + blocks + "</futureMetadata></metadata>"},
        {"xl/richData/rdrichvaluestructure.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><rvStructures "
         "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\" count=\"1\"><s t=\"_localImage\">"
         "<k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/><k n=\"CalcOrigin\" t=\"i\"/></s></rvStructures>"},
        {"xl/richData/rdrichvalue.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><rvData "
         "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\" count=\"" +
             count + "\">" + values + "</rvData>"},
        {"xl/richData/richValueRel.xml",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><richValueRels "
                     "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel\" xmlns:r=\"") +
             kRelNs + "\">" + rels + "</richValueRels>"},
        {"xl/richData/_rels/richValueRel.xml.rels", relsPart(relTargets)},
    };
}

inline std::string richValueWorkbookRels()
{
    // Goes into the workbookRels argument of workbookPackage(). The targets are relative to xl/
    // and must match the entry names in richValueParts(). The ids stay clear of the rIdS and
    // rIdStyles ones given out there.
    return "<Relationship Id=\"rIdM\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "sheetMetadata\" Target=\"metadata.xml\"/>"
           "<Relationship Id=\"rIdRS\" Type=\"http://schemas.microsoft.com/office/2017/06/relationships/"
           "rdRichValueStructure\" Target=\"richData/rdrichvaluestructure.xml\"/>"
           "<Relationship Id=\"rIdRV\" Type=\"http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue\" "
           "Target=\"richData/rdrichvalue.xml\"/>"
           "<Relationship Id=\"rIdRR\" Type=\"http://schemas.microsoft.com/office/2022/10/relationships/richValueRel\" "
           "Target=\"richData/richValueRel.xml\"/>";
}

// A VML drawing of legacy object shapes.
inline std::string vmlDrawingPart(const std::string& shapes)
{
    // Declares no r prefix, so shapes refer to their images with o:relid. Stored under a name
    // ending in .vml, the part gets its content type from the extension default.
    return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
           "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">" +
           shapes + "</xml>";
}

// An object's preview shape, placed at (left, top) points, 4 by 3 inches large.
inline std::string vmlObjectShape(const std::string& spid, const std::string& relId, int left = 72, int top = 72,
                                  const std::string& crop = "")
{
    // The crop text follows the closing quote of o:relid directly, so it must begin with a space
    // when it is not empty. 288 by 216 points is 4 by 3 inches, and the default of 72 is 1 inch.
    // The x:Anchor cells are fixed, from column 1, row 1 to column 5, row 15, and do not follow
    // left and top.
    return "<v:shape id=\"" + spid +
           "\" type=\"#_x0000_t75\" style=\"position:absolute;margin-left:" + std::to_string(left) +
           "pt;margin-top:" + std::to_string(top) +
           "pt;width:288pt;height:216pt;z-index:1\" filled=\"t\" stroked=\"t\"><v:imagedata o:relid=\"" + relId + "\"" +
           crop +
           " o:title=\"\"/><x:ClientData ObjectType=\"Pict\"><x:Anchor>1, 0, 1, 0, 5, 0, 15, 0</x:Anchor>"
           "<x:CF>Pict</x:CF></x:ClientData></v:shape>";
}

inline std::string oleObjectElement(const std::string& relId, int shapeId, const std::string& progId,
                                    const std::string& aspect = "")
{
    // Belongs inside an oleObjects element in the sheet's body. The number in shapeId ties the
    // object to its preview: 1025 matches the VML shape with the id _x0000_s1025. Without an
    // aspect the attribute is left out, which means the object is shown as content; DVASPECT_ICON
    // asks for an icon.
    return "<oleObject progId=\"" + progId + "\"" + (aspect.empty() ? "" : " dvAspect=\"" + aspect + "\"") +
           " shapeId=\"" + std::to_string(shapeId) + "\" r:id=\"" + relId + "\"/>";
}

} // namespace sldctest
