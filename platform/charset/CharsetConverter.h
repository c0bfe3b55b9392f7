// The one owner of iconv: a converter from one named encoding to another, closed with its owner.
#pragma once

#include <cstddef>

namespace charset {

class CharsetConverter {
public:
    // Encodings by iconv's names ("UTF-8", "UTF-16LE", "CP1252", ...).
    CharsetConverter(const char* to, const char* from);
    ~CharsetConverter();
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    // False when the pair cannot be converted; openError() is the system's error number then.
    bool ok() const { return m_handle != nullptr; }
    int openError() const { return m_openError; }

    // Converts from in into out as far as it can, moving both on and counting both down.
    // Returns 0 when all the input was converted, otherwise the system's error number where
    // it stopped: E2BIG when the output is full, EILSEQ at an invalid sequence, EINVAL at an
    // incomplete one at the end. The converter keeps its shift state between calls.
    int convert(char*& in, size_t& inLeft, char*& out, size_t& outLeft);
    // Back to the initial shift state, as after opening.
    void reset();

private:
    void* m_handle = nullptr; // the library's handle; its header stays out of this one
    int m_openError = 0;
};

} // namespace charset
