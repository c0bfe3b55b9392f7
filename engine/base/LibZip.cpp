/*
 * Edits a zip archive through zipkit, staging changes until ZipAndClose writes them. Open must
 * come first, because the other working calls go through archive(), which throws when nothing is
 * open. Added content is copied to a temporary file, and m_staged keeps that copy under the
 * entry's raw name bytes so that Extract can read it back before the write. ReplaceInArchive also
 * carries the old entry's date along, from m_replacedTimes by source path to m_stagedTimes by
 * entry name, for ZipAndClose to apply on request.
 */
#include "base/LibZip.h"

#include <algorithm>

#include "base/DirectoryUtils.h"
#include "base/ErrorDetail.h"
#include "base/Exception.h"
#include "base/StringUtils.h"
#include "sldcengine/TextConversion.h"

using sdutils::DirectoryUtils;
using sdutils::sdstringutils::asciiDecodeBytes;
using sdutils::sdstringutils::asciiEncodeBytes;

namespace {

// Entries are looked up and stored by the bytes of their names, replace an entry of the
// same name, and keep the default method.
zipkit::NewEntry stagedEntry()
{
    zipkit::NewEntry how;
    how.storedName = true;
    how.replaceSameName = true;
    how.deflate = false;
    return how;
}

} // namespace

LibZip::LibZip() = default;

LibZip::LibZip(const sdstring& archivePath) : m_sdstrZipFile(archivePath) { }

// The kit's archive discards whatever was not written.
LibZip::~LibZip() = default;

zipkit::ZipArchive& LibZip::archive()
{
    if (!m_archive.isOpen())
        throw ZipException(new StringErrorDetail(L"archive not open"));
    return m_archive;
}

const zipkit::ZipArchive& LibZip::archive() const
{
    if (!m_archive.isOpen())
        throw ZipException(new StringErrorDetail(L"archive not open"));
    return m_archive;
}

void LibZip::Open(const sdstring& archivePath)
{
    m_sdstrZipFile = archivePath;
    Open();
}

void LibZip::Open()
{
    if (m_sdstrZipFile.empty())
        throw ZipFileNotFoundException(new StringErrorDetail(m_sdstrZipFile));
    // An archive that is already open is kept, along with its staged changes.
    if (m_archive.isOpen())
        return;
    const std::string path = DirectoryUtils::pathToANSI(m_sdstrZipFile);
    if (path.empty() || !m_archive.open(path, true))
        throw ZipFileNotFoundException(new StringErrorDetail(m_sdstrZipFile));
}

bool LibZip::ExistsInArchive(const sdstring& entryName)
{
    return archive().entryByStoredName(asciiDecodeBytes(entryName)).has_value();
}

int LibZip::NumberOfZipEntries() const
{
    // Clamped before the cast, as a larger size_t count would not fit the int result.
    return static_cast<int>(std::min<size_t>(archive().numEntries(), INT32_MAX));
}

void LibZip::Extract(const sdstring& entryName, TempFile& target)
{
    const std::string raw = asciiDecodeBytes(entryName);
    // Looked up before the staged copies, so a removed entry is reported as not found.
    std::optional<zipkit::ZipEntry> entry = archive().entryByStoredName(raw);
    if (!entry)
        throw EntryInZipNotFoundException();
    // A replaced entry reads back as its new content, which the archive cannot give
    // before it is written.
    auto staged = m_staged.find(raw);
    if (staged != m_staged.end()) {
        TempFileInputStream in(*staged->second);
        TempFileOutputStream out(target);
        copyBytes(in, out);
        out.flush();
        return;
    }
    // Only stored (0) and deflated (8) data is accepted. A negative method is let through, leaving
    // extractToFile to decide.
    const int method = entry->compressionMethod();
    if (method >= 0 && method != 0 && method != 8)
        throw ZipExtractException();
    if (!entry->extractToFile(toUTF8(target.name())))
        throw ZipExtractException();
}

void LibZip::RenameArchive(const sdstring&, const sdstring&)
{
    throw ZipException(new StringErrorDetail(L"renaming is not provided by this archive"));
}

bool LibZip::IsPasswordProtected()
{
    return false;
}

bool LibZip::IsEncryptedPassword()
{
    return false;
}

