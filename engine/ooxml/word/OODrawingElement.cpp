/*
 * Turns the recorded position, size and preview relationship of an embedded object into a
 * DrawingML picture under a given drawing element. The constructor does the whole job: it picks an
 * anchored or an inline frame, fills it from the top down and hangs the picture with its crop
 * inside. The three static functions translate the object's z-index and position bases into values
 * the anchor accepts. A base they can't translate, or an element that can't be made, ends the work
 * with an Exception.
 */
#include "ooxml/word/OODrawingElement.h"

#include <cwchar>

#include "base/Exception.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/XercesText.h"

namespace {

const wchar_t kPictureUri[] = L"http://schemas.openxmlformats.org/drawingml/2006/picture";

[[noreturn]] void fail(const sdstring& text)
{
    throw Exception(new StringErrorDetail(text));
}

// Attaches the new element to its parent at once, so the order of calls becomes the order of
// children in the part. With a null parent the element stays loose and the caller must append it,
// as the constructor does with the frame.
adapter::DOMElement* make(adapter::DOMDocument* document, adapter::DOMElement* parent, const wchar_t* ns,
                          const wchar_t* name)
{
    adapter::DOMElement* element = document->createElementNS(ns, name);
    if (!element)
        fail(sdstring(L"OODrawingElement: element ") + name + L" could not be made");
    if (parent)
        parent->appendChild(element);
    return element;
}

void set(adapter::DOMElement* element, const wchar_t* name, const sdstring& value)
{
    element->setAttribute(name, value.c_str());
}

bool startsWith(const sdstring& text, wchar_t c)
{
    return !text.empty() && text[0] == c;
}

} // namespace

// relativeHeight is unsigned, so a negative z-index is counted up from the lowest one: with a
// lowest of -8, -8 becomes 1024 and -5 becomes 3 + 1024 = 1027, which keeps the stacking order.
// The sign itself survives as behindDoc in the anchor. Text starting with 'a', such as auto, gives
// 0.
sdstring OODrawingElement::RelativeZOrder(const OOEmbeddedInfo& info, int32_t lowestZIndex)
{
    const sdstring& z = info.m_zIndex;
    if (startsWith(z, L'a'))
        return L"0";
    if (!startsWith(z, L'-'))
        return z;
    long long value = std::wcstoll(z.c_str(), nullptr, 10);
    long long above = value - lowestZIndex;
    // lowestZIndex has to be a true minimum: -9 against a lowest of -8 gives -1 and fails here.
    if (above < 0)
        fail(L"OODrawingElement::RelativeZOrder: z-index " + z + L" lies below the lowest one");
    return CommonUtilityXML::LongToString(above + 1024);
}

// The match is exact and case-sensitive. An empty base means the column, and a name outside the
// table throws instead of placing the picture against a guessed base.
sdstring OODrawingElement::HorizontalRelativeFrom(const OOEmbeddedInfo& info)
{
    static const struct {
        const wchar_t* vml;
        const wchar_t* drawing;
    } table[] = {{L"margin", L"margin"},
                 {L"page", L"page"},
                 {L"", L"column"},
                 {L"text", L"column"},
                 {L"char", L"character"},
                 {L"left-margin-area", L"leftMargin"},
                 {L"right-margin-area", L"rightMargin"},
                 {L"inner-margin-area", L"insideMargin"},
                 {L"outer-margin-area", L"outsideMargin"}};
    for (const auto& row : table)
        if (info.m_horizontalRelative == row.vml)
            return row.drawing;
    fail(L"Function HorizontalRelativeFrom could not convert '" + info.m_horizontalRelative + L"'");
}

