// A second archive back end over the zip kit's archive. Entry names cross as byte-escaped
// wide texts and reach the archive as their stored bytes. Files given to add or replace
// entries are copied at once, so what is written is what was given, whatever happens to the
// file later.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "zipkit/ZipArchive.h"

class LibZip : public ZipCompression {
public:
    LibZip();
    explicit LibZip(const sdstring& archivePath);
    ~LibZip() override;
    LibZip(const LibZip&) = delete;
    LibZip& operator=(const LibZip&) = delete;

    void Open() override;
    void Open(const sdstring& archivePath) override;
    bool ExistsInArchive(const sdstring& entryName) override;
    int NumberOfZipEntries() const override;
    void Extract(const sdstring& entryName, TempFile& target) override;
    void RenameArchive(const sdstring& oldName, const sdstring& newName) override;
    void RemoveFromArchive(const sdstring& entryName) override;
    void AddFileToArchive(const sdstring& sourcePath, const sdstring& entryName) override;
    void ReplaceInArchive(const sdstring& sourcePath, const sdstring& entryName) override;
    void GetFileNamesInZip(std::vector<sdstring>& names) override;
    void Commit() override { }
    void Close() override { }
    void CommitAndClose() override { }
    void ZipAndClose(bool setDates) override;
    bool IsPasswordProtected() override;
    bool IsEncryptedPassword() override;

private:
    zipkit::ZipArchive& archive();
    const zipkit::ZipArchive& archive() const;

    zipkit::ZipArchive m_archive;
    sdstring m_sdstrZipFile;
    // Modification time of the entry a source file replaces, by source path.
    std::map<sdstring, int64_t> m_replacedTimes;
    // Entry name to the owned copy of its new content.
    std::map<std::string, std::shared_ptr<TempFile>> m_staged;
    // Entry name to the date it keeps when dates are set.
    std::map<std::string, int64_t> m_stagedTimes;
};
