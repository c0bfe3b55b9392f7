/*
 * Turns facts about an opened compound file into exceptions, and extracts the embedded dual
 * storage into a file of its own. The two checks do all their work in their constructors, so
 * constructing one without an exception is the passing answer.
 */
#include "office97/VersionChecks.h"

#include "base/Exception.h"

MSOfficeSavedFile::MSOfficeSavedFile(OLEStorage& storage)
{
    if (!storage.isMSOfficeSavedFile())
        throw MSOfficeSavedFileException(new StringErrorDetail(L"not yet supported"));
}

MSOfficeSavedFile::~MSOfficeSavedFile() = default;

NewVersionOLE::NewVersionOLE(OLEStorage& storage)
{
    if (storage.isNewVersion(kCriterion))
        throw NewVersionException(new StringErrorDetail(L"not yet supported"));
}

NewVersionOLE::~NewVersionOLE() = default;

const wchar_t PP97DualStorage::kName[] = L"PP97_DUALSTORAGE";

PP97DualStorage::PP97DualStorage(const sdstring& path)
{
    m_storage.open(path);
    m_exists = m_storage.subStorage(kName);
}

PP97DualStorage::~PP97DualStorage() = default;

std::shared_ptr<TempFile> PP97DualStorage::TF()
{
    if (m_tempFile)
        return m_tempFile;
    std::shared_ptr<TempFile> file = std::make_shared<TempFile>(true, false);
    m_storage.create(file->name());
    m_storage.copySubStorage(kName);
    m_storage.releaseWrite();
    // Stored last, so a step that throws leaves no half-made file for the next call to return.
    m_tempFile = file;
    return m_tempFile;
}
