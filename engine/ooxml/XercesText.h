// Conversions between the engine's wide text and the XML parser's 16-bit text.
#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "sldcengine/sdstring.h"

namespace adapter {

// UTF-32 to UTF-16 with surrogate pairs; code points that UTF-16 cannot hold (lone
// surrogates, values above U+10FFFF) become U+FFFD.
std::u16string toXercesText(const wchar_t* text);
std::u16string toXercesText(const sdstring& text);
// UTF-16 to UTF-32; a null text is empty, an unpaired surrogate becomes U+FFFD.
sdstring fromXercesText(const XMLCh* text);

// A zero-terminated parser copy of a wide text that lives as long as the object.
class XercesString {
public:
    explicit XercesString(const wchar_t* text) : m_text(toXercesText(text)) { }
    explicit XercesString(const sdstring& text) : m_text(toXercesText(text)) { }
    const XMLCh* c_str() const { return m_text.c_str(); }
    operator const XMLCh*() const { return m_text.c_str(); }

private:
    std::u16string m_text;
};

} // namespace adapter

// The parser's text as wide text, or a copy of wide text; the two names are the same.
sdstring CStrToSdstring(const XMLCh* text);
sdstring CStrToSdstring(const wchar_t* text);
sdstring CStrToXercesString(const XMLCh* text);
sdstring CStrToXercesString(const wchar_t* text);
