/*
 * Holds the constants and stateless helpers that work on package paths, picture entries and VML
 * style text. The path helpers work on strings alone and turn a part into its relationships path,
 * back again, and a relationship target into a package path. The picture helpers read from the
 * archive: one sniffs a format from leading bytes, another extracts an entry within a size budget
 * and may overrule the format its caller holds. The style helpers cut one property out of a
 * semicolon-separated list and, for lengths, convert it to inches.
 */
#include "ooxml/OOXMLUtils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>

#include <boost/regex.hpp>

#include "base/StringUtils.h"
#include "base/Compatibility.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "image/FastImageUtils.h"

#define SLDC_OOXML L"http://schemas.openxmlformats.org/"
#define SLDC_OFFICE L"http://schemas.microsoft.com/"

// Units per inch, or per whole for the two percent scales: 457200 EMU give 0.5 inch, and 50000
// thousandths of a percent give the fraction 0.5, not 50.
const double OOXMLUtils::m_EMUperInch = 914400;
const double OOXMLUtils::m_PTperInch = 72;
const double OOXMLUtils::m_1000thOfPercent = 100000;
const double OOXMLUtils::m_65536thOfPercent = 65536;
const double OOXMLUtils::m_mmperInch = 25.4;

// Namespace names are compared as exact text, so one changed character makes lookups miss. sdzNS_R
// is for relationship id attributes inside parts, sdzNS_DOC_R for the elements of the
// relationships parts themselves.
const wchar_t OOXMLUtils::sdzNS_R[] = SLDC_OOXML L"officeDocument/2006/relationships";
const wchar_t OOXMLUtils::sdzNS_DOC_R[] = SLDC_OOXML L"package/2006/relationships";
const wchar_t OOXMLUtils::sdzNS_P[] = SLDC_OOXML L"presentationml/2006/main";
const wchar_t OOXMLUtils::sdzNS_DOC_P[] = SLDC_OOXML L"drawingml/2006/picture";
const wchar_t OOXMLUtils::sdzNS_A[] = SLDC_OOXML L"drawingml/2006/main";
const wchar_t OOXMLUtils::sdzNS_W[] = SLDC_OOXML L"wordprocessingml/2006/main";
const wchar_t OOXMLUtils::sdzNS_WP[] = SLDC_OOXML L"drawingml/2006/wordprocessingDrawing";
const wchar_t OOXMLUtils::sdzNS_V[] = L"urn:schemas-microsoft-com:vml";
const wchar_t OOXMLUtils::sdzNS_X[] = SLDC_OOXML L"spreadsheetml/2006/main";
const wchar_t OOXMLUtils::sdzNS_XDR[] = SLDC_OOXML L"drawingml/2006/spreadsheetDrawing";
const wchar_t OOXMLUtils::sdzNS_O[] = L"urn:schemas-microsoft-com:office:office";
const wchar_t OOXMLUtils::sdzNS_XLS[] = L"urn:schemas-microsoft-com:office:excel";
const wchar_t OOXMLUtils::sdzNS_W10[] = L"urn:schemas-microsoft-com:office:word";
const wchar_t OOXMLUtils::sdzNS_A14[] = SLDC_OFFICE L"office/drawing/2010/main";
const wchar_t OOXMLUtils::sdzSD_C[] = SLDC_OOXML L"drawingml/2006/chart";
const wchar_t OOXMLUtils::sdzNS_MC[] = SLDC_OOXML L"markup-compatibility/2006";
const wchar_t OOXMLUtils::sdzNS_WPG[] = SLDC_OFFICE L"office/word/2010/wordprocessingGroup";
const wchar_t OOXMLUtils::sdzNS_WPS[] = SLDC_OFFICE L"office/word/2010/wordprocessingShape";

// Each key ends with its colon, because the style readers take the value to begin right after the
// key.
const wchar_t OOXMLUtils::sdzTOP[] = L"margin-top:";
const wchar_t OOXMLUtils::sdzLEFT[] = L"margin-left:";
const wchar_t OOXMLUtils::sdzWIDTH[] = L"width:";
const wchar_t OOXMLUtils::sdzHEIGHT[] = L"height:";
const wchar_t OOXMLUtils::sdzMSOPHorRel[] = L"mso-position-horizontal-relative:";
const wchar_t OOXMLUtils::sdsMSOPVertRel[] = L"mso-position-vertical-relative:";
const wchar_t OOXMLUtils::sdsZIndex[] = L"z-index:";

