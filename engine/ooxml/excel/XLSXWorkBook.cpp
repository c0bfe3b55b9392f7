/*
 * Loads a workbook part and builds the list of its worksheets. Load parses the part, then
 * LoadSheetInfos collects each sheet's name and relationship id and resolves the ids to archive
 * paths through the part's relationships. GetSheetInfos hands out a copy of the list.
 */
#include "ooxml/excel/XLSXWorkBook.h"

#include "base/Exception.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/Relationships.h"

std::vector<sdstring> XLSXSheetInfo::GetArchivePaths(const std::vector<XLSXSheetInfo>& infos)
{
    std::vector<sdstring> paths;
    for (const XLSXSheetInfo& info : infos)
        paths.push_back(info.sdstrArchivePath);
    return paths;
}

adapter::DOMDocument* XLSXWorkBook::Load(ZipCompression* archive, const sdstring& path)
{
    // Must be set before LoadSheetInfos, which reads the relationships from this archive.
    m_pZip = archive;
    adapter::DOMDocument* document = XMLPart::Load(archive, path);
    LoadSheetInfos();
    return document;
}

void XLSXWorkBook::GetSheetInfos(std::vector<XLSXSheetInfo>* infos) const
{
    if (!infos)
        throw Exception();
    *infos = m_sheets;
}

void XLSXWorkBook::LoadSheetInfos()
{
    std::vector<sdstring> ids, names;
    for (adapter::DOMElement* sheet : CommonUtilityXML::Elements(GetXMLDoc(), OOXMLUtils::sdzNS_X, L"sheet")) {
        adapter::DOMNamedNodeMap* attributes = sheet->getAttributes();
        ids.push_back(DOMImpl::GetAttributeStringValue(attributes, L"id", OOXMLUtils::sdzNS_R));
        names.push_back(DOMImpl::GetAttributeStringValue(attributes, L"name", sdstring()));
    }
    if (ids.empty())
        return;
    // The relationships of this part, also when an earlier part was loaded before.
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(GetArchivePath()), m_pZip);
    std::vector<sdstring> paths;
    relationships.GetTargetFiles(ids, &paths);
    // Ids, names and paths are paired by position; at() throws when there are fewer paths than
    // ids.
    for (size_t i = 0; i < ids.size(); ++i)
        m_sheets.emplace_back(paths.at(i), names[i], ids[i]);
}
