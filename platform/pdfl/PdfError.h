// Failures of the PDF library layer: one exception type carrying a library error code.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace pdfl {

// The layer's error codes. Callers compare the low 16 bits, so every code fits them.
enum ErrorCode : uint32_t {
    kErrorNone = 0,
    kErrorGeneral = 1, // any library failure without a code of its own
    kErrorNoMemory = 2, // an allocation failed
    kErrorFile = 3, // the file cannot be read or written
    kErrorDamaged = 4, // the file is not a PDF that can be read, even repaired
    kErrorNotStarted = 5, // the library was used before it was started
    kErrorWrongType = 6, // an object of the wrong type was asked for a value
    kErrorPasswordRequired = 39, // the document is encrypted and needs a password to open
    kErrorUndecodable = 40, // stream data whose filters cannot be decoded
    kErrorTooLarge = 41, // data beyond the layer's byte or pixel budget
    kErrorBadPageContent = 85, // a page's content cannot be parsed
    // The file reads, but its page tree does not: a loop, a page that is no dictionary, or
    // nesting far deeper than any real file's.
    kErrorBadPageTree = 86,
    kErrorLostObject = 87 // an object of the file could only be read as something it does not hold
};

class Error : public std::exception {
public:
    Error(uint32_t code, std::string message);
    uint32_t code() const { return m_code; }
    const std::string& message() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    uint32_t m_code;
    std::string m_message;
};

} // namespace pdfl