// "word/document.xml" becomes "word/_rels/document.xml.rels"; a part at the root, such as "a.xml",
// becomes "_rels/a.xml.rels". An empty part path stands for the package itself.
sdstring OOXMLUtils::GetRelsForArchivePath(const sdstring& partPath)
{
    if (partPath.empty())
        return L"_rels/.rels";
    sdstring withSuffix = partPath + L".rels";
    size_t slash = withSuffix.rfind(L'/');
    if (slash == sdstring::npos)
        return L"_rels/" + withSuffix;
    return withSuffix.substr(0, slash) + L"/_rels" + withSuffix.substr(slash);
}

sdstring OOXMLUtils::GetPartForRelsPath(const sdstring& relsPath)
{
    size_t marker = relsPath.rfind(L"_rels/");
    if (marker == sdstring::npos)
        return sdstring();
    // The 6 is the length of "_rels/". For "_rels/.rels" the file is just the suffix, so nothing
    // remains once it is cut off and the result is empty.
    sdstring file = relsPath.substr(marker + 6);
    const sdstring suffix = L".rels";
    if (file.size() >= suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        file.erase(file.size() - suffix.size());
    return relsPath.substr(0, marker) + file;
}

// Resolves the target with a stack of folders. From "ppt/slides/_rels/slide1.xml.rels", the target
// "../media/image1.png" starts with "ppt/" and "slides/", drops "slides/" and yields
// "ppt/media/image1.png".
sdstring OOXMLUtils::GetTargetPath(const sdstring& relsPath, const sdstring& target)
{
    if (target.empty())
        return sdstring();
    // Backslashes are turned first, so that the root test and the splitting below need to know
    // only "/".
    sdstring copy = target;
    for (wchar_t& c : copy)
        if (c == L'\\')
            c = L'/';

    // Folders of the base, each with its trailing "/".
    std::vector<sdstring> folders;
    // The base is what precedes "_rels", that is, the folder of the part that owns the
    // relationships. Without that marker the target is resolved from the package root.
    size_t rels = relsPath.find(L"_rels");
    sdstring base = rels == sdstring::npos ? sdstring() : relsPath.substr(0, rels);
    size_t rest = 0;
    if (!copy.empty() && copy[0] == L'/') {
        // A part name from the package root.
        rest = 1;
    } else {
        size_t start = 0;
        for (size_t slash = base.find(L'/'); slash != sdstring::npos; slash = base.find(L'/', start)) {
            folders.push_back(base.substr(start, slash + 1 - start));
            start = slash + 1;
        }
    }

    sdstring result;
    std::vector<sdstring> segments;
    size_t start = rest;
    // Each segment keeps its trailing "/", so joining the stack at the end needs no separators;
    // the last segment is the file name and has none.
    while (start <= copy.size()) {
        size_t slash = copy.find(L'/', start);
        if (slash == sdstring::npos) {
            segments.push_back(copy.substr(start));
            break;
        }
        segments.push_back(copy.substr(start, slash + 1 - start));
        start = slash + 1;
    }
    for (const sdstring& segment : segments) {
        if (segment == L"../" || segment == L"..") {
            // Climbing above the package root names no part of the package.
            if (folders.empty())
                return sdstring();
            folders.pop_back();
        } else {
            folders.push_back(segment);
        }
    }
    for (const sdstring& folder : folders)
        result += folder;
    return result;
}

void OOXMLUtils::GetEntryNamesContaining(ZipCompression* archive, const sdstring& text, std::vector<sdstring>& names)
{
    // Whatever the caller's vector held is dropped; the result is not appended to it.
    names.clear();
    std::vector<sdstring> all;
    archive->Open();
    archive->GetFileNamesInZip(all);
    for (const sdstring& name : all)
        if (name.find(text) != sdstring::npos)
            names.push_back(name);
}

sdstring OOXMLUtils::GetFilename(const sdstring& path)
{
    size_t slash = path.rfind(L'/');
    return slash == sdstring::npos ? path : path.substr(slash + 1);
}

// The dot is part of the result, as it must be in the extension given to ReplaceExtension.
sdstring OOXMLUtils::GetExtension(const sdstring& path)
{
    size_t dot = path.rfind(L'.');
    return dot == sdstring::npos ? sdstring() : path.substr(dot);
}

sdstring OOXMLUtils::ReplaceExtension(const sdstring& path, const sdstring& extension)
{
    size_t dot = path.rfind(L'.');
    // A path without a dot comes back unchanged; the extension is not appended to it.
    return dot == sdstring::npos ? path : path.substr(0, dot) + extension;
}

sdstring OOXMLUtils::ReplaceFilename(const sdstring& path, const sdstring& filename)
{
    if (path.empty())
        return sdstring();
    size_t slash = path.rfind(L'/');
    if (slash != sdstring::npos)
        return path.substr(0, slash + 1) + filename;
    // Backslashes count only when there is no "/", and the one before the name is turned:
    // "media\a.png" with "b.png" gives "media/b.png".
    size_t backslash = path.rfind(L'\\');
    if (backslash != sdstring::npos)
        return path.substr(0, backslash) + L"/" + filename;
    return filename;
}

int OOXMLUtils::OptimizableType(const sdstring& name)
{
    size_t dot = name.rfind(L'.');
    if (dot == sdstring::npos)
        return sldcengine::PACKAGE_NONE;
    // The table is in lower case and compared exactly, so the name's extension is lowered first
    // and ".DOCX" is found too.
    const sdstring extension = sdutils::sdstringutils::asciiLower(name.substr(dot));
    static const struct {
        const wchar_t* extension;
        int kind;
    } kinds[] = {
        {L".docx", sldcengine::PACKAGE_WORD},         {L".docm", sldcengine::PACKAGE_WORD},
        {L".dotx", sldcengine::PACKAGE_WORD},         {L".dotm", sldcengine::PACKAGE_WORD},
        {L".pptx", sldcengine::PACKAGE_PRESENTATION}, {L".pptm", sldcengine::PACKAGE_PRESENTATION},
        {L".potx", sldcengine::PACKAGE_PRESENTATION}, {L".potm", sldcengine::PACKAGE_PRESENTATION},
        {L".ppam", sldcengine::PACKAGE_PRESENTATION}, {L".ppsx", sldcengine::PACKAGE_PRESENTATION},
        {L".ppsm", sldcengine::PACKAGE_PRESENTATION}, {L".sldx", sldcengine::PACKAGE_PRESENTATION},
        {L".sldm", sldcengine::PACKAGE_PRESENTATION}, {L".xlsx", sldcengine::PACKAGE_SPREADSHEET},
        {L".xlsm", sldcengine::PACKAGE_SPREADSHEET},  {L".xltx", sldcengine::PACKAGE_SPREADSHEET},
        {L".xltm", sldcengine::PACKAGE_SPREADSHEET},  {L".xlam", sldcengine::PACKAGE_SPREADSHEET},
    };
    for (const auto& k : kinds)
        if (extension == k.extension)
            return k.kind;
    return sldcengine::PACKAGE_NONE;
}

int32_t OOXMLUtils::getMaxImageNumber(const std::vector<sdstring>& names)
{
    // The leading ".*" is greedy, so the last "image" followed by digits counts:
    // "image2/image12.png" gives 12. The match is case-sensitive.
    static const boost::wregex pattern(L"^.*image(\\d+).*$");
    int32_t highest = 0;
    for (const sdstring& name : names) {
        boost::wsmatch match;
        if (!boost::regex_match(name, match, pattern))
            continue;
        // wcstoll sets errno only on failure, so an old ERANGE must be cleared first. A number too
        // long for long long is caught by ERANGE, one such as 99999999999 by the INT32_MAX test.
        errno = 0;
        wchar_t* end = nullptr;
        sdstring digits = match[1].str();
        long long value = std::wcstoll(digits.c_str(), &end, 10);
        if (errno == ERANGE || value > INT32_MAX)
            continue;
        if (value > highest)
            highest = static_cast<int32_t>(value);
    }
    return highest;
}

OPTImageFormat OOXMLUtils::GetImageFormat(ZipCompression* archive, const sdstring& entryPath)
{
    if (entryPath.empty())
        return optfmt_UNKNOWN;
    std::string bytes;
    archive->Open();
    // The archive is closed on both ways out, and a failed extraction still reaches the caller.
    try {
        archive->ExtractHead(entryPath, 4, bytes);
    } catch (...) {
        archive->Close();
        throw;
    }
    archive->Close();
    if (bytes.size() < 4)
        return optfmt_UNKNOWN;
    // Plain char may be signed, and then a byte such as 0x89 would never equal its constant.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if ((b[0] == 0x49 && b[1] == 0x49) || (b[0] == 0x4D && b[1] == 0x4D))
        return optfmt_TIF;
    if (b[0] == 0x42 && b[1] == 0x4D)
        return optfmt_BMP;
    if (b[0] == 0x89 && b[1] == 0x50)
        return optfmt_PNG;
    if (b[0] == 0xFF && b[1] == 0xD8)
        return optfmt_JPG;
    // This WMF header and the EMF one below share their first two bytes, so all four are compared.
    // The other formats are told by two.
    if (b[0] == 0x01 && b[1] == 0x00 && b[2] == 0x09 && b[3] == 0x00)
        return optfmt_WMF;
    if (b[0] == 0xD7 && b[1] == 0xCD)
        return optfmt_WMF;
    if (b[0] == 0x01 && b[1] == 0x00 && b[2] == 0x00 && b[3] == 0x00)
        return optfmt_EMF;
    return optfmt_UNKNOWN;
}

// The format goes in and out: it keeps the caller's value unless the entry exceeds the budget.
// Callers must therefore read it after this call, as CreateOptimizableImage does before it asks
// the factory.
void OOXMLUtils::ExtractPicture(ZipCompression* archive, const sdstring& entryPath, TempFile& file,
                                OPTImageFormat& format)
{
    archive->Open();
    bool within = false;
    try {
        within = archive->ExtractWithin(entryPath, file, uint64_t(PictureLimits::kMaxFileBytes));
    } catch (...) {
        archive->Close();
        throw;
    }
    archive->Close();
    if (within)
        return;
    sldcengine::Trace::line("OfficeOpenXML: %s inflates past the picture budget and is left as it is",
                            toUTF8(entryPath).c_str());
    format = optfmt_UNKNOWN;
}

sdstring OOXMLUtils::GetImageExtension(OPTImageFormat format)
{
    switch (format) {
    case optfmt_PNG:
        return L".png";
    case optfmt_JPG:
        return L".jpeg";
    case optfmt_TIF:
        return L".tiff";
    case optfmt_BMP:
        return L".bmp";
    case optfmt_WMF:
        return L".wmf";
    case optfmt_EMF:
        return L".emf";
    // Passing this empty text to ReplaceExtension would strip a name's extension, so callers need
    // a format listed above.
    default:
        return sdstring();
    }
}

int OOXMLUtils::OPTImageFormatToRasterImageFormat(OPTImageFormat format)
{
    // Values 2 to 6 shift down to 1 to 5; the rest become 0.
    return (format >= 2 && format <= 6) ? static_cast<int>(format) - 1 : 0;
}

// For the key "width:", the style "width:36pt;height:1in" gives the value "36pt", the number 36
// and, divided by 72, the result 0.5. A missing key gives 0, the same as a length of zero.
double OOXMLUtils::lengthFromStyle(const sdstring& key, const sdstring& style)
{
    size_t at = style.find(key);
    if (at == sdstring::npos)
        return 0;
    size_t end = style.find(L';', at + key.size());
    sdstring item = style.substr(at, end == sdstring::npos ? sdstring::npos : end - at);
    if (item.size() == key.size() + 1)
        return 0;
    sdstring value = item.substr(key.size());
    // The order must match the cases of the switch below, which go by index.
    static const wchar_t* const units[] = {L"pt", L"in", L"pc", L"mm", L"cm"};
    int unit = -1;
    size_t unitAt = sdstring::npos;
    for (int i = 0; i < 5 && unit < 0; ++i) {
        unitAt = value.find(units[i]);
        if (unitAt != sdstring::npos)
            unit = i;
    }
    sdstring number = unit < 0 ? value : value.substr(0, unitAt);
    // The number passes through float, so it keeps only about seven significant digits.
    double n = static_cast<float>(_wtof(number.c_str()));
    switch (unit) {
    case 0:
        return n / 72;
    case 1:
        return n;
    case 2:
        // A pica is 12 points, so 6pc give 1 inch.
        return n / 72 * 12;
    case 3:
        return n / 25.4;
    case 4:
        return n / 25.4 * 10;
    // A number without a known unit is returned as it stands, unconverted.
    default:
        return n;
    }
}

// Finds the key as lengthFromStyle does but returns the raw text: "z-index:251;width:10pt" gives
// "251" for the z-index key. A missing key and an empty value look alike to the caller.
sdstring OOXMLUtils::propertyFromStyle(const sdstring& key, const sdstring& style)
{
    size_t at = style.find(key);
    if (at == sdstring::npos)
        return sdstring();
    size_t start = at + key.size();
    size_t end = style.find(L';', start);
    // The last property may lack its semicolon; its value then runs to the end of the text.
    return style.substr(start, end == sdstring::npos ? sdstring::npos : end - start);
}
