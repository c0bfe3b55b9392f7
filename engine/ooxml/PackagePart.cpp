/*
 * Helpers that read, test and replace single entries of a package. Each one that touches the
 * archive opens it and closes it again itself, on failure too, so callers need not pass it in
 * open. parse tries memory first through extractSmall and turns to parseFromFile for larger parts.
 */
#include "ooxml/PackagePart.h"

#include <cstdint>
#include <string>

#include "base/Exception.h"
#include "ooxml/DOMImpl.h"

namespace PackagePart {

void extract(ZipCompression* archive, const sdstring& entryName, TempFile& target)
{
    archive->Open();
    try {
        archive->Extract(entryName, target);
    } catch (...) {
        archive->Close();
        throw;
    }
    archive->Close();
}

bool extractSmall(ZipCompression* archive, const sdstring& entryName, std::string& bytes, size_t limit)
{
    bytes.clear();
    archive->Open();
    try {
        // One byte more than the limit is requested to tell a part that fits exactly from a larger
        // one: with a limit of 4, four bytes are accepted and five mean too large.
        archive->ExtractHead(entryName, limit + 1, bytes);
    } catch (...) {
        archive->Close();
        throw;
    }
    archive->Close();
    if (bytes.size() <= limit)
        return true;
    // Assigning a new string lets go of the large buffer, which clear() would usually keep as
    // capacity.
    bytes = std::string();
    return false;
}

adapter::DOMDocument* parse(ZipCompression* archive, const sdstring& entryName, DOMImpl& loader)
{
    std::string bytes;
    if (extractSmall(archive, entryName, bytes))
        return loader.LoadBytes(bytes);
    // The bytes read so far are not reused; the part is extracted again from its start.
    return parseFromFile(archive, entryName, loader);
}

adapter::DOMDocument* parseFromFile(ZipCompression* archive, const sdstring& entryName, DOMImpl& loader)
{
    // A part past this would take many times its size as a document: it is damage.
    const uint64_t kMaxPartBytes = uint64_t(1) << 30;
    TempFile file;
    archive->Open();
    bool within = false;
    try {
        within = archive->ExtractWithin(entryName, file, kMaxPartBytes);
    } catch (...) {
        archive->Close();
        throw;
    }
    archive->Close();
    // Tested only after the archive is closed, so this throw needs no cleanup of its own.
    if (!within)
        throw ZipExtractException(new StringErrorDetail(entryName + L" inflates past the size of any part"));
    return loader.Load(file.name());
}

bool exists(ZipCompression* archive, const sdstring& entryName)
{
    if (entryName.empty())
        return false;
    archive->Open();
    bool found = false;
    try {
        found = archive->ExistsInArchive(entryName);
    } catch (...) {
        archive->Close();
        throw;
    }
    archive->Close();
    return found;
}

void stage(ZipCompression* archive, adapter::DOMDocument* document, const sdstring& entryName)
{
    TempFile file;
    // Serialising comes before the archive is opened, so a failure here leaves the archive
    // untouched.
    DOMImpl::WriteDomToFile(document, file.name());
    archive->Open();
    try {
        archive->ReplaceInArchive(file.name(), entryName);
    } catch (...) {
        archive->Close();
        throw;
    }
    // The success path commits, while the catch block above only closes. The temporary file stays
    // in scope until the commit is done.
    archive->CommitAndClose();
}

} // namespace PackagePart
