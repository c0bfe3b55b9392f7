/*
 * Finds charts backed by an embedded workbook and cuts them loose. Read follows each chart from
 * its part to the relationship id, the relationships entry and the target, dropping the chart at
 * the first link that fails. Detach works from those records and remembers the removed paths for
 * IsDetached.
 */
#include "ooxml/ChartFlattening.h"

#include "base/StringUtils.h"
#include "ooxml/Chart.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/Relationships.h"

void ChartFlattening::ListCharts(ZipCompression* archive, std::vector<sdstring>& names)
{
    // "xl/charts/chart1.xml" matches, but its relationships entry
    // "xl/charts/_rels/chart1.xml.rels" does not.
    OOXMLUtils::GetEntryNamesContaining(archive, L"/charts/chart", names);
}

void ChartFlattening::Read(ZipCompression* archive, std::vector<ChartInfo>& charts)
{
    std::vector<sdstring> names;
    ListCharts(archive, names);
    for (const sdstring& name : names) {
        Chart chart;
        chart.Load(archive, name);
        sdstring relId = chart.getEmbeddedExceRefId();
        sdstring relsPath = chart.getChartRelsPath();
        if (relId.empty() || relsPath.empty())
            continue;
        archive->Open();
        bool exists = archive->ExistsInArchive(relsPath);
        if (!exists)
            continue;
        Relationships relationships(relsPath, archive);
        sdstring embedded = relationships.GetTargetFile(relId);
        if (embedded.empty())
            continue;
        if (sdutils::sdstringutils::asciiLower(OOXMLUtils::GetExtension(embedded)) != L".xlsx")
            continue;
        charts.push_back(ChartInfo{name, relsPath, relId, embedded});
    }
}

void ChartFlattening::Detach(ZipCompression* archive, const std::vector<ChartInfo>& charts)
{
    for (const ChartInfo& chart : charts) {
        Relationships relationships(chart.sdstrChartRelsPath, archive);
        relationships.ModifyChartTarget(chart.sdstrRelId);
        archive->Open();
        archive->RemoveFromArchive(chart.sdstrEmbeddedPath);
        archive->CommitAndClose();
        // Recorded after the commit, so a step that throws leaves the path unreported as detached.
        m_detached.insert(chart.sdstrEmbeddedPath);
    }
}
