// The result codes of one file analysis, as the plain interface reports them.
#pragma once

#include <stdint.h>

enum AnalysisResultCode : int32_t {
    kAnalysisReportMade = 0,
    // Asked of the handle 0.
    kAnalysisNoResult = 1,
    // Neither analyzer takes the file.
    kAnalysisNotSupported = 2,
    // The path is empty, does not exist or is not a regular file.
    kAnalysisNoSuchFile = 3,
    kAnalysisAccessDenied = 4,
    // The report could not be built for another reason (memory, a damaged structure met
    // while walking the file).
    kAnalysisFailed = 5,
};
