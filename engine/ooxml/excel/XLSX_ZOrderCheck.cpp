/*
 * Marks embedded objects that must stay objects because they overlap something lower on the same
 * sheet that stays too. The first pass starts from embedded packages, the second from objects
 * already flagged; a higher index means further up.
 */
#include "ooxml/excel/XLSX_ZOrderCheck.h"

#include "ooxml/OOXMLUtils.h"

void XLSX_ZOrderCheck::ZOrderCheck(const std::vector<sdstring>& sheetPaths, const std::vector<NestedZorderInfo>& nested,
                                   std::vector<OOEmbeddedInfo>& embedded)
{
    for (const sdstring& sheet : sheetPaths)
        for (const NestedZorderInfo& package : nested) {
            if (package.m_partPath != sheet)
                continue;
            for (OOEmbeddedInfo& object : embedded)
                if (object.m_objectPartPath == sheet && object.m_objectIndex > package.m_index &&
                    OOXMLUtils::Intersection(object.m_target, package.m_box))
                    object.m_cannotFlatten = true;
        }
    for (const sdstring& sheet : sheetPaths)
        for (size_t e = 0; e < embedded.size(); ++e) {
            if (embedded[e].m_objectPartPath != sheet || !embedded[e].m_cannotFlatten)
                continue;
            // An object flagged here passes the flag on when the outer loop reaches it later: with
            // overlapping objects 1, 2 and 3 listed in that order, 1 flags 2 and 2 flags 3.
            for (size_t f = 0; f < embedded.size(); ++f) {
                OOEmbeddedInfo& other = embedded[f];
                if (f != e && other.m_objectPartPath == sheet && other.m_objectIndex > embedded[e].m_objectIndex &&
                    OOXMLUtils::Intersection(other.m_target, embedded[e].m_target))
                    other.m_cannotFlatten = true;
            }
        }
}
