/*
 * Keeps a short text in a PDF's metadata, made of a version, the settings as hex and a byte count,
 * and takes it apart again. Writing goes from the members through tagText to write, which opens
 * the document, changes its metadata and saves to the same path. Reading goes through read to
 * readTag, which splits the text and gives each part to its own parser. The free functions at the
 * end serve callers that have just a path; SDPDFTagWrite may save twice, because the text records
 * the size of the file that holds it.
 */
#include "pdf/SDPDFTag.h"

#include "base/SettingsTag.h"
#include "sldcengine/TextConversion.h"
#include "pdf/APDFLException.h"
#include "pdf/SDPDFMetadataReader.h"
#include "pdf/SDPDFMetadataWriter.h"

#include <cstdint>
#include <limits>
#include <sys/stat.h>
#include <vector>

const char* const SDPDFTag::pszSDPTag = "sldcTag";
// Must never change: tags written under another namespace are no longer read.
const char* const SDPDFTag::pszSDPTagNamespace = "http://ns.orvale.com/pdf/tagging/";
// Splits the three parts of the tag text. It must be a character that none of them contains: they
// are made of a letter, digits, dots and hex digits.
const char* const SDPDFTag::pszSEP = "-";

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Appends a digit to a decimal number that must stay within limit; false on overflow.
bool appendDigit(int64_t& value, char digit, int64_t limit)
{
    int d = digit - '0';
    // The test is rearranged so that nothing overflows before it is made. With limit 2147483647
    // and value 214748364, digit 7 gives 2147483640 / 10 = 214748364 and passes; digit 8 gives
    // 214748363 and is refused.
    if (value > (limit - d) / 10)
        return false;
    value = value * 10 + d;
    return true;
}

// The tag's "Trapped" Info name is kept across the metadata change.
const char* const kKeptInfoName = "Trapped";

} // namespace

SDPDFTag::SDPDFTag() = default;

SDPDFTag::SDPDFTag(const PDFSettingsInfo& settings, const PDFVersionInfo& version, int64_t lastOptimizedSize)
    : m_settings(settings), m_version(version), m_lastOptimizedSize(lastOptimizedSize)
{
}

SDPDFTag::~SDPDFTag() = default;

// Must use the same layout as decode, or tags written here could not be read back.
std::string SDPDFTag::encode(const PDFSettingsInfo& s)
{
    const std::vector<unsigned char> bytes = sldcengine::encodeSettingsTag(sldcengine::TagLayout::Pdf, s);
    return std::string(bytes.begin(), bytes.end());
}

bool SDPDFTag::decode(const std::string& bytes, PDFSettingsInfo& s)
{
    return sldcengine::decodeSettingsTag(sldcengine::TagLayout::Pdf,
                                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), s);
}

std::string SDPDFTag::encodeSettings(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        // Without this cast a byte from 0x80 up could be negative where char is signed, and the
        // shift below would index outside digits.
        unsigned b = static_cast<unsigned char>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

// Stops at the first character that is not a hex digit and returns the bytes before it, with no
// error of its own: "0A1" gives the single byte 0x0A. Whether the bytes are enough is for decode
// to judge.
std::string SDPDFTag::decodeSettings(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size() + 1; i += 2) {
        int hi = hexValue(text[i]);
        if (hi < 0)
            break;
        if (i + 1 >= text.size())
            break; // a last single digit is dropped
        int lo = hexValue(text[i + 1]);
        if (lo < 0)
            break;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

bool SDPDFTag::parseVersionInfo(const std::string& text)
{
    if (text.empty() || (text[0] != 'D' && text[0] != 'S'))
        return false;
    bool kind = text[0] == 'S';
    std::vector<int64_t> numbers;
    int64_t current = 0;
    bool haveDigits = false;
    // Keeps each number within int32_t, so the casts further down lose nothing.
    const int64_t limit = std::numeric_limits<int32_t>::max();
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (isDigit(c)) {
            if (!appendDigit(current, c, limit))
                return false;
            haveDigits = true;
        } else if (c == '.') {
            // A dot needs a digit before it and some text after it, so "D11..0" and "D11.5." are
            // refused.
            if (!haveDigits || i + 1 == text.size())
                return false;
            numbers.push_back(current);
            current = 0;
            haveDigits = false;
        }
    }
    // The last number has no dot behind it and is added here. "S11.5.0" gives 11, 5 and 0; a lone
    // "D" gives one number and fails the count. The members are set after all checks, so a refused
    // text leaves m_version as it was.
    numbers.push_back(current);
    if (numbers.size() != 3)
        return false;
    m_version.kind = kind;
    m_version.major = static_cast<int32_t>(numbers[0]);
    m_version.minor = static_cast<int32_t>(numbers[1]);
    m_version.build = static_cast<int32_t>(numbers[2]);
    return true;
}

bool SDPDFTag::parseSettingsInfo(const std::string& text)
{
    // Decoded into a local first, so a failure leaves m_settings untouched.
    PDFSettingsInfo s;
    if (!decode(decodeSettings(text), s))
        return false;
    m_settings = s;
    return true;
}

bool SDPDFTag::parseLastOptSize(const std::string& text)
{
    int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c) || !appendDigit(value, c, std::numeric_limits<int64_t>::max()))
            return false;
    }
    m_lastOptimizedSize = value;
    return true;
}

