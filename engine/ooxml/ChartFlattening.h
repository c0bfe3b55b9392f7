// Charts whose data is an embedded workbook, and their detaching: the relationship
// becomes external and the workbook leaves the package.
#pragma once

#include <set>
#include <vector>

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"

// A chart whose data is an embedded workbook.
struct ChartInfo {
    sdstring sdstrChartPath;
    sdstring sdstrChartRelsPath;
    sdstring sdstrRelId;
    sdstring sdstrEmbeddedPath;
};

class ChartFlattening {
public:
    // The entry names that contain "/charts/chart", in archive order (a case-sensitive test).
    static void ListCharts(ZipCompression* archive, std::vector<sdstring>& names);
    // Appends the charts whose embedded data resolves to an .xlsx entry (any letter case).
    static void Read(ZipCompression* archive, std::vector<ChartInfo>& charts);

    // Points each chart's data relationship at an external "NULL" target and removes its workbook.
    void Detach(ZipCompression* archive, const std::vector<ChartInfo>& charts);
    // Whether this write removed the workbook at the path.
    bool IsDetached(const sdstring& path) const { return m_detached.count(path) != 0; }

private:
    std::set<sdstring> m_detached;
};
