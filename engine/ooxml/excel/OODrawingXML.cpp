/*
 * Writes spreadsheet drawings in two ways: as a new drawing file with its relationships file, or
 * as a picture anchor added to a drawing already in an archive. In the second case the part is
 * extracted to a temporary file, parsed, extended by AddNewTwoCellAnchor and staged back. New
 * elements are made by the loaded document, so it has to exist before an anchor is built.
 * Positions come from a comma-separated anchor text, read by index, with four values for each
 * corner.
 */
#include "ooxml/excel/OODrawingXML.h"

#include <vector>

#include "base/Exception.h"
#include "base/TempFile.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"

const wchar_t OODrawingXML::sdzNS_A14[] = L"http://schemas.microsoft.com/office/drawing/2010/main";

namespace {

const wchar_t kXmlns[] = L"http://www.w3.org/2000/xmlns/";
const wchar_t kMarkupCompatibility[] = L"http://schemas.openxmlformats.org/markup-compatibility/2006";

// Empty items are kept so that later indexes do not shift, and leading blanks are dropped. The
// result has at least one item, even for an empty text, and FromCol relies on that when it takes
// the front.
std::vector<sdstring> anchorItems(const sdstring& anchor)
{
    std::vector<sdstring> items;
    size_t start = 0;
    for (;;) {
        size_t comma = anchor.find(L',', start);
        sdstring item = anchor.substr(start, comma == sdstring::npos ? sdstring::npos : comma - start);
        while (!item.empty() && item.front() == L' ')
            item.erase(item.begin());
        items.push_back(item);
        if (comma == sdstring::npos)
            return items;
        start = comma + 1;
    }
}

sdstring emuText(double inches)
{
    return CommonUtilityXML::LongToString(CommonUtilityXML::LongDoubleToLong(OOXMLUtils::ToEMUfromInches(inches)));
}

sdstring cropText(double fraction)
{
    // Crops are fractions of the picture and are written in thousandths of a percent, so 0.25
    // becomes 25000.
    return CommonUtilityXML::LongToString(CommonUtilityXML::LongDoubleToLong(OOXMLUtils::To1000thOfPercent(fraction)));
}

void setAttribute(adapter::DOMElement* element, const wchar_t* name, const sdstring& value)
{
    element->setAttribute(name, value.c_str());
}

} // namespace

OODrawingXML::OODrawingXML(const sdstring& drawingPath, const sdstring& relsPath)
{
    adapter::DOMDocument* drawing = DOMImpl::CreateDrawingDocument();
    try {
        // The DOM accepts a name starting with xmlns only in this reserved namespace, so the
        // declaration cannot be set as a plain attribute.
        drawing->getDocumentElement()->parserElement()->setAttributeNS(adapter::XercesString(kXmlns),
                                                                       adapter::XercesString(L"xmlns:a"),
                                                                       adapter::XercesString(OOXMLUtils::sdzNS_A));
        DOMImpl::WriteDomToFile(drawing, drawingPath);
    } catch (...) {
        // The document belongs to this constructor and is released on the failing path as well,
        // before the exception goes on.
        drawing->release();
        throw;
    }
    drawing->release();
    adapter::DOMDocument* rels = DOMImpl::CreateDrawingRelsDocument();
    try {
        DOMImpl::WriteDomToFile(rels, relsPath);
    } catch (...) {
        rels->release();
        throw;
    }
    rels->release();
}

OODrawingXML::OODrawingXML(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop)
{
    if (!zip)
        throw Exception();
    TempFile part(true, false);
    PackagePart::extract(zip, info.m_drawingPath, part);
    m_pXMLDoc = m_DOMImpl.Load(part.name());
    if (!m_pXMLDoc)
        throw Exception();
    AddNewTwoCellAnchor(info, crop);
    // Staged once the anchor is complete; an exception on the way skips this step.
    PackagePart::stage(zip, m_pXMLDoc, info.m_drawingPath);
}

OODrawingXML::~OODrawingXML() = default;

sdstring OODrawingXML::Value(int index, const sdstring& anchor)
{
    std::vector<sdstring> items = anchorItems(anchor);
    // An index past the end gives empty text instead of an error, so a short anchor leads to empty
    // cell numbers.
    return index >= 0 && static_cast<size_t>(index) < items.size() ? items[index] : sdstring();
}

