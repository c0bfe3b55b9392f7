// One file of an input list, with its size and, while a job runs, its approved destination,
// its name generator and whether the job skips it.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "jobs/FileNameGenerator.h"

namespace sda {

class InputFile {
public:
    // Nothing unless the path is absolute and names an existing item.
    static std::optional<InputFile> make(const QString& path);

    const QString& path() const { return m_path; }
    QString name() const;
    // The size in bytes, read on first use; 0 while it cannot be read (tried again next time).
    uint64_t size() const;

    bool skip = false;
    QString approvedDestinationPath;
    std::optional<FileNameGenerator> fileNameGenerator;

    bool operator==(const InputFile& o) const { return m_path == o.m_path; }

private:
    QString m_path;
    mutable std::optional<uint64_t> m_size;
};

} // namespace sda
