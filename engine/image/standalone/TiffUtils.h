// Small libtiff helpers of the TIFF recompressor: the set tags of a directory, compression facts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sldcengine/sdstring.h"

typedef struct tiff TIFF;

namespace tiffutils {

// Replaces the list with the tags libtiff holds as set for the current directory, in
// ascending tag order; SubfileType (255), Matteing (32995), DataType (32996) and the
// offset and byte-count pair that does not fit the directory's layout are left out.
void allTagsInTIFF(TIFF* tiff, std::vector<uint32_t>& tags);
bool isImageUncompressed(TIFF* tiff);
// Name of the current directory's compression scheme, for status lines.
std::string getCompression(TIFF* tiff);
// Narrow text in the system code page; empty when the conversion fails.
std::string unicodeUTF16ToAnsiString(const sdstring& text);
sdstring ansiStringToUnicodeUTF16(const std::string& text);

} // namespace tiffutils
