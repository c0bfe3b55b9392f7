// The checks that decide whether a compound file can be optimised as it is: files not saved by
// Office, files from a newer Office, and old presentations with a newer-format copy inside.
#pragma once

#include <memory>

#include "base/TempFile.h"
#include "sldcengine/sdstring.h"
#include "office97/OLEStorage.h"

class MSOfficeSavedFile {
public:
    // Raises MSOfficeSavedFileException "not yet supported" when the document summary carries
    // no application version.
    explicit MSOfficeSavedFile(OLEStorage& storage);
    virtual ~MSOfficeSavedFile();
};

class NewVersionOLE {
public:
    static const int32_t kCriterion = 0x110000;
    // Raises NewVersionException "not yet supported" when the recorded version reaches the criterion.
    explicit NewVersionOLE(OLEStorage& storage);
    virtual ~NewVersionOLE();
};

class PP97DualStorage {
public:
    static const wchar_t kName[];
    // Opens the file; failures of the open pass on.
    explicit PP97DualStorage(const sdstring& path);
    virtual ~PP97DualStorage();
    bool Exists() const { return m_exists; }
    // The dual storage copied into a temporary compound file, made on the first call; the file
    // is complete once this object is destroyed.
    std::shared_ptr<TempFile> TF();

private:
    bool m_exists = false;
    OLEStorage m_storage;
    std::shared_ptr<TempFile> m_tempFile;
};
