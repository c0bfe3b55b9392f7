// Which embedded objects of a workbook lie above, and overlap, something that cannot
// become a picture, so that they cannot either.
#pragma once

#include <vector>

#include "sldcengine/sdstring.h"
#include "ooxml/OXMLPicInfo.h"

class XLSX_ZOrderCheck {
public:
    // Sets cannot-flatten flags in place: first above embedded packages, then above
    // objects already flagged, sheet by sheet.
    static void ZOrderCheck(const std::vector<sdstring>& sheetPaths, const std::vector<NestedZorderInfo>& nested,
                            std::vector<OOEmbeddedInfo>& embedded);
};
