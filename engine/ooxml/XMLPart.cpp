#include "ooxml/XMLPart.h"

#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"

XMLPart::XMLPart() = default;

XMLPart::~XMLPart() = default;

adapter::DOMDocument* XMLPart::Load(ZipCompression* archive, const sdstring& path)
{
    m_path = path;
    m_pZip = archive;
    m_pXMLDoc = nullptr;
    PackagePart::extract(archive, path, m_file);
    m_pXMLDoc = m_loader.Load(m_file.name());
    return m_pXMLDoc;
}

Relationships* XMLPart::GetRelationships()
{
    if (!m_relationships)
        m_relationships.reset(new Relationships(OOXMLUtils::GetRelsForArchivePath(m_path), m_pZip));
    return m_relationships.get();
}
