/*
 * Splits and joins wide text, lowers ASCII letters and turns raw bytes into a printable escape and
 * back. The functions keep no state: each works on its arguments and returns a new value.
 * asciiEncodeBytes and asciiDecodeBytes form a pair around the "?" escape, with hexDigitToInt
 * reading the digits that the encoder wrote, and joining the pieces of a split with the same
 * separator gives the text back.
 */
#include "base/StringUtils.h"

namespace sdutils {

int hexDigitToInt(wchar_t digit)
{
    if (digit >= L'0' && digit <= L'9')
        return digit - L'0';
    if (digit >= L'A' && digit <= L'F')
        return digit - L'A' + 10;
    if (digit >= L'a' && digit <= L'f')
        return digit - L'a' + 10;
    return 0;
}

std::string asciiLower(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

sdstring asciiLower(const sdstring& text)
{
    sdstring lower(text);
    for (wchar_t& c : lower)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return lower;
}

namespace sdstringutils {

std::vector<sdstring> split(wchar_t separator, const sdstring& text)
{
    std::vector<sdstring> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        // Empty text gives one empty piece, and "a,,b" split at the comma gives "a", "" and "b".
        if (at == sdstring::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

sdstring join(wchar_t separator, const std::vector<sdstring>& pieces)
{
    sdstring text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // The separator goes in front of each piece but the first, so an empty list gives empty
        // text.
        if (i > 0)
            text.push_back(separator);
        text += pieces[i];
    }
    return text;
}

sdstring asciiEncodeBytes(const std::string& bytes)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    sdstring text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        // "?" is escaped too because it opens an escape: "a?" becomes "a?3F".
        if (b >= 32 && b <= 126 && b != '?') {
            text.push_back(static_cast<wchar_t>(b));
        } else {
            text.push_back(L'?');
            text.push_back(digits[b >> 4]);
            text.push_back(digits[b & 0x0F]);
        }
    }
    return text;
}

std::string asciiDecodeBytes(const sdstring& text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'?') {
            bytes.push_back(static_cast<char>(text[i] & 0xFF));
            continue;
        }
        // A character that is no hexadecimal digit also counts as 0, so "?4" at the end of the
        // text gives the byte 0x40.
        int high = i + 1 < text.size() ? hexDigitToInt(text[i + 1]) : 0;
        int low = i + 2 < text.size() ? hexDigitToInt(text[i + 2]) : 0;
        bytes.push_back(static_cast<char>(high << 4 | low));
        // Passes the two digits; the loop's own step passes the "?".
        i += 2;
    }
    return bytes;
}

sdstring asciiLower(sdstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

bool asciiEqualsIgnoringCase(const sdstring& a, const sdstring& b)
{
    // Lowering keeps the length, so texts of different sizes are told apart without making the
    // lowered copies.
    return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

} // namespace sdstringutils
} // namespace sdutils
