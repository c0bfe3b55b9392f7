/*
 * Parses one package part and keeps its path and archive, from which the relationships are built
 * on first request, so Load has to run before GetRelationships.
 */
#include "ooxml/XMLPart.h"

#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"

XMLPart::XMLPart() = default;

XMLPart::~XMLPart() = default;

adapter::DOMDocument* XMLPart::Load(ZipCompression* archive, const sdstring& path)
{
    m_path = path;
    m_pZip = archive;
    // Cleared first, so a parse that throws leaves no earlier document behind.
    m_pXMLDoc = nullptr;
    m_pXMLDoc = PackagePart::parse(archive, path, m_loader);
    return m_pXMLDoc;
}

Relationships* XMLPart::GetRelationships()
{
    if (!m_relationships)
        m_relationships.reset(new Relationships(OOXMLUtils::GetRelsForArchivePath(m_path), m_pZip));
    return m_relationships.get();
}
