// Turns the value-metadata index of a cell into the relationship of the picture that the
// cell shows, through the workbook's rich-value parts.
#pragma once

#include <memory>

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/excel/XLSXRichValueParts.h"

class XLSXLocalImageHelper {
public:
    static const wchar_t sdzTYPE_SHEET_METADATA[];
    static const wchar_t sdzTYPE_RICH_VALUE_STRUCTURE[];
    static const wchar_t sdzTYPE_RICH_VALUE[];
    static const wchar_t sdzTYPE_RICH_VALUE_REL[];
    static const wchar_t sdzTYPE_STYLES[];

    XLSXLocalImageHelper();
    ~XLSXLocalImageHelper();
    XLSXLocalImageHelper(const XLSXLocalImageHelper&) = delete;
    XLSXLocalImageHelper& operator=(const XLSXLocalImageHelper&) = delete;

    // A workbook without the rich-value parts leaves the helper invalid.
    void Load(ZipCompression* archive, const sdstring& workbookPath);
    bool IsValid() const { return m_richValueRel != nullptr; }
    // The archive path of the rich value relationship part.
    const sdstring& GetLocation() const { return m_location; }
    // -1 until the styles part gave it.
    double GetNormalFontSize() const { return m_normalFontSize; }
    // Empty when the cell shows no picture.
    sdstring GetRelId(int vm) const;
    sdstring GetTarget(int vm) const;

private:
    int relationshipIndex(int vm) const;

    int m_structIndex = 0;
    int m_keyIndex = 0;
    double m_normalFontSize = -1.0;
    sdstring m_location;
    std::unique_ptr<XLSXMetadata> m_metadata;
    std::unique_ptr<XLSXRichValue> m_richValue;
    std::unique_ptr<XLSXRichValueRel> m_richValueRel;
};
