#include "ooxml/PackagePart.h"

#include "ooxml/DOMImpl.h"

#include <string>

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

adapter::DOMDocument* parse(ZipCompression* archive, const sdstring& entryName, DOMImpl& loader)
{
    std::string bytes;
    archive->Open();
    try {
        archive->ExtractToMemory(entryName, bytes);
    } catch (...) {
        archive->Close();
        throw;
    }
    archive->Close();
    return loader.LoadBytes(bytes);
}

void stage(ZipCompression* archive, adapter::DOMDocument* document, const sdstring& entryName)
{
    TempFile file;
    DOMImpl::WriteDomToFile(document, file.name());
    archive->Open();
    try {
        archive->ReplaceInArchive(file.name(), entryName);
    } catch (...) {
        archive->Close();
        throw;
    }
    archive->CommitAndClose();
}

} // namespace PackagePart