sdstring OODrawingXML::FromCol(const sdstring& anchor)
{
    // The first item may carry other text before its number; what follows its last blank is kept,
    // so "x 3" gives "3".
    sdstring first = anchorItems(anchor).front();
    size_t space = first.rfind(L' ');
    return space == sdstring::npos ? first : first.substr(space + 1);
}

sdstring OODrawingXML::Offset(int index, const sdstring& anchor)
{
    // Text that is not a number, or is missing, counts as 0. The value is widened before the
    // multiplication so that the product cannot overflow a 32-bit long; "15" gives 144000.
    return CommonUtilityXML::LongToString(static_cast<int64_t>(std::wcstol(Value(index, anchor).c_str(), nullptr, 10)) *
                                          9600);
}

// With a null parent the element stays detached, and the caller has to attach it.
adapter::DOMElement* OODrawingXML::element(const sdstring& ns, const sdstring& name, adapter::DOMElement* parent)
{
    adapter::DOMElement* created = m_pXMLDoc->createElementNS(ns.c_str(), name.c_str());
    if (!created)
        throw Exception();
    if (parent)
        parent->appendChild(created);
    return created;
}

// Looks for the extension whose spid equals the record's shape id and climbs from there to find a
// place next to the existing anchor. When no place is found, the new anchor becomes the last child
// of the root.
void OODrawingXML::placeAnchor(adapter::DOMElement* anchor, const OOEmbeddedInfo& info)
{
    try {
        for (adapter::DOMElement* ext : CommonUtilityXML::Elements(m_pXMLDoc, sdzNS_A14, L"compatExt")) {
            if (DOMImpl::GetAttributeStringValue(ext->getAttributes(), L"spid", sdstring()) != info.m_shapeId)
                continue;
            bool inAlternate = false;
            for (adapter::DOMElement* up = CommonUtilityXML::ParentElement(ext); up;
                 up = CommonUtilityXML::ParentElement(up)) {
                const XMLCh* ns = up->getNamespaceURI();
                sdstring name = CommonUtilityXML::LocalName(up);
                if (name == L"AlternateContent" && ns && adapter::fromXercesText(ns) == kMarkupCompatibility)
                    inAlternate = true;
                // Inserting needs a sibling to go in front of; without one the climb goes on, and
                // the append below remains as the fallback.
                if (inAlternate && name == L"twoCellAnchor" && up->getNextSibling()) {
                    up->getParentNode()->insertBefore(anchor, up->getNextSibling());
                    return;
                }
            }
        }
        m_pXMLDoc->getDocumentElement()->appendChild(anchor);
    } catch (const xercesc::DOMException&) {
        // A drawing that refuses the new anchor keeps its content as it is.
    }
}

