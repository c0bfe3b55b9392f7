// The package archive in use: zip entries read through private copies, every change
// staged in temporary files and written in one go by ZipAndClose.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/Compatibility.h"
#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"

namespace zipkit {
class ZipArchive;
}

// A staged or extracted copy of an entry and the date-time the entry gets when the
// copy is appended. Owns the copy: a file (deleted with the record) or, for a small
// entry, its bytes. The record of an extraction holds no copy: the entry it was read
// from stays unchanged in the archive as long as the record lives (removing or renaming
// the entry drops the record), so it is read again.
class ZipDateTimeInfo {
public:
    ZipDateTimeInfo();
    explicit ZipDateTimeInfo(sd_scoped_ptr<TempFile> file);
    explicit ZipDateTimeInfo(std::shared_ptr<const std::string> bytes);
    ZipDateTimeInfo(sd_scoped_ptr<TempFile> file, const _SYSTEMTIME& dateTime);
    ZipDateTimeInfo(const ZipDateTimeInfo&) = delete;
    ZipDateTimeInfo& operator=(const ZipDateTimeInfo&) = delete;

    // Null for the record of an extraction and for a copy in memory.
    TempFile* file() const { return m_pFile.get(); }
    // Null unless the copy is in memory.
    const std::shared_ptr<const std::string>& bytes() const { return m_bytes; }
    bool holdsCopy() const { return m_pFile || m_bytes; }
    const _SYSTEMTIME& dateTime() const { return m_dateTime; }
    void setDateTime(const _SYSTEMTIME& dateTime) { m_dateTime = dateTime; }

    // Tuesday 1 January 1980, 00:00:00.000: the earliest the zip format can store.
    static _SYSTEMTIME defaultDateTime();

private:
    sd_scoped_ptr<TempFile> m_pFile;
    std::shared_ptr<const std::string> m_bytes;
    _SYSTEMTIME m_dateTime;
};

class ChilkatZip : public ZipCompression {
public:
    ChilkatZip();
    explicit ChilkatZip(const sdstring& archivePath);
    ~ChilkatZip() override;
    ChilkatZip(const ChilkatZip&) = delete;
    ChilkatZip& operator=(const ChilkatZip&) = delete;

    // Raises ZipException for an archive holding two entries whose names are equal
    // ignoring ASCII case: such a package is damaged.
    void Open() override;
    void Open(const sdstring& archivePath) override;
    bool ExistsInArchive(const sdstring& entryName) override;
    // alsoStaged: a name recorded in this object (added, replaced or extracted) counts
    // too. A name with "*" is a pattern over the whole path, for the archive only.
    bool ExistsInArchive(const sdstring& entryName, bool alsoStaged);
    int NumberOfZipEntries() const override;
    void Extract(const sdstring& entryName, TempFile& target) override;
    bool ExtractWithin(const sdstring& entryName, TempFile& target, uint64_t maxBytes) override;
    void ExtractToMemory(const sdstring& entryName, std::string& bytes) override;
    void ExtractHead(const sdstring& entryName, size_t count, std::string& bytes) override;
    // Zero while the archive is not open.
    uint64_t EntryVersion(const sdstring& entryName) override;
    void RenameArchive(const sdstring& oldName, const sdstring& newName) override;
    void RemoveFromArchive(const sdstring& entryName) override;
    void AddFileToArchive(const sdstring& sourcePath, const sdstring& entryName) override;
    void ReplaceInArchive(const sdstring& sourcePath, const sdstring& entryName) override;
    void GetFileNamesInZip(std::vector<sdstring>& names) override;
    void Commit() override;
    void Close() override;
    void CommitAndClose() override;
    void ZipAndClose(bool setDates) override;
    bool IsPasswordProtected() override;
    bool IsEncryptedPassword() override;

    uint64_t GetCompressedSize(const sdstring& entryName);
    uint64_t GetUncompressedSize(const sdstring& entryName);
    void GetModifiedDateTime(const sdstring& entryName, _SYSTEMTIME& dateTime);
    void SetModifiedDateTime(const sdstring& entryName, const _SYSTEMTIME& dateTime);

    // ".xml", ".vml" or ".rels", in any ASCII case.
    static bool IsXMLFile(const sdstring& entryName);
    // A name that would make an unpacking tool write outside its folder: a ".." segment,
    // a leading "/" or "\", or a drive letter ("/" and "\" both separate). No package
    // part is named so, and ZipAndClose leaves such entries out, as it leaves out
    // symbolic links.
    static bool IsClimbingName(const sdstring& entryName);

private:
    void AddFilesToArchive(bool setDates);
    void RefuseSameNames();
    void DropUnsafeEntries();
    // What one extraction writes: the file (no more than maxBytes of it), or else the
    // text (no more than its first head bytes).
    struct ExtractRequest {
        TempFile* target = nullptr;
        uint64_t maxBytes = UINT64_MAX;
        std::string* bytes = nullptr;
        size_t head = SIZE_MAX;
    };
    // The one extraction; false when the entry goes past the file's limit.
    bool ExtractEntry(const sdstring& entryName, const ExtractRequest& request);

    sd_scoped_ptr<zipkit::ZipArchive> m_spZip;
    sdstring m_sdstrZipFile;
    bool m_bOpen = false;
    // Set by every change that only a write can carry to the file; cleared by the write.
    bool m_bUnwrittenChanges = false;
    std::map<sdstring, sd_scoped_ptr<ZipDateTimeInfo>> m_entryFiles;
    // Bytes of the copies taken into memory so far (the records that went included).
    uint64_t m_bytesInMemory = 0;
    // Versions come from one count for all archives. Every entry has the archive's, renewed
    // at each opening, unless it changed since: then the one it got from that change.
    static uint64_t NewVersion();
    void EntryChanged(const sdstring& entryName) { m_entryVersions[entryName] = NewVersion(); }
    uint64_t m_archiveVersion = 0;
    std::map<sdstring, uint64_t> m_entryVersions;
};
