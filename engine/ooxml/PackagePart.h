// Moving one XML part between the package archive and a temporary file.
#pragma once

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "ooxml/DOMAdapter.h"

class DOMImpl;

namespace PackagePart {

// Open, Extract, Close; the archive is closed again when the extraction fails.
void extract(ZipCompression* archive, const sdstring& entryName, TempFile& target);
// Extracts the part into memory and parses it; the document belongs to the loader.
adapter::DOMDocument* parse(ZipCompression* archive, const sdstring& entryName, DOMImpl& loader);
// Serialises the document into a new temporary file and replaces the entry with it,
// committing the archive; nothing is staged when the serialisation fails.
void stage(ZipCompression* archive, adapter::DOMDocument* document, const sdstring& entryName);

} // namespace PackagePart