void LibZip::RemoveFromArchive(const sdstring& entryName)
{
    const std::string raw = asciiDecodeBytes(entryName);
    std::optional<zipkit::ZipEntry> entry = archive().entryByStoredName(raw);
    // Removing an absent entry is no error, unlike extracting or replacing one.
    if (!entry)
        return;
    if (!m_archive.deleteEntry(*entry))
        throw EntryInZipNotDeletedException();
    // The copy is released only after the archive has dropped the entry that refers to it.
    m_staged.erase(raw);
}

void LibZip::AddFileToArchive(const sdstring& sourcePath, const sdstring& entryName)
{
    const std::string raw = asciiDecodeBytes(entryName);
    // Fetched before the copying, so a closed archive fails with its own ZipException and no file
    // is copied.
    zipkit::ZipArchive& zip = archive();
    // The archive keeps its own copy, written at ZipAndClose.
    auto copy = std::make_shared<TempFile>();
    try {
        FileInputStream in(sourcePath);
        TempFileOutputStream out(*copy);
        copyBytes(in, out);
        out.flush();
    } catch (const Exception&) {
        // Callers see one kind of failure here, whether the source could not be read or the copy
        // not written; the original detail is dropped.
        throw ZipWriteException();
    }
    const std::string copyPath = DirectoryUtils::pathToANSI(copy->name());
    if (copyPath.empty())
        throw ZipWriteException();
    if (!zip.addFile(copyPath, raw, stagedEntry()))
        throw ZipWriteException(new StringErrorDetail(asciiEncodeBytes(zip.lastError())));
    // Holds the temporary file until the write. An earlier copy under the same name is let go only
    // now that addFile has accepted the new one.
    m_staged[raw] = copy;
    // Finds a date only if this source path has been through ReplaceInArchive since the last
    // successful write; plain additions get no date record.
    auto time = m_replacedTimes.find(sourcePath);
    if (time != m_replacedTimes.end())
        m_stagedTimes[raw] = time->second;
}

void LibZip::ReplaceInArchive(const sdstring& sourcePath, const sdstring& entryName)
{
    std::optional<zipkit::ZipEntry> entry = archive().entryByStoredName(asciiDecodeBytes(entryName));
    if (!entry)
        throw EntryInZipNotFoundException(new StringErrorDetail(entryName));
    int64_t time = 0;
    // Must be recorded before AddFileToArchive, which looks the date up by source path and
    // replaces the entry it came from. An unreadable date is kept as 0.
    m_replacedTimes[sourcePath] = entry->modificationTime(time) ? time : 0;
    AddFileToArchive(sourcePath, entryName);
}

void LibZip::GetFileNamesInZip(std::vector<sdstring>& names)
{
    names.clear();
    zipkit::ZipArchive& zip = archive();
    for (size_t i = 0; i < zip.numEntries(); ++i) {
        std::optional<zipkit::ZipEntry> entry = zip.entryByIndex(i);
        const std::string name = entry->storedName();
        // All the conditions must hold: "word/" with no data is left out, but a name ending in a
        // slash that has content is still listed.
        const bool folder =
            entry->uncompressedLength() == 0 && entry->crc() == 0 && !name.empty() && name.back() == '/';
        if (!folder)
            names.push_back(asciiEncodeBytes(name));
    }
}

void LibZip::ZipAndClose(bool setDates)
{
    zipkit::ZipArchive& zip = archive();
    if (setDates) {
        for (const auto& record : m_stagedTimes) {
            std::optional<zipkit::ZipEntry> entry = zip.entryByStoredName(record.first);
            // A replaced entry may have been removed since; its date record remains and is skipped
            // here.
            if (!entry)
                continue;
            // The copy's date is what the archive reads; the entry's own date is set too.
            const auto staged = m_staged.find(record.first);
            if (staged != m_staged.end() && sdutils::SetLastModifiedTime(staged->second->name(), record.second) != 0)
                throw ZipWriteException(new StringErrorDetail(staged->second->name()));
            if (!entry->setModificationTime(record.second))
                throw ZipWriteException(new StringErrorDetail(m_sdstrZipFile));
        }
    }
    // The staged copies must still exist at this point, as the archive reads their content while
    // writing.
    if (!zip.writeAndClose())
        throw ZipWriteException();
    // Reached only after a successful write; a failure throws above and keeps the staged copies
    // and dates. The dates are also dropped when setDates is false.
    m_staged.clear();
    m_stagedTimes.clear();
    m_replacedTimes.clear();
}
