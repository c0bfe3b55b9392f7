/*
 * Gathers one record per image use in a list and appends them as comma-separated lines to a CSV
 * file named after the unique id. write() formats the held records through constructLogText() and
 * passes the text to writeToFile(), which puts the header in front only when the file does not
 * exist yet. The cursor behind reset() and next() walks the same list, so a caller can amend
 * records in place before they are written. The static printers for objects and colour spaces use
 * none of this state.
 */
#include "pdf/PDFFileLogger.h"

#include "sldcengine/TextConversion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

// The names stand in the order in which constructLogText() emits its fields, so a column added or
// moved here has to change there too.
const wchar_t* const PDFFileLogger::kHeaderLine =
    L"Filename,File Size Before,File Size After,Image Size Before,Image Size After,External,Mask,Decode Array,"
    L"Colourspace,Components,Filter,Multiple filters,ASCII Filter,Bits per comp,Alternate,SMaskMatte,DecodeParams,"
    L"ResizeNegative,Filter Exists,GetImage Exception,"
    L"ResizeRawImage problem,General PDF API Excpetion\n";

namespace {

// Records carry these as a plain int32_t, and PDFImageFinder.cpp defines the same numbers for
// itself, so both must change together. A record left at 0 prints as "N".
enum AsciiFilterState : int32_t { kAsciiFilterPresent = 1, kAsciiFilterRefused = 2 };

// Formatted numbers and names are bounded like the rest of the log's texts.
constexpr size_t kFormatBytes = 1024;

sdstring wide(const std::string& narrow)
{
    return toUTF32(narrow);
}

} // namespace

PDFFileLogger::PDFFileLogger() : m_cursor(m_records.begin()) { }

void PDFFileLogger::setUniqueId(const sdstring& id)
{
    m_uniqueId = id;
}

void PDFFileLogger::setFileSizes(int64_t before, int64_t after)
{
    m_sizeBefore = before;
    m_sizeAfter = after;
}

// Appending to a std::list leaves the cursor valid. The first record moves it from the end to that
// record; a cursor that has later run off the end stays there, and next() gives null until
// reset().
void PDFFileLogger::addImageData(const PDFImageData& record)
{
    bool wasAtEnd = m_cursor == m_records.end();
    m_records.push_back(record);
    if (wasAtEnd && m_records.size() == 1)
        m_cursor = m_records.begin();
}

void PDFFileLogger::reset()
{
    m_cursor = m_records.begin();
}

PDFFileLogger::PDFImageData* PDFFileLogger::next()
{
    if (m_cursor == m_records.end())
        return nullptr;
    // The pointer leads into the list's own node, so it stays valid while more records are added.
    PDFImageData* r = &*m_cursor;
    ++m_cursor;
    return r;
}

sdstring PDFFileLogger::constructLogText()
{
    // The replacement is made in the member itself: "a,b.pdf" is "a_b.pdf" from here on.
    for (wchar_t& c : m_fileName)
        if (c == L',')
            c = L'_';
    sdstring text;
    for (const PDFImageData& r : m_records) {
        // Either flag alone keeps the record out of the text, though next() still returns it.
        if (r.notListed1 || r.notListed2)
            continue;
        sdstring line;
        auto field = [&line](const sdstring& v) { line += v + L","; };
        field(m_fileName);
        field(std::to_wstring(m_sizeBefore));
        field(std::to_wstring(m_sizeAfter));
        field(std::to_wstring(r.imageSizeBefore));
        field(std::to_wstring(r.imageSizeAfter));
        field(r.external);
        field(r.mask);
        field(r.decodeArray);
        field(wide(r.colourSpace));
        field(r.components);
        field(wide(r.filter));
        field(r.multipleFilters ? L"Y" : L"");
        field(r.asciiFilterState == kAsciiFilterPresent   ? L"Y"
              : r.asciiFilterState == kAsciiFilterRefused ? L"ASCII DISABLED"
                                                          : L"N");
        field(r.bitsPerComponent);
        field(r.alternate);
        field(r.softMaskMatte);
        field(wide(r.decodeParameters));
        field(r.resizeNegative);
        field(r.filterExists);
        field(r.getImageException);
        field(r.resizeProblem);
        field(r.generalLibraryException);
        text += line + L"\n";
    }
    return text;
}