// Works like the horizontal table, except that an empty base or text means the paragraph.
sdstring OODrawingElement::VerticalRelativeFrom(const OOEmbeddedInfo& info)
{
    static const struct {
        const wchar_t* vml;
        const wchar_t* drawing;
    } table[] = {{L"margin", L"margin"},
                 {L"page", L"page"},
                 {L"", L"paragraph"},
                 {L"text", L"paragraph"},
                 {L"line", L"line"},
                 {L"top-margin-area", L"topMargin"},
                 {L"bottom-margin-area", L"bottomMargin"},
                 {L"inner-margin-area", L"insideMargin"},
                 {L"outer-margin-area", L"outsideMargin"}};
    for (const auto& row : table)
        if (info.m_verticalRelative == row.vml)
            return row.drawing;
    fail(L"Function VerticalRelativeFrom could not convert '" + info.m_verticalRelative + L"'");
}

OODrawingElement::OODrawingElement(adapter::DOMDocument* document, adapter::DOMElement* drawing,
                                   adapter::DOMNode* /*unused*/, const OOEmbeddedInfo& info,
                                   const SDRectangle<double>& crop, int32_t lowestZIndex, int32_t& drawingId)
{
    if (!document || !drawing)
        fail(L"OODrawingElement: no document or drawing element");
    const wchar_t* wp = OOXMLUtils::sdzNS_WP;
    const wchar_t* a = OOXMLUtils::sdzNS_A;
    const wchar_t* pic = OOXMLUtils::sdzNS_DOC_P;
    const sdstring zero = L"0";

    // The frame stays loose until its own branch is complete, so a z-index or base that can't be
    // translated throws before the drawing element is touched.
    adapter::DOMElement* frame = nullptr;
    // One non-empty offset is enough to make the object float; it goes inline when both are empty.
    if (!info.m_left.empty() || !info.m_top.empty()) {
        frame = make(document, nullptr, wp, L"wp:anchor");
        for (const wchar_t* name : {L"distT", L"distB", L"distL", L"distR", L"simplePos"})
            set(frame, name, zero);
        set(frame, L"relativeHeight", RelativeZOrder(info, lowestZIndex));
        set(frame, L"behindDoc", startsWith(info.m_zIndex, L'-') ? L"1" : L"0");
        set(frame, L"locked", zero);
        set(frame, L"layoutInCell", L"1");
        set(frame, L"allowOverlap", L"1");
        // The schema wants this element even though the simplePos attribute of 0 makes readers
        // ignore its point and use positionH and positionV. It also fixes the order of the
        // anchor's children, so these blocks can't be swapped.
        adapter::DOMElement* simplePos = make(document, frame, wp, L"wp:simplePos");
        set(simplePos, L"x", zero);
        set(simplePos, L"y", zero);
        adapter::DOMElement* positionH = make(document, frame, wp, L"wp:positionH");
        set(positionH, L"relativeFrom", HorizontalRelativeFrom(info));
        // The text is written as it stands, so m_left must already be in EMU, the unit of
        // posOffset; the same goes for m_top below.
        make(document, positionH, wp, L"wp:posOffset")->setTextContent(info.m_left.c_str());
        adapter::DOMElement* positionV = make(document, frame, wp, L"wp:positionV");
        set(positionV, L"relativeFrom", VerticalRelativeFrom(info));
        make(document, positionV, wp, L"wp:posOffset")->setTextContent(info.m_top.c_str());
        adapter::DOMElement* extent = make(document, frame, wp, L"wp:extent");
        set(extent, L"cx", info.m_cx);
        set(extent, L"cy", info.m_cy);
        adapter::DOMElement* effect = make(document, frame, wp, L"wp:effectExtent");
        for (const wchar_t* name : {L"l", L"t", L"r", L"b"})
            set(effect, name, zero);
        make(document, frame, wp, L"wp:wrapNone");
    } else {
        frame = make(document, nullptr, wp, L"wp:inline");
        for (const wchar_t* name : {L"distT", L"distB", L"distL", L"distR"})
            set(frame, name, zero);
        adapter::DOMElement* extent = make(document, frame, wp, L"wp:extent");
        set(extent, L"cx", info.m_cx);
        set(extent, L"cy", info.m_cy);
    }
    drawing->appendChild(frame);

    // With a counter of 7 the picture gets id 7 and the name "Picture 6", and the counter leaves
    // as 8. Widening to 64 bits before the subtraction avoids an int32_t overflow.
    adapter::DOMElement* docPr = make(document, frame, wp, L"wp:docPr");
    set(docPr, L"id", CommonUtilityXML::LongToString(drawingId));
    set(docPr, L"name", L"Picture " + CommonUtilityXML::LongToString(static_cast<int64_t>(drawingId) - 1));
    ++drawingId;
    adapter::DOMElement* framePr = make(document, frame, wp, L"wp:cNvGraphicFramePr");
    set(make(document, framePr, a, L"a:graphicFrameLocks"), L"noChangeAspect", L"1");

    adapter::DOMElement* graphic = make(document, frame, a, L"a:graphic");
    adapter::DOMElement* data = make(document, graphic, a, L"a:graphicData");
    set(data, L"uri", kPictureUri);
    adapter::DOMElement* picture = make(document, data, pic, L"pic:pic");
    adapter::DOMElement* nvPicPr = make(document, picture, pic, L"pic:nvPicPr");
    adapter::DOMElement* cNvPr = make(document, nvPicPr, pic, L"pic:cNvPr");
    set(cNvPr, L"id", zero);
    set(cNvPr, L"name", info.m_name);
    adapter::DOMElement* cNvPicPr = make(document, nvPicPr, pic, L"pic:cNvPicPr");
    set(make(document, cNvPicPr, a, L"a:picLocks"), L"noChangeAspect", L"1");

    adapter::DOMElement* blipFill = make(document, picture, pic, L"pic:blipFill");
    adapter::DOMElement* blip = make(document, blipFill, a, L"a:blip");
    // The embed attribute must carry the relationships namespace, which set doesn't give, so it
    // goes through the underlying Xerces element. The id has to name a relationship of the part
    // that holds this drawing.
    blip->parserElement()->setAttributeNS(adapter::XercesString(OOXMLUtils::sdzNS_R), adapter::XercesString(L"r:embed"),
                                          adapter::XercesString(info.m_picInfo.m_relId));
    adapter::DOMElement* srcRect = make(document, blipFill, a, L"a:srcRect");
    // An edge of 0 or less gets no attribute, which DrawingML reads as no crop on that side;
    // without crops an empty srcRect remains.
    const std::pair<const wchar_t*, double> edges[] = {
        {L"l", crop.left}, {L"t", crop.top}, {L"r", crop.right}, {L"b", crop.bottom}};
    for (const auto& edge : edges)
        if (edge.second > 0)
            set(srcRect, edge.first,
                CommonUtilityXML::LongToString(
                    CommonUtilityXML::LongDoubleToLong(OOXMLUtils::To1000thOfPercent(edge.second))));
    // The inner call makes the stretch element and the outer one puts fillRect into it, so the
    // cropped picture fills the whole box.
    make(document, make(document, blipFill, a, L"a:stretch"), a, L"a:fillRect");

    adapter::DOMElement* spPr = make(document, picture, pic, L"pic:spPr");
    adapter::DOMElement* xfrm = make(document, spPr, a, L"a:xfrm");
    adapter::DOMElement* off = make(document, xfrm, a, L"a:off");
    set(off, L"x", info.m_x);
    set(off, L"y", info.m_y);
    // Same size as wp:extent above; the two must change together or the picture and its frame
    // disagree.
    adapter::DOMElement* ext = make(document, xfrm, a, L"a:ext");
    set(ext, L"cx", info.m_cx);
    set(ext, L"cy", info.m_cy);
    adapter::DOMElement* geometry = make(document, spPr, a, L"a:prstGeom");
    set(geometry, L"prst", L"rect");
    make(document, geometry, a, L"a:avLst");
}
