// Moving one XML part between the package archive and a temporary file.
#pragma once

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "ooxml/DOMAdapter.h"

class DOMImpl;

namespace PackagePart {

// Open, Extract, Close; the archive is closed again when the extraction fails.
void extract(ZipCompression* archive, const sdstring& entryName, TempFile& target);
// Extracts the part and parses it, from memory when it is small and from a temporary
// file otherwise; a part that inflates past 1 GiB fails as damage. The document belongs
// to the loader.
adapter::DOMDocument* parse(ZipCompression* archive, const sdstring& entryName, DOMImpl& loader);
// Open, ExistsInArchive, Close; false for an empty name.
bool exists(ZipCompression* archive, const sdstring& entryName);
// Serialises the document into a new temporary file and replaces the entry with it,
// committing the archive; nothing is staged when the serialisation fails.
void stage(ZipCompression* archive, adapter::DOMDocument* document, const sdstring& entryName);

} // namespace PackagePart
