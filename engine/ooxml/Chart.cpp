/*
 * Reads from a loaded chart part the relationship id of its external data, and derives the path of
 * its relationships entry.
 */
#include "ooxml/Chart.h"

#include "base/Exception.h"
#include "ooxml/OOXMLUtils.h"

sdstring Chart::getEmbeddedExceRefId()
{
    adapter::DOMDocument* document = GetXMLDoc();
    if (!document)
        throw Exception();
    adapter::DOMNodeList* list = document->getElementsByTagNameNS(OOXMLUtils::sdzSD_C, L"externalData");
    if (!list)
        throw Exception();
    // None or several give an empty id, which ChartFlattening::Read takes as a chart to skip; a
    // missing document or attribute map throws instead.
    if (list->getLength() != 1)
        return sdstring();
    auto* element = dynamic_cast<adapter::DOMElement*>(list->item(0));
    if (!element)
        throw Exception();
    adapter::DOMNamedNodeMap* attributes = element->getAttributes();
    if (!attributes)
        throw Exception();
    return DOMImpl::GetAttributeStringValue(attributes, L"id", OOXMLUtils::sdzNS_R);
}

sdstring Chart::getChartRelsPath()
{
    return OOXMLUtils::GetRelsForArchivePath(GetArchivePath());
}
