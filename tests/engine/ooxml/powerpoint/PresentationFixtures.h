// Presentation packages for the PowerPoint tests: parts from a few shapes, pictures
// made here, and probes of what a written package holds.
#pragma once

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../OOXMLTestSupport.h"

namespace sldctest {

const char kPmlNs[] = "http://schemas.openxmlformats.org/presentationml/2006/main";
const char kDmlNs[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char kRNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// English Metric Units in one inch, the unit of DrawingML offsets and extents.
const int64_t kEmu = 914400;

// Wraps the body in a p: root element that declares the p, a and r prefixes, so the fragments
// built below can use them without declaring them again.
inline std::string pmlPart(const std::string& root, const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><p:") + root + " xmlns:p=\"" +
           kPmlNs + "\" xmlns:a=\"" + kDmlNs + "\" xmlns:r=\"" + kRNs + "\">" + body + "</p:" + root + ">";
}

// Takes inches and writes whole units, dropping any fraction: 0.5 becomes 457200. The prefix
// changes the outer element alone, since a graphic frame needs p:xfrm while the offset and extent
// inside stay in the a namespace.
inline std::string xfrmOf(double x, double y, double cx, double cy, const std::string& prefix = "a")
{
    auto emu = [](double inches) { return std::to_string(static_cast<int64_t>(inches * kEmu)); };
    return "<" + prefix + ":xfrm><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(cx) +
           "\" cy=\"" + emu(cy) + "\"/></" + prefix + ":xfrm>";
}

// A picture placed in inches; srcRect holds the a:srcRect element or nothing.
inline std::string picShape(int id, const std::string& relId, double x, double y, double cx, double cy,
                            const std::string& srcRect = "")
{
    // The crop stands between a:blip and a:stretch, the order the schema asks for. Its values are
    // thousandths of a percent, so l="20000" hides the left 20 percent and the remainder is
    // stretched over the full cx by cy.
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
           "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" +
           relId + "\"/>" + srcRect + "<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrmOf(x, y, cx, cy) +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

inline std::string shapeTree(const std::string& shapes)
{
    // The root group takes id 1, so shapes on a slide should be numbered from 2.
    return "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
           shapes + "</p:spTree>";
}

inline std::string slidePart(const std::string& shapes, const std::string& background = "")
{
    // The background has to come before the shape tree inside p:cSld.
    return pmlPart("sld", "<p:cSld>" + background + shapeTree(shapes) + "</p:cSld>");
}

// Default content types for the parts these packages hold.
inline std::string contentTypes()
{
    // Types go by file extension, so a fixture that adds a part with a new extension needs a line
    // here. The override gives presentation.xml its own type in place of the general one for xml.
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
inline std::vector<ZipFixtureEntry> presentationPackage(const std::vector<std::pair<std::string, std::string>>& slides,
                                                        const std::vector<ZipFixtureEntry>& extra,
                                                        const std::string& slideSize = "<p:sldSz cx=\"9144000\" cy=\"6858000\"/>",
                                                        const std::string& layout = "")
{
    // The parts refer to each other by name and id, so the numbering here has to agree throughout:
    // presentation to master and slides, master to layout and back, and each slide to the layout.
    std::vector<ZipFixtureEntry> entries;
    entries.push_back({"[Content_Types].xml", contentTypes()});
    entries.push_back({"_rels/.rels", relsPart(rel("rId1", "officeDocument", "ppt/presentation.xml"))});
    std::string ids, rels = rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml");
    // Slide ids start at 256, the lowest the format allows, and relationship ids at rId10, clear
    // of the master's rId1. The third slide, i = 2, becomes slide3.xml with id 258 and rId12.
    for (size_t i = 0; i < slides.size(); ++i) {
        std::string n = std::to_string(i + 1);
        ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + std::to_string(i + 10) + "\"/>";
        rels += rel("rId" + std::to_string(i + 10), "slide", "slides/slide" + n + ".xml");
        entries.push_back({"ppt/slides/slide" + n + ".xml", slides[i].first});
        // The layout relationship is called rIdL so that it cannot clash with the numbered ids a
        // caller passes in. The caller gives bare relationship elements; the wrapper is added
        // here.
        entries.push_back({"ppt/slides/_rels/slide" + n + ".xml.rels",
                           relsPart(rel("rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml") + slides[i].second)});
    }
    // The schema fixes the order: masters, slides, slide size, notes size. The default slide of
    // 9144000 by 6858000 units is 10 by 7.5 inches. Master and layout ids share one range that
    // starts at 2147483648 and must differ from each other.
    entries.push_back({"ppt/presentation.xml",
                       pmlPart("presentation", "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                                               "<p:sldIdLst>" + ids + "</p:sldIdLst>" + slideSize +
                                               "<p:notesSz cx=\"6858000\" cy=\"9144000\"/>")});
    entries.push_back({"ppt/_rels/presentation.xml.rels", relsPart(rels)});
    entries.push_back({"ppt/slideMasters/slideMaster1.xml",
                       pmlPart("sldMaster", "<p:cSld>" + shapeTree("") +
                                                "</p:cSld><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
                                                "</p:sldLayoutIdLst>")});
    entries.push_back({"ppt/slideMasters/_rels/slideMaster1.xml.rels",
                       relsPart(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"))});
    // A layout passed in replaces the whole part, so it must be a complete document such as
    // pmlPart returns, not just shapes.
    entries.push_back({"ppt/slideLayouts/slideLayout1.xml",
                       layout.empty() ? pmlPart("sldLayout", "<p:cSld>" + shapeTree("") + "</p:cSld>") : layout});
    entries.push_back({"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                       relsPart(rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"))});
    // Names are not compared with those already present, so an extra entry should not reuse the
    // path of a part built above.
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// Writes the highest byte first, as PNG requires: 1600 becomes 00 00 06 40.
inline void putUint32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data, which is why
// those two are joined before crc32 runs. Empty data is valid and gives the length 0 that IEND
// needs.
inline std::string pngChunkOf(const std::string& type, const std::string& data)
{
    std::string chunk;
    putUint32(chunk, static_cast<uint32_t>(data.size()));
    std::string body = type + data;
    chunk += body;
    putUint32(chunk, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    return chunk;
}

// A PNG of 8-bit RGB rows, each led by its filter byte.
inline std::string pngOfRows(int width, int height, const std::string& raw)
{
    // The bound is the most the packed data can take. compress2 reads size as the room available
    // and overwrites it with the length used, so the buffer is cut to that afterwards; leftover
    // zeros would otherwise end up in the IDAT chunk.
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK)
        throw std::runtime_error("deflate");
    packed.resize(size);
    std::string header;
    putUint32(header, static_cast<uint32_t>(width));
    putUint32(header, static_cast<uint32_t>(height));
    // Bit depth 8, colour type 2 for RGB, then the standard compression and filter methods and no
    // interlacing. The explicit length is needed because the string would otherwise end at its
    // first zero byte. The raw rows must therefore hold height * (1 + 3 * width) bytes, which is
    // not checked.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunkOf("IHDR", header) + pngChunkOf("IDAT", packed) +
           pngChunkOf("IEND", "");
}

// A diagram-like RGB picture: flat blocks and rings of a few colours.
inline std::string diagramPNG(int width, int height)
{
    static const unsigned char colours[][3] = {{250, 250, 250}, {31, 119, 180}, {255, 127, 14}, {44, 160, 44}, {214, 39, 40}};
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Filter type 0: the row's bytes are stored as they are.
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            // Five columns, bar 0 to 4, rise from the bottom edge in steps of a sixth of the
            // height, from one sixth up to five sixths.
            int bar = x * 5 / width;
            bool inBar = y > height - (bar + 1) * height / 6;
            int dx = x - width * 3 / 4, dy = y - height / 4;
            // Squared distance in units of about a tenth of the width squared, which avoids a
            // square root. At 1600 wide the unit is 25601, so ring 0 is a disc of radius 160 and
            // ring 2 a band from about 226 to 277. The added 1 prevents division by zero for very
            // narrow pictures.
            int ring = (dx * dx + dy * dy) / (width * width / 100 + 1);
            // Bars cover rings where they meet. Bars 0 to 3 take colours 1 to 4 and bar 4 starts
            // again at colour 1; the even rings 0 and 2 take colour 4, and the remainder is the
            // pale ground.
            int index = inBar ? 1 + bar % 4 : (ring < 4 && ring % 2 == 0 ? 4 : 0);
            raw.append(reinterpret_cast<const char*>(colours[index]), 3);
        }
    }
    return pngOfRows(width, height, raw);
}


// An opaque RGB picture of soft waves over gradients with a little grain, which a PNG
// holds poorly; the waves are the structure a look at the page sees.
inline std::string photoPNG(int width, int height, uint32_t seed = 1)
{
    std::string raw;
    // A row is three bytes per pixel and one filter byte, so 1600 by 1200 takes 1200 * 4801 =
    // 5761200 bytes.
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    // The grain depends on the seed and nothing else, so the same arguments give the same pixels
    // in each run. Unsigned arithmetic makes the overflow here and in the loop well defined.
    uint32_t state = seed * 2654435761u + 12345u;
    // The seed also sets the number of full waves: seed 1 gives 4 across and 3 down, seed 3 gives
    // 6 across and 2 down. Pictures with different seeds thus differ in structure and not just in
    // grain.
    const double fx = 6.2831853 * (3 + seed % 4) / width, fy = 6.2831853 * (2 + seed % 3) / height;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // Uses the top byte because the low bits of such a generator repeat after a short
            // period. The result is -1, 0 or 1.
            int grain = static_cast<int>((state >> 24) % 3) - 1;
            int wave = static_cast<int>(55 * std::sin(fx * x + seed) * std::cos(fy * y));
            int r = 40 + 150 * x / width + wave + grain, g = 60 + 130 * y / height - wave + grain,
                b = 180 - 100 * (x + y) / (width + height) + wave / 2 + grain;
            // Red is bounded below by 40 - 55 - 1 = -16, so it can leave the byte range;
            // unclamped, -6 would wrap round to 250 and show as a bright speck.
            for (int c : {r, g, b})
                raw.push_back(static_cast<char>(c < 0 ? 0 : c > 255 ? 255 : c));
        }
    }
    return pngOfRows(width, height, raw);
}

// The kind is "png" or "jpeg", and stays empty, with both sizes 0, for bytes of another format.
struct PictureSize {
    int width = 0;
    int height = 0;
    std::string kind;
};

// Width and height from a PNG header or a JPEG frame header.
inline PictureSize pictureSize(const std::string& bytes)
{
    // Reads two bytes, high byte first, without a bounds check, so callers test the length
    // beforehand. The casts stop bytes above 0x7F from turning negative.
    auto be16 = [&](size_t at) { return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]); };
    PictureSize size;
    if (bytes.size() > 24 && bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) == 0) {
        size.kind = "png";
        // The width starts at byte 16, after the 8-byte signature and the length and type of the
        // IHDR chunk, 4 bytes each; the height follows at 20.
        size.width = (be16(16) << 16) | be16(18);
        size.height = (be16(20) << 16) | be16(22);
        return size;
    }
    if (bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8) {
        size.kind = "jpeg";
        size_t at = 2;
        // Walks from segment to segment after the two start bytes. The condition keeps the reads
        // up to at + 8 inside the data, so a cut-off file ends the loop.
        while (at + 9 < bytes.size()) {
            if (static_cast<unsigned char>(bytes[at]) != 0xFF) {
                ++at;
                continue;
            }
            int marker = static_cast<unsigned char>(bytes[at + 1]);
            // Markers C0 to CF begin a frame header, except C4 (Huffman tables), C8 (reserved) and
            // CC (arithmetic coding conditions), whose content would be misread as a size.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                // Marker (2 bytes), length (2) and sample precision (1) come first, and JPEG puts
                // height before width.
                size.height = be16(at + 5);
                size.width = be16(at + 7);
                return size;
            }
            // The stored length includes its own two bytes but not the marker. A segment at 2 with
            // length 16 therefore leads to 2 + 2 + 16 = 20.
            at += 2 + be16(at + 2);
        }
    }
    return size;
}

