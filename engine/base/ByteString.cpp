/*
 * Implements the byte sequence over a vector, and its conversion to and from hexadecimal text.
 * substr throws on a bad range, while the exclusive-or operators settle for the shorter length and
 * decodeHex stops quietly at the first pair it cannot read.
 */
#include "base/ByteString.h"

#include <stdexcept>

ByteString::ByteString(const unsigned char* bytes, size_t length) : m_bytes(bytes, bytes + length) { }

void ByteString::append(unsigned char byte)
{
    m_bytes.push_back(byte);
}

void ByteString::append(const unsigned char* bytes, size_t length)
{
    // The source must not point into this object's own storage, which insert may move; the
    // overload for a whole ByteString copies first for that reason.
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

void ByteString::append(const ByteString& other)
{
    // Copy first: other may be this object.
    std::vector<unsigned char> bytes(other.m_bytes);
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

ByteString ByteString::substr(size_t start, size_t length) const
{
    if (start >= m_bytes.size())
        throw std::out_of_range("start is out of range");
    // Written as a subtraction so that a huge length cannot wrap round; start is already known to
    // be below the size.
    if (length > m_bytes.size() - start)
        throw std::length_error("range overruns end of ByteString");
    return ByteString(m_bytes.begin() + static_cast<std::ptrdiff_t>(start),
                      m_bytes.begin() + static_cast<std::ptrdiff_t>(start + length));
}

ByteString ByteString::operator^(const ByteString& other) const
{
    ByteString result(*this);
    result ^= other;
    return result;
}

ByteString& ByteString::operator^=(const ByteString& other)
{
    size_t n = m_bytes.size() < other.m_bytes.size() ? m_bytes.size() : other.m_bytes.size();
    for (size_t i = 0; i < n; ++i)
        m_bytes[i] ^= other.m_bytes[i];
    return *this;
}

ByteString& ByteString::operator^=(unsigned char byte)
{
    for (unsigned char& b : m_bytes)
        b ^= byte;
    return *this;
}

sdstring encodeHex(const ByteString& bytes)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    sdstring text;
    text.reserve(bytes.length() * 2);
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

namespace {
int hexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    // Negative marks a character that is no digit; decodeHex tests for it.
    return -1;
}
} // namespace

ByteString decodeHex(const sdstring& text)
{
    ByteString bytes;
    // The i + 1 keeps both digits in range, for empty text too: "4F2" gives the one byte 0x4F.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int high = hexValue(text[i]);
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.append(static_cast<unsigned char>(high << 4 | low));
    }
    return bytes;
}