// For kind true, version 11.5.0 and size 48213 the result is "S11.5.0-", the hex of the settings,
// then "-48213". readTag depends on this order and on exactly two separators, so the numbers must
// not be negative.
std::string SDPDFTag::tagText() const
{
    std::string t;
    t += m_version.kind ? 'S' : 'D';
    t +=
        std::to_string(m_version.major) + "." + std::to_string(m_version.minor) + "." + std::to_string(m_version.build);
    t += pszSEP;
    t += encodeSettings(encode(m_settings));
    t += pszSEP;
    t += std::to_string(m_lastOptimizedSize);
    return t;
}

std::string SDPDFTag::read(const pdfl::Document& document)
{
    SDPDFMetadataReader reader(&document);
    return reader.readSLDCTag();
}

bool SDPDFTag::read(const sdstring& path, std::string& text)
{
    std::unique_ptr<pdfl::Document> document = open(path);
    if (!document)
        return false;
    text = read(*document);
    close(document);
    // A document that opens but holds no tag text counts as a failure too.
    return !text.empty();
}

bool SDPDFTag::readTag(const sdstring& path)
{
    std::string text;
    if (!read(path, text))
        return false;
    size_t first = text.find(pszSEP);
    if (first == std::string::npos)
        return false;
    size_t second = text.find(pszSEP, first + 1);
    if (second == std::string::npos || text.find(pszSEP, second + 1) != std::string::npos)
        return false;
    // The parts are parsed from left to right and each sets its member at once, so a failure in a
    // later part leaves the earlier members changed. Use the members after true alone.
    return parseVersionInfo(text.substr(0, first)) && parseSettingsInfo(text.substr(first + 1, second - first - 1)) &&
           parseLastOptSize(text.substr(second + 1));
}

bool SDPDFTag::saveTag(const sdstring& path)
{
    return write(path, tagText());
}

bool SDPDFTag::write(const sdstring& path, const std::string& tagText)
{
    std::unique_ptr<pdfl::Document> document = open(path);
    if (!document)
        return false;
    std::string kept;
    // The name is read before the writer touches the metadata and set again after it. If this read
    // throws, kept stays empty, nothing is set back and the tagging goes on.
    try {
        kept = pdfGuarded([&] { return document->infoName(kKeptInfoName); });
    } catch (const APDFLException::ASExceptionInfo&) {
    }
    SDPDFMetadataWriter writer(document.get(), path);
    if (!writer.writeSLDCTag(tagText)) {
        close(document);
        return false;
    }
    bool saved = false;
    try {
        if (!kept.empty())
            pdfGuarded([&] { document->setInfoName(kKeptInfoName, kept); });
        // Carries the linearised state of the file over to the saved one.
        bool linearise = (pdfGuarded([&] { return document->flags(); }) & pdfl::kFlagLinearized) != 0;
        // The document is written to a new file that then replaces the one it was read from.
        saved = save(*document, path, linearise, false);
    } catch (const APDFLException::ASExceptionInfo&) {
        saved = false;
    }
    close(document);
    return saved;
}

int64_t SDPDFTagFileSize(const sdstring& path)
{
    struct stat st;
    if (::stat(toUTF8(path).c_str(), &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_size);
}

bool SDPDFTagWrite(const sdstring& path, const PDFSettingsInfo& settings, bool kind)
{
    PDFVersionInfo version;
    version.major = kPDFTagMajor;
    version.minor = kPDFTagMinor;
    version.build = kPDFTagBuild;
    version.kind = kind;
    // The size goes into the tag before the save that may change it. A file of 50000 bytes that
    // grows to 51200 is tagged again with 51200; if it then stays at 51200, tag and file agree.
    // The second pass is the last in either case.
    for (int pass = 0; pass < 2; ++pass) {
        int64_t before = SDPDFTagFileSize(path);
        int64_t after = 0;
        {
            SDPDFTag tag(settings, version, before);
            if (!tag.saveTag(path))
                return false;
            after = SDPDFTagFileSize(path);
        }
        if (after == before)
            return true;
    }
    return true;
}

// The three outputs are set together after a full read; on false they keep their old values.
bool SDPDFTagRead(const sdstring& path, PDFSettingsInfo* settings, int64_t* lastOptimizedSize, PDFVersionInfo* version)
{
    if (!settings || !lastOptimizedSize || !version)
        return false;
    SDPDFTag tag;
    if (!tag.readTag(path))
        return false;
    *settings = tag.settingsInfo();
    *lastOptimizedSize = tag.lastOptimizedSize();
    *version = tag.versionInfo();
    return true;
}

// True for a tag that parses completely, whatever settings, version or size it records.
bool SDPDFTagIsAlreadyOptimized(const sdstring& path)
{
    PDFSettingsInfo s;
    int64_t size = 0;
    PDFVersionInfo v;
    return SDPDFTagRead(path, &s, &size, &v);
}
