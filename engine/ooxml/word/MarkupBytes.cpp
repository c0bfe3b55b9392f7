#include "ooxml/word/MarkupBytes.h"

#include <cctype>

namespace MarkupBytes {

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the declaration names one of the encodings in which every ASCII letter is
// the same single byte; a declaration without encoding means UTF-8.
bool asciiDeclaration(const std::string& declaration)
{
    size_t at = declaration.find("encoding");
    if (at == std::string::npos)
        return true;
    at += 8;
    while (at < declaration.size() && isSpace(declaration[at]))
        ++at;
    if (at >= declaration.size() || declaration[at] != '=')
        return false;
    ++at;
    while (at < declaration.size() && isSpace(declaration[at]))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return false;
    const char quote = declaration[at++];
    const size_t end = declaration.find(quote, at);
    if (end == std::string::npos)
        return false;
    const std::string encoding = lower(declaration.substr(at, end - at));
    return encoding == "utf-8" || encoding == "us-ascii" || encoding == "iso-8859-1";
}

} // namespace

bool mayHoldName(const std::string& bytes, const std::string& name)
{
    size_t start = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    // The parser takes a first '<' followed by a zero byte, or any other first byte, for
    // a wide or EBCDIC encoding: those are not answered here.
    if (bytes.size() < start + 2 || bytes[start] != '<' || bytes[start + 1] == '\0')
        return true;
    if (bytes.compare(start, 5, "<?xml") == 0) {
        const size_t end = bytes.find("?>", start);
        if (end == std::string::npos || !asciiDeclaration(bytes.substr(start, end - start)))
            return true;
    }
    return bytes.find(name, start) != std::string::npos;
}

} // namespace MarkupBytes
