// A growable byte sequence with hexadecimal text forms; carries tags and digests.
#pragma once

#include <cstddef>
#include <vector>

#include "sldcengine/sdstring.h"

class ByteString {
public:
    ByteString() = default;
    ByteString(const unsigned char* bytes, size_t length);
    template <class Iterator>
    ByteString(Iterator first, Iterator last) : m_bytes(first, last)
    {
    }

    size_t length() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    const unsigned char* data() const { return m_bytes.data(); }
    unsigned char& operator[](size_t index) { return m_bytes[index]; }
    unsigned char operator[](size_t index) const { return m_bytes[index]; }
    std::vector<unsigned char>::const_iterator begin() const { return m_bytes.begin(); }
    std::vector<unsigned char>::const_iterator end() const { return m_bytes.end(); }

    void append(unsigned char byte);
    void append(const unsigned char* bytes, size_t length);
    void append(const ByteString& other);
    // Throws std::out_of_range when start is not below the length (even for length 0),
    // std::length_error when the range passes the end.
    ByteString substr(size_t start, size_t length) const;
    void clear() { m_bytes.clear(); }

    // Exclusive-or over the shorter of the two lengths; bytes beyond it are kept.
    ByteString operator^(const ByteString& other) const;
    ByteString& operator^=(const ByteString& other);
    ByteString& operator^=(unsigned char byte);

    bool operator==(const ByteString& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const ByteString& other) const { return m_bytes != other.m_bytes; }
    // Byte-wise (unsigned); a proper prefix sorts first.
    bool operator<(const ByteString& other) const { return m_bytes < other.m_bytes; }
    bool operator>(const ByteString& other) const { return other < *this; }
    bool operator<=(const ByteString& other) const { return !(other < *this); }
    bool operator>=(const ByteString& other) const { return !(*this < other); }

private:
    std::vector<unsigned char> m_bytes;
};

// Two upper-case hexadecimal digits per byte, high digit first.
sdstring encodeHex(const ByteString& bytes);
// Pairs of hexadecimal digits up to the first other character; a final unpaired digit is dropped.
ByteString decodeHex(const sdstring& text);
