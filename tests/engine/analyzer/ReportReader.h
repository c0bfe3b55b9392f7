// Reads a size report's JSON back into rows, for checks on what an analysis reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sldctest {

struct ReportRow {
    std::string name;
    std::string type;
    bool hasCount = false;
    int64_t count = 0;
    uint64_t size = 0;
    // Only for "categories": the items in the order written.
    std::vector<ReportRow> items;
};

// The rows of the array "sizes", in order; fails the current test (and returns what it
// has) when the text is not such a report.
std::vector<ReportRow> readSizes(const std::string& json);

// The row of that name, or null.
const ReportRow* findRow(const std::vector<ReportRow>& rows, const std::string& name);

} // namespace sldctest
