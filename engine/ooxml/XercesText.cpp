/*
 * Converts between wide text, read as one code point per wchar_t, and the parser's UTF-16. Each
 * direction makes a single pass up to the terminating zero and substitutes a replacement character
 * instead of failing. The global functions forward to these conversions or copy wide text.
 */
#include "ooxml/XercesText.h"

namespace adapter {

namespace {
const char16_t kReplacement = 0xFFFD;
}

std::u16string toXercesText(const wchar_t* text)
{
    std::u16string result;
    if (!text)
        return result;
    for (const wchar_t* p = text; *p; ++p) {
        uint32_t c = static_cast<uint32_t>(*p);
        if (c < 0x10000) {
            result.push_back((c >= 0xD800 && c <= 0xDFFF) ? kReplacement : static_cast<char16_t>(c));
        } else if (c <= 0x10FFFF) {
            // The 20 bits left after the subtraction are split in halves: U+1F600 becomes 0xF600,
            // which gives 0xD83D and 0xDE00.
            c -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            result.push_back(kReplacement);
        }
    }
    return result;
}

std::u16string toXercesText(const sdstring& text)
{
    return toXercesText(text.c_str());
}

sdstring fromXercesText(const XMLCh* text)
{
    sdstring result;
    if (!text)
        return result;
    for (const XMLCh* p = text; *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Reading one unit ahead stays within the text, since at worst it meets the
            // terminator, which is no low surrogate.
            uint32_t low = p[1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                result.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
                ++p;
            } else {
                // Only the high unit is consumed here; the unit after it is judged on its own in
                // the next round.
                result.push_back(kReplacement);
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            result.push_back(kReplacement);
        } else {
            result.push_back(static_cast<wchar_t>(c));
        }
    }
    return result;
}

} // namespace adapter

sdstring CStrToSdstring(const XMLCh* text)
{
    return adapter::fromXercesText(text);
}
sdstring CStrToSdstring(const wchar_t* text)
{
    return text ? sdstring(text) : sdstring();
}
sdstring CStrToXercesString(const XMLCh* text)
{
    return adapter::fromXercesText(text);
}
sdstring CStrToXercesString(const wchar_t* text)
{
    return CStrToSdstring(text);
}
