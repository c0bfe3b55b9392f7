/*
 * Finds the point size of a workbook's normal font by following positions through the styles part.
 * The cell style with built-in id 0 names a format in cellStyleXfs, that format names an entry in
 * fonts, and that entry holds the size. A step that finds nothing gives -1, and
 * GetNormalFontPointSize then stops there and hands -1 to its caller.
 */
#include "ooxml/excel/XLSXStyles.h"

#include "ooxml/CommonUtilityXML.h"

namespace {

const sdstring kNone;

} // namespace

double XLSXStyles::GetNormalFontPointSize() const
{
    int xfId = GetNormalStyleXfId();
    if (xfId < 0)
        return -1;
    int fontId = GetCellStyleXfFontId(xfId);
    if (fontId < 0)
        return -1;
    return GetFontPointSize(fontId);
}

int XLSXStyles::GetNormalStyleXfId() const
{
    if (!GetXMLDoc())
        return -1;
    for (adapter::DOMElement* style : CommonUtilityXML::ElementsByName(GetXMLDoc(), L"cellStyle")) {
        adapter::DOMNamedNodeMap* attributes = style->getAttributes();
        if (!DOMImpl::HasAttribute(attributes, L"builtinId", kNone) ||
            !DOMImpl::HasAttribute(attributes, L"xfId", kNone))
            continue;
        // The style is known by its built-in id and not by its name, so a renamed or translated
        // Normal style is still found; the first match in document order wins.
        if (DOMImpl::GetAttributeIntValue(attributes, L"builtinId", kNone) == 0)
            return DOMImpl::GetAttributeIntValue(attributes, L"xfId", kNone);
    }
    return -1;
}

int XLSXStyles::GetCellStyleXfFontId(int cellStyleXf) const
{
    if (!GetXMLDoc())
        return -1;
    std::vector<adapter::DOMElement*> lists = CommonUtilityXML::ElementsByName(GetXMLDoc(), L"cellStyleXfs");
    if (lists.size() != 1)
        return -1;
    std::vector<adapter::DOMElement*> formats = CommonUtilityXML::ElementsByName(lists[0], L"xf");
    // The id is a zero-based position among the xf elements: with two formats, 1 is accepted and 2
    // gives -1.
    if (cellStyleXf < 0 || static_cast<size_t>(cellStyleXf) >= formats.size())
        return -1;
    adapter::DOMNamedNodeMap* attributes = formats[cellStyleXf]->getAttributes();
    if (!DOMImpl::HasAttribute(attributes, L"fontId", kNone))
        return -1;
    return DOMImpl::GetAttributeIntValue(attributes, L"fontId", kNone);
}

double XLSXStyles::GetFontPointSize(int fontId) const
{
    if (!GetXMLDoc())
        return -1;
    std::vector<adapter::DOMElement*> lists = CommonUtilityXML::ElementsByName(GetXMLDoc(), L"fonts");
    if (lists.size() != 1)
        return -1;
    std::vector<adapter::DOMElement*> fonts = CommonUtilityXML::ElementsByName(lists[0], L"font");
    if (fontId < 0 || static_cast<size_t>(fontId) >= fonts.size())
        return -1;
    std::vector<adapter::DOMElement*> sizes = CommonUtilityXML::ElementsByName(fonts[fontId], L"sz");
    // A font with no sz element, or with several, counts as having no size.
    if (sizes.size() != 1)
        return -1;
    adapter::DOMNamedNodeMap* attributes = sizes[0]->getAttributes();
    if (!DOMImpl::HasAttribute(attributes, L"val", kNone))
        return -1;
    return static_cast<double>(DOMImpl::GetAttributeLDoubleValue(attributes, L"val", kNone));
}
