/*
 * Finds the picture behind a cell step by step: the cell's vm number gives a rich value index,
 * that value holds an integer under the local-image key, and the integer is a position in the
 * relationship part, which yields an id or a target path. Load must run first; it looks up the
 * structure and key positions once and keeps the parsed parts for the lookups. Until it has
 * reached the relationship part, the helper is invalid and lookups answer with an empty string.
 */
#include "ooxml/excel/XLSXLocalImageHelper.h"

#include "ooxml/OOXMLUtils.h"
#include "ooxml/Relationships.h"
#include "ooxml/excel/XLSXStyles.h"

const wchar_t XLSXLocalImageHelper::sdzTYPE_SHEET_METADATA[] =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sheetMetadata";
const wchar_t XLSXLocalImageHelper::sdzTYPE_RICH_VALUE_STRUCTURE[] =
    L"http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueStructure";
const wchar_t XLSXLocalImageHelper::sdzTYPE_RICH_VALUE[] =
    L"http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue";
const wchar_t XLSXLocalImageHelper::sdzTYPE_RICH_VALUE_REL[] =
    L"http://schemas.microsoft.com/office/2022/10/relationships/richValueRel";
const wchar_t XLSXLocalImageHelper::sdzTYPE_STYLES[] =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

XLSXLocalImageHelper::XLSXLocalImageHelper() = default;

XLSXLocalImageHelper::~XLSXLocalImageHelper() = default;

void XLSXLocalImageHelper::Load(ZipCompression* archive, const sdstring& workbookPath)
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(workbookPath), archive);
    sdstring metadata = relationships.GetTargetOfType(sdzTYPE_SHEET_METADATA);
    sdstring structures = relationships.GetTargetOfType(sdzTYPE_RICH_VALUE_STRUCTURE);
    sdstring values = relationships.GetTargetOfType(sdzTYPE_RICH_VALUE);
    m_location = relationships.GetTargetOfType(sdzTYPE_RICH_VALUE_REL);
    if (metadata.empty() || structures.empty() || values.empty() || m_location.empty())
        return;

    {
        // The structure part is needed just for these two positions, so it is dropped at the end
        // of the block.
        XLSXRichValueStructure structure;
        structure.Load(archive, structures);
        m_structIndex = structure.GetStructIndex(L"_localImage");
        if (m_structIndex == -1)
            return;
        m_keyIndex = structure.GetKeyIndex(m_structIndex, L"_rvRel:LocalImageIdentifier");
        if (m_keyIndex == -1)
            return;
    }

    m_metadata.reset(new XLSXMetadata);
    m_metadata->Load(archive, metadata);
    m_richValue.reset(new XLSXRichValue);
    m_richValue->Load(archive, values);
    // IsValid tests m_richValueRel, so it is set after the other parts: if loading one of them
    // throws, a fresh helper stays invalid.
    std::unique_ptr<XLSXRichValueRel> rel(new XLSXRichValueRel);
    rel->Load(archive, m_location);
    m_richValueRel = std::move(rel);

    sdstring styles = relationships.GetTargetOfType(sdzTYPE_STYLES);
    if (!styles.empty()) {
        XLSXStyles part;
        part.Load(archive, styles);
        m_normalFontSize = part.GetNormalFontPointSize();
    }
}

// Gives -1 as soon as one step fails. Any other result implies that m_richValueRel is set, which
// GetRelId and GetTarget rely on when they dereference it.
int XLSXLocalImageHelper::relationshipIndex(int vm) const
{
    if (!IsValid() || !m_metadata || !m_richValue)
        return -1;
    int richValue = m_metadata->GetRichValueIndex(vm);
    if (richValue == -1)
        return -1;
    return m_richValue->GetIntValue(richValue, m_structIndex, m_keyIndex);
}

sdstring XLSXLocalImageHelper::GetRelId(int vm) const
{
    int index = relationshipIndex(vm);
    return index == -1 ? sdstring() : m_richValueRel->GetRelId(index);
}

sdstring XLSXLocalImageHelper::GetTarget(int vm) const
{
    int index = relationshipIndex(vm);
    return index == -1 ? sdstring() : m_richValueRel->GetTarget(index);
}
