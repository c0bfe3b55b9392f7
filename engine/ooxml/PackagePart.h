// Moving one XML part between the package archive and a temporary file.
#pragma once

#include <cstddef>
#include <string>

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "ooxml/DOMAdapter.h"

class DOMImpl;

namespace PackagePart {

// Open, Extract, Close; the archive is closed again when the extraction fails.
void extract(ZipCompression* archive, const sdstring& entryName, TempFile& target);
// Parts up to this size are parsed from memory; larger ones stream from a temporary file.
const size_t kInMemoryBytes = size_t(64) << 20;
// The part's bytes when it holds at most limit bytes; false, with the bytes empty, when
// it is larger.
bool extractSmall(ZipCompression* archive, const sdstring& entryName, std::string& bytes,
                  size_t limit = kInMemoryBytes);
// Extracts the part and parses it, from memory when it is small and from a temporary
// file otherwise; a part that inflates past 1 GiB fails as damage. The document belongs
// to the loader.
adapter::DOMDocument* parse(ZipCompression* archive, const sdstring& entryName, DOMImpl& loader);
// The same through a temporary file, for a part extractSmall found too large for memory.
adapter::DOMDocument* parseFromFile(ZipCompression* archive, const sdstring& entryName, DOMImpl& loader);
// Open, ExistsInArchive, Close; false for an empty name.
bool exists(ZipCompression* archive, const sdstring& entryName);
// Serialises the document into a new temporary file and replaces the entry with it,
// committing the archive; nothing is staged when the serialisation fails.
void stage(ZipCompression* archive, adapter::DOMDocument* document, const sdstring& entryName);

} // namespace PackagePart
