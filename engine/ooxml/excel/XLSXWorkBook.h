// The workbook part: its worksheets in workbook order.
#pragma once

#include <vector>

#include "sldcengine/sdstring.h"
#include "ooxml/XMLPart.h"

// One worksheet of a workbook.
struct XLSXSheetInfo {
    XLSXSheetInfo(const sdstring& archivePath, const sdstring& sheetName, const sdstring& relId)
        : sdstrArchivePath(archivePath), sdstrSheetName(sheetName), sdstrRelId(relId)
    {
    }
    sdstring sdstrArchivePath;
    sdstring sdstrSheetName;
    sdstring sdstrRelId;

    static std::vector<sdstring> GetArchivePaths(const std::vector<XLSXSheetInfo>& infos);
};

class XLSXWorkBook : public XMLPart {
public:
    // Loads the part and appends its sheets to those of parts loaded before. A sheet
    // whose id names no relationship fails with std::out_of_range.
    adapter::DOMDocument* Load(ZipCompression* archive, const sdstring& path) override;
    // Replaces the list's contents with the sheets.
    void GetSheetInfos(std::vector<XLSXSheetInfo>* infos) const;

private:
    void LoadSheetInfos();

    std::vector<XLSXSheetInfo> m_sheets;
    ZipCompression* m_pZip = nullptr;
};
