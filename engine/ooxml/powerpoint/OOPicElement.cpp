/*
 * Builds or rewrites the p:pic element that shows a flattened object as a picture. Both create and
 * update take the same values and crop: create makes a whole new tree, while update changes an
 * existing one in place. Both leave the crop to setCrop, which turns each edge into text with
 * cropText.
 */
#include "ooxml/powerpoint/OOPicElement.h"

#include <cmath>

#include "base/Exception.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/XMLUtils.h"

namespace {

// Creates an element and appends it to the parent, so children end up in the order of the calls.
// With a null parent the new element stays unattached.
adapter::DOMElement* make(adapter::DOMDocument* document, adapter::DOMElement* parent, const wchar_t* ns,
                          const wchar_t* name)
{
    adapter::DOMElement* element = document->createElementNS(ns, name);
    if (parent)
        parent->appendChild(element);
    return element;
}

// Throws instead of returning null, so update can chain lookups without checking each one.
adapter::DOMElement* unique(adapter::DOMElement* parent, const wchar_t* ns, const wchar_t* name)
{
    adapter::DOMElement* found = XMLUtils::findUniqueChildElement(parent, ns, name);
    if (!found)
        throw Exception();
    return found;
}

} // namespace

sdstring OOPicElement::cropText(double fraction)
{
    double scaled = OOXMLUtils::To1000thOfPercent(fraction);
    // The cast cuts toward zero, so half is added with the sign of the value first: 12.5 becomes
    // 13 and -12.5 becomes -13. A crop fraction of 0.25, which is 25 percent, gives 25000.
    long long rounded = static_cast<long long>(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
    return std::to_wstring(rounded);
}

void OOPicElement::setCrop(adapter::DOMElement* srcRect, const SDRectangle<double>& crop)
{
    // Only edges that are not exactly 0 are written, so an empty crop leaves no attribute.
    const struct {
        const wchar_t* name;
        double value;
    } edges[] = {{L"l", crop.left}, {L"t", crop.top}, {L"r", crop.right}, {L"b", crop.bottom}};
    for (const auto& edge : edges)
        if (edge.value != 0)
            srcRect->setAttribute(edge.name, cropText(edge.value).c_str());
}

adapter::DOMElement* OOPicElement::create(adapter::DOMElement* element, const Values& values,
                                          const SDRectangle<double>& crop)
{
    const wchar_t* p = OOXMLUtils::sdzNS_P;
    const wchar_t* a = OOXMLUtils::sdzNS_A;
    adapter::DOMDocument* document = element->getOwnerDocument();

    // The order of the calls from here on is the element order that the schema asks of a picture:
    // nvPicPr, blipFill, spPr. Moving a block would give a part that does not fit the schema. The
    // finished element has no parent, so the caller has to insert it.
    adapter::DOMElement* pic = make(document, nullptr, p, L"p:pic");
    adapter::DOMElement* nvPicPr = make(document, pic, p, L"p:nvPicPr");
    adapter::DOMElement* cNvPr = make(document, nvPicPr, p, L"p:cNvPr");
    cNvPr->setAttribute(L"id", values.m_cNvPrId.c_str());
    cNvPr->setAttribute(L"name", values.m_name.c_str());
    adapter::DOMElement* cNvPicPr = make(document, nvPicPr, p, L"p:cNvPicPr");
    adapter::DOMElement* picLocks = make(document, cNvPicPr, a, L"a:picLocks");
    picLocks->setAttribute(L"noChangeAspect", values.m_noChangeAspect.c_str());
    make(document, nvPicPr, p, L"p:nvPr");

    adapter::DOMElement* blipFill = make(document, pic, p, L"p:blipFill");
    adapter::DOMElement* blip = make(document, blipFill, a, L"a:blip");
    // The picture is reached through the object's own relationship id, so that relationship has to
    // point at an image by the time the part is used.
    blip->setAttribute(L"r:embed", values.m_objectRelId.c_str());
    setCrop(make(document, blipFill, a, L"a:srcRect"), crop);
    adapter::DOMElement* stretch = make(document, blipFill, a, L"a:stretch");
    make(document, stretch, a, L"a:fillRect");

    adapter::DOMElement* spPr = make(document, pic, p, L"p:spPr");
    spPr->setAttribute(L"bwMode", L"auto");
    adapter::DOMElement* xfrm = make(document, spPr, a, L"a:xfrm");
    adapter::DOMElement* off = make(document, xfrm, a, L"a:off");
    off->setAttribute(L"x", values.m_x.c_str());
    off->setAttribute(L"y", values.m_y.c_str());
    adapter::DOMElement* ext = make(document, xfrm, a, L"a:ext");
    ext->setAttribute(L"cx", values.m_cx.c_str());
    ext->setAttribute(L"cy", values.m_cy.c_str());
    adapter::DOMElement* prstGeom = make(document, spPr, a, L"a:prstGeom");
    prstGeom->setAttribute(L"prst", L"rect");
    make(document, spPr, a, L"a:noFill");
    return pic;
}

void OOPicElement::update(adapter::DOMElement* pic, const Values& values, const SDRectangle<double>& crop)
{
    const wchar_t* p = OOXMLUtils::sdzNS_P;
    const wchar_t* a = OOXMLUtils::sdzNS_A;
    if (!pic)
        throw Exception();

    // All required elements are looked up before anything is written, so a missing one throws
    // while the picture is still unchanged.
    adapter::DOMElement* cNvPr = unique(unique(pic, p, L"nvPicPr"), p, L"cNvPr");
    adapter::DOMElement* blipFill = unique(pic, p, L"blipFill");
    adapter::DOMElement* blip = unique(blipFill, a, L"blip");
    adapter::DOMElement* spPr = unique(pic, p, L"spPr");
    adapter::DOMElement* xfrm = unique(spPr, a, L"xfrm");
    adapter::DOMElement* off = unique(xfrm, a, L"off");
    adapter::DOMElement* ext = unique(xfrm, a, L"ext");

    cNvPr->setAttribute(L"id", values.m_cNvPrId.c_str());
    cNvPr->setAttribute(L"name", values.m_name.c_str());
    // The id may have been written with the namespace or by its prefixed name; either way
    // only one copy may remain.
    if (blip->hasAttributeNS(OOXMLUtils::sdzNS_R, L"embed"))
        blip->parserElement()->removeAttributeNS(adapter::XercesString(OOXMLUtils::sdzNS_R),
                                                 adapter::XercesString(L"embed"));
    blip->setAttribute(L"r:embed", values.m_objectRelId.c_str());
    // Unlike the elements above, srcRect may be missing and is then created.
    adapter::DOMElement* srcRect = XMLUtils::findOrCreateChildElement(blipFill, a, L"a", L"srcRect");
    // The old edges have to go first because setCrop skips edges that are 0. With an old l of
    // 10000 and a new left edge of 0, the old crop would otherwise stay.
    for (const wchar_t* name : {L"l", L"t", L"r", L"b"})
        if (srcRect->hasAttribute(name))
            srcRect->removeAttribute(name);
    setCrop(srcRect, crop);
    off->setAttribute(L"x", values.m_x.c_str());
    off->setAttribute(L"y", values.m_y.c_str());
    ext->setAttribute(L"cx", values.m_cx.c_str());
    ext->setAttribute(L"cy", values.m_cy.c_str());
}