sdstring PDFFileLogger::userDocsPath()
{
    const char* home = std::getenv("HOME");
    return toUTF32(std::string(home && *home ? home : "/tmp") + "/Documents");
}

sdstring PDFFileLogger::logPath() const
{
    // The id names a file in the folder, never another folder.
    sdstring id = m_uniqueId;
    for (wchar_t& c : id)
        if (c == L'/')
            c = L'_';
    return userDocsPath() + L"/" + id + L"_PDF_log.csv";
}

void PDFFileLogger::write()
{
    writeToFile(constructLogText());
}

void PDFFileLogger::writeToFile(const sdstring& text)
{
    std::string folder = toUTF8(userDocsPath());
    struct stat st;
    // mkdir makes only the last folder of the path. If that fails, the log is silently dropped.
    if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0755) != 0)
        return;
    std::string path = toUTF8(logPath());
    sdstring all = text;
    // This must be asked before fopen, because mode "ab" creates the file and the header would
    // then never be added.
    if (::stat(path.c_str(), &st) != 0)
        all = kHeaderLine + all;
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return;
    std::string bytes = toUTF8(all);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

namespace {

// Objects that hold themselves are printed this deep, then cut.
constexpr int kMaxPrintDepth = 32;

std::string printable(const pdfl::Object& object, int depth);

} // namespace

std::string PDFFileLogger::cosObjToString(const pdfl::Object& object)
{
    return printable(object, 0);
}

namespace {

std::string printable(const pdfl::Object& object, int depth)
{
    if (depth > kMaxPrintDepth)
        return "...";
    char buffer[kFormatBytes];
    switch (object.type()) {
    case pdfl::kTypeNull:
        return "Null";
    case pdfl::kTypeInteger:
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(object.integerValue()));
        return buffer;
    case pdfl::kTypeReal:
        std::snprintf(buffer, sizeof buffer, "%f", object.numberValue());
        return buffer;
    case pdfl::kTypeBoolean:
        return object.booleanValue() ? "true" : "false";
    case pdfl::kTypeName:
        // A name too long for the buffer is cut, whereas strings are returned whole.
        std::snprintf(buffer, sizeof buffer, "/%s", object.nameValue().c_str());
        return buffer;
    case pdfl::kTypeString:
        return "(" + object.stringValue() + ")";
    case pdfl::kTypeDictionary: {
        std::string t = "<< ";
        for (const std::string& key : object.keys())
            t += key + " " + printable(object.get(key), depth + 1) + " ";
        return t + ">>";
    }
    case pdfl::kTypeArray: {
        std::string t = "[";
        for (size_t i = 0; i < object.size(); ++i)
            t += printable(object.at(i), depth + 1) + " ";
        // Drops the space after the last element. An empty array is still just "[" here and
        // becomes "[]".
        if (t.size() > 1)
            t.pop_back();
        return t + "]";
    }
    case pdfl::kTypeStream:
        return "Stream";
    default:
        return "Unknown";
    }
}

} // namespace

// An indexed space is described by its base: one over a three-component ICC profile gives
// "Indexed(ICCBased[3])". The cut to 100 characters comes before the wrapping, so the closing
// bracket is kept.
std::string PDFFileLogger::getColourSpaceDescription(const pdfl::ColourSpace& cs)
{
    bool indexed = cs.family == "Indexed";
    std::string family = indexed ? cs.baseFamily : cs.family;
    int components = indexed ? cs.baseComponents : cs.components;
    std::string text = family == "ICCBased" ? "ICCBased[" + std::to_string(components) + "]" : family;
    if (text.size() > 100)
        text.resize(100);
    return indexed ? "Indexed(" + text + ")" : text;
}
