#include "sldcengine/TextConversion.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "charset/CharsetConverter.h"
#include "sldcengine/Trace.h"

namespace {

// Opening a converter costs more than most of the conversions made here (paths, names, short
// texts), so each thread keeps the one of each pair of encodings it used, put back to its
// initial state before each use.
struct KeptConverter {
    const char* to;
    const char* from;
    std::unique_ptr<charset::CharsetConverter> converter;
};
// Stays readable while the thread's other objects go, so that a conversion made from a
// destructor after the kept list is gone opens a converter of its own.
thread_local bool t_keptGone = false;
struct KeptConverters {
    std::vector<KeptConverter> list;
    ~KeptConverters() { t_keptGone = true; }
};
thread_local KeptConverters t_kept;

// The converter for the pair, kept or else held by oneOff; null, traced, when the pair cannot
// be opened.
charset::CharsetConverter* converterFor(const char* to, const char* from,
                                        std::unique_ptr<charset::CharsetConverter>& oneOff)
{
    if (!t_keptGone) {
        for (KeptConverter& k : t_kept.list) {
            if (std::strcmp(k.to, to) == 0 && std::strcmp(k.from, from) == 0) {
                k.converter->reset();
                return k.converter.get();
            }
        }
    }
    auto converter = std::make_unique<charset::CharsetConverter>(to, from);
    if (!converter->ok()) {
        sldcengine::Trace::line("iconv_open: %s", std::strerror(converter->openError()));
        return nullptr;
    }
    if (t_keptGone) {
        oneOff = std::move(converter);
        return oneOff.get();
    }
    t_kept.list.push_back(KeptConverter{to, from, std::move(converter)});
    return t_kept.list.back().converter.get();
}

// Converts a zero-terminated input buffer whose terminator is part of `input`, and returns
// the output bytes up to the first zero unit.
std::vector<unsigned char> convert(const char* from, const char* to, const std::vector<unsigned char>& input,
                                   size_t unit)
{
    std::vector<unsigned char> output;
    std::unique_ptr<charset::CharsetConverter> oneOff;
    charset::CharsetConverter* converter = converterFor(to, from, oneOff);
    if (!converter)
        return output;
    output.assign(input.size() * 4 + 4, 0);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    size_t inLeft = input.size();
    char* out = reinterpret_cast<char*>(output.data());
    size_t outLeft = output.size();
    if (int stop = converter->convert(in, inLeft, out, outLeft))
        sldcengine::Trace::line("iconv error: %s", std::strerror(stop));
    output.resize(output.size() - outLeft);
    // Cut at the first zero unit: the converted terminator, or the end of what was converted.
    for (size_t i = 0; i + unit <= output.size(); i += unit) {
        bool zero = true;
        for (size_t k = 0; k < unit; ++k)
            zero = zero && output[i + k] == 0;
        if (zero) {
            output.resize(i);
            return output;
        }
    }
    output.resize(output.size() - output.size() % unit);
    return output;
}

std::vector<unsigned char> utf32Bytes(const wchar_t* text, size_t length)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(length * 4 + 4);
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<unsigned char>(c >> (8 * k)));
    }
    bytes.insert(bytes.end(), 4, 0);
    return bytes;
}

sdstring fromUTF32Bytes(const std::vector<unsigned char>& bytes)
{
    sdstring text;
    text.reserve(bytes.size() / 4);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t c =
            bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
        if (c == 0)
            break;
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

} // namespace

std::string toUTF8(const sdstring& text)
{
    if (text.empty())
        return std::string();
    // Most texts here (entry names, paths) are ASCII, whose UTF-8 form is the same units.
    std::string ascii;
    ascii.reserve(text.size());
    for (wchar_t c : text) {
        if (c == 0)
            return ascii;
        if (static_cast<uint32_t>(c) >= 0x80)
            break;
        ascii.push_back(static_cast<char>(c));
    }
    if (ascii.size() == text.size())
        return ascii;
    std::vector<unsigned char> out = convert("UTF-32LE", "UTF-8", utf32Bytes(text.data(), text.size()), 1);
    return std::string(out.begin(), out.end());
}

std::vector<unsigned char> toUTF16(const sdstring& text)
{
    std::vector<unsigned char> out = convert("UTF-32LE", "UTF-16LE", utf32Bytes(text.data(), text.size()), 2);
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<unsigned char> toUTF16(const wchar_t* text)
{
    return toUTF16(sdstring(text ? text : L""));
}

sdstring fromUTF16(const char16_t* text)
{
    std::vector<unsigned char> bytes;
    for (const char16_t* p = text; p && *p; ++p) {
        bytes.push_back(static_cast<unsigned char>(*p & 0xFF));
        bytes.push_back(static_cast<unsigned char>(*p >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return fromUTF32Bytes(convert("UTF-16LE", "UTF-32LE", bytes, 4));
}

sdstring fromUTF16(const std::vector<unsigned char>& utf16le)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        if (utf16le[i] == 0 && utf16le[i + 1] == 0)
            break;
        bytes.push_back(utf16le[i]);
        bytes.push_back(utf16le[i + 1]);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return fromUTF32Bytes(convert("UTF-16LE", "UTF-32LE", bytes, 4));
}

sdstring toUTF32(const std::string& utf8)
{
    // ASCII bytes are their own code points.
    sdstring ascii;
    ascii.reserve(utf8.size());
    for (char c : utf8) {
        if (c == 0)
            return ascii;
        if (static_cast<unsigned char>(c) >= 0x80)
            break;
        ascii.push_back(static_cast<wchar_t>(c));
    }
    if (ascii.size() == utf8.size())
        return ascii;
    std::vector<unsigned char> bytes;
    for (char c : utf8) {
        if (c == 0)
            break;
        bytes.push_back(static_cast<unsigned char>(c));
    }
    if (bytes.empty())
        return sdstring();
    bytes.push_back(0);
    return fromUTF32Bytes(convert("UTF-8", "UTF-32LE", bytes, 4));
}
