/*
 * Copies the relationships of a package into plain entries that need neither archive nor document
 * afterwards. The names are listed in an archive session of their own, closed before the first
 * part is parsed.
 */
#include "ooxml/RelationshipScan.h"

#include "base/Exception.h"
#include "base/StringUtils.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/Relationships.h"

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
            Relationships rels(name, archive);
            for (const Relationships::Relationship& relationship : rels.All())
                part.entries.push_back(Entry{relationship.id, relationship.target, relationship.targetMode});
        } catch (const Exception&) {
            // The part is still listed, without entries, so that callers can allow for it.
            part.readable = false;
        }
        m_parts.push_back(std::move(part));
    }
}