adapter::DOMElement* OODrawingXML::AddNewTwoCellAnchor(const OOEmbeddedInfo& info, const SDRectangle<double>& crop)
{
    const sdstring xdr = OOXMLUtils::sdzNS_XDR, a = OOXMLUtils::sdzNS_A;
    adapter::DOMElement* anchor = element(xdr, L"xdr:twoCellAnchor", nullptr);
    setAttribute(anchor, L"editAs", L"oneCell");
    // The anchor is placed while still empty and filled afterwards. If the document refuses it,
    // the content is still built, but on an element outside the tree.
    placeAnchor(anchor, info);

    const sdstring& text = info.m_anchor;
    // Each number is the index of the corner's first value; column, column offset, row and row
    // offset follow in that order. For "1, 15, 2, 4, 3, 31, 6, 9" the from corner gets column 1,
    // offset 144000, row 2, offset 38400, and the to corner column 3, offset 297600, row 6, offset
    // 86400.
    const std::pair<const wchar_t*, int> ends[] = {{L"xdr:from", 0}, {L"xdr:to", 4}};
    for (const auto& end : ends) {
        adapter::DOMElement* corner = element(xdr, end.first, anchor);
        element(xdr, L"xdr:col", corner)->setTextContent((end.second == 0 ? FromCol(text) : Value(4, text)).c_str());
        element(xdr, L"xdr:colOff", corner)->setTextContent(Offset(end.second + 1, text).c_str());
        element(xdr, L"xdr:row", corner)->setTextContent(Value(end.second + 2, text).c_str());
        element(xdr, L"xdr:rowOff", corner)->setTextContent(Offset(end.second + 3, text).c_str());
    }

    adapter::DOMElement* pic = element(xdr, L"xdr:pic", anchor);
    adapter::DOMElement* nvPicPr = element(xdr, L"xdr:nvPicPr", pic);
    adapter::DOMElement* cNvPr = element(xdr, L"xdr:cNvPr", nvPicPr);
    setAttribute(cNvPr, L"id", std::to_wstring(info.m_drawingId));
    // The number in the name is one below the id: id 5 is named "Picture 4".
    setAttribute(cNvPr, L"name", L"Picture " + std::to_wstring(info.m_drawingId - 1));
    // The inner call runs first and attaches its element, so the parent exists before the child is
    // added to it.
    adapter::DOMElement* locks = element(a, L"a:picLocks", element(xdr, L"xdr:cNvPicPr", nvPicPr));
    setAttribute(locks, L"noChangeAspect", L"1");

    adapter::DOMElement* blipFill = element(xdr, L"xdr:blipFill", pic);
    adapter::DOMElement* blip = element(a, L"a:blip", blipFill);
    // Declaring r on the blip itself makes r:embed resolve whatever the root declares. The id has
    // to match a relationship of the drawing part; none is added here.
    blip->parserElement()->setAttributeNS(adapter::XercesString(kXmlns), adapter::XercesString(L"xmlns:r"),
                                          adapter::XercesString(OOXMLUtils::sdzNS_R));
    blip->parserElement()->setAttributeNS(adapter::XercesString(OOXMLUtils::sdzNS_R), adapter::XercesString(L"r:embed"),
                                          adapter::XercesString(info.m_objectRelId));
    adapter::DOMElement* srcRect = element(a, L"a:srcRect", blipFill);
    setAttribute(srcRect, L"l", cropText(crop.left));
    setAttribute(srcRect, L"t", cropText(crop.top));
    setAttribute(srcRect, L"r", cropText(crop.right));
    setAttribute(srcRect, L"b", cropText(crop.bottom));
    // The schema fixes the order inside blipFill as blip, srcRect, then stretch, so these calls
    // cannot be swapped.
    element(a, L"a:fillRect", element(a, L"a:stretch", blipFill));

    adapter::DOMElement* spPr = element(xdr, L"xdr:spPr", pic);
    adapter::DOMElement* xfrm = element(a, L"a:xfrm", spPr);
    adapter::DOMElement* off = element(a, L"a:off", xfrm);
    setAttribute(off, L"x", emuText(info.m_target.left));
    setAttribute(off, L"y", emuText(info.m_target.top));
    adapter::DOMElement* ext = element(a, L"a:ext", xfrm);
    // The size is the difference of the edges: left 1.0 and right 3.5 inches give a width of 2.5
    // inches, or 2286000 EMU.
    setAttribute(ext, L"cx", emuText(info.m_target.right - info.m_target.left));
    setAttribute(ext, L"cy", emuText(info.m_target.bottom - info.m_target.top));
    adapter::DOMElement* geometry = element(a, L"a:prstGeom", spPr);
    setAttribute(geometry, L"prst", L"rect");
    element(a, L"a:avLst", geometry);
    // Within spPr the fill has to follow the geometry and precede the line.
    setAttribute(element(a, L"a:srgbClr", element(a, L"a:solidFill", spPr)), L"val", L"FFFFFF");
    adapter::DOMElement* line = element(a, L"a:ln", spPr);
    setAttribute(line, L"w", L"9525");
    setAttribute(element(a, L"a:srgbClr", element(a, L"a:solidFill", line)), L"val", L"000000");
    // The order is fixed inside the line too: fill, join, head end, tail end.
    setAttribute(element(a, L"a:miter", line), L"lim", L"800000");
    element(a, L"a:headEnd", line);
    element(a, L"a:tailEnd", line);

    // Empty, but the schema requires it after the picture in a two-cell anchor.
    element(xdr, L"xdr:clientData", anchor);
    return anchor;
}