// Every entry name of a written package.
inline std::vector<std::string> entryNames(const std::string& path)
{
    std::vector<std::string> names;
    for (const ZipDirectoryRecord& record : readZipDirectory(path))
        names.push_back(record.name);
    return names;
}

// Compares the whole name, case included, and reads the zip directory afresh on each call.
inline bool hasEntry(const std::string& path, const std::string& name)
{
    for (const std::string& entry : entryNames(path))
        if (entry == name)
            return true;
    return false;
}

// Must match the target "../drawings/vml/vmlDrawing1.vml" in the slides' relationships and the
// name of the drawing's own .rels entry.
const char kVmlDrawing[] = "ppt/drawings/vml/vmlDrawing1.vml";

// A legacy embedded object placed at (x, y) inches, 4 by 3 inches large.
inline std::string objectFrame(int id, const std::string& spid, const std::string& relId, const std::string& progId,
                               const std::string& extra = "", double x = 1, double y = 1)
{
    // The spid names the shape in the VML drawing that carries the preview, so it must equal that
    // shape's id. The extra text goes straight into the p:oleObj tag as attributes and must begin
    // with a space.
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Object " +
           std::to_string(id) + "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></p:cNvGraphicFramePr>"
           "<p:nvPr/></p:nvGraphicFramePr>" + xfrmOf(x, y, 4, 3, "p") +
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\"><p:oleObj spid=\"" + spid +
           "\" name=\"o\" r:id=\"" + relId + "\" imgW=\"100\" imgH=\"100\" progId=\"" + progId + "\"" + extra +
           "><p:embed/></p:oleObj></a:graphicData></a:graphic></p:graphicFrame>";
}

inline std::string vmlDrawing(const std::string& shapes)
{
    return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">" + shapes +
           "</xml>";
}

// Positions are in points. The size of 288 by 216 points is the 4 by 3 inches of objectFrame, and
// the defaults of 72 match its default of one inch, so the two agree unless a caller moves one
// alone.
inline std::string vmlShape(const std::string& spid, const std::string& relId, int left = 72, int top = 72)
{
    return "<v:shape id=\"" + spid + "\" type=\"#_x0000_t75\" style=\"position:absolute;left:" + std::to_string(left) +
           "pt;top:" + std::to_string(top) + "pt;width:288pt;height:216pt\">"
           "<v:imagedata o:relid=\"" + relId + "\" o:title=\"\"/></v:shape>";
}

// A slide with two legacy objects whose previews sit two folders away from their drawing.
inline std::vector<ZipFixtureEntry> legacyObjects(const std::string& secondProgId)
{
    // The preview is reached in two steps: spid to the shape of that id, then the shape's relid
    // through the drawing's relationships to the image. Both objects lie at the default place, one
    // over the other, so this deck suits checks on the package more than on its look. Each preview
    // has 480 pixels over 4 inches, 120 per inch.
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


inline bool containsText(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace sldctest
