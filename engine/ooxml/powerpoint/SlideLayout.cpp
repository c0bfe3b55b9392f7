/*
 * Finds the place, in inches, that a slide layout gives to a placeholder. The lookup parses the
 * layout on its first call, walks the shapes in document order, compares the idx and type texts of
 * each with the wanted ones, and passes the first match to the overload that reads the shape's
 * transform. An all-zero rectangle means that the layout gives no position, whereas a malformed
 * placeholder or transform raises an exception.
 */
#include "ooxml/powerpoint/SlideLayout.h"

#include "base/Exception.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"

const wchar_t SlideLayout::m_sdz_shape[] = L"sp";
const wchar_t SlideLayout::m_sdz_placeholder[] = L"ph";
const wchar_t SlideLayout::m_sdz_type[] = L"type";
const wchar_t SlideLayout::m_sdz_idx[] = L"idx";

namespace {

const wchar_t kOff[] = L"off";
const wchar_t kExt[] = L"ext";
const wchar_t kXfrm[] = L"xfrm";

[[noreturn]] void fail(const wchar_t* text)
{
    throw Exception(new StringErrorDetail(text));
}

// Reads an EMU attribute as inches. A missing attribute fails here because 0 is a valid offset and
// could not be told from it later.
double inches(adapter::DOMNode* element, const wchar_t* name)
{
    adapter::DOMNamedNodeMap* attributes = element->getAttributes();
    if (!DOMImpl::HasAttribute(attributes, name, L""))
        fail(L"SlideLayout: a placeholder's position or size lacks an attribute");
    return OOXMLUtils::fromEMUtoInches(static_cast<double>(DOMImpl::GetAttributeLDoubleValue(attributes, name, L"")));
}

} // namespace

SlideLayout::SlideLayout(const sdstring& archivePath, ZipCompression* zip) : m_pZip(zip), m_archivePath(archivePath) { }

SlideLayout::~SlideLayout() = default;

// Does not set the loaded flag; the lookup sets it once this has returned, so a parse that failed
// is tried again at the next lookup.
void SlideLayout::load()
{
    if (!m_pZip)
        fail(L"SlideLayout: no archive to read the slide layout from");
    m_pXMLDoc = PackagePart::parse(m_pZip, m_archivePath, m_loader);
}

// The shape must be an element, as it is cast without a check. The search goes down through all
// levels, since the ph element sits inside the shape's non-visual properties and not directly
// below it.
adapter::DOMElement* SlideLayout::GetPlaceHolderElement(adapter::DOMNode* shape)
{
    adapter::DOMElement* element = static_cast<adapter::DOMElement*>(shape);
    adapter::DOMNodeList* placeholders = element->getElementsByTagNameNS(OOXMLUtils::sdzNS_P, m_sdz_placeholder);
    if (placeholders->getLength() == 0)
        return nullptr;
    if (placeholders->getLength() > 1)
        fail(L"SlideLayout: a layout shape holds more than one placeholder");
    return static_cast<adapter::DOMElement*>(placeholders->item(0));
}

// An absent attribute and a shape without placeholder both give the empty text, here and in
// GetPlaceholderType, so callers that need the difference must ask for the element.
sdstring SlideLayout::GetPlaceholderIndex(adapter::DOMNode* shape)
{
    adapter::DOMElement* placeholder = GetPlaceHolderElement(shape);
    return placeholder ? sdstring(placeholder->getAttribute(m_sdz_idx)) : sdstring();
}

sdstring SlideLayout::GetPlaceholderType(adapter::DOMNode* shape)
{
    adapter::DOMElement* placeholder = GetPlaceHolderElement(shape);
    return placeholder ? sdstring(placeholder->getAttribute(m_sdz_type)) : sdstring();
}

SDRectangle<double> SlideLayout::GetTarget(const PlaceHolderInfo& placeholder)
{
    if (!m_loaded) {
        load();
        m_loaded = true;
    }
    adapter::DOMNodeList* shapes = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_P, m_sdz_shape);
    for (uint64_t i = 0; i < shapes->getLength(); ++i) {
        adapter::DOMNode* shape = shapes->item(i);
        // Both texts must be equal. A wanted idx of 1 with type body does not match a shape that
        // has idx 1 but no type attribute.
        if (GetPlaceholderIndex(shape) == placeholder.m_idx && GetPlaceholderType(shape) == placeholder.m_type)
            return GetTarget(shape);
    }
    return SDRectangle<double>(0, 0, 0, 0);
}

// Reads the position from the shape's own transform. A shape without any offset takes its place
// from elsewhere and gives the zero rectangle; one with offsets but none inside an xfrm fails.
SDRectangle<double> SlideLayout::GetTarget(adapter::DOMNode* shape)
{
    adapter::DOMElement* element = static_cast<adapter::DOMElement*>(shape);
    adapter::DOMNodeList* offsets = element->getElementsByTagNameNS(OOXMLUtils::sdzNS_A, kOff);
    if (offsets->getLength() == 0)
        return SDRectangle<double>(0, 0, 0, 0);
    adapter::DOMNode* off = nullptr;
    adapter::DOMElement* xfrm = nullptr;
    for (uint64_t i = 0; i < offsets->getLength() && !off; ++i) {
        adapter::DOMNode* parent = offsets->item(i)->getParentNode();
        // Node type 1 is an element in the DOM, which makes the cast below valid. The first offset
        // with an xfrm parent ends the loop.
        if (parent && parent->getNodeType() == 1 && sdstring(parent->getLocalName()) == kXfrm) {
            off = offsets->item(i);
            xfrm = static_cast<adapter::DOMElement*>(parent);
        }
    }
    if (!off)
        fail(L"SlideLayout: a placeholder's offset sits outside its transform");
    // The extent is searched inside the transform that was found, not in the whole shape, because
    // entries of extension lists are named ext as well.
    adapter::DOMNodeList* extents = xfrm->getElementsByTagNameNS(OOXMLUtils::sdzNS_A, kExt);
    if (extents->getLength() != 1)
        fail(L"SlideLayout: a placeholder's transform must hold exactly one extent");
    double x = inches(off, L"x");
    double y = inches(off, L"y");
    double cx = inches(extents->item(0), L"cx");
    double cy = inches(extents->item(0), L"cy");
    // The rectangle takes edges and not sizes: an offset of 914400 and a width of 1828800 give 1
    // for the left edge and 3 for the right.
    return SDRectangle<double>(x, y, x + cx, y + cy);
}
