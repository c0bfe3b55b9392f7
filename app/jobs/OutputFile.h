// One result of a job: which file came out of which input, the input's size, the status and,
// for failures, a detail code and message.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "jobs/OutputFileStatus.h"

namespace sda {

class OutputFile {
public:
    // Nothing unless both paths are absolute. A status outside the table becomes 546 and then
    // loses code and message; a valid status keeps them for errors or when a message is given.
    static std::optional<OutputFile> make(const QString& path, const QString& inputPath, uint64_t inputSize,
                                          int64_t status, int64_t additionalStatusCode,
                                          const QString& additionalStatusMessage, bool flattened);

    const QString& path() const { return m_path; }
    const QString& inputPath() const { return m_inputPath; }
    QString name() const;
    // The size of the result file, read once; the input size when it cannot be read.
    uint64_t size() const;
    uint64_t inputSize() const { return m_inputSize; }
    int64_t status() const { return m_status; }
    int64_t additionalStatusCode() const { return m_code; }
    const QString& additionalStatusMessage() const { return m_message; }
    bool isFlattened() const { return m_flattened; }
    bool operator==(const OutputFile& o) const { return m_path == o.m_path && m_inputPath == o.m_inputPath; }

private:
    QString m_path;
    QString m_inputPath;
    uint64_t m_inputSize = 0;
    int64_t m_status = StatusUnexpected;
    int64_t m_code = 0;
    QString m_message;
    bool m_flattened = false;
    mutable std::optional<uint64_t> m_size;
};

} // namespace sda
