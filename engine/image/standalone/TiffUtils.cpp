/*
 * Reads tag and compression facts from an open libtiff handle and converts text between wide
 * strings and the system code page. The tag listing merges a fixed table of candidates with the
 * custom tags libtiff enumerates, then asks the handle about each one that passes the filters. Tag
 * and compression answers hold for the handle's current directory, so they must be fetched again
 * after moving to another page.
 */
#include "image/standalone/TiffUtils.h"

#include <tiffio.h>

#include <algorithm>

#include "base/Compatibility.h"

namespace tiffutils {

namespace {

// Tags that libtiff may know as fields with their own set-marks; fields without such a
// mark are the custom ones, which libtiff lists itself.
const uint32_t kStandardTagCandidates[] = {
    254,   255,   256,   257,   258,   259,   262,   263,   264,   265,   266,   269,   270,   271,   272,   273,
    274,   277,   278,   279,   280,   281,   282,   283,   284,   285,   286,   287,   288,   289,   290,   291,
    292,   293,   296,   297,   300,   301,   305,   306,   315,   316,   317,   318,   319,   320,   321,   322,
    323,   324,   325,   326,   327,   328,   330,   332,   333,   334,   336,   337,   338,   339,   340,   341,
    347,   351,   400,   401,   402,   403,   404,   405,   433,   434,   435,   512,   513,   514,   515,   517,
    518,   519,   520,   521,   529,   530,   531,   532,   559,   700,   32953, 32954, 32955, 32956, 32995, 32996,
    32997, 32998, 33300, 33301, 33302, 33303, 33304, 33305, 33306, 33405, 33421, 33422, 33432, 33723, 33922, 34016,
    34017, 34018, 34019, 34020, 34021, 34022, 34023, 34024, 34025, 34026, 34027, 34028, 34029, 34030, 34032, 34232,
    34377, 34665, 34675, 34732, 34750, 34853, 34908, 34909, 34910, 34911, 34929, 37439, 42112, 42113, 50217, 50218,
    50706, 50707, 50708, 50711, 50712, 50714, 50718, 50723, 50724, 50731, 50734, 50735, 50736, 50737, 50739, 50740,
    50778, 50779, 50780, 50831, 50833, 50834, 65535,
};

// Whether libtiff holds the tag as set. The value lands in scratch slots large enough
// for whatever the field delivers (counts, scalars up to 8 bytes, pointers).
bool isTagSet(TIFF* tiff, uint32_t tag)
{
    // A tag without a field definition in this handle counts as unset, and no fetch is tried.
    if (!TIFFFindField(tiff, tag, TIFF_ANY))
        return false;
    // TIFFGetField is variadic and writes through as many pointers as the field needs; a counted
    // array, for one, fills a count and a pointer. Eight slots are passed whatever the tag, and
    // only the return value is used.
    alignas(16) unsigned char slots[8][32] = {};
    return TIFFGetField(tiff, tag, slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6], slots[7]) != 0;
}

} // namespace

void allTagsInTIFF(TIFF* tiff, std::vector<uint32_t>& tags)
{
    tags.clear();
    std::vector<uint32_t> candidates(std::begin(kStandardTagCandidates), std::end(kStandardTagCandidates));
    const int customCount = TIFFGetTagListCount(tiff);
    for (int i = 0; i < customCount; ++i)
        candidates.push_back(TIFFGetTagListEntry(tiff, i));
    // std::unique drops only adjacent equals, so the sort must come first. If 34665 comes from
    // both the table and the custom list, it is tested and reported once; the sort also gives the
    // ascending order of the result.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    const bool tiled = TIFFIsTiled(tiff) != 0;
    for (uint32_t tag : candidates) {
        if (tag > 0xffff) // the library's pseudo-tags are controls, not file content
            continue;
        if (tag == TIFFTAG_OSUBFILETYPE || tag == TIFFTAG_MATTEING || tag == TIFFTAG_DATATYPE)
            continue;
        // libtiff keeps strip and tile offsets in the same fields, so both tag pairs would test as
        // set. A tiled page therefore reports 324 and 325 but not 273 and 279, and a stripped page
        // the reverse.
        if (tiled && (tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_STRIPBYTECOUNTS))
            continue;
        if (!tiled && (tag == TIFFTAG_TILEOFFSETS || tag == TIFFTAG_TILEBYTECOUNTS))
            continue;
        if (isTagSet(tiff, tag))
            tags.push_back(tag);
    }
}

bool isImageUncompressed(TIFF* tiff)
{
    uint16_t compression = COMPRESSION_NONE;
    // The defaulted getter makes a directory without a Compression tag count as uncompressed.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    return compression == COMPRESSION_NONE;
}

std::string getCompression(TIFF* tiff)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // The cases are values of the Compression tag: 32773 gives "PackBits", and a value without a
    // case, such as 50000, gives "Unknown".
    switch (compression) {
    case 1:
        return "None";
    case 2:
        return "CCITT";
    case 3:
        return "CCITT Group 3";
    case 4:
        return "CCITT Group 4";
    case 5:
        return "LZW";
    case 6:
        return "Old JPEG (Deprecated)";
    case 7:
        return "JPEG";
    case 8:
        return "Adobe Deflate";
    case 9:
        return "JBIG (T85)";
    case 10:
        return "JBIG (T43)";
    case 32766:
        return "NeXT";
    case 32771:
        return "CCITTRLEW";
    case 32773:
        return "PackBits";
    case 32809:
        return "ThunderScan";
    case 32895:
        return "IT8CTPAD";
    case 32896:
        return "IT8LW";
    case 32897:
        return "IT8MP";
    case 32898:
        return "IT8BL";
    case 32908:
        return "Pixar Film";
    case 32909:
        return "Pixar Log";
    case 32946:
        return "Deflate";
    case 32947:
        return "Kodak DCS";
    case 34661:
        return "ISO JBIG";
    case 34676:
        return "SGI Log";
    case 34677:
        return "SGI Log 24-bit";
    case 34712:
        return "JPEG2000";
    case 34925:
        return "LZMA";
    default:
        return "Unknown";
    }
}

std::string unicodeUTF16ToAnsiString(const sdstring& text)
{
    if (text.empty())
        return std::string();
    // Reserves four bytes for each UTF-16 unit plus one, so 3 units get 13 bytes.
    std::vector<char> buffer(text.size() * 4 + 1);
    int n = WideCharToMultiByte(CP_ACP, MB_PRECOMPOSED, text.c_str(), static_cast<int>(text.size()), buffer.data(),
                                static_cast<int>(buffer.size()), nullptr, nullptr);
    // The source length was passed explicitly, so n counts text bytes without a terminator; 0
    // means the conversion failed.
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

sdstring ansiStringToUnicodeUTF16(const std::string& text)
{
    if (text.empty())
        return sdstring();
    // One wide unit per input byte is enough, since multibyte characters take no more units than
    // bytes: 5 bytes get 6 slots.
    std::vector<wchar_t> buffer(text.size() + 1);
    int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.c_str(), static_cast<int>(text.size()), buffer.data(),
                                static_cast<int>(buffer.size()));
    return n > 0 ? sdstring(buffer.data(), static_cast<size_t>(n)) : sdstring();
}

} // namespace tiffutils
