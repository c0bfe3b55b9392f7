/*
 * Reads four workbook-level XML parts whose entries are addressed by position. The metadata turns
 * a number counted from 1 into a rich value index, the structure part tells at which position a
 * key sits, the value part uses that position to pick an integer, and the relationship part uses
 * the integer to pick an id and resolve it to a path. A failed lookup gives -1 or an empty string,
 * while a malformed integer throws.
 */
#include "ooxml/excel/XLSXRichValueParts.h"

#include <climits>
#include <stdexcept>

#include "ooxml/CommonUtilityXML.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/Relationships.h"

const wchar_t XLSXMetadata::sdzNS_RICHDATA[] = L"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata";

namespace {

const sdstring kNone;

sdstring text(adapter::DOMNode* node)
{
    const XMLCh* content = node->getTextContent();
    return content ? adapter::fromXercesText(content) : sdstring();
}

} // namespace

// With vm 3 the third rvb block, blocks[2], is read for its i attribute. A list that is too short,
// or a block without i, does not end the search: the next XLRICHVALUE element is tried.
int XLSXMetadata::GetRichValueIndex(int vm) const
{
    if (vm <= 0 || !GetXMLDoc())
        return -1;
    for (adapter::DOMElement* future : CommonUtilityXML::ElementsByName(GetXMLDoc(), L"futureMetadata")) {
        if (DOMImpl::GetAttributeStringValue(future->getAttributes(), L"name", kNone) != L"XLRICHVALUE")
            continue;
        std::vector<adapter::DOMElement*> blocks = CommonUtilityXML::Elements(future, sdzNS_RICHDATA, L"rvb");
        if (blocks.size() < static_cast<size_t>(vm))
            continue;
        adapter::DOMNamedNodeMap* attributes = blocks[vm - 1]->getAttributes();
        if (DOMImpl::HasAttribute(attributes, L"i", kNone))
            return DOMImpl::GetAttributeIntValue(attributes, L"i", kNone);
    }
    return -1;
}

// Document order is kept for structures and keys, because their places in these vectors are the
// indices that the value part refers to. Clearing first keeps a second Load from shifting them.
adapter::DOMDocument* XLSXRichValueStructure::Load(ZipCompression* archive, const sdstring& path)
{
    adapter::DOMDocument* document = XMLPart::Load(archive, path);
    m_structures.clear();
    for (adapter::DOMElement* structure : CommonUtilityXML::ElementsByName(document, L"s")) {
        std::vector<sdstring> keys;
        for (adapter::DOMElement* key : CommonUtilityXML::ElementsByName(structure, L"k"))
            keys.push_back(DOMImpl::GetAttributeStringValue(key->getAttributes(), L"n", kNone));
        m_structures.emplace_back(DOMImpl::GetAttributeStringValue(structure->getAttributes(), L"t", kNone), keys);
    }
    return document;
}

int XLSXRichValueStructure::GetStructIndex(const sdstring& type) const
{
    for (size_t i = 0; i < m_structures.size(); ++i)
        if (m_structures[i].first == type)
            return static_cast<int>(i);
    return -1;
}

int XLSXRichValueStructure::GetKeyIndex(int structIndex, const sdstring& keyName) const
{
    if (structIndex < 0 || static_cast<size_t>(structIndex) >= m_structures.size())
        return -1;
    const std::vector<sdstring>& keys = m_structures[structIndex].second;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == keyName)
            return static_cast<int>(i);
    return -1;
}

int XLSXRichValue::ParseInt(const sdstring& text)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    // An empty string or a lone sign has no digits and is rejected here.
    if (at == text.size())
        throw std::invalid_argument("stoi");
    long long value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < L'0' || text[at] > L'9')
            throw std::invalid_argument("stoi");
        value = value * 10 + (text[at] - L'0');
        // Checking after each digit stops a long number before the accumulator can overflow. One
        // more than INT_MAX still passes because the sign is applied later: -2147483648 is valid,
        // whereas 2147483648 gets through the loop and fails the final range check.
        if (value > static_cast<long long>(INT_MAX) + 1)
            throw std::out_of_range("stoi");
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        throw std::out_of_range("stoi");
    return static_cast<int>(value);
}

int XLSXRichValue::GetIntValue(int richValueIndex, int structIndex, int keyIndex) const
{
    if (richValueIndex < 0 || structIndex < 0 || keyIndex < 0 || !GetXMLDoc())
        return -1;
    std::vector<adapter::DOMElement*> values = CommonUtilityXML::ElementsByName(GetXMLDoc(), L"rv");
    if (static_cast<size_t>(richValueIndex) >= values.size())
        return -1;
    adapter::DOMElement* value = values[richValueIndex];
    // A key position has meaning within one structure, so a value of another structure is turned
    // away before its items are looked at.
    if (ParseInt(DOMImpl::GetAttributeStringValue(value->getAttributes(), L"s", kNone)) != structIndex)
        return -1;
    std::vector<adapter::DOMElement*> items = CommonUtilityXML::ElementsByName(value, L"v");
    if (static_cast<size_t>(keyIndex) >= items.size())
        return -1;
    return ParseInt(text(items[keyIndex]));
}

adapter::DOMDocument* XLSXRichValueRel::Load(ZipCompression* archive, const sdstring& path)
{
    // Kept because GetTarget opens the part's relationships through it on each call. The archive
    // is not owned and must outlive those calls.
    m_pZip = archive;
    adapter::DOMDocument* document = XMLPart::Load(archive, path);
    // The part's own relationships are read with it.
    GetRelationships();
    return document;
}

sdstring XLSXRichValueRel::GetRelId(int index) const
{
    if (index < 0 || !GetXMLDoc())
        return sdstring();
    std::vector<adapter::DOMElement*> rels = CommonUtilityXML::ElementsByName(GetXMLDoc(), L"rel");
    if (static_cast<size_t>(index) >= rels.size())
        return sdstring();
    return DOMImpl::GetAttributeStringValue(rels[index]->getAttributes(), L"id", OOXMLUtils::sdzNS_R);
}

sdstring XLSXRichValueRel::GetTarget(int index) const
{
    sdstring id = GetRelId(index);
    if (id.empty() || !m_pZip)
        return sdstring();
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(GetArchivePath()), m_pZip);
    return relationships.GetTarget(id);
}
