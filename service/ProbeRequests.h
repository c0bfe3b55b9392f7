// The analysis request and the two probes: each answers with a text or an error.
#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>
#include <optional>

#include "foundation/ServiceError.h"

class FileAnalyzerCalls;

struct ProbeResult {
    std::optional<QString> text;
    std::optional<sldcfoundation::ServiceError> error;
    QCborMap encode(const char* textKey) const;
};

// Adds 1 to the number in the file the request names and writes it back atomically.
// The bookmark must resolve to that same file.
ProbeResult readFileProbe(const QByteArray& path, const QByteArray& bookmark);

// The JSON size report of the file, or the analyzer's error.
ProbeResult analyzeFileRequest(FileAnalyzerCalls& analyzer, const QByteArray& path, bool pathGiven,
                               const QByteArray& bookmark);
