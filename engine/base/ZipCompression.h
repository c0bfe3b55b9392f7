// The archive interface every package reader and writer goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/TempFile.h"
#include "sldcengine/sdstring.h"

// Entry names are package paths without a leading "/". Changes are staged and reach
// the archive file only at ZipAndClose.
class ZipCompression {
public:
    virtual ~ZipCompression() = default;
    virtual void Open() = 0;
    virtual void Open(const sdstring& archivePath) = 0;
    virtual bool ExistsInArchive(const sdstring& entryName) = 0;
    virtual int NumberOfZipEntries() const = 0;
    virtual void Extract(const sdstring& entryName, TempFile& target) = 0;
    // Extract, except that an entry that inflates past maxBytes is not extracted: false,
    // with the target left empty. This default extracts the whole entry first.
    virtual bool ExtractWithin(const sdstring& entryName, TempFile& target, uint64_t maxBytes);
    // Extract into memory: the same bytes and failures, without a file. This default
    // goes through a temporary file.
    virtual void ExtractToMemory(const sdstring& entryName, std::string& bytes);
    // The entry's first count bytes (fewer for a shorter entry), with the failures of
    // Extract. This default goes through a temporary file of the whole entry.
    virtual void ExtractHead(const sdstring& entryName, size_t count, std::string& bytes);
    // What the entry holds now, as a number that stays the same while the entry is not
    // staged, replaced, removed or renamed, and is never given for another content of it nor
    // for another archive's entry: what a reader derived from the entry may be kept under it.
    // Zero when this is not known (nothing may be kept then), as this default says always.
    virtual uint64_t EntryVersion(const sdstring& entryName);
    virtual void RenameArchive(const sdstring& oldName, const sdstring& newName) = 0;
    virtual void RemoveFromArchive(const sdstring& entryName) = 0;
    virtual void AddFileToArchive(const sdstring& sourcePath, const sdstring& entryName) = 0;
    virtual void ReplaceInArchive(const sdstring& sourcePath, const sdstring& entryName) = 0;
    virtual void GetFileNamesInZip(std::vector<sdstring>& names) = 0;
    virtual void Commit() = 0;
    virtual void Close() = 0;
    virtual void CommitAndClose() = 0;
    virtual void ZipAndClose(bool setDates) = 0;
    virtual bool IsPasswordProtected() = 0;
    virtual bool IsEncryptedPassword() = 0;
};
