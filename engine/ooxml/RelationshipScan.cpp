#include "ooxml/RelationshipScan.h"

#include "base/Exception.h"
#include "base/StringUtils.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/Relationships.h"
#include "ooxml/XMLPart.h"

RelationshipScan::RelationshipScan(ZipCompression* archive)
{
    std::vector<sdstring> names;
    archive->Open();
    archive->GetFileNamesInZip(names);
    archive->Close();
    for (const sdstring& name : names) {
        if (sdutils::sdstringutils::asciiLower(OOXMLUtils::GetExtension(name)) != L".rels")
            continue;
        Part part;
        part.name = name;
        try {
            XMLPart rels;
            adapter::DOMDocument* document = rels.Load(archive, name);
            adapter::DOMNodeList* list =
                document->getElementsByTagNameNS(OOXMLUtils::sdzNS_DOC_R, Relationships::m_sdz_relationship);
            for (uint64_t i = 0; list && i < list->getLength(); ++i) {
                adapter::DOMNamedNodeMap* attributes = list->item(i)->getAttributes();
                part.entries.push_back(
                    Entry{DOMImpl::GetAttributeStringValue(attributes, Relationships::m_sdz_id, sdstring()),
                          DOMImpl::GetAttributeStringValue(attributes, Relationships::m_sdz_target, sdstring()),
                          DOMImpl::GetAttributeStringValue(attributes, Relationships::m_sdz_targetMode, sdstring())});
            }
        } catch (const Exception&) {
            part.readable = false;
        }
        m_parts.push_back(std::move(part));
    }
}
