// The results of a job in input order, with their totals, and the store that keeps the last
// list in user defaults.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "jobs/OutputFile.h"

namespace sda {

class UserDefaults;

class OutputFilesList {
public:
    void addOutputFile(const OutputFile& file);
    void addOutputFiles(const std::vector<OutputFile>& files);
    size_t filesCount() const { return m_files.size(); }
    std::optional<OutputFile> outputFileAtIndex(size_t index) const;
    void enumerateFiles(const std::function<void(const OutputFile&, size_t)>& visit) const;
    uint64_t totalFilesSize() const { return m_totalFilesSize; }
    uint64_t totalInputFilesSize() const { return m_totalInputFilesSize; }
    // Some entry succeeded with a reduction of at least 10 per cent (rounded).
    bool isContainSuccessfullyOptimizedFiles() const { return m_containSuccessfullyOptimizedFiles; }
    bool isContainFailedOptimizedFiles() const;

private:
    std::vector<OutputFile> m_files;
    uint64_t m_totalFilesSize = 0;
    uint64_t m_totalInputFilesSize = 0;
    bool m_containSuccessfullyOptimizedFiles = false;
};

class OutputFilesListPersistenceManager {
public:
    OutputFilesListPersistenceManager(UserDefaults& defaults, QString key);
    void storeOutputFilesList(const std::optional<OutputFilesList>& list);
    std::optional<OutputFilesList> restoredOutputFilesList();

private:
    void storeCurrent();
    void restore();

    UserDefaults& m_defaults;
    QString m_key;
    std::optional<OutputFilesList> m_list;
};

} // namespace sda
