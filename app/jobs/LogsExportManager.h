// Writes a result list as a comma-separated file that spreadsheets read safely.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "jobs/OutputFile.h"

namespace sda {

class LogsExportManager {
public:
    static const char* const kDefaultFileName; // "slimdoc-export.csv"
    // The whole text: a header line, then one line per result.
    static QByteArray exportText(const std::vector<OutputFile>& files);
    // Writes the text atomically; false (and the reason) when it could not be written.
    static bool exportFilesOutput(const std::vector<OutputFile>& files, const std::string& path,
                                  std::string* error = nullptr);
    // One field as RFC 4180 wants it, with a leading formula character neutralised.
    static QString csvField(const QString& value);
};

} // namespace sda
